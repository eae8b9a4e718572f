#!/usr/bin/env bash
# Sets up, builds and starts NeritISO's command-line tool with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release >/dev/null
exec build/release/cli/neritiso-cli "$@"
