#!/usr/bin/env bash
# Our figures next to the peers' on this machine, in one run: the lifting and
# classical transforms against PyWavelets, the 3 x 3 filters, rotation and
# flip against ImageMagick and against OpenCV (1 thread and all), the lifting transform against the memory roofline
# (a STREAM-like copy measured in the same run), and the whole-process
# timings of the command line and of opening a 16-bit scan, and the image
# window's repaint against OpenCV's resize.
#
#   bench/compare.sh [BUILD_DIR] [REPEATS]
#
# BUILD_DIR is a Release build with -DDORNAKELL_BUILD_BENCH=ON (default
# build/bench, the bench preset). Every figure is the best of REPEATS runs
# (default 5), which is the fairest figure on a shared machine; the load is
# printed before and after. Peers that are not installed are reported as
# missing: this script installs nothing (scripts/setup --bench does).
# Ratios: "x faster" = peer time / our time (goal: at least the figure in
# the last column); "x roofline" = our time / roofline time (goal: at most).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
reps=${2:-5}
benchdir=$build/bench
cli=$build/src/cli/dornakell-cli
py=/usr/bin/python3   # Debian's interpreter, which has numpy and python3-pywt
cores=$(nproc)

for b in bench_lifting bench_classic bench_stream; do
    [ -x "$benchdir/$b" ] || { echo "$benchdir/$b is not built (configure with -DDORNAKELL_BUILD_BENCH=ON)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $cores cores"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

# Best real time in ms of benchmark $2 of binary $1 over $reps repetitions.
declare -A best
run_bench() {  # binary filter
    local bin=$1 filter=$2
    "$benchdir/$bin" --benchmark_filter="$filter" --benchmark_repetitions="$reps" \
        --benchmark_format=csv 2>/dev/null | awk -F, '
        NR > 1 && $1 !~ /_(mean|median|stddev|cv)"?$/ {
            n = $1; gsub(/"/, "", n); t = $3 + 0
            if ($5 ~ /us/) t /= 1000; else if ($5 ~ /ns/) t /= 1e6; else if ($5 ~ /^"?s"?$/) t *= 1000
            if (!(n in m) || t < m[n]) m[n] = t
        }
        END { for (k in m) printf "%s %.3f\n", k, m[k] }' >"$work/$bin.txt"
    while read -r name ms; do best[$name]=$ms; done <"$work/$bin.txt"
}
ours() { echo "${best[$1]:-}"; }

now() { date +%s.%N; }
# Best wall time in ms of a command over $reps runs.
wall() {
    local b="" t0 t1 t
    for _ in $(seq "$reps"); do
        t0=$(now)
        "$@" >/dev/null 2>&1 || { echo ""; return; }
        t1=$(now)
        t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) * 1000 }')
        if [ -z "$b" ] || awk -v t="$t" -v b="$b" 'BEGIN { exit !(t < b) }'; then b=$t; fi
    done
    echo "$b"
}

printf '%-64s %11s %11s %9s %7s\n' "workload" "ours" "peer" "ratio" "goal"
printf '%-64s %11s %11s %9s %7s\n' "--------" "----" "----" "-----" "----"
fmt() { [ -n "$1" ] && printf '%.1f ms' "$1" || printf 'missing'; }
row() {  # label ours_ms peer_ms goal  (ratio = peer / ours)
    local r="-"
    if [ -n "$2" ] && [ -n "$3" ]; then r=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2fx", b / a }'); fi
    printf '%-64s %11s %11s %9s %7s\n' "$1" "$(fmt "$2")" "$(fmt "$3")" "$r" "$4"
}

# ---- Kernels ----
run_bench bench_stream 'BM_StreamCopy'
run_bench bench_lifting 'BM_FLWT2D_ForwardInverse/(0|1)/'
run_bench bench_classic 'ForwardInverse'

have_pywt=0
if [ -x "$py" ] && "$py" -c 'import numpy, pywt' 2>/dev/null; then have_pywt=1; fi
pywt_ms() {  # script args: the "best X ms" figure
    OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 "$py" "$@" 2>/dev/null | sed -n 's/.*best \([0-9.]*\) ms.*/\1/p'
}
peer_lift=""; peer_classic=""
if [ "$have_pywt" = 1 ]; then
    peer_lift=$(pywt_ms "$root/bench/pywt_lifting.py" "$reps")
    peer_classic=$(pywt_ms "$root/bench/pywt_classic.py" --repeat "$reps")
fi
row "FLWT2D fwd+inv 4096² N=2 Nt=4 L4 / pywt bior2.2 L4, 1 thr" \
    "$(ours BM_FLWT2D_ForwardInverse/1/real_time)" "$peer_lift" ">= 10x"
