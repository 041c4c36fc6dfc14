#!/bin/sh
# ImageMagick's nearest equivalents of the image operations, single-threaded,
# on the same 4096 x 4096 24-bit picture as bench_ops, side by side with ours.
#
#   bench/imagemagick_ops.sh [BUILD_DIR]     (default build/bench, the bench preset)
#
# The picture is written by bench_ops (DK_OPS_BENCH_PICTURE) and converted
# once to ImageMagick's memory-mapped cache format, so that the timings are
# the operations themselves: each figure is the run minus a run that only
# reads and discards the picture. Needs ImageMagick (scripts/setup --bench).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
bench=$build/bench/bench_ops
if command -v magick >/dev/null 2>&1; then im="magick"; else im="convert"; fi
command -v "$im" >/dev/null 2>&1 || { echo "ImageMagick is not installed" >&2; exit 1; }
[ -x "$bench" ] || { echo "$bench not built (cmake --preset bench && cmake --build --preset bench)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
pic=$work/picture.bmp

# Ours first; this also writes the picture.
DK_OPS_BENCH_PICTURE=$pic "$bench" --benchmark_filter='BM_(LowPass|HighPass|Median|FlipHorizontal|Rotate90|Depth24To8MedianCut|Depth24To8Fixed)/' \
    --benchmark_format=csv 2>/dev/null >"$work/ours.csv"
"$im" "$pic" "$work/picture.mpc"

now() { date +%s.%N; }
# Best of three, in seconds.
timed() {
    best=""
    for _ in 1 2 3; do
        t0=$(now)
        MAGICK_THREAD_LIMIT=1 "$im" -limit thread 1 "$work/picture.mpc" "$@" null: 2>/dev/null
        t1=$(now)
        t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
        if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
    done
    echo "$best"
}
base=$(timed)

ours() {  # milliseconds of our benchmark $1 with argument $2 (1 = one thread, 0 = all cores)
    awk -F, -v n="\"$1/$2/real_time\"" '$1 == n { printf "%.0f", $3 }' "$work/ours.csv"
}

printf '%-34s %12s %12s %12s\n' "operation" "ImageMagick" "ours 1 thr" "ours all"
row() {  # label, ours benchmark, ImageMagick options...
    label=$1; name=$2; shift 2
    t=$(timed "$@")
    ms=$(awk -v t="$t" -v b="$base" 'BEGIN { d = (t - b) * 1000; printf "%.0f", (d < 0 ? 0 : d) }')
    printf '%-34s %10s ms %10s ms %10s ms\n' "$label" "$ms" "$(ours "$name" 1)" "$(ours "$name" 0)"
}
row "median 3x3 (-median 3)"             BM_Median            -median 3
row "low-pass 3x3 (-convolve)"           BM_LowPass           -convolve "1,1,1,1,1,1,1,1,1"
row "high-pass 3x3 (-convolve)"          BM_HighPass          -define convolve:scale='!' -convolve "1,1,1,1,16,1,1,1,1"
row "flip horizontally (-flop)"          BM_FlipHorizontal    -flop
row "rotate 90 (-rotate 90)"             BM_Rotate90          -rotate 90
row "to 8 bits, median cut (-colors 256)" BM_Depth24To8MedianCut -colors 256
row "to 8 bits, fixed (+dither -colors)" BM_Depth24To8Fixed   +dither -colors 256
echo "(ImageMagick: best of 3, single-threaded, minus reading the picture: $(awk -v b="$base" 'BEGIN { printf "%.0f", b * 1000 }') ms)"
