#!/usr/bin/env bash
# The window on a large image: an image of 200,000 files, 100,000 of them in one folder ("big";
# the others in 100 folders below "spread"), with varied sizes, times and types. window_bench
# times showing "big" and sorting it by each column both ways, then replaces the document with
# a small one and measures the event loop while the big one is destroyed in the background.
# Goals: each show and sort under 300 ms; the event loop never waits noticeably (well under
# 100 ms) during the destruction.
# Usage: bench/window.sh [BUILD_DIR] (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=${BENCH_WORK:-/tmp/neritiso-bench}
mkdir -p "$work"
image="$work/window-200k.iso"
small="$work/window-small.iso"

if [[ ! -s $image ]]; then
    tree="$work/window-tree"
    rm -rf "$tree"
    python3 - "$tree" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(7)
types = [".txt", ".jpg", ".png", ".pdf", ".mp3", ".iso", ".dat", ".html", ".zip", ".c"]
def make(folder, count, prefix):
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        path = os.path.join(folder, f"{prefix} {random.randrange(10**9):09d} {i}{random.choice(types)}")
        with open(path, "wb"):
            pass
        os.truncate(path, random.randrange(0, 4096))
        stamp = random.randrange(315532800, 1780000000)
        os.utime(path, (stamp, stamp))
make(os.path.join(root, "big"), 100000, "File")
for folder in range(100):
    make(os.path.join(root, "spread", f"folder {folder:03d}"), 1000, "Item")
PY
    "$build/cli/neritiso-cli" new --add "/=$tree" --saveas "$image"
    rm -rf "$tree"
fi
if [[ ! -s $small ]]; then
    mkdir -p "$work/window-small-tree"
    echo small > "$work/window-small-tree/small.txt"
    genisoimage -quiet -J -o "$small" "$work/window-small-tree"
fi
QT_QPA_PLATFORM=offscreen "$build/bench/window_bench" "$image" window-tree/big "$small"
