#!/usr/bin/env bash
# Runs the built standalone program as a user would: under a display, with a JACK server on a
# dummy sound card (and once with no sound device at all), plays a note through it, takes a
# screenshot, quits it by signal and checks that it saved its state. Then once without a
# display, where it must say so and end.
#
#   run_program.sh <program> <work folder>
set -uo pipefail

program="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

cleanup()
{
    [ -n "${program_pid:-}" ] && kill "$program_pid" 2>/dev/null
    [ -n "${jack_pid:-}" ] && kill "$jack_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT

# A home of its own: the properties file goes to ~/.config/Corvessa, presets below VELK_DATA_ROOT.
export HOME="$work/home"
export VELK_DATA_ROOT="$work/data"
export VELK_TEST_MODE=1
mkdir -p "$HOME" "$VELK_DATA_ROOT/Corvessa/Settings"
printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<CORVESSA_GLOBAL_SETTINGS CV-NewsFeed="http://127.0.0.1:9/" CV-pn1="0"/>\r\n' \
    > "$VELK_DATA_ROOT/Corvessa/Settings/Corvessa.cvs"
properties="$HOME/.config/Corvessa/VELK.settings"

if [ -z "${DISPLAY:-}" ]; then
    command -v Xvfb >/dev/null || fail "no display and no Xvfb"
    display_number=$(( 200 + RANDOM % 200 ))
    Xvfb ":$display_number" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$display_number"
    for _ in $(seq 1 100); do
        [ -S "/tmp/.X11-unix/X$display_number" ] && break
        sleep 0.1
    done
fi

# Starts the program, waits for its test note, screenshots, quits it with `signal`.
run_once()
{
    local name="$1" signal="$2"
    shift 2
    "$program" --test-note "$@" >"$work/$name.out" 2>"$work/$name.err" &
    program_pid=$!

    for _ in $(seq 1 200); do
        grep -q "VELK test note" "$work/$name.out" 2>/dev/null && break
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -q "VELK test note" "$work/$name.out" || { cat "$work/$name.err" >&2; fail "$name: no test note"; }

    sleep 0.5   # the dialog, when asked for, opens right after the note
    if command -v import >/dev/null; then
        import -window root "$work/$name.png" || fail "$name: no screenshot"
    fi

    kill -s "$signal" "$program_pid"
    local status=0
    wait "$program_pid" || status=$?
    program_pid=
    [ "$status" -eq 0 ] || fail "$name: exit status $status after SIG$signal"

    [ -f "$properties" ] || fail "$name: no properties file at $properties"
    grep -q 'name="filterState" val="[0-9]*\.' "$properties" || fail "$name: no filterState saved"
    grep -q 'name="windowX"' "$properties" || fail "$name: no window position saved"
    grep -q 'name="shouldMuteInput"' "$properties" || fail "$name: no device set-up saved"
    cat "$work/$name.out"
}

# With a JACK server on a dummy card: the note must be heard.
if command -v jackd >/dev/null; then
    export JACK_DEFAULT_SERVER="velk_test_$$"
    jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
    jack_pid=$!
    for _ in $(seq 1 100); do
        jack_lsp >/dev/null 2>&1 && break
        sleep 0.1
    done
    jack_lsp >/dev/null 2>&1 || { cat "$work/jackd.log" >&2; fail "the JACK server did not start"; }
    run_once jack TERM
    grep -q '(JACK)' "$work/jack.out" || fail "jack: the program did not play through JACK"
    peak=$(sed -n 's/.*peak \([0-9.]*\).*/\1/p' "$work/jack.out")
    awk -v p="$peak" 'BEGIN { exit !(p > 0.01) }' || fail "jack: the note was not heard (peak $peak)"
    kill "$jack_pid"; wait "$jack_pid" 2>/dev/null; jack_pid=
    unset JACK_DEFAULT_SERVER
else
    echo "jackd not installed: the JACK run is left out"
fi

# With no sound device (no JACK server, no ALSA card here): it runs, and quits by Ctrl-C.
export JACK_DEFAULT_SERVER="velk_none_$$"
rm -f "$properties"
run_once nodevice INT

# A quit request while the modal audio/MIDI settings dialog is open (opened the way the
# editor's settings menu opens it) dismisses the dialog and quits on its repeat.
rm -f "$properties"
run_once dialog TERM --test-settings-dialog

# Without a display it says so and ends with a failure status, without crashing.
status=0
env -u DISPLAY "$program" >"$work/nodisplay.out" 2>"$work/nodisplay.err" || status=$?
[ "$status" -eq 1 ] || fail "no display: exit status $status"
grep -q "display" "$work/nodisplay.err" || fail "no display: no message"

echo "standalone program run passed"
