# Shared harness of the end-to-end tests; each test_*.sh sources it and gets
# the path of the pipscast executable as $1.
#
# Every test runs in a desktop of its own: an Xvfb server on a free display,
# openbox, a private session bus and, when asked, a PulseAudio server with a
# null sink. All of them, and every program started through the harness, are
# stopped by process id when the script exits, and the temporary directory
# goes with them. Every wait is bounded, so a hung program fails a test
# instead of hanging the run.
#
# The harness owns the EXIT, INT and TERM traps: a test must not set its own.
#
# Set-up and programs
#   e2e_setup [--sound] [--dpi N] [--weston]
#                                   start the desktop (Xft.dpi N, default 96);
#                                   sets E2E_TMP, E2E_BROWSER_LOG, exports
#                                   DISPLAY, DBUS_SESSION_BUS_ADDRESS,
#                                   XDG_RUNTIME_DIR, BROWSER (and PULSE_SERVER);
#                                   with --weston a headless weston with
#                                   XWayland instead of Xvfb and openbox: also
#                                   WAYLAND_DISPLAY, XDG_SESSION_TYPE=wayland,
#                                   and QT_QPA_PLATFORM unset
#   e2e_launch EXE [WORKDIR [ARG...]]  start EXE in WORKDIR (default E2E_TMP)
#                                   in the background; sets APP_PID, APP_STDOUT,
#                                   APP_STDERR; no waiting
#   e2e_wait_main [TIMEOUT]         wait for APP_PID's main window; sets MAIN_WID
#   e2e_start_app EXE [WORKDIR [ARG...]]  e2e_launch + e2e_wait_main
#   e2e_running [PID]               true while the program has not ended
#   e2e_wait_exit [TIMEOUT] [PID]   wait for the program to end; sets APP_EXIT
#                                   (its exit code); returns 1 on timeout
#   e2e_stop_app [PID]              kill the program if still running
# Windows (of APP_PID, visible ones only; titles compared exactly)
#   e2e_window_ids TITLE            ids of all such windows, one a line
#   e2e_window_count TITLE          how many there are
#   e2e_find_window TITLE [TIMEOUT] wait for one other than MAIN_WID, print
#                                   its id; returns 1 on timeout
#   e2e_wait_count TITLE N [TIMEOUT] wait until exactly N windows have TITLE
#   e2e_wait_gone WID [TIMEOUT]     wait until WID is no longer shown
#   e2e_list_windows                "WID TYPE TITLE" of every visible window
#                                   of APP_PID (TYPE: normal, dialog, ...)
#   (popups that bypass the window manager, such as open menus and tooltips,
#    are not counted among the windows above; see e2e_screen_windows)
#   e2e_screen_windows              ids of every shown child of the root window
#                                   of any program: frames and also popups
#                                   such as open menus and tooltips
#   e2e_window_type WID             normal, dialog, ... from _NET_WM_WINDOW_TYPE
#   e2e_window_state WID            the _NET_WM_STATE atoms, space separated
#   e2e_is_viewable WID             true when the window is mapped and shown
#   e2e_frame_geometry WID          "X Y W H" of the outer frame
#   e2e_client_geometry WID         "X Y W H" of the client area
#   e2e_active_window               id of the active window
#   e2e_activate WID                activate and wait until it is active
#   e2e_click WID X Y [BUTTON]      click at client coordinates of WID
#   e2e_hover WID X Y               bring the pointer there, without a click
#   e2e_key WID KEY...              activate WID, then type the xdotool keys
#   e2e_close WID                   ask the window manager to close WID, as
#                                   its title-bar close button does
#   e2e_minimize WID                minimise WID and wait until it is hidden
# Pictures
#   e2e_screenshot FILE             the whole screen, as a picture file
#   e2e_pixel FILE X Y              "R,G,B" in decimal
#   e2e_find_colour FILE X Y W H COLOUR [FUZZ]
#                                   "X Y W H" (screen coordinates) bounding the
#                                   pixels within FUZZ (default 20%) of COLOUR
#                                   in that part of FILE; returns 1 if none
# Session bus
#   e2e_restore_call [ARGS...]      call the restore method of APP_PID; prints
#                                   gdbus's answer, returns gdbus's status
# Assertions
#   check DESCRIPTION COMMAND [ARGS...]   passes when COMMAND succeeds; it runs
#                                         in a subshell, so variables it sets
#                                         (APP_EXIT, MAIN_WID) do not persist
#   expect_eq DESCRIPTION ACTUAL EXPECTED
#   skip DESCRIPTION REASON               a check that cannot run yet
#   e2e_not COMMAND [ARGS...]             succeeds when COMMAND fails
#   e2e_poll TIMEOUT COMMAND [ARGS...]    retry COMMAND every 0.1 s until it
#                                         succeeds; returns 1 on timeout
#   e2e_die MESSAGE                       count a failure, print the tally and
#                                         the logs, exit (the desktop goes too)
#   e2e_finish                            print the tally (and, on failure, the
#                                         tails of the logs); non-zero on failure

