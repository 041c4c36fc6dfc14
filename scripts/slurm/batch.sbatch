#!/usr/bin/env bash
# A Slurm job array over a collection: every array task runs one shard of
# the sorted input list (dornakell-cli batch reads SLURM_ARRAY_TASK_ID and
# SLURM_ARRAY_TASK_COUNT itself), several inputs at once on the CPUs the
# task was given. All tasks write into one shared OUT_DIR; the last one to
# finish leaves the merged summary.csv there. A task killed or preempted is
# simply submitted again: finished inputs are skipped.
#
#   sbatch [--array=1-N] scripts/slurm/batch.sbatch OUT_DIR INPUT... -- lift|classic [OPTIONS]
#   sbatch [--array=1-N] scripts/slurm/batch.sbatch OUT_DIR --list FILE -- lift|classic [OPTIONS]
#
# Chunks, not single pictures: a task costs the scheduler seconds, a picture
# well under one, so choose N so that every task gets hundreds of inputs
# (50 000 images: --array=1-64 and 8 CPUs a task is a good start).
# DORNAKELL_CLI names the program when it is not on PATH.
#SBATCH --job-name=dornakell-batch
#SBATCH --array=1-16
#SBATCH --cpus-per-task=8
#SBATCH --time=04:00:00
#SBATCH --output=dornakell-batch-%A_%a.out
set -euo pipefail
if [ $# -lt 4 ]; then
  echo "usage: sbatch [--array=1-N] batch.sbatch OUT_DIR INPUT... -- lift|classic [OPTIONS]" >&2
  exit 2
fi
out=$1
shift
cli=${DORNAKELL_CLI:-dornakell-cli}
# The task's CPUs, not the node's: Slurm may share the node with others.
jobs=${SLURM_CPUS_PER_TASK:-1}
echo "dornakell-batch: task ${SLURM_ARRAY_TASK_ID:-?} of ${SLURM_ARRAY_TASK_COUNT:-?} on $(hostname -s), $jobs CPUs"
exec "$cli" batch --out-dir "$out" --jobs "$jobs" "$@"
