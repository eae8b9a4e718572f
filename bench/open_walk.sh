#!/usr/bin/env bash
# Opening and walking a large image, side by side with the peers that list one: a generated
# image of 200,000 files in 10,000 folders, listed whole by `neritiso-cli ls -R`,
# `isoinfo -J -l` and `xorriso -find -exec lsdl` (timed by hyperfine), then the heap a node
# of the opened image costs besides its name.
# Usage: bench/open_walk.sh [BUILD_DIR] (default build/release; scripts/build.sh release makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=${BENCH_WORK:-/tmp/neritiso-bench}
image="$work/wide-200k.iso"
cli="$build/cli/neritiso-cli"

if [[ ! -s "$image" ]]; then
    echo "Making $image (once)"
    rm -rf "$work/tree" && mkdir -p "$work/tree"
    python3 - "$work/tree" <<'PY'
import os, sys
root = sys.argv[1]
for folder in range(10000):
    path = os.path.join(root, f"folder_{folder // 100:03d}", f"sub_{folder:05d}")
    os.makedirs(path, exist_ok=True)
    for number in range(20):
        with open(os.path.join(path, f"file_{folder * 20 + number:06d}.dat"), "wb") as out:
            out.write(b"%d" % number)
PY
    xorriso -as mkisofs -quiet -J -o "$image" "$work/tree"
fi

echo "== open and walk: neritiso-cli beside isoinfo and xorriso"
hyperfine --warmup 1 --runs "${RUNS:-5}" --output=null \
    --command-name neritiso-cli "$cli ls -R $image" \
    --command-name "isoinfo -J -l" "isoinfo -J -l -i $image" \
    --command-name "xorriso -find" "xorriso -indev $image -find / -exec lsdl"

echo "== peak memory"
for command in "$cli ls -R $image" "isoinfo -J -l -i $image" "xorriso -indev $image -find / -exec lsdl"; do
    /usr/bin/time -f "%M KiB  ${command%% *}" $command >/dev/null 2>"$work/time.txt" || true
    tail -1 "$work/time.txt"
done

echo "== heap per node"
"$build/bench/node_memory" "$image"
