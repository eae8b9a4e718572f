# The tests that drive the real window under Xvfb with xdotool share this: the display, the
# program started without the user's settings, waits that poll, keys and text sent to a window
# by its title, and screenshots. The sourcing script sets program and out (its output folder)
# first. When the script exits, the programs it started are killed and the display stopped;
# on failure the screenshots and the programs' output tell what was on the display.

mkdir -p "$out/shots" "$out/home" "$out/runtime"
chmod 700 "$out/runtime"
# Generous for a slow machine that others share; every wait polls and ends as soon as it can.
timeout_seconds=${XVFB_SESSION_WAIT:-120}
step=start
shot=0
xvfb_pid=
app_pids=()
started_pid=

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
        local output
        for output in "$out"/program-*.log; do
            [[ -s $output ]] || continue
            echo "the output of $(basename "$output" .log):" >&2
            cat "$output" >&2
        done
        echo "screenshots in $out/shots" >&2
    fi
    local pid
    for pid in "${app_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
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

file_exists() { [[ -s $1 ]]; }
program_gone() { ! kill -0 "$1" 2>/dev/null; }

start_display() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" >"$out/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_until "Xvfb to name its display" file_exists "$out/display"
    DISPLAY=:$(cat "$out/display")
    export DISPLAY
}

# start_program NAME TMPDIR [ARGUMENT...]: the window's program, with the test's own home and
# temporary folder so nothing of the user's settings, desktop, files or drives reaches it (only the
# emulated drives the test names in NERITISO_EMULATED_DRIVES); its output goes to
# OUT/program-NAME.log and its process id to started_pid.
start_program() {
    local name=$1 tmp=$2
    shift 2
    mkdir -p "$tmp"
    env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$out/home" TMPDIR="$tmp" \
        XDG_CONFIG_HOME="$out/home/.config" XDG_DATA_HOME="$out/home/.local/share" \
        XDG_CACHE_HOME="$out/home/.cache" XDG_STATE_HOME="$out/home/.local/state" \
        XDG_RUNTIME_DIR="$out/runtime" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 \
        NERITISO_DEVICE_PATHS= NERITISO_EMULATED_DRIVES="${NERITISO_EMULATED_DRIVES:-}" \
        "$program" "$@" >"$out/program-$name.log" 2>&1 &
    started_pid=$!
    app_pids+=("$started_pid")
}

# end_program PID: waits for the program to exit and fails unless it exited with status 0.
end_program() {
    local status=0
    wait "$1" || status=$?
    if ((status != 0)); then
        echo "the program exited with status $status" >&2
        return 1
    fi
}

# The pattern of a window's whole title, as its WM_NAME holds it.
title_pattern() { printf '^%s$' "$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$1")"; }
visible_window() { xdotool search --onlyvisible --name "$(title_pattern "$1")" >/dev/null 2>&1; }
no_window() { ! visible_window "$1"; }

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

# Input that reaches a window while a modal dialog of the program is up is dropped, and a job's
# dialog may come and go between two looks at the display. So a step whose key or click the
# window must hear repeats it, every few seconds, until what it opens is shown; the first that
# the window hears opens it, a dropped one did nothing.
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
