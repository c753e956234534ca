#!/usr/bin/env bash
# Recall through the built LV2 bundle: our lilv host sets every parameter through the LV2
# interface, saves the state with the LV2 state extension, restores it into a new instance and
# fails, naming each parameter, unless the new instance reports all the original's values and
# renders the same input sample for sample (orvane_lv2_host --round-trip). Stereo at 48 kHz and
# mono at 44.1 kHz with an odd block size; the inputs swell and fade, so the gate and the
# dynamics have something to act on.
set -euo pipefail

host="$1"
bundle="$2"
uri="$3"
work="$4"

mkdir -p "$work"

round_trip() {
    local name="$1" rate="$2" channels="$3" block="$4"
    shift 4
    local in="$work/$name-in.wav"
    sox -n -r "$rate" -c "$channels" -b 16 "$in" "$@"
    "$host" "$bundle" "$uri" "$in" "$work/$name-restored-out.wav" "$block" --round-trip
}

round_trip stereo 48000 2 512 synth 1.0 sine 220 sine 330 tremolo 3 100 gain -12
round_trip mono 44100 1 333 synth 0.73 sine 180 tremolo 5 100 gain -12
