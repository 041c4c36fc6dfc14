#!/usr/bin/env bash
# Throughput of dornakell-cli batch over 64 copies of one film:
#  - batch --jobs <cores> against <cores> × the single-film, single-thread
#    throughput of a bare `lift` (the goal: at least 0.8 of it);
#  - the batch's own cost per input: batch --jobs 1 against the same 64
#    bare `lift` invocations one after another (the goal: under 10 ms).
#
#   bench/batch_throughput.sh [path/to/dornakell-cli] [runs]
# Film: ../shared/data/mias/mdb001.pgm, or samples/mammo512.pgm when absent.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$here/build/release/src/cli/dornakell-cli}"
runs="${2:-3}"
[ -x "$cli" ] || { echo "no dornakell-cli at $cli (pass its path)" >&2; exit 2; }
cores=$(nproc)
copies=64

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
film="$here/../shared/data/mias/mdb001.pgm"
[ -f "$film" ] || { film="$here/samples/mammo512.pgm"; echo "(no MIAS film: using the bundled sample)"; }
mkdir -p "$work/films"
for i in $(seq -w 1 "$copies"); do cp "$film" "$work/films/film$i.pgm"; done

now() { date +%s.%N; }
# Best of $runs: the wall time of "$@", in seconds.
best() {
    local b="" s e t
    for _ in $(seq "$runs"); do
        rm -rf "$work/out"
        s=$(now)
        "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; return 1; }
        e=$(now)
        t=$(echo "$e - $s" | bc -l)
        if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
    done
    echo "$b"
}
bare_loop() {
    for f in "$work"/films/*.pgm; do
        "$cli" lift "$f" --out-dir "$work/out/$(basename "$f" .pgm)" --json >/dev/null 2>&1 || return 1
    done
}

echo "== $(basename "$film"), $copies copies, $cores cores (load: $(cut -d' ' -f1-3 /proc/loadavg))"
single=$(DORNAKELL_THREADS=1 best bare_loop)
single_rate=$(echo "$copies / $single" | bc -l)
printf '  bare lift, one thread, one after another   %8.3f s   %7.2f films/s\n' "$single" "$single_rate"

batch=$(best "$cli" batch --out-dir "$work/out" --jobs "$cores" "$work/films" -- lift)
batch_rate=$(echo "$copies / $batch" | bc -l)
ratio=$(echo "$batch_rate / ($cores * $single_rate)" | bc -l)
printf '  batch --jobs %-3s                            %8.3f s   %7.2f films/s\n' "$cores" "$batch" "$batch_rate"
printf '  batch / (cores x single-thread lift)        %8.2f     (goal >= 0.8)\n' "$ratio"

threads=$(best bare_loop)
one=$(best "$cli" batch --out-dir "$work/out" --jobs 1 "$work/films" -- lift)
per=$(echo "($one - $threads) * 1000 / $copies" | bc -l)
printf '  bare lift, all threads, one after another  %8.3f s\n' "$threads"
printf '  batch --jobs 1 (all threads a child)        %8.3f s\n' "$one"
printf '  batch overhead per input                    %8.2f ms  (goal < 10 ms)\n' "$per"