set -uo pipefail

E2E_PASSED=0
E2E_FAILED=0
E2E_SKIPPED=0
E2E_PIDS=()
E2E_LAUNCHES=0
E2E_TMP=""
E2E_SHELL_PID=""
E2E_NAME=$(basename "${0:-e2e}" .sh)
APP_PID=""
APP_EXIT=""
MAIN_WID=""

# --- assertions -------------------------------------------------------------

e2e_passed() {
    E2E_PASSED=$((E2E_PASSED + 1))
    echo "ok   - $1"
}

e2e_failed() {
    E2E_FAILED=$((E2E_FAILED + 1))
    echo "FAIL - $1"
}

check() {
    local description=$1
    shift
    local output
    if output=$("$@" 2>&1); then
        e2e_passed "$description"
    else
        e2e_failed "$description"
        echo "       command: $*"
        [[ -n $output ]] && sed 's/^/       | /' <<<"$output"
    fi
    return 0
}

expect_eq() {
    local description=$1 actual=$2 expected=$3
    if [[ $actual == "$expected" ]]; then
        e2e_passed "$description"
    else
        e2e_failed "$description"
        echo "       expected: '$expected'"
        echo "       actual:   '$actual'"
    fi
    return 0
}

e2e_not() { ! "$@"; }

skip() {
    E2E_SKIPPED=$((E2E_SKIPPED + 1))
    echo "SKIP - $1 ($2)"
}

e2e_finish() {
    if ((E2E_FAILED)); then
        e2e_dump_logs
    fi
    echo "$E2E_NAME: $E2E_PASSED passed, $E2E_FAILED failed, $E2E_SKIPPED skipped"
    ((E2E_FAILED == 0))
}

