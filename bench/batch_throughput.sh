#!/usr/bin/env bash
# Throughput of dornakell-cli batch over 64 copies of one film:
#  - batch --jobs <cores> against <cores> × the single-film, single-thread
#    throughput of a bare `lift` (the goal: at least 0.8 of it);
#  - the start of one process (`version`), which every input pays;
#  - the batch's own cost per input: batch --jobs 1 against the same 64
#    bare `lift` invocations one after another, one thread each (the goal:
#    under 10 ms).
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

# Best of $runs of "$@": "wall cpu" in seconds (cpu: user + system of
# every process it started). On a loaded machine the wall figures say how
# much of the machine we got; the CPU figures still say what the work cost.
TIMEFORMAT='%R %U %S'
best() {
    local b="" bc="" t
    for _ in $(seq "$runs"); do
        rm -rf "$work/out"
        t=$( { time "$@" >/dev/null 2>&1; } 2>&1 ) || { echo "FAILED: $*" >&2; return 1; }
        read -r wall user sys <<<"$t"
        if [ -z "$b" ] || [ "$(echo "$wall < $b" | bc -l)" = 1 ]; then b=$wall; bc=$(echo "$user + $sys" | bc -l); fi
    done
    echo "$b $bc"
}
bare_loop() {
    for f in "$work"/films/*.pgm; do
        "$cli" lift "$f" --out-dir "$work/out/$(basename "$f" .pgm)" --json >/dev/null 2>&1 || return 1
    done
}

echo "== $(basename "$film"), $copies copies, $cores cores (load: $(cut -d' ' -f1-3 /proc/loadavg))"
# What every input pays before its analysis: the start and end of a process
# that does nothing (median of 30 runs of `version`).
start_ms=$(for _ in $(seq 30); do
    s=$(date +%s%N); "$cli" version >/dev/null; e=$(date +%s%N); echo $(( (e - s) / 1000 ))
done | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)] / 1000}')
printf '  start of a process (version, median of 30)  %8s ms\n' "$start_ms"
read -r single single_cpu <<<"$(DORNAKELL_THREADS=1 best bare_loop)"
single_rate=$(echo "$copies / $single" | bc -l)
printf '  bare lift, one thread, one after another   %8.3f s   %7.2f films/s   cpu %6.1f ms a film\n' \
    "$single" "$single_rate" "$(echo "$single_cpu * 1000 / $copies" | bc -l)"

read -r batch batch_cpu <<<"$(best "$cli" batch --out-dir "$work/out" --jobs "$cores" "$work/films" -- lift)"
batch_rate=$(echo "$copies / $batch" | bc -l)
ratio=$(echo "$batch_rate / ($cores * $single_rate)" | bc -l)
printf '  batch --jobs %-3s                            %8.3f s   %7.2f films/s   cpu %6.1f ms a film\n' \
    "$cores" "$batch" "$batch_rate" "$(echo "$batch_cpu * 1000 / $copies" | bc -l)"
printf '  batch / (cores x single-thread lift)        %8.2f     (goal >= 0.8)\n' "$ratio"
# The same with every input started as a new program (the way before the
# children were forked without exec), for the difference.
read -r anew anew_cpu <<<"$(DORNAKELL_BATCH_EXEC=1 best "$cli" batch --out-dir "$work/out" --jobs "$cores" "$work/films" -- lift)"
printf '  the same, each input started anew            %8.3f s   %7.2f films/s   cpu %6.1f ms a film   (%.2f)\n' \
    "$anew" "$(echo "$copies / $anew" | bc -l)" "$(echo "$anew_cpu * 1000 / $copies" | bc -l)" \
    "$(echo "$copies / $anew / ($cores * $single_rate)" | bc -l)"
printf '  cpu a film, single-thread lift / batch      %8.2f     (1 = no cost of its own)\n' \
    "$(echo "$single_cpu / $batch_cpu" | bc -l)"

read -r bare bare_cpu <<<"$(DORNAKELL_THREADS=1 best bare_loop)"
read -r one one_cpu <<<"$(DORNAKELL_THREADS=1 best "$cli" batch --out-dir "$work/out" --jobs 1 "$work/films" -- lift)"
printf '  bare lift, one thread, one after another   %8.3f s   cpu %6.3f s\n' "$bare" "$bare_cpu"
printf '  batch --jobs 1, one thread                  %8.3f s   cpu %6.3f s\n' "$one" "$one_cpu"
printf '  batch overhead per input                    %8.2f ms  (goal < 10 ms; cpu %.2f ms)\n' \
    "$(echo "($one - $bare) * 1000 / $copies" | bc -l)" "$(echo "($one_cpu - $bare_cpu) * 1000 / $copies" | bc -l)"