row "ClassicWavelet fwd+inv 4096² bank 12 L2 / pywt bior4.4, 1 thr" \
    "$(ours ForwardInverse/1/real_time)" "$peer_classic" ">= 6x"

# Roofline: every pass (one axis of one level, forward or inverse) reads and
# writes each sample it lifts once; level k lifts (4096 / 2^k)² samples per axis.
lift_bytes=$(awk 'BEGIN { s = 0; for (k = 0; k < 4; ++k) s += (4096 / 2^k)^2; printf "%.0f", s * 2 * 2 * 2 * 4 }')
copy1=$(ours BM_StreamCopy/1/real_time); copyN=$(ours BM_StreamCopy/0/real_time)
plane_bytes=$((4096 * 4096 * 4 * 2))
bw1=$(awk -v t="$copy1" -v b="$plane_bytes" 'BEGIN { printf "%.1f", b / (t / 1000) / 1e9 }')
bwN=$(awk -v t="$copyN" -v b="$plane_bytes" 'BEGIN { printf "%.1f", b / (t / 1000) / 1e9 }')
roof=$(awk -v b="$lift_bytes" -v g="$bwN" 'BEGIN { printf "%.3f", b / (g * 1e9) * 1000 }')
liftN=$(ours BM_FLWT2D_ForwardInverse/0/real_time)
printf '%-64s %11s %11s %9s %7s\n' "FLWT2D fwd+inv 4096², $cores threads / roofline" "$(fmt "$liftN")" \
    "$(fmt "$roof")" "$(awk -v a="$liftN" -v b="$roof" 'BEGIN { printf "%.2fx", a / b }')" "<= 1.5x"
echo "  (roofline: $(awk -v b="$lift_bytes" 'BEGIN { printf "%.0f", b / 1e6 }') MB to move at the copy bandwidth of" \
     "$bwN GB/s on all threads; one thread: $bw1 GB/s, one 4096² float plane read + written in" \
     "$(fmt "$copy1") / $(fmt "$copyN"))"

# ---- Image operations (ours from bench_ops, ImageMagick on the same picture) ----
im=""
if [ -x /usr/bin/convert ]; then im=/usr/bin/convert; elif command -v magick >/dev/null 2>&1; then im=magick; fi
if [ -x "$benchdir/bench_ops" ]; then
    pic=$work/picture.bmp
    DK_OPS_BENCH_PICTURE=$pic "$benchdir/bench_ops" --benchmark_filter='BM_Edges/1' --benchmark_min_time=0.01 >/dev/null 2>&1
    run_bench bench_ops 'BM_(LowPass|HighPass|Edges|Median|Equalize|FlipHorizontal|Rotate90)/'
    imt() {  # threads, options...: best ms of the operation minus reading and discarding the picture
        local th=$1; shift
        local t base
        t=$(wall env MAGICK_THREAD_LIMIT="$th" "$im" -limit thread "$th" "$work/picture.mpc" "$@" null:)
        base=$(wall env MAGICK_THREAD_LIMIT="$th" "$im" -limit thread "$th" "$work/picture.mpc" null:)
        [ -n "$t" ] && [ -n "$base" ] && awk -v t="$t" -v b="$base" 'BEGIN { d = t - b; printf "%.3f", d < 0.001 ? 0.001 : d }'
    }
    peer_med=""; peer_conv=""; peer_rot=""; peer_flop=""; peer_medN=""; peer_convN=""
    if [ -n "$im" ] && [ -f "$pic" ] && "$im" "$pic" "$work/picture.mpc" 2>/dev/null; then
        peer_med=$(imt 1 -median 3)
        peer_medN=$(imt "$cores" -median 3)
        peer_conv=$(imt 1 -convolve "1,1,1,1,1,1,1,1,1")
        peer_convN=$(imt "$cores" -convolve "1,1,1,1,1,1,1,1,1")
        peer_rot=$(imt 1 -rotate 90)
        peer_flop=$(imt 1 -flop)
    fi
    row "median 3x3 4096² 24-bit / -median 3, 1 thr" "$(ours BM_Median/1/real_time)" "$peer_med" ">= 10x"
    row "median 3x3, all threads / -median 3, all threads" "$(ours BM_Median/0/real_time)" "$peer_medN" "-"
    row "low-pass 3x3 / -convolve 3x3, 1 thr" "$(ours BM_LowPass/1/real_time)" "$peer_conv" ">= 3x"
    row "high-pass 3x3 / -convolve 3x3, 1 thr" "$(ours BM_HighPass/1/real_time)" "$peer_conv" ">= 3x"
    row "edge detection / -convolve 3x3, 1 thr" "$(ours BM_Edges/1/real_time)" "$peer_conv" ">= 3x"
    row "low-pass 3x3, all threads / -convolve, all threads" "$(ours BM_LowPass/0/real_time)" "$peer_convN" "-"
    row "rotate 90 / -rotate 90, 1 thr" "$(ours BM_Rotate90/1/real_time)" "$peer_rot" "> 1x"
    row "flip horizontally / -flop, 1 thr" "$(ours BM_FlipHorizontal/1/real_time)" "$peer_flop" "> 1x"
    [ -n "$im" ] || echo "  (ImageMagick missing: scripts/setup --bench)"
