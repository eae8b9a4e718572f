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

python3 - "$work/extract-synced-dest" "${RUNS:-11}" \
    "neritiso-cli extract" "$cli extract $image {dest}" \
    "bsdtar -xf" "bsdtar -xf $image -C {dest}" <<'PY'
import shlex, shutil, statistics, subprocess, sys, time
dest, runs = sys.argv[1], int(sys.argv[2])
commands = list(zip(sys.argv[3::2], sys.argv[4::2]))
times = {name: [] for name, _ in commands}
for round in range(runs + 1):  # the first round warms the page cache and is not counted
    for name, command in commands:
        shutil.rmtree(dest, ignore_errors=True)
        subprocess.run(["mkdir", "-p", dest], check=True)
        subprocess.run(["sync"], check=True)
        start = time.perf_counter()
        subprocess.run(shlex.split(command.format(dest=dest)), check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["sync"], check=True)
        elapsed = time.perf_counter() - start
        if round > 0:
            times[name].append(elapsed)
            print(f"{name:24} {elapsed:8.3f} s", flush=True)
shutil.rmtree(dest, ignore_errors=True)
first = commands[0][0]
for name, _ in commands:
    print(f"median {name:24} {statistics.median(times[name]):8.3f} s")
for name, _ in commands[1:]:
    ratios = [a / b for a, b in zip(times[first], times[name])]
    print(f"{first} / {name}: median of pairs {statistics.median(ratios):.3f}")
PY
