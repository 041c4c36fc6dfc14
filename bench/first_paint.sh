#!/usr/bin/env bash
# The desktop program's first paint of a 4096 x 5000 16-bit picture, from the
# open request to the image window's first completed paint (bench_first_paint,
# built with the bench preset or -DDORNAKELL_BUILD_BENCH=ON): on Qt's offscreen
# platform, and on an X server (Xvfb, started here and stopped by its pid)
# when one is installed. A second build's program, when given, runs
# interleaved with the first, run for run.
#
#   bench/first_paint.sh [path/to/bench_first_paint] [runs] [path/to/other/bench_first_paint]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
prog="${1:-$here/build/release/bench/bench_first_paint}"
runs="${2:-7}"
other="${3:-}"
[ -x "$prog" ] || { echo "no bench_first_paint at $prog (configure with -DDORNAKELL_BUILD_BENCH=ON)" >&2; exit 2; }
[ -z "$other" ] || [ -x "$other" ] || { echo "no bench_first_paint at $other" >&2; exit 2; }

xpid=""
cleanup() { [ -z "$xpid" ] || { kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; }; }
trap cleanup EXIT

# Each program runs `runs` times in turn; every round starts a new process
# (so each first paint is a fresh program's), and the medians are printed.
measure() {  # platform label
    local label="$1" p i
    local -a progs=("$prog"); [ -n "$other" ] && progs+=("$other")
    local work; work="$(mktemp -d)"
    for i in $(seq "$runs"); do
        for p in "${!progs[@]}"; do
            "${progs[$p]}" 1 raw 2>/dev/null | awk '/^run 1:/ {print $4, $7, $10}' >>"$work/t.$p"
        done
    done
    for p in "${!progs[@]}"; do
        printf '  %-9s %-6s open %6.1f ms  painted %6.1f ms  shown %6.1f ms\n' "$label" \
            "$([ "$p" = 0 ] && echo ours || echo other)" \
            "$(cut -d' ' -f1 "$work/t.$p" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')" \
            "$(cut -d' ' -f2 "$work/t.$p" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')" \
            "$(cut -d' ' -f3 "$work/t.$p" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
    done
    rm -rf "$work"
}

echo "== first paint, 4096 x 5000 16-bit RAW, median of $runs fresh processes (load: $(cut -d' ' -f1-3 /proc/loadavg))"
QT_QPA_PLATFORM=offscreen measure offscreen
if command -v Xvfb >/dev/null; then
    display=":$(( 90 + RANDOM % 400 ))"
    Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
    xpid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
    DISPLAY="$display" QT_QPA_PLATFORM=xcb measure "xvfb"
else
    echo "  (no Xvfb: scripts/setup --bench installs it)"
fi
echo "   (load at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
