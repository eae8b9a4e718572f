#!/usr/bin/env bash
# The renderer the guide's pictures come from still works: it opens an image made by
# genisoimage, shows one of its folders, writes the 1024 x 700 window and every other picture
# the guide's page shows, as PNG files, and leaves neither the home folder nor the temporary
# folder any different; a missing folder fails.
# Usage: screenshot_test.sh NERITISO_SCREENSHOT GUIDE_INDEX_HTML
set -euo pipefail
tool=$1
guide=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/Pictures" "$work/out" "$work/home" "$work/tmp"
# Qt makes one under the temporary folder when the session has none.
mkdir -m 700 "$work/runtime"
head -c 5000 /dev/urandom > "$work/tree/Pictures/a.jpg"
genisoimage -quiet -J -o "$work/sample.iso" "$work/tree"
export QT_QPA_PLATFORM=offscreen HOME="$work/home" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime"
# The CD dialog lists no drive: no device node is scanned and no emulated drive named.
export NERITISO_DEVICE_PATHS="" NERITISO_EMULATED_DRIVES=""

"$tool" "$work/sample.iso" "$work/out" Pictures 2>/dev/null
python3 - "$work/out" "$guide" <<'PY'
import html.parser, os, struct, sys
out, guide = sys.argv[1], sys.argv[2]

class Pictures(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.sources = []
    def handle_starttag(self, tag, attrs):
        if tag == "img":
            self.sources.append(dict(attrs)["src"])

page = Pictures()
page.feed(open(guide, encoding="utf-8").read())
assert "screenshot.png" in page.sources, page.sources

def size(name):
    data = open(os.path.join(out, name), "rb").read(24)
    assert data[:8] == b"\x89PNG\r\n\x1a\n", name + " is not a PNG"
    return struct.unpack(">II", data[16:24])

missing = [name for name in page.sources if not os.path.isfile(os.path.join(out, name))]
assert not missing, "pictures of the guide not made: %s" % missing
for name in page.sources:
    width, height = size(name)
    assert width > 0 and height > 0, name
assert size("screenshot.png") == (1024, 700), size("screenshot.png")
PY
for folder in home tmp; do
    if [ -n "$(ls -A "$work/$folder")" ]; then
        echo "FAIL: the renderer left in $folder: $(ls -A "$work/$folder")" >&2
        exit 1
    fi
done
if "$tool" "$work/sample.iso" "$work/other" Missing 2>/dev/null; then
    echo "FAIL: a missing folder was not refused" >&2
    exit 1
fi
echo "pictures made"
