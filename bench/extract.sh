#!/usr/bin/env bash
# Extracting whole images, side by side with the peers that extract one and with a plain
# copy of the source tree: (a) 20,000 small files (1-8 KB) in 2,000 folders and (b) about
# 4 GB in 40 files, each made into an image once with xorriso; then `neritiso-cli extract`,
# `7z x`, `bsdtar -xf`, `osirrox -extract` and `cp -r` of the tree, each into a fresh
# destination (timed by hyperfine).
# Usage: bench/extract.sh [BUILD_DIR] (default build/release; scripts/build.sh release makes it)
# RUNS sets the runs per command; SETS picks the sets ("small large" by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=${BENCH_WORK:-/tmp/neritiso-bench}
cli="$(pwd)/$build/cli/neritiso-cli"
dest="$work/extract-dest"
mkdir -p "$work"

make_small_tree() {
    python3 - "$1" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(2026)
for folder in range(2000):
    path = os.path.join(root, f"group_{folder // 50:02d}", f"folder_{folder:04d}")
    os.makedirs(path, exist_ok=True)
    for number in range(10):
        with open(os.path.join(path, f"file_{folder * 10 + number:05d}.bin"), "wb") as out:
            out.write(os.urandom(rng.randint(1024, 8192)))
PY
}

make_large_tree() {
    mkdir -p "$1"
    for number in $(seq -w 1 40); do
        # 95 to 105 MB each, about 4 GB in all, from the kernel's random source
        head -c $((95000000 + 10#$number * 250000)) /dev/urandom >"$1/part_$number.bin"
    done
}

# Makes the tree and its image once; later runs reuse them.
prepare_set() {
    local name=$1 maker=$2
    if [[ ! -s "$work/$name.iso" ]]; then
        echo "Making $work/$name.iso (once)"
        rm -rf "$work/$name-tree"
        "$maker" "$work/$name-tree"
        xorriso -as mkisofs -quiet -J -R -o "$work/$name.iso" "$work/$name-tree"
    fi
}

time_set() {
    local name=$1 image="$work/$1.iso" tree="$work/$1-tree"
    echo "== extract everything: $name ($(du -sh "$tree" | cut -f1) in $(find "$tree" -type f | wc -l) files)"
    hyperfine --warmup 1 --runs "${RUNS:-5}" --output=null \
        --prepare "rm -rf $dest && mkdir -p $dest && sync" \
        --export-markdown "$work/extract-$name.md" \
        --command-name "neritiso-cli extract" "$cli extract $image $dest" \
        --command-name "7z x" "7z x -y -o$dest $image" \
        --command-name "bsdtar -xf" "bsdtar -xf $image -C $dest" \
        --command-name "osirrox -extract" "osirrox -indev $image -extract / $dest" \
        --command-name "cp -r (source tree)" "cp -r $tree/. $dest"
    rm -rf "$dest"
}

df -h "$work" | tail -1
for set in ${SETS:-small large}; do
    prepare_set "$set" "make_${set}_tree"
    time_set "$set"
done
