#!/usr/bin/env bash
# End-to-end test of the roll history and the odds windows on a real X
# server: Ctrl+H and Ctrl+D from the main window and from a results window,
# the same items through the context menus, one history window for the run,
# and the odds table and history lines read back from the real clipboard.
#
# usage: test_history_odds.sh path/to/pipscast
set -uo pipefail
here=$(dirname "$(realpath "$0")")
exe=$(realpath "${1:?usage: test_history_odds.sh path/to/pipscast}")
source "$here/lib.sh"

e2e_setup --sound
e2e_start_app "$exe" || e2e_die "the main window did not appear"

# --- helpers --------------------------------------------------------------------

read -r _ _ _ main_height < <(e2e_client_geometry "$MAIN_WID")
MAIN_MENU=$((main_height - 304))

# Clicks a point of the main window's client area below its menu bar.
main_click() {
    e2e_activate "$MAIN_WID" || return 1
    e2e_click "$MAIN_WID" "$1" $(($2 + MAIN_MENU)) "${3:-1}"
}

clipboard() { timeout 10 xclip -o -selection clipboard 2>/dev/null; }

# The clipboard after KEY typed in window WID, once it has changed.
copy_from() {
    local wid=$1 key=$2 deadline=$((SECONDS + 10))
    printf 'nothing yet' | timeout 10 xclip -i -selection clipboard
    sleep 0.2
    e2e_key "$wid" "$key" || return 1
    while ((SECONDS < deadline)); do
        if [[ $(clipboard) != "nothing yet" ]]; then
            clipboard
            return 0
        fi
        sleep 0.1
    done
    return 1
}

is_active() { [[ $(e2e_active_window) == "$1" ]]; }

# Chooses item NUMBER (from 1) of the context menu open under the pointer.
choose_menu_item() {
    local downs=()
    for ((i = 0; i < $1; i++)); do downs+=(Down); done
    sleep 0.3
    timeout 10 xdotool key "${downs[@]}" Return
}

# --- from the main window -----------------------------------------------------------

e2e_key "$MAIN_WID" ctrl+h
if history_wid=$(e2e_find_window "Roll History" 10); then
    check "Ctrl+H in the main window opens the history" e2e_is_viewable "$history_wid"
    expect_eq "the history is an ordinary window" "$(e2e_window_type "$history_wid")" normal
else
    expect_eq "Ctrl+H in the main window opens the history" "$(e2e_list_windows)" "Roll History"
fi

e2e_key "$MAIN_WID" ctrl+d
if odds_wid=$(e2e_find_window "Odds: Rolling d6" 10); then
    check "Ctrl+D in the main window opens the odds of its set-up" e2e_is_viewable "$odds_wid"
    expected=$(printf 'total\tprobability\n'; for t in 1 2 3 4 5 6; do printf '%s\t0.166666666667\n' $t; done)
    expect_eq "Ctrl+C copies the odds table of one d6" "$(copy_from "$odds_wid" ctrl+c)" "$expected"
else
    expect_eq "Ctrl+D in the main window opens the odds" "$(e2e_list_windows)" "Odds: Rolling d6"
fi
expect_eq "neither key rolls" "$(e2e_window_count "Rolling d6")" 0

# --- from a results window ------------------------------------------------------------

# Four d6 leaving out the lowest: the count box, then the ignoring selector.
main_click 115 45 && timeout 10 xdotool key --clearmodifiers Up Up Up
main_click 130 168 && timeout 10 xdotool key --clearmodifiers Down
e2e_key "$MAIN_WID" Return
if results_wid=$(e2e_find_window "Rolling 4xd6" 10); then
    check "Roll opens the results window" e2e_is_viewable "$results_wid"

    e2e_key "$results_wid" ctrl+h
    check "Ctrl+H in a results window brings the history to the front" \
        e2e_poll 10 is_active "$history_wid"
    expect_eq "one history window" "$(e2e_window_count "Roll History")" 1

    e2e_key "$results_wid" ctrl+d
    if odds4_wid=$(e2e_find_window "Odds: Rolling 4xd6 ignoring lowest roll" 10); then
        check "Ctrl+D in a results window opens the odds of its roll" e2e_is_viewable "$odds4_wid"
        table=$(copy_from "$odds4_wid" ctrl+c)
        expect_eq "the table has a header and 16 totals" "$(wc -l <<<"$table")" 17
        expect_eq "its header" "$(head -n 1 <<<"$table")" "$(printf 'total\tprobability')"
        expect_eq "3: 1 in 1296" "$(sed -n 2p <<<"$table")" "$(printf '3\t0.000771604938272')"
        expect_eq "13: 172 in 1296" "$(sed -n 12p <<<"$table")" "$(printf '13\t0.132716049383')"
        expect_eq "18: 21 in 1296" "$(tail -n 1 <<<"$table")" "$(printf '18\t0.0162037037037')"
    else
        expect_eq "Ctrl+D in a results window opens its odds" "$(e2e_list_windows)" \
            "Odds: Rolling 4xd6 ignoring lowest roll"
    fi
else
    expect_eq "Roll opens the results window" "$(e2e_list_windows)" "Rolling 4xd6"
fi

# --- the history's lines ----------------------------------------------------------------

e2e_activate "$history_wid"
read -r _ _ history_width _ < <(e2e_client_geometry "$history_wid")
# The first row, just under the table's header.
check "a row of the history is chosen" e2e_click "$history_wid" $((history_width / 2)) 45
line=$(copy_from "$history_wid" ctrl+c)
check "Ctrl+C copies the row as the roll's line" \
    grep -Eq '^Rolling 4xd6 ignoring lowest roll: (\[?[1-6]\]?, ){3}\[?[1-6]\]? = [0-9]+$' <<<"$line"

# --- the context menus --------------------------------------------------------------

e2e_close "$history_wid"
check "the history window closes" e2e_wait_gone "$history_wid"
# An empty spot of the main window, between the two panels.
main_click 76 240 3
choose_menu_item 1
if history2_wid=$(e2e_find_window "Roll History" 10); then
    check "Roll History... in the main window's context menu shows the history" \
        e2e_is_viewable "$history2_wid"
else
    expect_eq "the context menu's Roll History..." "$(e2e_list_windows)" "Roll History"
fi

if [[ -n ${odds4_wid:-} ]]; then
    e2e_close "$odds4_wid"
    check "the odds window closes" e2e_wait_gone "$odds4_wid"
fi
if [[ -n ${results_wid:-} ]]; then
    e2e_activate "$results_wid"
    read -r _ _ _ results_height < <(e2e_client_geometry "$results_wid")
    # Beside the Close button, on the window itself.
    e2e_click "$results_wid" 320 $((results_height - 30)) 3
    # Copy Roll, Roll History..., Odds...
    choose_menu_item 3
    if odds5_wid=$(e2e_find_window "Odds: Rolling 4xd6 ignoring lowest roll" 10); then
        check "Odds... in a results window's context menu shows its odds" e2e_is_viewable "$odds5_wid"
    else
        expect_eq "the context menu's Odds..." "$(e2e_list_windows)" \
            "Odds: Rolling 4xd6 ignoring lowest roll"
    fi
fi
check "the program still runs" e2e_running

e2e_finish
