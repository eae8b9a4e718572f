#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and checks what the desktop sees there: both
# programs, the guide with its screenshot, a valid menu entry, the icon, and the image types
# registered by the freedesktop tools (update-mime-database, update-desktop-database).
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
share="$prefix/share"
for file in bin/neritiso bin/neritiso-cli share/neritiso/guide/index.html \
    share/neritiso/guide/screenshot.png share/applications/neritiso.desktop \
    share/icons/hicolor/scalable/apps/neritiso.svg share/mime/packages/neritiso.xml; do
    [[ -e "$prefix/$file" ]] || fail "$file is not installed"
done
"$prefix/bin/neritiso-cli" size "$share/neritiso/guide" | grep -q '^usedSectors: ' ||
    fail "the installed neritiso-cli does not run"

# The install registers the types only where the freedesktop tools are found.
for tool in desktop-file-validate update-mime-database update-desktop-database; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done
desktop-file-validate "$share/applications/neritiso.desktop" || fail "invalid desktop entry"
for extension in iso bin nrg mdf cif vcd fcd; do
    # The database of the prefix holds our types; .iso's is the system's own.
    type=$(grep -h ":\*\.$extension$" "$share/mime/globs2" /usr/share/mime/globs2 |
        head -1 | cut -d: -f2)
    [[ -n $type ]] || fail "no type for .$extension"
    grep -q "^$type=.*neritiso.desktop" "$share/applications/mimeinfo.cache" ||
        fail "neritiso.desktop does not open $type (.$extension)"
done
echo "installed and registered"
