#!/usr/bin/env bash
# Add directory of a folder of 20,000 small files from the window, offscreen: add_folder_bench
# times the add and measures a 10 ms timer of the event loop meanwhile, and counts the paints.
# Goal: no gap over 100 ms between ticks, the progress dialog shown, the window painted
# throughout.
# Usage: bench/add_folder.sh [BUILD_DIR] (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=${BENCH_WORK:-/tmp/neritiso-bench}
tree="$work/add-20k"
if [[ ! -d $tree ]]; then
    mkdir -p "$tree.partial"
    python3 - "$tree.partial" <<'PY'
import os, sys
root = sys.argv[1]
for i in range(20000):
    with open(os.path.join(root, f"file {i:05d}.txt"), "w") as f:
        f.write(str(i))
PY
    mv "$tree.partial" "$tree"
fi
QT_QPA_PLATFORM=offscreen "$build/bench/add_folder_bench" "$tree"
