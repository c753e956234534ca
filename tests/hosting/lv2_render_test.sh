#!/usr/bin/env bash
# Renders short generated WAV files (stereo and mono, an odd length) through the built LV2
# bundle with our lilv host and checks each output has the input's length and channel count.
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