else
    echo "  (bench_ops not built: image operations skipped)"
fi

# ---- Image operations against OpenCV (in process, cv2.setNumThreads) ----
# An 8-bit gray film (the gray-ramp table: byte kernels) and the 24-bit
# picture (our rule filters the brightness and keeps the hue; OpenCV filters
# each channel): ours from bench_ops, OpenCV on the same pictures.
if [ -x "$benchdir/bench_ops" ]; then
    gray=$work/gray.pgm
    DK_OPS_BENCH_GRAY=$gray "$benchdir/bench_ops" --benchmark_filter='BM_MedianGray/1' --benchmark_min_time=0.01 >/dev/null 2>&1
    run_bench bench_ops 'Gray/'
    run_bench bench_ops 'BM_(Rotate180|FlipVertical)/'
    declare -A cv
    if [ -x "$py" ] && "$py" -c 'import cv2' 2>/dev/null && [ -f "$gray" ]; then
        while read -r name th ms; do cv[$name/$th]=$ms; done < <("$py" "$root/bench/opencv_ops.py" "$gray" "$reps" "$cores" 2>/dev/null)
        if [ -f "$pic" ]; then
            while read -r name th ms; do cv[colour_$name/$th]=$ms; done < <("$py" "$root/bench/opencv_ops.py" "$pic" "$reps" "$cores" 2>/dev/null)
        fi
    else
        echo "  (OpenCV missing for $py: scripts/setup --bench)"
    fi
    echo
    cvrow() {  # label our-benchmark peer-name goal1 goalN
        row "$1, 1 thr" "$(ours "$2/1/real_time")" "${cv[$3/1]:-}" "$4"
        row "$1, all threads" "$(ours "$2/0/real_time")" "${cv[$3/$cores]:-}" "$5"
    }
    cvrow "median 3x3 4096² gray / medianBlur 3" BM_MedianGray median ">= 1x" ">= 1x"
    cvrow "low-pass 3x3 gray / blur 3x3" BM_LowPassGray lowpass ">= 1x" ">= 1x"
    cvrow "high-pass 3x3 gray / filter2D same kernel" BM_HighPassGray highpass ">= 1x" ">= 1x"
    cvrow "edges gray / filter2D 3x3 (Laplacian)" BM_EdgesGray edges ">= 1x" ">= 1x"
    cvrow "contrast equalisation gray / equalizeHist" BM_EqualizeGray equalize ">= 1x" ">= 1x"
    cvrow "rotate 90 gray / rotate 90" BM_Rotate90Gray rotate90 ">= 1x" ">= 2x"
    cvrow "rotate 180 gray / rotate 180" BM_Rotate180Gray rotate180 ">= 1x" ">= 2x"
    cvrow "flip horizontally gray / flip 1" BM_FlipHorizontalGray fliph ">= 1x" ">= 2x"
    cvrow "flip vertically gray / flip 0" BM_FlipVerticalGray flipv ">= 1x" ">= 2x"
    cvrow "median 3x3 4096² 24-bit / medianBlur 3 per channel" BM_Median colour_median ">= 0.5x" ">= 0.5x"
    cvrow "low-pass 3x3 24-bit / blur 3x3 per channel" BM_LowPass colour_lowpass ">= 0.5x" ">= 0.5x"
    cvrow "high-pass 3x3 24-bit / filter2D per channel" BM_HighPass colour_highpass ">= 0.5x" ">= 0.5x"
    cvrow "edges 24-bit / filter2D 3x3 per channel" BM_Edges colour_edges ">= 0.5x" ">= 0.5x"
    cvrow "contrast equalisation 24-bit / equalizeHist per channel" BM_Equalize colour_equalize ">= 0.5x" ">= 0.5x"
    cvrow "rotate 90 24-bit / rotate 90" BM_Rotate90 colour_rotate90 ">= 1x" ">= 2x"
    cvrow "flip horizontally 24-bit / flip 1" BM_FlipHorizontal colour_fliph ">= 1x" ">= 2x"
    cvrow "rotate 180 24-bit / rotate 180" BM_Rotate180 colour_rotate180 ">= 1x" ">= 2x"
    cvrow "flip vertically 24-bit / flip 0" BM_FlipVertical colour_flipv ">= 1x" ">= 2x"