e2e_dump_logs() {
    local log
    for log in "$E2E_TMP"/*.log; do
        [[ -s $log ]] || continue
        echo "--- tail of $(basename "$log")"
        tail -n 20 "$log"
    done
}

e2e_die() {
    e2e_failed "$*"
    e2e_finish
    exit 1
}

# --- processes ----------------------------------------------------------------

e2e_teardown() {
    local pid i
    # Subshells that die of an error may run the trap too: only the test's
    # own shell tears the desktop down.
    [[ $BASHPID == "$E2E_SHELL_PID" ]] || return 0
    # Newest first: the programs go before the servers they talk to.
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${E2E_PIDS[i]}
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in ${E2E_PIDS[@]+"${E2E_PIDS[@]}"}; do
        for _ in $(seq 30); do
            e2e_running "$pid" || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    if [[ -n $E2E_TMP && -d $E2E_TMP ]]; then
        rm -rf "$E2E_TMP"
    fi
}

# A child that has ended stays a zombie until waited for, and kill -0 still
# reaches a zombie, so the process state is read instead.
e2e_running() {
    local pid=${1:-$APP_PID} state
    [[ -n $pid && -r /proc/$pid/stat ]] || return 1
    state=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)
    [[ -n $state && $state != Z && $state != X ]]
}

e2e_wait_exit() {
    local timeout=${1:-10} pid=${2:-$APP_PID} deadline
    deadline=$((SECONDS + timeout))
    while e2e_running "$pid"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
    wait "$pid" 2>/dev/null
    APP_EXIT=$?
    e2e_forget "$pid"
    return 0
}

# A reaped process's id may go to another process: the teardown must not
# signal it any more.
e2e_forget() {
    local i
    for i in "${!E2E_PIDS[@]}"; do
        [[ ${E2E_PIDS[i]} == "$1" ]] && unset 'E2E_PIDS[i]'
    done
    E2E_PIDS=("${E2E_PIDS[@]}")
}

e2e_stop_app() {
    local pid=${1:-$APP_PID}
    [[ -n $pid ]] || return 0
    if e2e_running "$pid"; then
        kill -TERM "$pid" 2>/dev/null
        e2e_wait_exit 3 "$pid" || {
            kill -KILL "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            e2e_forget "$pid"
        }
    fi
    return 0
}

# Polls until COMMAND succeeds, for at most TIMEOUT seconds.
e2e_poll() {
    local timeout=$1 deadline
    shift
    deadline=$((SECONDS + timeout))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

e2e_file_filled() { [[ -s $1 ]]; }

# --- the desktop --------------------------------------------------------------

e2e_setup() {
    local sound=0 dpi=96 weston=0
    while (($#)); do
        case $1 in
        --sound) sound=1 ;;
        --weston) weston=1 ;;
        --dpi) dpi=$2; shift ;;
        *) echo "e2e_setup: unknown option $1" >&2; return 2 ;;
        esac
        shift
    done

    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/pipscast-e2e.XXXXXX")
    E2E_SHELL_PID=$BASHPID
    trap e2e_teardown EXIT
    trap 'exit 130' INT TERM

    # Nothing from the caller's desktop may reach the program or its tools.
    unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION \
        KDE_FULL_SESSION KDE_SESSION_VERSION GNOME_DESKTOP_SESSION_ID \
        WAYLAND_DISPLAY SESSION_MANAGER PULSE_SERVER PULSE_COOKIE \
        QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR \
        QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI QT_STYLE_OVERRIDE \
        QT_QPA_PLATFORMTHEME
    export QT_QPA_PLATFORM=xcb

    export XDG_RUNTIME_DIR=$E2E_TMP/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"

    # A private configuration home keeps the user's default browser and the
    # sound server's cookie out; the user's font configuration stays visible.
    local old_config=${XDG_CONFIG_HOME:-${HOME:-/root}/.config}
    export XDG_CONFIG_HOME=$E2E_TMP/config
    mkdir -p "$XDG_CONFIG_HOME"
    if [[ -d $old_config/fontconfig ]]; then
        ln -s "$old_config/fontconfig" "$XDG_CONFIG_HOME/fontconfig"
    fi

    e2e_setup_browser
    if ((weston)); then
        # A Wayland session as a desktop's login sets it up; the program's
        # own choice of platform is what runs there.
        export XDG_SESSION_TYPE=wayland
        unset QT_QPA_PLATFORM
        e2e_start_weston "$dpi" || e2e_die "weston or its XWayland did not start"
    else
        e2e_start_x "$dpi" || e2e_die "the X server or the window manager did not start"
    fi
    e2e_start_bus || e2e_die "the session bus did not start"
    if ((sound)); then
        e2e_start_sound || e2e_die "the sound server did not start"
    fi
}

# The program opens web addresses through xdg-open. Without a desktop
# environment xdg-open first asks for the https scheme handler and only then
# falls back to $BROWSER, so the recording script is made both.
e2e_setup_browser() {
    export E2E_BROWSER_LOG=$E2E_TMP/browser.txt
    local browser=$E2E_TMP/browser
    cat >"$browser" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>'$E2E_BROWSER_LOG'
EOF
    chmod +x "$browser"
    export BROWSER=$browser

    mkdir -p "$E2E_TMP/data/applications"
    cat >"$E2E_TMP/data/applications/pipscast-e2e-browser.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Recording browser
Exec=$browser %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
EOF
    cat >"$XDG_CONFIG_HOME/mimeapps.list" <<EOF
[Default Applications]
x-scheme-handler/http=pipscast-e2e-browser.desktop
x-scheme-handler/https=pipscast-e2e-browser.desktop
EOF
    export XDG_DATA_DIRS=$E2E_TMP/data:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
}

e2e_start_x() {
    local dpi=$1 display_file=$E2E_TMP/display
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$display_file" >"$E2E_TMP/xvfb.log" 2>&1 &
    E2E_PIDS+=($!)
    e2e_poll 15 e2e_file_filled "$display_file" || return 1
    DISPLAY=:$(tr -d '[:space:]' <"$display_file")
    export DISPLAY

    # Qt reads the screen density from the Xft.dpi resource.
    echo "Xft.dpi: $dpi" | xrdb -merge - || return 1

    openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
    E2E_PIDS+=($!)
    e2e_poll 15 e2e_wm_ready || return 1
}

# weston names the display of its XWayland in its log once it listens there;
# XWayland itself starts with the first X client, here xrdb.
e2e_start_weston() {
    local dpi=$1 log=$E2E_TMP/weston.log
    export WAYLAND_DISPLAY=pipscast-e2e-wayland
    weston --backend=headless-backend.so --xwayland --socket="$WAYLAND_DISPLAY" \
        --width=1280 --height=1024 --idle-time=0 --log="$log" \
        >"$E2E_TMP/weston-output.log" 2>&1 &
    E2E_PIDS+=($!)
    e2e_poll 15 grep -qs 'xserver listening on display' "$log" || return 1
    DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" | head -n 1)
    export DISPLAY
    echo "Xft.dpi: $dpi" | timeout 15 xrdb -merge - || return 1
    e2e_poll 15 e2e_wm_ready || return 1

    # weston puts the first X window of its session in the corner, whatever
    # place the window asks for, and honours the asked place from the second
    # on. A window shown and closed here stands in for the X programs that a
    # real session has shown before.
    local first
    xmessage -name pipscast-e2e-first "first X window" >/dev/null 2>&1 &
    first=$!
    e2e_poll 15 e2e_first_window_shown
    kill -TERM "$first" 2>/dev/null
    wait "$first" 2>/dev/null
    return 0
}

e2e_first_window_shown() {
    [[ -n $(xdotool search --onlyvisible --classname pipscast-e2e-first 2>/dev/null) ]]
}

e2e_wm_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# libdbus autolaunches a stray bus when DISPLAY is set and no address is,
# so a bus of our own is always started and exported.
e2e_start_bus() {
    local address_file=$E2E_TMP/bus-address
    dbus-daemon --session --nofork --nopidfile \
        --address="unix:path=$E2E_TMP/bus" --print-address=3 \
        3>"$address_file" >"$E2E_TMP/dbus.log" 2>&1 &
    E2E_PIDS+=($!)
    e2e_poll 10 e2e_file_filled "$address_file" || return 1
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$address_file")
    export DBUS_SESSION_BUS_ADDRESS
}

e2e_start_sound() {
    export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse
    mkdir -m 700 "$PULSE_RUNTIME_PATH"
    local socket=$PULSE_RUNTIME_PATH/native
    # As root pulseaudio warns and carries on; --system=false keeps it a
    # per-user daemon on our private paths. The socket sits in a directory
    # only we can enter, so no cookie is needed.
    pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 \
        --disallow-exit --use-pid-file=no --log-target=stderr \
        -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
        -L "module-null-sink sink_name=pipscast_null" \
        -L "module-always-sink" \
        >"$E2E_TMP/pulseaudio.log" 2>&1 &
    E2E_PIDS+=($!)
    export PULSE_SERVER=unix:$socket
    e2e_poll 15 e2e_sound_ready || return 1
    pactl set-default-sink pipscast_null >/dev/null 2>&1
    return 0
}

e2e_sound_ready() { pactl info >/dev/null 2>&1; }

# --- the program --------------------------------------------------------------

e2e_launch() {
    local exe=$1 workdir=${2:-$E2E_TMP} n=$((++E2E_LAUNCHES))
    if [[ ! -x $exe ]]; then
        echo "e2e_launch: no executable at '$exe'" >&2
        return 1
    fi
    shift $(($# < 2 ? $# : 2))
    APP_STDOUT=$E2E_TMP/app-$n.stdout.log
    APP_STDERR=$E2E_TMP/app-$n.stderr.log
    (cd "$workdir" && exec "$exe" "$@") >"$APP_STDOUT" 2>"$APP_STDERR" &
    APP_PID=$!
    E2E_PIDS+=("$APP_PID")
    APP_EXIT=""
    MAIN_WID=""
}

# The main window is the program's visible window titled "Pipscast" of the
# normal type; its message boxes and its About and closing windows share the
# title but are dialogs or transient for another window.
e2e_main_window_id() {
    local wid
    for wid in $(e2e_window_ids Pipscast); do
        [[ $(e2e_window_type "$wid") == normal ]] || continue
        xprop -id "$wid" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id' && continue
        echo "$wid"
        return 0
    done
    return 1
}

e2e_main_shown() {
    MAIN_WID=$(e2e_main_window_id) && [[ -n $MAIN_WID ]]
}

e2e_wait_main() {
    local timeout=${1:-20}
    if e2e_poll "$timeout" e2e_main_shown; then
        return 0
    fi
    MAIN_WID=""
    echo "no main window of process $APP_PID within ${timeout}s; its windows:" >&2
    e2e_list_windows >&2
    e2e_running || echo "the program has ended" >&2
    return 1
}

e2e_start_app() {
    e2e_launch "$@" && e2e_wait_main
}

# --- windows ------------------------------------------------------------------

# Qt's popups (open menus, tooltips) carry the program's name as their title
# too; they bypass the window manager, which is how they are told apart.
e2e_window_ids() {
    local title=$1 wid
    [[ -n $APP_PID ]] || return 0
    for wid in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        if [[ $(xdotool getwindowname "$wid" 2>/dev/null) == "$title" ]] && e2e_managed "$wid"; then
            echo "$wid"
        fi
    done
}

e2e_managed() {
    xwininfo -id "$1" 2>/dev/null | grep -q 'Override Redirect State: no'
}

e2e_window_count() {
    e2e_window_ids "$1" | grep -c .
}

e2e_other_window() {
    local title=$1 wid
    for wid in $(e2e_window_ids "$title"); do
        if [[ $wid != "$MAIN_WID" ]]; then
            echo "$wid"
            return 0
        fi
    done
    return 1
}

e2e_find_window() {
    local title=$1 timeout=${2:-10} deadline wid
    deadline=$((SECONDS + timeout))
    while :; do
        if wid=$(e2e_other_window "$title"); then
            echo "$wid"
            return 0
        fi
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

e2e_count_is() { [[ $(e2e_window_count "$1") -eq $2 ]]; }

e2e_wait_count() {
    e2e_poll "${3:-10}" e2e_count_is "$1" "$2"
}

e2e_is_viewable() {
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

e2e_not_viewable() { ! e2e_is_viewable "$1"; }

e2e_wait_gone() {
    e2e_poll "${2:-10}" e2e_not_viewable "$1"
}

e2e_window_type() {
    local type
    type=$(xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null |
        sed -n 's/.*= _NET_WM_WINDOW_TYPE_\([A-Z_]*\).*/\1/p')
    echo "${type,,}"
}

