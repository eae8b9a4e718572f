#!/usr/bin/env bash
# Sets up, builds and runs every test: the suite in a release tree and again under
# Address+UndefinedBehavior sanitizers, then each fuzz target on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

for tree in release asan; do
    echo "== $tree: build"
    scripts/build.sh "$tree"
    echo "== $tree: test"
    ctest --test-dir "build/$tree" --output-on-failure -j "${JOBS:-2}"
done

echo "== fuzz: build"
scripts/build.sh fuzz
echo "== fuzz: run"
tests/fuzz/run-fuzzers.sh build/fuzz "${FUZZ_SECONDS:-60}"
