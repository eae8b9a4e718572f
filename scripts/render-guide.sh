#!/usr/bin/env bash
# Renders every picture of the user guide into docs/guide/*.png: the window with a bootable
# sample image open (made here with genisoimage from a scratch tree), a folder shown and sorted
# by size, its menus and dialogs (the CD dialog with an emulated drive), all offscreen by
# neritiso-screenshot, which shows its own scratch folder in the explorer pane.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release neritiso-screenshot neritiso-cli >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/Holiday 2026"
mkdir -p "$tree/Photos/2026 Summer" "$tree/Documents" "$tree/Setup" "$tree/Music"
head -c 1474560 /dev/zero > "$tree/boot.img"
for i in 1 2 3 4 5 6 7; do
    head -c $((i * 370000 + 12345)) /dev/urandom > "$tree/Photos/2026 Summer/IMG_20$i$i.jpg"
done
head -c 2400000 /dev/urandom > "$tree/Photos/2026 Summer/Beach panorama.png"
head -c 31000000 /dev/urandom > "$tree/Photos/2026 Summer/Boat trip.mp4"
head -c 5120 /dev/urandom > "$tree/Photos/2026 Summer/notes.txt"
head -c 180000 /dev/urandom > "$tree/Documents/Travel plan.pdf"
head -c 9000 /dev/urandom > "$tree/Documents/readme.txt"
head -c 4200000 /dev/urandom > "$tree/Setup/installer.tar.gz"
head -c 6100000 /dev/urandom > "$tree/Music/Evening.mp3"
genisoimage -quiet -J -R -V "HOLIDAY_2026" -b boot.img -c boot.cat -o "$work/holiday.iso" "$tree"

# The CD dialog shows one emulated drive holding the sample as a pressed disc, and no device.
build/release/cli/neritiso-cli disc-new "$work/holiday.disc" data --from "$work/holiday.iso"
NERITISO_DEVICE_PATHS="" NERITISO_EMULATED_DRIVES="$work/holiday.disc" \
    QT_QPA_PLATFORM=offscreen build/release/app/neritiso-screenshot \
    "$work/holiday.iso" "$(pwd)/docs/guide" "Photos/2026 Summer"
ls docs/guide/*.png