# The program's message boxes, one id a line: dialogs titled "Pipscast". At
# start-up a box means the roll sound could not be opened.
e2e_error_boxes() {
    local wid
    for wid in $(e2e_window_ids Pipscast); do
        [[ $wid == "${MAIN_WID:-}" ]] && continue
        [[ $(e2e_window_type "$wid") == dialog ]] && echo "$wid"
    done
}

e2e_has_error_box() { [[ -n $(e2e_error_boxes) ]]; }

e2e_window_state() {
    xprop -id "$1" _NET_WM_STATE 2>/dev/null |
        sed -n 's/^_NET_WM_STATE(ATOM) = //p' | tr -d ','
}

e2e_list_windows() {
    local wid
    [[ -n $APP_PID ]] || return 0
    for wid in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        e2e_managed "$wid" || continue
        echo "$wid $(e2e_window_type "$wid") $(xdotool getwindowname "$wid" 2>/dev/null)"
    done
}

e2e_screen_windows() {
    local wid
    for wid in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/ { print $1 }'); do
        e2e_is_viewable "$wid" && echo "$wid"
    done
}

e2e_client_geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '
        /Absolute upper-left X:/ { x = $NF }
        /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF }
        /^ *Height:/ { h = $NF }
        END { if (w != "") print x, y, w, h; else exit 1 }'
}

