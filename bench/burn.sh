#!/usr/bin/env bash
# Burning a CD-sized image (about 700 MB, made once by bench/cd_image.sh) onto a
# blank CD-R of the emulated writer, whose disc state is a file, with `neritiso-cli burn`,
# beside `dd bs=64k` of the image into a file: the same bytes read and written, without the
# drive's commands (the bound; goal: within 1.5x). The burn with --verify, which reads the
# disc back and compares it with the image, is timed beside them.
# Usage: bench/burn.sh [BUILD_DIR] (default build/release; scripts/build.sh release makes it)
# RUNS sets the runs per command.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/cd_image.sh
build=${1:-build/release}
work=${BENCH_WORK:-/tmp/neritiso-bench}
cli="$(pwd)/$build/cli/neritiso-cli"
image="$work/cd.iso"
disc="$work/burn.disc"
copy="$work/burn-dd.out"
mkdir -p "$work"

make_cd_image "$image"
# Never the machine's own drives.
export NERITISO_DEVICE_PATHS=

df -h "$work" | tail -1
echo "== Burn: $(du -h "$image" | cut -f1) image"
hyperfine --warmup 1 --runs "${RUNS:-5}" --output=null \
    --prepare "rm -f $disc $copy && $cli disc-new $disc cdr && sync" \
    --export-markdown "$work/burn.md" \
    --command-name "neritiso-cli burn" "$cli burn $disc $image" \
    --command-name "dd bs=64k (same image)" "dd if=$image of=$copy bs=64k status=none" \
    --command-name "neritiso-cli burn --verify" "$cli burn $disc $image --verify"
# The disc holds the image.
"$cli" readcd "$disc" "$copy"
cmp <(tail -c +32769 "$image") <(tail -c +32769 "$copy") && echo "burned disc equals the image"
rm -f "$disc" "$copy"
