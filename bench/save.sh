#!/usr/bin/env bash
# Saving images, side by side with the tools that make one and with plain copies:
# - a new image from files on disk, (a) 20,000 small files (1-8 KB) in 2,000 folders and
#   (b) about 4 GB in 40 files: `neritiso-cli new --add /=TREE --saveas`, `genisoimage -J`,
#   `xorriso -as mkisofs -J` and `cp -r` of the tree;
# - an edited image whose files all come from the image it was opened from (one new folder, so
#   it is really rewritten): `neritiso-cli edit IMAGE --mkdir /x --saveas` beside `cp IMAGE`;
# then the peak memory of each save, which must not grow with the data.
# Our save makes its output durable before it renames it into place, so every command here is
# followed by sync and its time includes flushing what it wrote; the previous output is removed
# (and that removal flushed) before each run.
# Usage: bench/save.sh [BUILD_DIR] (default build/release; scripts/build.sh release makes it)
# RUNS sets the runs per command; SETS picks the sets ("small large" by default). The trees and
# images are those that bench/extract.sh makes once.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=${BENCH_WORK:-/tmp/neritiso-bench}
cli="$(pwd)/$build/cli/neritiso-cli"
out="$work/save-out"
mkdir -p "$work"

# The trees and images of the extraction benchmark.
prepare_set() {
    if [[ ! -s "$work/$1.iso" || ! -d "$work/$1-tree" ]]; then
        echo "$work/$1.iso or $work/$1-tree is missing: run bench/extract.sh once first" >&2
        exit 1
    fi
}

# The medians of a hyperfine run, and ours (the first command) over each: one slow or lucky run
# moves a mean, not a median.
print_medians() {
    python3 - "$1" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
first = results[0]["median"]
for result in results:
    print(f"  median {result['median'] * 1000:8.1f} ms  ours/this {first / result['median']:5.2f}  "
          f"{result['command']}")
PY
}

time_new() {
    local name=$1 tree="$work/$1-tree"
    echo "== new image from disk: $name ($(du -sh "$tree" | cut -f1) in $(find "$tree" -type f | wc -l) files)"
    hyperfine --warmup 1 --runs "${RUNS:-5}" --output=null \
        --prepare "rm -rf $out && sync" \
        --export-markdown "$work/save-new-$name.md" --export-json "$work/save-new-$name.json" \
        --command-name "neritiso-cli new --saveas" "sh -c '$cli new --add /=$tree --saveas $out && sync'" \
        --command-name "genisoimage -J" "sh -c 'genisoimage -quiet -J -o $out $tree && sync'" \
        --command-name "xorriso -as mkisofs -J" "sh -c 'xorriso -as mkisofs -quiet -J -o $out $tree && sync'" \
        --command-name "cp -r (tree)" "sh -c 'cp -r $tree $out && sync'"
    print_medians "$work/save-new-$name.json"
}

time_edited() {
    local name=$1 image="$work/$1.iso"
    echo "== edited image saved as a new file: $name ($(du -h "$image" | cut -f1))"
    hyperfine --warmup 1 --runs "${RUNS:-5}" --output=null \
        --prepare "rm -rf $out && sync" \
        --export-markdown "$work/save-edited-$name.md" --export-json "$work/save-edited-$name.json" \
        --command-name "neritiso-cli edit --mkdir --saveas" "sh -c '$cli edit $image --mkdir /x --saveas $out && sync'" \
        --command-name "cp (image)" "sh -c 'cp $image $out && sync'"
    print_medians "$work/save-edited-$name.json"
}

peak_memory() {
    local name=$1 tree="$work/$1-tree" image="$work/$1.iso"
    echo "== peak memory: $name"
    local label command
    while IFS='|' read -r label command; do
        rm -rf "$out"
        /usr/bin/time -f "%M KiB  $label" sh -c "$command" >/dev/null 2>"$work/time.txt" || true
        tail -1 "$work/time.txt"
    done <<EOF
neritiso-cli new --saveas|exec $cli new --add /=$tree --saveas $out
neritiso-cli edit --saveas|exec $cli edit $image --mkdir /x --saveas $out
genisoimage -J|exec genisoimage -quiet -J -o $out $tree
xorriso -as mkisofs -J|exec xorriso -as mkisofs -quiet -J -o $out $tree
EOF
}

df -h "$work" | tail -1
for set in ${SETS:-small large}; do
    prepare_set "$set"
    time_new "$set"
    time_edited "$set"
    peak_memory "$set"
done
rm -rf "$out"
