#!/usr/bin/env bash
# A burn as a user runs it under Xvfb: the program started with /cdburner shows the burn dialog
# alone; xdotool types the image's path, picks a speed and presses "Burn it !" for the emulated
# blank CD-R; the caption says "Burn CD! (Success)", Close ends the program, and the disc read
# back with neritiso-cli readcd equals the image. Screenshots of each step, and on failure, are
# kept in OUTPUT/shots.
# Usage: xvfb_burn_test.sh NERITISO NERITISO_CLI OUTPUT
set -euo pipefail
program=$(realpath "$1")
cli=$(realpath "$2")
out=$(realpath -m "$3")
here=$(dirname "$(realpath "$0")")
rm -rf "$out"
mkdir -p "$out/scratch"
# shellcheck source=xvfb_driver.sh
source "$here/xvfb_driver.sh"
scratch=$out/scratch

step=fixture
mkdir -p "$scratch/src"
head -c 900000 /dev/urandom >"$scratch/src/photos.bin"
genisoimage -quiet -J -R -o "$scratch/image.iso" "$scratch/src"
NERITISO_DEVICE_PATHS= "$cli" disc-new "$scratch/blank.disc" cdr
export NERITISO_EMULATED_DRIVES=$scratch/blank.disc

step=display
start_display

step=start
start_program burner "$out/tmp" /cdburner
burner_pid=$started_pid
dialog=$(window_id "Burn CD!")
screenshot started
if visible_window "Nerit ISO Maker - Untitled"; then
    echo "the main window shows beside the burn dialog" >&2
    exit 1
fi

step=image
# The image's path in its field, then the first speed of the list.
xdotool mousemove --window "$dialog" 200 139 click 1
type_into "Burn CD!" "$scratch/image.iso"
xdotool mousemove --window "$dialog" 215 210 click 1
sleep 0.5
xdotool key --clearmodifiers Return
screenshot chosen

step=burn
xdotool mousemove --window "$dialog" 298 295 click 1
wait_until "the burn to succeed" visible_window "Burn CD! (Success)"
screenshot burned

step=close
burner_gone() { program_gone "$burner_pid"; }
until_shown "the program to end with its dialog" burner_gone \
    xdotool windowfocus --sync "$dialog" key --clearmodifiers alt+c
end_program "$burner_pid"

step=check
NERITISO_DEVICE_PATHS= "$cli" readcd "$scratch/blank.disc" "$scratch/back.iso"
cmp "$scratch/image.iso" "$scratch/back.iso"
echo "a burn from the dialog alone holds"
