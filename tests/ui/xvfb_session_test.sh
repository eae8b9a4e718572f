#!/usr/bin/env bash
# A person's session with the real window under Xvfb, by keys and the real file dialogs through
# xdotool: on a new image, add a folder of 1,000 files (with links, modes and folders only Rock
# Ridge keeps), make a folder and rename it, delete a subfolder, Save As, extract all, convert the
# saved image to BIN and back. Independent readers then judge the results: bsdtar's extraction of
# the image converted back and the window's own extraction each equal the source tree with the
# new folder and without the deleted one, byte for byte, link for link, with the source's modes
# and times; isoinfo lists the renamed folder; the round trip keeps every sector the saved image
# holds past its system area. Screenshots of the display at each step, and on failure, are kept
# in OUTPUT/shots.
# Usage: xvfb_session_test.sh NERITISO OUTPUT
set -euo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")
rm -rf "$out"
mkdir -p "$out/scratch/x"
# shellcheck source=xvfb_driver.sh
source "$here/xvfb_driver.sh"
scratch=$out/scratch
new_folder_name="Made Here"
deleted=old
app_pid=

# A popup menu has no title of its own: Qt names it after the program.
popup_shown() {
    local window
    for window in $(xdotool search --onlyvisible --classname '^neritiso$' 2>/dev/null); do
        [[ $(xdotool getwindowname "$window" 2>/dev/null) == NeritISO ]] && return 0
    done
    return 1
}
app_gone() { program_gone "$app_pid"; }

main_title=
main_window() { window_id "$main_title"; }

list_popup() {
    until_shown "the image list's popup menu" popup_shown \
        xdotool windowfocus --sync "$(main_window)" key Menu
}

tools_menu() {
    until_shown "the Tools menu" popup_shown \
        xdotool windowfocus --sync "$(main_window)" key alt+t
}

# Qt's type-ahead in a list joins keys typed within its interval of 400 ms into one search.
type_ahead_pause() { sleep 0.5; }

convert() {
    local caption=$1 source=$2 output=$3
    wait_until "the $caption" visible_window "$caption"
    type_into "$caption" "$source"
    # Past the source's Browse button to the output's, which opens Qt's file dialog.
    keys_to "$caption" Tab Tab Tab space
    type_into "Choose output file" "$output"
    keys_to "Choose output file" Return
    wait_until "the output chooser to close" no_window "Choose output file"
    screenshot "$(tr ' ' - <<<"$caption")"
    keys_to "$caption" Return
}

step=fixture
seed=${XVFB_SESSION_SEED:-$RANDOM}
python3 "$here/make_session_tree.py" "$scratch/src" 1000 "$seed"
log "source tree: $(find "$scratch/src" -type f | wc -l) files (seed $seed)"

step=display
start_display

step=start
start_program window "$out/tmp"
app_pid=$started_pid
main_title="Nerit ISO Maker - New image file"
wait_until "the main window" visible_window "$main_title"
screenshot started

step=new
keys_to "$main_title" ctrl+n

step=add-directory
# The image list takes the keys from here on; a click on its empty part gives it the focus.
xdotool mousemove --window "$(main_window)" 450 150 click 1
list_popup
xdotool key Down Down Return
type_into "Please choose folder" "$scratch/src"
keys_to "Please choose folder" Return
main_title="$main_title*"
wait_until "the folder chooser to close" no_window "Please choose folder"
log "added $scratch/src"

step=new-folder
# Shown once the add has ended: until then the popup cannot open.
list_popup
screenshot added
xdotool key Up Return
# New Folder opens its label; the name it chose is kept, as Escape leaves it.
keys_to "$main_title" Escape

step=rename
keys_to "$main_title" F2
type_into "$main_title" "$new_folder_name"
keys_to "$main_title" Return
screenshot renamed

step=delete
type_ahead_pause
type_into "$main_title" src
keys_to "$main_title" Return
type_ahead_pause
type_into "$main_title" "$deleted"
keys_to "$main_title" Delete
screenshot deleted

