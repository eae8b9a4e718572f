#!/usr/bin/env bash
# Adding a large folder from disk, side by side with mkisofs's own sizing pass: the folder
# of bench/open_walk.sh (200,000 files in 10,000 folders), added to a new image by
# `neritiso-cli size` and measured by `xorriso -as mkisofs -print-size` (timed by hyperfine).
# Usage: bench/add_from_disk.sh [BUILD_DIR] (run bench/open_walk.sh once first to make the folder)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
tree=${BENCH_WORK:-/tmp/neritiso-bench}/tree
[[ -d "$tree" ]] || { echo "no $tree: run bench/open_walk.sh first" >&2; exit 2; }

hyperfine --warmup 1 --runs "${RUNS:-5}" --output=null \
    --command-name "neritiso-cli size" "$build/cli/neritiso-cli size $tree" \
    --command-name "xorriso -as mkisofs -print-size" "xorriso -as mkisofs -quiet -print-size $tree" \
    --command-name "xorriso -as mkisofs -J -print-size" "xorriso -as mkisofs -quiet -J -print-size $tree"
