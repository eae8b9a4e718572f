#!/usr/bin/env bash
# The screenshot renderer the guide's picture comes from still works: it opens an image made
# by genisoimage, shows one of its folders and writes a 1024 x 700 PNG; a missing folder fails.
# Usage: screenshot_test.sh NERITISO_SCREENSHOT
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/Pictures"
head -c 5000 /dev/urandom > "$work/tree/Pictures/a.jpg"
genisoimage -quiet -J -o "$work/sample.iso" "$work/tree"
export QT_QPA_PLATFORM=offscreen HOME="$work"

"$tool" "$work/sample.iso" "$work/shot.png" Pictures
python3 - "$work/shot.png" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
width, height = struct.unpack(">II", data[16:24])
assert (width, height) == (1024, 700), (width, height)
PY
if "$tool" "$work/sample.iso" "$work/other.png" Missing 2>/dev/null; then
    echo "FAIL: a missing folder was not refused" >&2
    exit 1
fi
echo "screenshot made"
