#!/usr/bin/env bash
# A real drag between two of the program's windows under Xvfb: xdotool presses on the entries of
# one image's list, moves the pointer over the other window's list and lets go. The second
# window takes the entries and saves them; bsdtar's extraction of its image equals the dragged
# tree, and the first image is unchanged. The workspace folder the first window extracted into
# outlives the first window and is gone when the second one exits. Screenshots of each step, and
# on failure, are kept in OUTPUT/shots.
# Usage: xvfb_drag_test.sh NERITISO OUTPUT
set -euo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")
rm -rf "$out"
mkdir -p "$out/scratch"
# shellcheck source=xvfb_driver.sh
source "$here/xvfb_driver.sh"
scratch=$out/scratch

step=fixture
mkdir -p "$scratch/src/box/inner" "$scratch/empty"
echo "dragged between two windows" >"$scratch/src/note.txt"
head -c 300000 /dev/urandom >"$scratch/src/box/inner/deep.bin"
genisoimage -quiet -J -o "$scratch/source.iso" "$scratch/src"
genisoimage -quiet -J -o "$scratch/target.iso" "$scratch/empty"
cp "$scratch/source.iso" "$scratch/source-before.iso"

step=display
start_display

step=start
source_title="Nerit ISO Maker - $scratch/source.iso"
target_title="Nerit ISO Maker - $scratch/target.iso"
start_program source "$out/tmp/source" "$scratch/source.iso"
source_pid=$started_pid
source_window=$(window_id "$source_title")
start_program target "$out/tmp/target" "$scratch/target.iso"
target_pid=$started_pid
target_window=$(window_id "$target_title")
# Side by side: with no window manager both would open at the same place.
xdotool windowmove --sync "$source_window" 0 0 windowsize --sync "$source_window" 630 600
xdotool windowmove --sync "$target_window" 640 0 windowsize --sync "$target_window" 630 600
screenshot started

step=select
# The first row of the source's list, under its header; Ctrl+A then selects the other one.
xdotool mousemove --window "$source_window" 300 113 click 1
keys_to "$source_title" ctrl+a
screenshot selected

step=drag
# From the second row, so that the press does not join the click on the first one into a
# double click, which would open the folder. The pointer steps across as a hand would: each
# motion is one the drag follows.
xdotool mousemove --window "$source_window" 300 133 mousedown 1
for x in 310 330 380 460 560 660 760 860 960 1040; do
    xdotool mousemove "$x" 200
    sleep 0.1
done
xdotool mouseup 1
wait_until "the dropped entries in the target" visible_window "$target_title*"
screenshot dropped
# The source extracted the entries into a workspace folder of its temporary folder.
dragged=$(find "$out/tmp/source" -name note.txt -printf '%h\n')
[[ -n $dragged ]]
diff -r "$scratch/src" "$dragged"
log "extracted into $dragged"

step=save
target_saved() { visible_window "$target_title"; }
until_shown "the target saved" target_saved \
    xdotool windowfocus --sync "$target_window" key --clearmodifiers ctrl+s

step=quit-source
source_gone() { program_gone "$source_pid"; }
until_shown "the source to exit" source_gone \
    xdotool windowfocus --sync "$source_window" key --clearmodifiers ctrl+q
end_program "$source_pid"
diff -r "$scratch/src" "$dragged"
log "the workspace folder outlived the window it came from"

step=quit-target
target_gone() { program_gone "$target_pid"; }
until_shown "the target to exit" target_gone \
    xdotool windowfocus --sync "$target_window" key --clearmodifiers ctrl+q
end_program "$target_pid"
if [[ -e $dragged ]]; then
    echo "the workspace folder $dragged is left after the target exited" >&2
    exit 1
fi
log "the workspace folder went with the target"

step=check
leftovers=$(find "$out/tmp" -mindepth 2)
if [[ -n $leftovers ]]; then
    echo "left in the temporary folders: $leftovers" >&2
    exit 1
fi
mkdir "$scratch/x"
bsdtar -xf "$scratch/target.iso" -C "$scratch/x"
diff -r "$scratch/src" "$scratch/x"
log "bsdtar's extraction of the target equals the dragged tree"
cmp "$scratch/source-before.iso" "$scratch/source.iso"
echo "the drag between two windows holds"
