#!/usr/bin/env bash
# The real program under a real X server (Xvfb): start-up to the first presented frame,
# peak memory of the welcome window at two sizes, and the processor time of the wait for
# a dart beside a bare 10 ms sleep loop measured in the same run. Each figure is printed
# with the load average at the time (the machine may be shared).
# Usage: bench/xvfb_measures.sh BUILD_DIR [runs]   e.g. bench/xvfb_measures.sh build 7
# SDL_FRAMEBUFFER_ACCELERATION=1 in the environment measures the OpenGL framebuffer path.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" --inside "$@"
fi
build=$(cd "$2" && pwd)
runs=${3:-7}
ondrel=$build/ondrel
cd "$build"

work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-alsa}" ONDREL_TIME_SCALE=1
mkdir -p "$HOME"

load() { cut -d' ' -f1-3 /proc/loadavg; }
median() { sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }
now_us() { echo $(( $(date +%s%N) / 1000 )); }
# Processor time of a process, all its threads, in nanoseconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{s += $1} END{printf "%.0f", s}'; }

# ---- start-up: exec -> the program's "First frame presented" line
# Each run also appends the program's phase marks (ONDREL_PHASE_TIMES) to $work/phases as
# "NAME MS_SINCE_EXEC CPU_MS" lines.
startup_once() {
    local fifo=$work/fifo t0 t1 line
    rm -f "$fifo" "$work/marks"
    mkfifo "$fifo"
    t0=$(now_us)
    ONDREL_PHASE_TIMES=1 "$ondrel" --debuglevel=1 --resx="$1" --resy="$2" >"$fifo" 2>"$work/marks" &
    pid=$!
    while IFS= read -r line; do
        if [[ $line == *"First frame presented"* ]]; then
            t1=$(now_us)
            cpu=$(cpu_ns "$pid")
            break
        fi
    done <"$fifo"
    # The rest of start-up, up to the welcome screen, for the breakdown.
    cat "$fifo" >/dev/null &
    for _ in $(seq 1 200); do
        grep -q "^ondrel-phase welcome " "$work/marks" && break
        sleep 0.05
    done
    awk -v t0="$t0" '$1 == "ondrel-phase" { printf "%s %.1f %.1f\n", $2, ($4 - t0) / 1000, $6 / 1000 }' \
        "$work/marks" >>"$work/phases"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    echo "$(( (t1 - t0) / 1000 )) $(( cpu / 1000000 ))"
}
# exec -> exit of --help: loading the libraries and reading the command line.
help_once() {
    local t0 t1 cpu
    t0=$(now_us)
    # `times` in a subshell: the second line is the processor time of its children.
    cpu=$( ("$ondrel" --help >/dev/null 2>&1; times) | tail -n 1 |
        awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d", (u[1]*60 + u[2] + s[1]*60 + s[2]) * 1000 }')
    t1=$(now_us)
    echo "$(( (t1 - t0) / 1000 )) $cpu"
}

# Per phase: the median moment since exec, and the median processor time the phase took
# (the first, "main", is loading the libraries and starting the process).
breakdown() {
    awk '{ n[$1]++; at[$1, n[$1]] = $2; step = $3 - (NR > 1 && $1 != "main" ? prev : 0); cpu[$1, n[$1]] = step; prev = $3
           if (!($1 in seen)) { seen[$1] = 1; order[++k] = $1 } }
         function med(arr, name, m,   i, j, t, v) {
             for (i = 1; i <= m; i++) v[i] = arr[name, i]
             for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
             return v[int((m + 1) / 2)] }
         END { for (i = 1; i <= k; i++) printf "  phase %-14s at_ms median %7.1f   cpu_ms median %6.1f\n",
                   order[i], med(at, order[i], n[order[i]]), med(cpu, order[i], n[order[i]]) }' "$work/phases"
}

echo "load $(load)"
# Wall time is what a player waits; the process's processor time up to the same moment
# is what a busy machine disturbs least.
for size in "1000 700" "1920 1080"; do
    set -- $size
    rm -f "$work/phases"
    samples=$(for _ in $(seq 1 "$runs"); do startup_once "$1" "$2"; done)
    echo "startup ${1}x${2}: wall_ms median $(echo "$samples" | cut -d' ' -f1 | median)," \
        "cpu_ms median $(echo "$samples" | cut -d' ' -f2 | median) (wall cpu: $(echo $samples)) load $(load)"
    breakdown
done
samples=$(for _ in $(seq 1 "$runs"); do help_once; done)
echo "libraries and arguments (ondrel --help, exec to exit): wall_ms median $(echo "$samples" | cut -d' ' -f1 | median)," \
    "cpu_ms median $(echo "$samples" | cut -d' ' -f2 | median) load $(load)"

# ---- peak memory of the welcome window, and the wait's processor time
for size in "1000 700" "1920 1080"; do
    set -- $size
    "$ondrel" --resx="$1" --resy="$2" >"$work/out" 2>&1 &
    pid=$!
    timeout 30 xdotool search --sync --onlyvisible --name '^Ondrel v\.' >/dev/null
    sleep 5  # the welcome animation and message are over; the program waits for escape
    echo "peak_rss_MiB ${1}x${2} $(awk '/VmHWM/{printf "%.1f", $2/1024}' /proc/$pid/status) load $(load)"
    if [ "$1" = 1000 ]; then
        secs=20
        "$build/bench/bare_wait" $((secs + 5)) &
        bare=$!
        a0=$(cpu_ns "$pid"); b0=$(cpu_ns "$bare")
        sleep "$secs"
        a1=$(cpu_ns "$pid"); b1=$(cpu_ns "$bare")
        kill "$bare"; wait "$bare" 2>/dev/null || true
        awk -v a=$((a1 - a0)) -v b=$((b1 - b0)) -v s=$secs -v l="$(load)" 'BEGIN {
            printf "idle_cpu_percent program %.3f bare_10ms_loop %.3f (%d s) load %s\n", a/1e7/s, b/1e7/s, s, l }'
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
done
