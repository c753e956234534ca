#!/usr/bin/env bash
# How much CPU the editor costs: runs the Standalone with its editor open (1080 x 732) on a
# virtual display and reports the share of one core it takes, per run and as the median.
#
#   scripts/editor-cpu.sh [--meters] [--seconds N] [--runs N] [--standalone PATH]
#
#   --meters      feed audio into the Standalone so the level line and the LUFS meter move: a
#                 private PulseAudio server with two null sinks (paced like a sound card) takes
#                 a generated beat loop as the input and the output; otherwise no audio runs
#   --seconds N   length of each measurement, default 40 (after 6 s of settling)
#   --runs N      repetitions, default 3; the machine may be shared, so compare medians
#   --standalone  the executable to measure, default build/plugins/Standalone/Orvane v3
#                 (built when missing)
#
# Columns: the whole process (with --meters also the sound server client's threads), its
# message thread (the editor's refresh and painting), its audio thread (processing, only with
# --meters) and the virtual display's server (putting the repainted regions on screen), each in
# percent of one core.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

meters=0
seconds=40
runs=3
standalone="$ORVANE_ROOT/build/plugins/Standalone/Orvane v3"
while [ $# -gt 0 ]; do
    case "$1" in
        --meters) meters=1 ;;
        --seconds) seconds="$2"; shift ;;
        --runs) runs="$2"; shift ;;
        --standalone) standalone="$2"; shift ;;
        *) echo "usage: $0 [--meters] [--seconds N] [--runs N] [--standalone PATH]" >&2; exit 2 ;;
    esac
    shift
done

packages=(xvfb xauth)
if [ "$meters" -eq 1 ]; then
    packages+=(pulseaudio pulseaudio-utils libasound2-plugins sox)
fi
orvane_install_missing "${packages[@]}"

if [ ! -x "$standalone" ]; then
    orvane_install_build_deps
    cmake -S "$ORVANE_ROOT" -B "$ORVANE_ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
    cmake --build "$ORVANE_ROOT/build" --target orvane_core_Standalone
fi
standalone="$(readlink -f "$standalone")"

work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-editor-cpu.XXXXXX")"

# Stops a process this script started, and the processes it started in turn.
stop() {
    local children child
    children="$(ps --ppid "$1" -o pid= 2> /dev/null || true)"
    kill "$1" 2> /dev/null || true
    for child in $children; do kill "$child" 2> /dev/null || true; done
}

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do stop "$pid"; done
    wait 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# CPU time in milliseconds from the scheduler's own account (clock ticks undercount short
