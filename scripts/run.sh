#!/usr/bin/env bash
# Sets up, builds and starts NeritISO's window, passing on the arguments (an image file to
# open). Without a display it says so and points to the command-line tool.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release neritiso neritiso-cli >/dev/null
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "No display here: use the command-line tool instead, for example" >&2
    echo "  build/release/cli/neritiso-cli info IMAGE" >&2
    echo "  build/release/cli/neritiso-cli ls -R IMAGE" >&2
    exit 1
fi
exec build/release/app/neritiso "$@"
