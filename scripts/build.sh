#!/usr/bin/env bash
# Configures and builds one build tree: release (default), asan (Address+UndefinedBehavior
# sanitizers), tsan (ThreadSanitizer) or fuzz (clang, libFuzzer targets only); the targets
# named after the tree, or all of them.
set -euo pipefail
cd "$(dirname "$0")/.."

tree=${1:-release}
shift $(($# > 0 ? 1 : 0))
targets=()
for target in "$@"; do targets+=(--target "$target"); done
jobs=${JOBS:-2}
args=(-G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
command -v ccache >/dev/null && args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The compiler cache sees paths from the clone's root on, and not the build folder's place, so
# that every clone and worktree of the project (CI's fresh one too) shares its entries.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}

case "$tree" in
    release) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    asan) args+=(-DCMAKE_BUILD_TYPE=Debug -DNERIT_SANITIZE=address,undefined) ;;
    tsan) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNERIT_SANITIZE=thread) ;;
    fuzz) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DNERIT_FUZZ=ON) ;;
    *) echo "unknown build tree: $tree (release, asan, tsan, fuzz)" >&2; exit 2 ;;
esac

cmake -S . -B "build/$tree" "${args[@]}" >/dev/null
cmake --build "build/$tree" -j "$jobs" "${targets[@]}"
