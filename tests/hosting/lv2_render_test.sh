#!/usr/bin/env bash
# Renders short generated WAV files (stereo and mono, an odd length) through the built LV2
# bundle with our lilv host and checks each output has the input's length and channel count;
# then checks the host's bypass (the lv2:enabled port at 0) keeps the reported latency, and that
# the plug-in tells the host every parameter's value.
set -euo pipefail

host="$1"
bundle="$2"
uri="$3"
work="$4"

mkdir -p "$work"

check() {
    local name="$1" channels="$2" block="$3"
    shift 3
    local in="$work/$name-in.wav" out="$work/$name-out.wav"
    rm -f "$out"
    sox -n -r 48000 -c "$channels" -b 16 "$in" "$@"
    "$host" "$bundle" "$uri" "$in" "$out" "$block"

    [ -s "$out" ] || { echo "FAIL $name: no output file" >&2; exit 1; }
    local inSamples outSamples inChannels outChannels
    inSamples="$(soxi -s "$in")"
    outSamples="$(soxi -s "$out")"
    inChannels="$(soxi -c "$in")"
    outChannels="$(soxi -c "$out")"
    if [ "$inSamples" != "$outSamples" ] || [ "$inChannels" != "$outChannels" ]; then
        echo "FAIL $name: input $inChannels ch x $inSamples, output $outChannels ch x $outSamples" >&2
        exit 1
    fi

    # The output must carry signal, not silence.
    local rms
    rms="$(sox "$out" -n stat 2>&1 | awk '/RMS     amplitude/ {print $3}')"
    awk -v r="$rms" 'BEGIN { exit !(r > 1e-4) }' || { echo "FAIL $name: silent output (RMS $rms)" >&2; exit 1; }
    echo "ok $name: $outChannels ch x $outSamples samples, RMS $rms"
}

check stereo 2 512 synth 1.0 sine 220 sine 330 gain -12
check mono 1 333 synth 0.73 sine 180 gain -12

# Host bypass: our host fails unless the output is the input delayed by the reported latency.
in="$work/stereo-in.wav"
"$host" "$bundle" "$uri" "$in" "$work/bypassed-out.wav" 512 --bypassed
"$host" "$bundle" "$uri" "$work/mono-in.wav" "$work/bypassed-mono-out.wav" 333 --bypassed

# The host learns the values from the plug-in alone: all 94, as a new instance holds them (the
# Mix Clean preset), not the declared defaults ("gate" is declared 0, "loudness" 0.32).
values="$work/values.txt"
"$host" "$bundle" "$uri" "$in" "$work/values-out.wav" 512 --values "$values"
count="$(wc -l < "$values")"
[ "$count" = 94 ] || { echo "FAIL values: the plug-in told the host $count values, not 94" >&2; exit 1; }
expect() {
    local key="$1" want="$2" got
    got="$(awk -v k="$key" '$1 == k { print $2 }' "$values")"
    awk -v g="$got" -v w="$want" 'BEGIN { d = g - w; exit !(g != "" && d < 1e-6 && d > -1e-6) }' \
        || { echo "FAIL values: $key is '$got', expected $want" >&2; exit 1; }
}
expect gate 0.04
expect loudness 0.24
expect reverbon 1
expect venue 1
echo "ok values: the plug-in told the host all 94 values"
