#!/usr/bin/env bash
# Peak memory (GNU time's maximum resident set) of the command line's
# analyses against the bound they keep: 24 bytes per pixel + 64 MiB, for
# every shape of picture. Pictures: 4096 x 4096, one row of 16 M, one
# column of 16 M, 5 x 3 M; commands: classic, dwt, lift, flwt (the desktop
# program runs the same core code). Prints one line per run and PASS/FAIL.
#
#   bench/memory_bound.sh [path/to/dornakell-cli] [threads]
#
# threads sets DORNAKELL_THREADS (default: all the CPUs this process may use).
set -uo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$here/build/release/src/cli/dornakell-cli}"
threads="${2:-}"
[ -x "$cli" ] || { echo "no dornakell-cli at $cli (pass its path)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is missing: scripts/setup --bench installs it" >&2; exit 2; }
[ -n "$threads" ] && export DORNAKELL_THREADS="$threads"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Pictures of noise-like bytes (a repeated 64 KiB block), cheap to make.
python3 - "$work" <<'PY'
import os, random, sys
random.seed(7)
block = bytes(random.getrandbits(8) for _ in range(65536))
for name, w, h in (("square", 4096, 4096), ("row", 16777216, 1), ("column", 1, 16777216), ("narrow", 5, 3000000)):
    n = w * h
    with open(os.path.join(sys.argv[1], name + ".pgm"), "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (w, h))
        f.write((block * (n // len(block) + 1))[:n])
PY

fails=0
printf '%-8s %-8s %10s %10s %8s  %s\n' shape command "peak MiB" "bound MiB" "s" result
for shape in square row column narrow; do
    in="$work/$shape.pgm"
    read -r w h < <(sed -n 2p "$in")
    bound_kib=$(( (24 * w * h + 64 * 1048576) / 1024 ))
    for cmd in classic dwt lift flwt; do
        out="$work/out-$shape-$cmd"
        mkdir -p "$out"
        case "$cmd" in
            classic) args=(classic "$in" --out-dir "$out") ;;
            lift)    args=(lift "$in" --out-dir "$out") ;;
            dwt)     args=(dwt "$in" "$out/t.f32" --bank 12 --levels 2) ;;
            flwt)    args=(flwt "$in" "$out/t.f32") ;;
        esac
        stats="$work/time.txt"
        /usr/bin/time -f '%M %e' -o "$stats" "$cli" "${args[@]}" >/dev/null 2>"$work/err.txt"
        rc=$?
        read -r peak secs < <(tail -1 "$stats")
        # A picture the analysis refuses (lift on 5 columns is too narrow for
        # a level: exit 16) still has to refuse within the bound; a kill
        # (137: out of memory) or a crash fails.
        result=PASS
        if [ "$peak" -gt "$bound_kib" ] || [ "$rc" -ge 128 ]; then result=FAIL; fi
        [ "$rc" -ne 0 ] && result="$result (exit $rc: $(grep -v '^File ' "$work/err.txt" | head -c 80 | tr '\n' ' '))"
        [ "${result%% *}" = PASS ] || fails=$((fails + 1))
        printf '%-8s %-8s %10d %10d %8s  %s\n' "$shape" "$cmd" $((peak / 1024)) $((bound_kib / 1024)) "$secs" "$result"
        rm -rf "$out"
    done
done
echo "threads: ${DORNAKELL_THREADS:-all}; load: $(uptime | sed 's/.*load average: //')"
[ "$fails" -eq 0 ] && echo "all within the bound" || echo "$fails over the bound"
[ "$fails" -eq 0 ]