# bursts): of one thread, and of all the threads of a process.
thread_ms() { awk '{ print $1 / 1000000 }' "$1/schedstat" 2> /dev/null || echo 0; }
process_ms() { cat "$1"/task/*/schedstat 2> /dev/null | awk '{ sum += $1 } END { print sum / 1000000 }'; }

# The child of PARENT running EXECUTABLE, waited for.
child_running() {
    local parent="$1" executable="$2" pid tries
    for tries in $(seq 100); do
        for pid in $(ps --ppid "$parent" -o pid= 2> /dev/null || true); do
            if [ "$(readlink -f "/proc/$pid/exe" 2> /dev/null || true)" = "$executable" ]; then
                echo "$pid"
                return 0
            fi
        done
        sleep 0.1
    done
    return 1
}

if [ "$meters" -eq 1 ]; then
    # A beat of kick, hi-hat, snare and hi-hat, two bars a second, a minute and more long.
    sox -n -r 48000 -c 1 "$work/kick.wav" synth 0.25 sine 90-45 fade q 0.002 0.25 0.2
    sox -n -r 48000 -c 1 "$work/snare.wav" synth 0.25 noise fade q 0.001 0.25 0.22 vol 0.5
    sox -n -r 48000 -c 1 "$work/hat.wav" synth 0.25 noise vol 0.3 highpass 6000 fade q 0.001 0.06 0.05
    sox "$work/kick.wav" "$work/hat.wav" "$work/snare.wav" "$work/hat.wav" "$work/bar.wav"
    sox "$work/bar.wav" "$work/beat.wav" repeat 119 channels 2
fi

results="$work/results"
: > "$results"

for run in $(seq "$runs"); do
    home="$work/home$run"
    mkdir -p "$home/.config" "$home/run"
    chmod 700 "$home/run"
    run_pids=()

    if [ "$meters" -eq 1 ]; then
        cat > "$home/server.pa" << 'PA'
load-module module-native-protocol-unix
load-module module-null-sink sink_name=feed rate=48000 channels=2
load-module module-null-sink sink_name=out rate=48000 channels=2
set-default-sink out
set-default-source feed.monitor
PA
        printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' > "$home/.asoundrc"
        # The Standalone mutes its input until told otherwise.
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>\n' \
            > "$home/.config/Orvane v3.settings"

        # Everything of this server stays in the private home: no other program finds it.
        audio_env=(HOME="$home" XDG_RUNTIME_DIR="$home/run" PULSE_RUNTIME_PATH="$home/run/pulse"
                   PULSE_SERVER="unix:$home/run/pulse/native")
        env "${audio_env[@]}" pulseaudio -n -F "$home/server.pa" --daemonize=no --exit-idle-time=-1 \
            --log-target=file:"$home/pulse.log" > /dev/null 2>&1 &
        run_pids+=($!)
        for tries in $(seq 50); do [ -S "$home/run/pulse/native" ] && break; sleep 0.1; done
        (while env "${audio_env[@]}" paplay -d feed "$work/beat.wav" 2> /dev/null; do :; done) &
        run_pids+=($!)
    else
        audio_env=(HOME="$home")
    fi

    env "${audio_env[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" "$standalone" > "$home/standalone.log" 2>&1 &
    xvfb_run=$!
    run_pids+=("$xvfb_run")
    pids=("${run_pids[@]}")

    pid="$(child_running "$xvfb_run" "$standalone")"
    server="$(child_running "$xvfb_run" "$(readlink -f "$(command -v Xvfb)")")"
    pids=("$pid" "${run_pids[@]}")
    sleep 6

    # The message thread has the process's id; the audio thread is named by the framework.
    audio_thread=""
    for task in /proc/"$pid"/task/*; do
        if grep -qs "JUCE ALSA" "$task/comm"; then audio_thread="$task"; fi
    done

    p0=$(process_ms "/proc/$pid"); m0=$(thread_ms "/proc/$pid/task/$pid"); x0=$(process_ms "/proc/$server")
    a0=0; [ -n "$audio_thread" ] && a0=$(thread_ms "$audio_thread")
    t0=$(date +%s.%N)
    sleep "$seconds"
    p1=$(process_ms "/proc/$pid"); m1=$(thread_ms "/proc/$pid/task/$pid"); x1=$(process_ms "/proc/$server")
    a1=0; [ -n "$audio_thread" ] && a1=$(thread_ms "$audio_thread")
    t1=$(date +%s.%N)

    # Closing the Standalone ends xvfb-run and its display server; then the audio feed.
    kill "$pid" 2> /dev/null || true
    wait "$xvfb_run" 2> /dev/null || true
    for other in "${run_pids[@]}"; do
        if [ "$other" != "$xvfb_run" ]; then stop "$other"; fi
    done
    # When several programs start virtual displays at once, xvfb-run can lose track of a
    # display server it started; one that carries this run's home is ours to end.
    for other in $(pgrep -x Xvfb || true); do
        # (A server that ended meanwhile has no environment left to read.)
        if { tr '\0' '\n' < "/proc/$other/environ"; } 2> /dev/null | grep -qxF "HOME=$home"; then
            kill "$other" 2> /dev/null || true
        fi
    done
    wait 2> /dev/null || true
    pids=()

    awk -v t0="$t0" -v t1="$t1" -v p0="$p0" -v p1="$p1" -v m0="$m0" -v m1="$m1" -v a0="$a0" -v a1="$a1" \
        -v x0="$x0" -v x1="$x1" \
        'BEGIN { f = 0.1 / (t1 - t0); printf "%.1f %.1f %.1f %.1f\n", (p1 - p0) * f, (m1 - m0) * f, (a1 - a0) * f, (x1 - x0) * f }' \
        >> "$results"
    tail -n 1 "$results" | awk -v run="$run" \
        '{ printf "run %d: process %5.1f %%   message thread %5.1f %%   audio thread %5.1f %%   display server %5.1f %%\n", run, $1, $2, $3, $4 }'
done

median() { cut -d ' ' -f "$1" "$results" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
printf 'median of %d runs of %s s%s: process %.1f %%   message thread %.1f %%   audio thread %.1f %%   display server %.1f %%\n' \
    "$runs" "$seconds" "$([ "$meters" -eq 1 ] && echo ", meters moving" || echo ", no audio")" \
    "$(median 1)" "$(median 2)" "$(median 3)" "$(median 4)"
