#!/usr/bin/env bash
# Whole-process timing of the command line's default lifting run
# (dornakell-cli lift IN --out-dir DIR) on a 1024 x 1024 mammogram and on a
# 4096 x 4096 picture, with a breakdown of where the time goes: runs that
# switch single steps off (the difference is that step's cost), and, when
# perf is available, the hottest functions of the default run.
#
#   bench/lift_process.sh [path/to/dornakell-cli] [runs]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$here/build/release/src/cli/dornakell-cli}"
runs="${2:-3}"
[ -x "$cli" ] || { echo "no dornakell-cli at $cli (pass its path)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mammo="$here/../shared/data/mias/mdb001.pgm"
inputs=()
if [ -f "$mammo" ]; then inputs+=("$mammo"); else echo "(no MIAS mammogram at $mammo: skipped)"; fi

# A 4096 x 4096 8-bit picture with smooth structure and some noise.
big="$work/big4096.pgm"
if command -v convert >/dev/null 2>&1; then
    convert -size 4096x4096 gradient:gray20-gray80 -attenuate 0.4 +noise Gaussian \
        -depth 8 -colorspace Gray "pgm:$big"
else
    python3 - "$big" <<'PY'
import sys, random
random.seed(7)
with open(sys.argv[1], "wb") as f:
    f.write(b"P5\n4096 4096\n255\n")
    for y in range(4096):
        base = 50 + y * 150 // 4096
        f.write(bytes((base + (b & 15)) for b in random.randbytes(4096)))
PY
fi
inputs+=("$big")

# Best wall time of $runs runs, in seconds.
best() {
    local best=""
    for _ in $(seq "$runs"); do
        local s e t
        s=$(date +%s.%N)
        "$cli" lift "$@" --out-dir "$work/out" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; return 1; }
        e=$(date +%s.%N)
        t=$(echo "$e - $s" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    printf '%.3f' "$best"
}

for in in "${inputs[@]}"; do
    echo "== $(basename "$in") ($(head -c 20 "$in" | sed -n 2p))"
    full=$(best "$in")
    printf '  %-46s %8s s\n' "default run" "$full"
    # Each line switches one thing off; the difference to the default run
    # is what that thing costs.
    while IFS='|' read -r label opts; do
        t=$(best "$in" $opts)
        d=$(echo "$full - $t" | bc -l)
        printf '  %-46s %8s s   (step ~ %6.3f s)\n' "$label" "$t" "$d"
    done <<'CASES'
without Linear scaling (FilterAPI)|--no-linear
without the forward result file|--no-show-transform
without Mallat reordering|--no-mallat
Haar instead of lifting (no coefficients)|--N 1
one level instead of four|--levels 1
CASES
    if command -v perf >/dev/null 2>&1; then
        echo "  hottest functions of the default run (perf):"
        if perf record -q -o "$work/perf.data" "$cli" lift "$in" --out-dir "$work/out" >/dev/null 2>&1; then
            perf report -q -g none -i "$work/perf.data" --no-children --sort symbol 2>/dev/null \
                | grep -v '^$' | grep -v '^#' | head -12 | awk '{printf "    %8s  %s\n", $1, $3}' || true
        else
            echo "    (perf record not permitted here)"
        fi
    fi
done
