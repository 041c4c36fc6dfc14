#!/usr/bin/env bash
# Whole-process figures of the command line on a 4096 x 4096 film: `lift`
# and `classic` with their defaults, `convert` of the PGM to a BMP. Each
# command runs $runs times, interleaved with the same command of a second
# build when one is given (so both see the same machine), and the medians of
# wall, user and system time and of the minor page faults are printed with
# the share of system time and the load average.
#
#   bench/whole_process.sh [path/to/dornakell-cli] [runs] [path/to/other/dornakell-cli]
# Film: ../shared/data/mias/mdb001.pgm tiled 4 x 4 (mirrored, so there are no
# seams), or a generated picture when MIAS is absent. Nothing is kept.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$here/build/release/src/cli/dornakell-cli}"
runs="${2:-7}"
other="${3:-}"
[ -x "$cli" ] || { echo "no dornakell-cli at $cli (pass its path)" >&2; exit 2; }
[ -z "$other" ] || [ -x "$other" ] || { echo "no dornakell-cli at $other" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
film="$work/film4096.pgm"
python3 - "$here/../shared/data/mias/mdb001.pgm" "$film" <<'PY'
import os, random, sys
src, out = sys.argv[1], sys.argv[2]
W = H = 4096
if os.path.exists(src):
    data = open(src, "rb").read()
    head = data.split(b"\n", 3)
    w, h = map(int, head[1].split())
    px = head[3][-w * h:]
    rows = [px[y * w:(y + 1) * w] for y in range(h)]
    body = bytearray()
    for ty in range(H // h):
        for y in range(h):
            r = rows[y if ty % 2 == 0 else h - 1 - y]
            body += (r + r[::-1]) * (W // (2 * w))
    kind = "MIAS mdb001 tiled 4 x 4"
else:
    random.seed(7)
    body = bytearray()
    for y in range(H):
        base = 50 + y * 150 // H
        body += bytes(base + (b & 15) for b in random.randbytes(W))
    kind = "generated"
open(out, "wb").write(b"P5\n4096 4096\n255\n" + bytes(body))
print("film:", kind)
PY

# One run: "wall user sys" in seconds, then the minor page faults.
one() {
    /usr/bin/time -o "$work/time" -f '%e %U %S %R' "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; exit 1; }
    tail -1 "$work/time"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

measure() {  # label, then the command's arguments after the program
    local label="$1"; shift
    local -a progs=("$cli"); [ -n "$other" ] && progs+=("$other")
    local p i
    for p in "${!progs[@]}"; do : >"$work/times.$p"; done
    for i in $(seq "$runs"); do
        for p in "${!progs[@]}"; do
            rm -rf "$work/out.$p" "$work/out.$p.bmp"
            local args=("${@//OUT/$work/out.$p}")
            one "${progs[$p]}" "${args[@]}" >>"$work/times.$p"
        done
    done
    for p in "${!progs[@]}"; do
        local wall user sys faults
        wall=$(cut -d' ' -f1 "$work/times.$p" | median)
        user=$(cut -d' ' -f2 "$work/times.$p" | median)
        sys=$(cut -d' ' -f3 "$work/times.$p" | median)
        faults=$(cut -d' ' -f4 "$work/times.$p" | median)
        printf '  %-10s %-6s wall %6.3f s  user %6.3f s  sys %6.3f s  (sys %3.0f %% of wall, %3.0f %% of cpu)  faults %6d\n' \
            "$label" "$([ "$p" = 0 ] && echo ours || echo other)" "$wall" "$user" "$sys" \
            "$(echo "100 * $sys / $wall" | bc -l)" "$(echo "100 * $sys / ($user + $sys)" | bc -l)" "$faults"
    done
}

echo "== 4096 x 4096, $(nproc) cores, median of $runs (load: $(cut -d' ' -f1-3 /proc/loadavg))"
measure lift lift "$film" --out-dir OUT
measure classic classic "$film" --out-dir OUT
measure convert convert "$film" OUT.bmp
echo "   (load at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
