#!/usr/bin/env bash
# Conversions of a CD-sized image (about 700 MB, made once with xorriso from random files),
# side by side (hyperfine): ISO to BIN with `neritiso-cli iso2bin` beside `cp` and `dd` of
# the BIN it made, which write the same 2352-byte sectors without computing a parity (the
# I/O bound; goal: within 2x); BIN to ISO with `neritiso-cli bin2iso` beside `bchunk` and
# `iat` on that BIN (goal: at least 2x faster).
# Usage: bench/convert.sh [BUILD_DIR] (default build/release; scripts/build.sh release makes it)
# RUNS sets the runs per command.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/cd_image.sh
build=${1:-build/release}
work=${BENCH_WORK:-/tmp/neritiso-bench}
cli="$(pwd)/$build/cli/neritiso-cli"
image="$work/cd.iso"
bin="$work/cd.bin"
out="$work/convert-out"
mkdir -p "$work"

make_cd_image "$image"
# Both sources are read from the page cache as a fresh write leaves it (the kernel keeps a
# file written just now in larger pieces, which read faster): the ISO is copied anew here, as
# the BIN the peers copy is made anew below.
cp "$image" "$work/cd-fresh.iso" && mv "$work/cd-fresh.iso" "$image"
# The BIN and cue sheet the peers start from, made by us and checked on a sample.
"$cli" iso2bin "$image" "$bin"
tests/tools/cdsector-check "$bin" --every 20000 --quiet | tail -1

df -h "$work" | tail -1
echo "== ISO to BIN: $(du -h "$image" | cut -f1) image"
hyperfine --warmup 1 --runs "${RUNS:-5}" --output=null \
    --prepare "rm -rf $out && mkdir -p $out && sync" \
    --export-markdown "$work/convert-iso2bin.md" \
    --command-name "neritiso-cli iso2bin" "$cli iso2bin $image $out/cd.bin" \
    --command-name "cp (same BIN)" "cp $bin $out/cd.bin" \
    --command-name "dd bs=1M (same BIN)" "dd if=$bin of=$out/cd.bin bs=1M status=none"

echo "== BIN to ISO: $(du -h "$bin" | cut -f1) BIN"
hyperfine --warmup 1 --runs "${RUNS:-5}" --output=null \
    --prepare "rm -rf $out && mkdir -p $out && sync" \
    --export-markdown "$work/convert-bin2iso.md" \
    --command-name "neritiso-cli bin2iso" "$cli bin2iso $bin $out/cd.iso" \
    --command-name "bchunk" "bchunk $bin ${bin%.bin}.cue $out/cd" \
    --command-name "iat" "iat $bin $out/cd.iso"
rm -rf "$out"
