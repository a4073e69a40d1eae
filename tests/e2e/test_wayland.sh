#!/usr/bin/env bash
# The program in a Wayland session: a headless weston whose XWayland offers
# an X display too. Left to itself the program runs on XWayland, where the
# main window's frame lands at its designed place, 43,63, and the restore
# message is answered; with no X display, or one that nothing serves, it runs
# natively on Wayland rather than give up; and a platform that the user
# chose is used as it is.
#
# usage: test_wayland.sh path/to/pipscast
source "$(dirname "$0")/lib.sh"
exe=$(realpath "${1:?usage: test_wayland.sh path/to/pipscast}")

e2e_setup --weston --sound

# weston draws a shadow around every frame it decorates: the window that its
# window manager puts around a client reaches this far beyond the frame on
# each side.
WESTON_SHADOW=32

# "X Y W H" of the window that the window manager put around WID.
wm_frame_window_geometry() {
    local parent
    parent=$(xwininfo -children -id "$1" 2>/dev/null | awk '/Parent window id:/ { print $4 }')
    [[ -n $parent ]] && e2e_client_geometry "$parent"
}

x_windows_of() { xdotool search --pid "$1" 2>/dev/null; }

restore_answers() { [[ $(e2e_restore_call) == "(uint32 0,)" ]]; }

# --- left to itself, on XWayland ------------------------------------------------

expect_eq "the session offers both displays" "${DISPLAY:+x}${WAYLAND_DISPLAY:+w}" xw
e2e_start_app "$exe" || e2e_die "the main window did not appear on XWayland"
read -r cx cy cw ch < <(e2e_client_geometry "$MAIN_WID")
read -r wx wy ww wh < <(wm_frame_window_geometry "$MAIN_WID")
left=$((cx - wx)) top=$((cy - wy)) right=$((wx + ww - cx - cw)) bottom=$((wy + wh - cy - ch))
echo "# client $cx,$cy ${cw}x$ch; decoration left $left, top $top, right $right, bottom $bottom"
check "the decoration is as wide on the left, right and bottom ($left $right $bottom)" \
    test "$left" -eq "$right" -a "$right" -eq "$bottom" -a "$left" -gt "$WESTON_SHADOW"
expect_eq "the main window's frame lies at 43,63" \
    "$((wx + WESTON_SHADOW)),$((wy + WESTON_SHADOW))" "43,63"
expect_eq "the client area is 242 wide" "$cw" 242
expect_eq "the restore message is answered" "$(e2e_restore_call)" "(uint32 0,)"
e2e_stop_app

# --- no X display: natively on Wayland ---------------------------------------------

x_display=$DISPLAY
unset DISPLAY
e2e_launch "$exe"
export DISPLAY=$x_display
if e2e_poll 20 restore_answers; then
    e2e_passed "without an X display it runs and answers the restore message"
else
    e2e_failed "without an X display it runs and answers the restore message"
    tail -n 5 "$APP_STDERR"
fi
sleep 1
check "without an X display it keeps running" e2e_running
expect_eq "without an X display it has no X window" "$(x_windows_of "$APP_PID")" ""
e2e_stop_app

# --- an X display whose server has gone: natively on Wayland -----------------------

stale=4242
while [[ -e /tmp/.X11-unix/X$stale ]]; do stale=$((stale + 1)); done
export DISPLAY=:$stale
e2e_launch "$exe"
export DISPLAY=$x_display
if e2e_poll 20 restore_answers; then
    e2e_passed "with a DISPLAY that nothing serves it runs on Wayland all the same"
else
    e2e_failed "with a DISPLAY that nothing serves it runs on Wayland all the same"
    tail -n 5 "$APP_STDERR"
fi
e2e_stop_app

# --- the user's choice wins -----------------------------------------------------------

export QT_QPA_PLATFORM=wayland
e2e_launch "$exe"
unset QT_QPA_PLATFORM
if e2e_poll 20 restore_answers; then
    e2e_passed "asked for wayland, it runs and answers the restore message"
else
    e2e_failed "asked for wayland, it runs and answers the restore message"
    tail -n 5 "$APP_STDERR"
fi
sleep 1
expect_eq "asked for wayland, it opens no X window though X is there" \
    "$(x_windows_of "$APP_PID")" ""
e2e_stop_app

e2e_finish