# xdotool getwindowgeometry and wmctrl -lG misreport positions under a
# reparenting window manager, so the frame is the client area grown by the
# frame extents that openbox publishes.
e2e_frame_geometry() {
    local x y w h left right top bottom
    read -r x y w h < <(e2e_client_geometry "$1") || return 1
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null |
        sed -n 's/.*= //p' | tr -d ',')
    left=${left:-0} right=${right:-0} top=${top:-0} bottom=${bottom:-0}
    echo "$((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))"
}

e2e_active_window() {
    xdotool getactivewindow 2>/dev/null
}

e2e_activate() {
    timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1
}

# The pointer always arrives by a motion, as a hand would bring it: a click
# at the spot where the pointer already rests can find a widget that has not
# caught up with what happened since, for example a menu bar right after a
# modal window closed.
e2e_hover() {
    local wid=$1 x=$2 y=$3
    timeout 10 xdotool mousemove --window "$wid" $((x + 1)) "$y" sleep 0.05 \
        mousemove --sync --window "$wid" "$x" "$y" sleep 0.05
}

e2e_click() {
    e2e_hover "$1" "$2" "$3" && timeout 10 xdotool click "${4:-1}"
}

# xdotool key --window sends synthetic events that Qt ignores and can leave
# a key held down, so the window is activated and the keys typed for real.
e2e_key() {
    local wid=$1
    shift
    e2e_activate "$wid" || return 1
    timeout 10 xdotool key --clearmodifiers "$@"
}

