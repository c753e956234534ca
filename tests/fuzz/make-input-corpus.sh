#!/usr/bin/env bash
# Writes the input fuzzer's seed corpus (tests/fuzz/input-corpus): a few milliseconds of tone in
# each container and sample format the renderer reads, and the damaged headers it must survive
# (data sizes of 0 and all ones, an RF64 without its sizes, a header cut short, data cut short).
# The seeds are checked in; run this only to remake them. Needs sox.

set -euo pipefail
out="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/input-corpus"
mkdir -p "$out"
cd "$out"

tone() { sox -q -n -r 48000 "$@" synth 0.004 sine 440 gain -6; }

tone -c 2 -b 16 pcm16-stereo.wav
tone -c 1 -b 24 pcm24-mono.wav
tone -c 1 -b 8 -e unsigned-integer pcm8.wav
tone -c 2 -b 32 -e floating-point float32.wav
tone -c 1 -b 64 -e floating-point float64.wav
tone -c 2 -b 16 pcm16.aiff
tone -c 1 -b 24 -t aifc pcm24.aifc
tone -c 2 -b 16 tone.flac
sox -q -n -r 44100 -c 1 tone.ogg synth 0.05 sine 440 gain -6

# Sizes a recorder never came back to fill in (0) or a stream never knew (all ones), at the
# RIFF size (offset 4) and the data size (offset 40 of a plain 44-byte header).
patch32() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
cp pcm16-stereo.wav crashed.wav
patch32 crashed.wav 4 '\x00\x00\x00\x00'
patch32 crashed.wav 40 '\x00\x00\x00\x00'
cp pcm16-stereo.wav streamed.wav
patch32 streamed.wav 4 '\xff\xff\xff\xff'
patch32 streamed.wav 40 '\xff\xff\xff\xff'

# RF64 with a ds64 chunk whose data size is 0, then the samples of the stereo take.
{
    printf 'RF64\xff\xff\xff\xffWAVE'
    printf 'ds64\x1c\x00\x00\x00'
    printf '\x00\x00\x00\x00\x00\x00\x00\x00'   # RIFF size
    printf '\x00\x00\x00\x00\x00\x00\x00\x00'   # data size: never filled in
    printf '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
    dd if=pcm16-stereo.wav bs=1 skip=12 count=24 status=none # its fmt chunk
    printf 'data\xff\xff\xff\xff'
    dd if=pcm16-stereo.wav bs=1 skip=44 status=none
} > rf64-unsized.wav

head -c 30 pcm16.aiff > header-cut.aiff
head -c 300 pcm16-stereo.wav > data-cut.wav
head -c 150 tone.flac > cut.flac
