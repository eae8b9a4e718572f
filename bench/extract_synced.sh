#!/usr/bin/env bash
# Extracting about 1 GB in 8 files with each command made durable: `neritiso-cli extract` and
# `bsdtar -xf`, each followed by sync, in alternating runs (A B A B ...), each into a fresh
# destination whose removal was synced before the clock starts. Prints every run and the
# medians; the image sits in the page cache for both after the warm-up round.
# Usage: bench/extract_synced.sh [BUILD_DIR] (default build/release); RUNS sets the rounds (11).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=${BENCH_WORK:-/tmp/neritiso-bench}
cli="$(pwd)/$build/cli/neritiso-cli"
image="$work/gig.iso"
mkdir -p "$work"

if [[ ! -s "$image" ]]; then
    echo "Making $image (once)"
    rm -rf "$work/gig-tree" && mkdir -p "$work/gig-tree"
    for number in 1 2 3 4 5 6 7 8; do
        # 126 to 133 MB each, about 1 GB in all, from the kernel's random source
        head -c $((125000000 + number * 1000001)) /dev/urandom >"$work/gig-tree/part_$number.bin"
    done
    xorriso -as mkisofs -quiet -J -R -o "$image" "$work/gig-tree"
fi

dest="$work/extract-synced-dest"
python3 bench/alternating_runs.py --runs "${RUNS:-11}" \
    --setup "rm -rf $dest && mkdir -p $dest && sync" --after sync \
    "neritiso-cli extract" "$cli extract $image $dest" \
    "bsdtar -xf" "bsdtar -xf $image -C $dest"
rm -rf "$dest"