step=save-as
save_dialog_shown() { visible_window "Save ISO File"; }
until_shown "the Save As dialog" save_dialog_shown \
    xdotool windowfocus --sync "$(main_window)" key --clearmodifiers ctrl+shift+s
type_into "Save ISO File" "$scratch/out.iso"
keys_to "Save ISO File" Return
# The saved image is opened in its place.
main_title="Nerit ISO Maker - $scratch/out.iso"
wait_until "the saved image in the window" visible_window "$main_title"
log "saved $scratch/out.iso"

step=extract
list_popup
xdotool key Down Down Down Return
# The folder is not to be opened in a file manager; then back to the folder's name.
keys_to "Extract to ..." alt+o shift+Tab shift+Tab
type_into "Extract to ..." "$scratch/x"
screenshot extract-to
keys_to "Extract to ..." Return
wait_until "the extraction's choices to close" no_window "Extract to ..."

step=iso-to-bin
tools_menu
# Past Make ISO from CDROM and Burn CD with ISO ..., the menu's first entries.
xdotool key Down Down Return
convert "ISO to BIN Convertor" "$scratch/out.iso" "$scratch/out.bin"
# The cue sheet is the conversion's last write.
wait_until "the cue sheet" file_exists "$scratch/out.cue"
log "converted to $scratch/out.bin"

step=bin-to-iso
tools_menu
xdotool key Down Down Down Return
convert "BIN to ISO Convertor" "$scratch/out.bin" "$scratch/back.iso"

step=quit
# The window closes only once the conversion's dialog has ended it.
until_shown "the program to exit" app_gone \
    xdotool windowfocus --sync "$(main_window)" key --clearmodifiers ctrl+q
end_program "$app_pid"
log "the window closed"

step=check
# What the image should hold: the added folder without the deleted one, beside the new folder.
want=$scratch/want
mkdir "$want" "$want/$new_folder_name"
cp -a "$scratch/src" "$want/src"
rm -r "${want:?}/src/$deleted"
# The window's workspace folder went with it.
if compgen -G "$out/tmp/NeritISO_*" >/dev/null; then
    echo "the workspace folder was left in $out/tmp" >&2
    exit 1
fi
mkdir "$scratch/b"
bsdtar -xf "$scratch/back.iso" -C "$scratch/b"
diff -r --no-dereference "$want" "$scratch/b"
log "bsdtar's extraction of back.iso equals the source tree"
diff -r --no-dereference "$want" "$scratch/x"
log "the window's extraction equals the source tree"
# What Rock Ridge keeps of the added tree: kinds, modes, link targets, files' and links' times.
posix_view() {
    (cd "$1" && find . -mindepth 1 \( -type d -printf '%P %y %m\n' \) -o \
        -printf '%P %y %m %l %T@\n' | sed 's/\.[0-9]*$//' | sort)
}
diff <(posix_view "$want/src") <(posix_view "$scratch/b/src")
diff <(posix_view "$want/src") <(posix_view "$scratch/x/src")
log "both extractions keep the added tree's modes, links and times"
listing=$(isoinfo -J -l -i "$scratch/back.iso")
grep -qx "Directory listing of /$new_folder_name/" <<<"$listing"
if grep -q "Directory listing of /src/$deleted/" <<<"$listing"; then
    echo "isoinfo still lists /src/$deleted" >&2
    exit 1
fi
log "isoinfo lists /$new_folder_name and no /src/$deleted"
# Past the system area, which the conversion back leaves zero, every sector is the saved one's.
system_area=$((16 * 2048))
[[ $(stat -c %s "$scratch/out.iso") == $(stat -c %s "$scratch/back.iso") ]]
cmp -i "$system_area" "$scratch/out.iso" "$scratch/back.iso"
cmp -n "$system_area" "$scratch/back.iso" /dev/zero
log "back.iso holds out.iso's sectors"
echo "the window's session holds"
