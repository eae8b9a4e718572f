#!/usr/bin/env bash
# Opening and walking a large image, side by side with the peers that list one: a generated
# image of 200,000 files in 10,000 folders, once with Joliet alone (xorriso writes Rock Ridge
# unless told not to) and once the same tree with Rock Ridge and Joliet, listed whole by
# `neritiso-cli ls -R`, `isoinfo -J -l` (`isoinfo -R -l` on the Rock Ridge one) and
# `xorriso -find -exec lsdl` (timed by hyperfine), with the ratio of our medians on the two;
# then ours on the two in alternating runs, the median of their ratios, the peak memory of
# each, and the heap a node of the opened image costs besides its name.
# Usage: bench/open_walk.sh [BUILD_DIR] (default build/release; scripts/build.sh release makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=${BENCH_WORK:-/tmp/neritiso-bench}
image="$work/wide-200k-plain.iso"
rr_image="$work/wide-200k-rr.iso"
cli="$build/cli/neritiso-cli"

if [[ ! -s "$image" || ! -s "$rr_image" ]]; then
    echo "Making $image and $rr_image (once)"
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
    xorriso -as mkisofs -quiet --norock -J -o "$image" "$work/tree"
    xorriso -as mkisofs -quiet -R -J -o "$rr_image" "$work/tree"
fi

echo "== open and walk: neritiso-cli without and with Rock Ridge, beside isoinfo and xorriso"
hyperfine --warmup 1 --runs "${RUNS:-5}" --output=null --export-json "$work/open_walk.json" \
    --command-name neritiso-cli "$cli ls -R $image" \
    --command-name "neritiso-cli, Rock Ridge" "$cli ls -R $rr_image" \
    --command-name "isoinfo -J -l" "isoinfo -J -l -i $image" \
    --command-name "isoinfo -R -l, Rock Ridge" "isoinfo -R -l -i $rr_image" \
    --command-name "xorriso -find" "xorriso -indev $image -find / -exec lsdl" \
    --command-name "xorriso -find, Rock Ridge" "xorriso -indev $rr_image -find / -exec lsdl"
python3 - "$work/open_walk.json" <<'PY'
import json, sys
medians = {r['command']: r['median'] for r in json.load(open(sys.argv[1]))['results']}
for command, median in medians.items():
    print(f"median {median * 1000:8.1f} ms  {command}")
ratio = medians['neritiso-cli, Rock Ridge'] / medians['neritiso-cli']
print(f"neritiso-cli with Rock Ridge / without: {ratio:.2f}")
PY

# The goal's figure: hyperfine runs one command's runs after the other's, and this machine's
# speed drifts more over those seconds than the two differ.
echo "== neritiso-cli with and without Rock Ridge in alternating runs (goal: at most 1.20)"
python3 bench/alternating_runs.py --runs "${PAIRED_RUNS:-30}" \
    "neritiso-cli, Rock Ridge" "$cli ls -R $rr_image" "neritiso-cli" "$cli ls -R $image" |
    tail -3

echo "== peak memory"
peak() {  # LABEL COMMAND...
    /usr/bin/time -f "%M KiB  $1" "${@:2}" >/dev/null 2>"$work/time.txt" || true
    tail -1 "$work/time.txt"
}
peak neritiso-cli "$cli" ls -R "$image"
peak "neritiso-cli, Rock Ridge" "$cli" ls -R "$rr_image"
peak "isoinfo -J -l" isoinfo -J -l -i "$image"
peak "isoinfo -R -l, Rock Ridge" isoinfo -R -l -i "$rr_image"
peak "xorriso -find" xorriso -indev "$image" -find / -exec lsdl
peak "xorriso -find, Rock Ridge" xorriso -indev "$rr_image" -find / -exec lsdl

echo "== heap per node"
"$build/bench/node_memory" "$image"
"$build/bench/node_memory" "$rr_image"