fi

# ---- Whole process (absolute goals) ----
echo
printf '%-64s %11s %11s\n' "whole process (best of $reps)" "time" "goal"
abs() { printf '%-64s %11s %11s\n' "$1" "$(fmt "$2")" "$3"; }
if [ -x "$cli" ]; then
    mammo=$root/../shared/data/mias/mdb001.pgm
    big=$work/big4096.pgm
    # A 4096 x 4096 8-bit picture: a ramp with noise (any python 3 will do).
    gen() {
        "$1" - "$big" <<'PY'
import sys, random
random.seed(7)
with open(sys.argv[1], "wb") as f:
    f.write(b"P5\n4096 4096\n255\n")
    for y in range(4096):
        base = 50 + y * 150 // 4096
        f.write(bytes((base + (b & 15)) for b in random.randbytes(4096)))
PY
    }
    gen "$py" 2>/dev/null || gen python3
    for cmd in lift classic; do
        if [ -f "$mammo" ]; then
            abs "dornakell-cli $cmd, 1024² mammogram (mdb001)" "$(wall "$cli" "$cmd" "$mammo" --out-dir "$work/out")" "< 300 ms"
        else
            echo "  (no MIAS mammogram at $mammo: 1024² run skipped)"
        fi
        abs "dornakell-cli $cmd, 4096² picture" "$(wall "$cli" "$cmd" "$big" --out-dir "$work/out")" "< 3000 ms"
    done
    # Peak memory of the lifting analysis against 10 x W x H x 4 bytes.
    if [ -x /usr/bin/time ]; then
        kb=$(/usr/bin/time -f '%M' "$cli" lift "$big" --out-dir "$work/out" 2>&1 >/dev/null | tail -1)
        echo "  peak memory of lift on 4096²: $((kb / 1024)) MB = $(awk -v k="$kb" 'BEGIN { printf "%.1f", k * 1024 / (4096 * 4096 * 4) }') x W x H x 4 bytes (goal < 10)"
    fi
else
    echo "  ($cli not built: whole-process timings skipped)"
fi
if [ -x "$benchdir/bench_open" ]; then
    run_bench bench_open 'BM_OpenRaw16AndShow/0'
    abs "open + show a 4096x5000 16-bit RAW (core path)" "$(ours BM_OpenRaw16AndShow/0/real_time)" "< 1000 ms"
fi

# ---- Image window repaint (ours from bench_view, OpenCV's resize of the same view) ----
# A 1600 x 1000 viewport of a 4096 x 5000 film, centred, at zoom steps 1/16
# ... 32x: ours draws from the window's cached mip chain (bilinear below 1:1,
# nearest above); the peer scales the film pixels under the viewport with
# cv2.resize (area averaging below 1:1, nearest above), one thread each.
if [ -x "$benchdir/bench_view" ]; then
    run_bench bench_view 'BM_(Repaint|BuildChain)/'
    declare -A cvview
    if [ -x "$py" ] && "$py" -c 'import cv2' 2>/dev/null; then
        while read -r step ms; do cvview[$step]=$ms; done < <("$py" "$root/bench/opencv_view.py" "$reps" -8 -4 0 4 10 2>/dev/null)
    fi
    echo
    for step in -8 -4 0 4 10; do
        zl=$(awk -v s="$step" 'BEGIN { z = 2 ^ (s / 2); if (z < 1) printf "1/%g", 1 / z; else printf "%gx", z }')
        row "repaint 1600x1000 of 4096x5000 at $zl / cv2.resize, 1 thr" \
            "$(ours "BM_Repaint/$step/real_time")" "${cvview[$step]:-}" "-"
    done
    slowest=""; at=""
    for step in $(seq -8 10); do
        t=$(ours "BM_Repaint/$step/real_time")
        if [ -n "$t" ] && { [ -z "$slowest" ] || awk -v a="$t" -v b="$slowest" 'BEGIN { exit !(a > b) }'; }; then
            slowest=$t; at=$step
        fi
    done
    abs "repaint 1600x1000 of 4096x5000, slowest of 19 zoom steps ($at)" "$slowest" "< 16 ms"
    abs "mip chain of a 4096x5000 film (built once per picture)" "$(ours BM_BuildChain/real_time)" "-"
else
    echo "  (bench_view not built: repaint timings skipped)"
fi

echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$have_pywt" = 1 ] || echo "(PyWavelets missing for $py: scripts/setup --bench)"