e2e_close() {
    timeout 10 wmctrl -i -c "$1"
}

e2e_minimize() {
    timeout 10 xdotool windowminimize --sync "$1"
}

# --- pictures -----------------------------------------------------------------

e2e_screenshot() {
    import -window root "$1"
}

e2e_pixel() {
    local file=$1 x=$2 y=$3
    convert "$file" -format \
        "%[fx:int(255*p{$x,$y}.r+0.5)],%[fx:int(255*p{$x,$y}.g+0.5)],%[fx:int(255*p{$x,$y}.b+0.5)]" \
        info:
    echo
}

e2e_find_colour() {
    local file=$1 x=$2 y=$3 w=$4 h=$5 colour=$6 fuzz=${7:-20%} box found
    # The matching pixels turn black on white; a white border keeps the
    # bounding box from taking a black corner for the background.
    read -r box found < <(convert "$file" -crop "${w}x${h}+${x}+${y}" +repage \
        -fuzz "$fuzz" -fill white +opaque "$colour" -fill black -opaque "$colour" \
        -fuzz 0 -bordercolor white -border 1 -format '%@ %[fx:minima.r]\n' info: 2>/dev/null)
    [[ $found == 0 && $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
    echo "$((x + BASH_REMATCH[3] - 1)) $((y + BASH_REMATCH[4] - 1)) ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}

# --- session bus --------------------------------------------------------------

e2e_restore_call() {
    timeout 15 gdbus call --session --timeout 10 \
        --dest "org.pipscast.Pipscast-$APP_PID" --object-path / \
        --method org.pipscast.Pipscast.Restore "$@" 2>&1
}

# --- accessibility --------------------------------------------------------------
#   e2e_start_accessibility         start an accessibility bus of our own and
#                                   have Qt publish its windows on it; call
#                                   after e2e_setup, before the program starts
#   e2e_atspi_tree [PID]            the program's accessibility tree, one
#                                   object a line, depth-first, tab-separated:
#                                   depth, role, name, description, text,
#                                   "X Y W H" on the screen, states
#                                   (comma-separated, such as focusable,
#                                   focused, enabled); fails when the program
#                                   is not on the bus yet

e2e_start_accessibility() {
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_TMP/at-spi.log" 2>&1 &
    E2E_PIDS+=($!)
}

e2e_atspi_tree() {
    timeout 20 /usr/bin/python3 - "${1:-$APP_PID}" <<'PYTHON'
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def line(node, depth):
    role = node.get_role_name() or ""
    name = node.get_name() or ""
    description = node.get_description() or ""
    text = ""
    try:
        if "Text" in node.get_interfaces():
            text = Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    except Exception:
        text = ""
    try:
        box = node.get_extents(Atspi.CoordType.SCREEN)
        extents = f"{box.x} {box.y} {box.width} {box.height}"
    except Exception:
        extents = ""
    states = node.get_state_set().get_states()
    state_names = ",".join(sorted(s.value_nick for s in states))
    return "\t".join(
        [str(depth), role, clean(name), clean(description), clean(text), extents, state_names]
    )


def walk(node, depth):
    print(line(node, depth))
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, depth + 1)


pid = int(sys.argv[1])
desktop = Atspi.get_desktop(0)
found = False
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is None or app.get_process_id() != pid:
        continue
    found = True
    walk(app, 0)
sys.exit(0 if found else 1)
PYTHON
}
