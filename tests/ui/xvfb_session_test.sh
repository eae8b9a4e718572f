#!/usr/bin/env bash
# A person's session with the real window under Xvfb, by keys and the real file dialogs through
# xdotool: on a new image, add a folder of 1,000 files, make a folder and rename it, delete a
# subfolder, Save As, extract all, convert the saved image to BIN and back. Independent readers
# then judge the results: bsdtar's extraction of the image converted back and the window's own
# extraction each equal the source tree with the new folder and without the deleted one, byte for
# byte; isoinfo lists the renamed folder; the round trip keeps every sector the saved image
# holds past its system area. Screenshots of the display at each step, and on failure, are kept
# in OUTPUT/shots.
# Usage: xvfb_session_test.sh NERITISO OUTPUT
set -euo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")
rm -rf "$out"
mkdir -p "$out/shots" "$out/home" "$out/tmp" "$out/runtime" "$out/scratch/x"
chmod 700 "$out/runtime"
scratch=$out/scratch
# Generous for a slow machine that others share; every wait polls and ends as soon as it can.
timeout_seconds=${XVFB_SESSION_WAIT:-120}
new_folder_name="Made Here"
deleted=old
step=start
shot=0
xvfb_pid=
app_pid=

log() { echo "[$(date +%T)] $*"; }

screenshot() {
    shot=$((shot + 1))
    import -display "$DISPLAY" -window root "$out/shots/$(printf %02d "$shot")-$1.png" || true
}

finish() {
    local status=$?
    if ((status != 0)); then
        echo "FAIL at step '$step' (status $status); windows shown:" >&2
        xdotool search --onlyvisible --name . getwindowname %@ >&2 2>/dev/null || true
        [[ -n ${DISPLAY:-} ]] && screenshot "failed-$step"
        if [[ -s $out/app.log ]]; then
            echo "the program's output:" >&2
            cat "$out/app.log" >&2
        fi
        echo "screenshots in $out/shots" >&2
    fi
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    ((status == 0)) && rm -rf "${out:?}/scratch" "${out:?}/home" "${out:?}/tmp" "${out:?}/runtime"
    exit "$status"
}
trap finish EXIT

# Polls until COMMAND succeeds, for at most SECONDS; says what it waited for when it gives up.
poll() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        if ((SECONDS >= deadline)); then
            echo "waited $seconds s for $what" >&2
            return 1
        fi
        sleep 0.2
    done
}

wait_until() {
    local what=$1
    shift
    poll "$timeout_seconds" "$what" "$@"
}

# The pattern of a window's whole title, as its WM_NAME holds it.
title_pattern() { printf '^%s$' "$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$1")"; }
visible_window() { xdotool search --onlyvisible --name "$(title_pattern "$1")" >/dev/null 2>&1; }
no_window() { ! visible_window "$1"; }
# A popup menu has no title of its own: Qt names it after the program.
popup_shown() {
    local window
    for window in $(xdotool search --onlyvisible --classname '^neritiso$' 2>/dev/null); do
        [[ $(xdotool getwindowname "$window" 2>/dev/null) == NeritISO ]] && return 0
    done
    return 1
}
program_gone() { ! kill -0 "$app_pid" 2>/dev/null; }
file_exists() { [[ -s $1 ]]; }

window_id() {
    wait_until "a window titled '$1'" visible_window "$1"
    xdotool search --onlyvisible --name "$(title_pattern "$1")" | head -n 1
}

# With no window manager on the display, the test gives the window the input focus that a
# click on it would; keys then go where the window's own focus is.
keys_to() {
    local window
    window=$(window_id "$1")
    shift
    xdotool windowfocus --sync "$window" key --clearmodifiers "$@"
}

type_into() {
    local window
    window=$(window_id "$1")
    xdotool windowfocus --sync "$window" type --delay 20 "$2"
}

main_title=
main_window() { window_id "$main_title"; }

# Input that reaches a window while a modal dialog of the program is up is dropped, and a job's
# dialog may come and go between two looks at the display. So a step whose key or click the
# main window must hear repeats it, every few seconds, until what it opens is shown; the first
# that the window hears opens it, a dropped one did nothing.
until_shown() {
    local what=$1 check=$2
    shift 2
    local deadline=$((SECONDS + timeout_seconds))
    while :; do
        "$@"
        poll 5 "$what" "$check" 2>/dev/null && return 0
        if ((SECONDS >= deadline)); then
            echo "gave up waiting for $what" >&2
            return 1
        fi
    done
}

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
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_until "Xvfb to name its display" file_exists "$out/display"
DISPLAY=:$(cat "$out/display")
export DISPLAY

step=start
# Nothing of the user's settings, desktop or temporary files reaches the program.
env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$out/home" TMPDIR="$out/tmp" \
    XDG_CONFIG_HOME="$out/home/.config" XDG_DATA_HOME="$out/home/.local/share" \
    XDG_CACHE_HOME="$out/home/.cache" XDG_STATE_HOME="$out/home/.local/state" \
    XDG_RUNTIME_DIR="$out/runtime" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 \
    "$program" >"$out/app.log" 2>&1 &
app_pid=$!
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
xdotool key Return
convert "ISO to BIN Convertor" "$scratch/out.iso" "$scratch/out.bin"
# The cue sheet is the conversion's last write.
wait_until "the cue sheet" file_exists "$scratch/out.cue"
log "converted to $scratch/out.bin"

step=bin-to-iso
tools_menu
xdotool key Down Return
convert "BIN to ISO Convertor" "$scratch/out.bin" "$scratch/back.iso"

step=quit
# The window closes only once the conversion's dialog has ended it.
until_shown "the program to exit" program_gone \
    xdotool windowfocus --sync "$(main_window)" key --clearmodifiers ctrl+q
wait "$app_pid" || {
    echo "the program exited with status $?" >&2
    exit 1
}
app_pid=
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
diff -r "$want" "$scratch/b"
log "bsdtar's extraction of back.iso equals the source tree"
diff -r "$want" "$scratch/x"
log "the window's extraction equals the source tree"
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
