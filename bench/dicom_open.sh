#!/usr/bin/env bash
# Opening a full-field DICOM frame: a 3328 x 4084 12-bit JPEG 2000 (lossless)
# file made here (never kept), opened through `dornakell-cli convert --values`
# side by side with `gdcmconv --raw` of the same file; the peak memory of the
# open against 3 x rows x columns x 2 bytes plus the compressed file; and the
# whole-process default `lift` of that frame on one core.
#
#   bench/dicom_open.sh [path/to/dornakell-cli] [runs]
# Needs python3-pydicom, libgdcm-tools (scripts/setup), GNU time.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$here/build/release/src/cli/dornakell-cli}"
runs="${2:-5}"
[ -x "$cli" ] || { echo "no dornakell-cli at $cli (pass its path)" >&2; exit 2; }
command -v gdcmconv >/dev/null || { echo "gdcmconv missing (scripts/setup)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time missing (apt-get install time)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rows=4084 cols=3328

# A synthetic mammogram-like frame: a smooth breast-shaped dome, texture and
# noise, 12 bits in 16, explicit little endian; then its JPEG 2000 twin.
/usr/bin/python3 - "$work/native.dcm" $rows $cols <<'PY'
import sys
import numpy as np
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, rows, cols = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = np.random.default_rng(7)
y, x = np.mgrid[0:rows, 0:cols].astype(np.float32)
dome = np.clip(1.0 - ((x / cols) ** 2 + ((y - rows / 2) / (rows / 2)) ** 2), 0, 1)
texture = 0.08 * np.sin(x / 37.0) * np.cos(y / 23.0)
v = 300 + 3300 * dome + 400 * texture * dome + rng.normal(0, 25, (rows, cols))
v = np.clip(v, 0, 4095).astype(np.uint16)
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.1.2"
meta.MediaStorageSOPInstanceUID = generate_uid()
meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds = FileDataset(None, {}, file_meta=meta, preamble=b"\0" * 128)
ds.SOPClassUID, ds.SOPInstanceUID = meta.MediaStorageSOPClassUID, meta.MediaStorageSOPInstanceUID
ds.Modality = "MG"
ds.Rows, ds.Columns = rows, cols
ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
ds.WindowCenter, ds.WindowWidth = 2000, 3500
ds.PixelData = v.tobytes()
ds.is_little_endian, ds.is_implicit_VR = True, False
ds.save_as(path, write_like_original=False)
PY
big="$work/frame_j2k.dcm"
gdcmconv --j2k "$work/native.dcm" "$big"
rm -f "$work/native.dcm"
size=$(stat -c %s "$big")
echo "frame: ${cols} x ${rows}, 12 bits, JPEG 2000 lossless, $size bytes"

# The machine is shared: the two commands run in turn (ours, theirs, ours,
# ...) and the medians and the median of the pair-by-pair ratios are
# quoted, with the load average beside them. A run is measured by GNU time:
# its wall time, or its processor time (user + system, its children's too),
# which is what "on one core" means on a busy machine (a pinned run waits
# for the other programs on its core, and a program of many threads gets a
# larger share of it than one of a single thread).
measure() {   # what (wall | cpu), then the command
    local what=$1
    shift
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; return 1; }
    if [ "$what" = wall ]; then cut -d' ' -f1 "$work/time"; else awk '{print $2 + $3}' "$work/time"; fi
}
median() { sort -g | awk '{v[NR] = $1} END {m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m}'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# Interleaved runs of two commands given as strings; prints "A B A/B" medians.
pair() {
    local what=$1 a b ours="" theirs="" ratios=""
    measure "$what" $2 >/dev/null; measure "$what" $3 >/dev/null   # warm the page cache and the libraries
    for _ in $(seq "$runs"); do
        a=$(measure "$what" $2); b=$(measure "$what" $3)
        ours+="$a"$'\n'; theirs+="$b"$'\n'; ratios+="$(echo "$a / $b" | bc -l)"$'\n'
    done
    echo "$(printf '%s' "$ours" | median) $(printf '%s' "$theirs" | median) $(printf '%s' "$ratios" | median)"
}

echo "load average at the start: $(load)"
read -r ours theirs ratio <<<"$(pair wall "$cli convert $big $work/values.pgm --values" "gdcmconv --raw $big $work/raw.dcm")"
printf 'open  dornakell-cli convert --values  %ss wall (median of %d, interleaved)\n' "$ours" "$runs"
printf 'open  gdcmconv --raw                  %ss wall\n' "$theirs"
printf 'open  ratio                           %.2f (median of the pairs; goal <= 1.20)\n' "$ratio"

# Peak memory: GNU time's maximum resident set (the largest process of the
# run: the reader's decoding child or the program itself).
/usr/bin/time -f '%M' -o "$work/rss" "$cli" convert "$big" "$work/values.pgm" --values >/dev/null 2>&1
rss_kb=$(tail -1 "$work/rss")
/usr/bin/time -f '%M' -o "$work/rss" gdcmconv --raw "$big" "$work/raw.dcm" >/dev/null 2>&1
gdcm_kb=$(tail -1 "$work/rss")
limit_kb=$(( (3 * rows * cols * 2 + size) / 1024 ))
printf 'peak  %d KiB (goal < %d KiB = 3 x rows x cols x 2 + file; gdcmconv --raw %d KiB)\n' "$rss_kb" "$limit_kb" "$gdcm_kb"

# Whole-process lift, defaults, one core (one thread, pinned: the reader
# decodes with Grok); beside it gdcmconv --raw on the same core: the JPEG
# 2000 decode alone (openjpeg's, about 5 % slower than Grok's on one thread).
core=$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')
read -r lift decode lratio <<<"$(DORNAKELL_THREADS=1 pair cpu "taskset -c $core $cli lift $big --out-dir $work/out" "taskset -c $core gdcmconv --raw $big $work/raw.dcm")"
printf 'lift  whole process, one core         %ss of processor time (goal < 2 s)\n' "$lift"
printf 'lift  gdcmconv --raw, the same core   %ss (the decode alone; lift / decode %.2f)\n' "$decode" "$lratio"
echo "load average at the end: $(load)"
