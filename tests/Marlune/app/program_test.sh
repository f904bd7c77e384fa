#!/usr/bin/env bash
# The `marlune` program on a private session bus and an X server of its own, in a network namespace
# with only loopback (run under `e2e_session.py ... -- xvfb-run -a`): it starts with a fresh home and
# answers the desktop's Activate once its window is up. One instance runs: a second start without a
# channel brings the first one's window forward (above another program's window) and ends with 0,
# leaving one window and the media controls (playerctl) answering; the media controls' Raise brings it
# forward too. A second launch's --play-channel is handed over; it quits cleanly on SIGTERM with nothing
# on stderr but the stores' own notes.
set -uo pipefail
program=$1
work=$(mktemp -d)
cover_pid=
trap 'rm -rf "$work"; [ -n "$cover_pid" ] && kill "$cover_pid" 2>/dev/null' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache \
    XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*"; echo "--- stderr:"; cat "$work/err.txt"; kill -KILL "$pid" 2>/dev/null; exit 1; }

"$program" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
activated=no
for _ in $(seq 1 240); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window came up"
    if gdbus call --session --dest org.marlune.Marlune --object-path /org/marlune/Marlune \
        --method org.freedesktop.Application.Activate '@a{sv} {}' >/dev/null 2>&1; then
        activated=yes
        break
    fi
    sleep 0.5
done
[ "$activated" = yes ] || fail "no answer to Activate within 120 s"

# Waits up to 120 s for a command to succeed.
await() {
    for _ in $(seq 1 240); do
        "$@" && return 0
        sleep 0.5
    done
    return 1
}
windows() { xdotool search --onlyvisible --name '^Marlune$' 2>/dev/null; }
await windows >/dev/null || fail "no window"
window=$(windows | head -n1)
# Whether window $1 is stacked above window $2 (xwininfo lists the top-most first).
above() {
    local first
    first=$(xwininfo -root -children | grep -oE "^ +($(printf '0x%x' "$1")|$(printf '0x%x' "$2")) " | head -n1)
    [ "${first// /}" = "$(printf '0x%x' "$1")" ]
}
# Another program's window over ours.
xmessage -name cover -title cover cover 2>/dev/null &
cover_pid=$!
await xdotool search --name '^cover$' >/dev/null || fail "the covering window did not show"
cover=$(xdotool search --name '^cover$' | head -n1)
await above "$cover" "$window" || fail "the covering window is not above ours"

# A second start without a channel shows the running instance's window and ends.
timeout 60 "$program" >/dev/null 2>"$work/again.txt"
status=$?
[ "$status" -eq 0 ] || fail "a second start ended with status $status (124: it kept running): $(cat "$work/again.txt")"
await above "$window" "$cover" || fail "the second start did not bring the window forward"
count=$(windows | wc -l)
[ "$count" -eq 1 ] || fail "$count windows after a second start"
kill -0 "$pid" 2>/dev/null || fail "the first instance ended after the second start"
playing() { [ -n "$(playerctl -p marlune status 2>/dev/null)" ]; }
await playing || fail "playerctl gets no answer from the running instance"

# The media controls' Raise.
xdotool windowraise "$cover"
await above "$cover" "$window" || fail "the covering window could not be raised again"
[ "$(gdbus call --session --dest org.mpris.MediaPlayer2.marlune --object-path /org/mpris/MediaPlayer2 \
    --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2 CanRaise)" = "(<true>,)" ] ||
    fail "the media controls do not offer Raise"
gdbus call --session --dest org.mpris.MediaPlayer2.marlune --object-path /org/mpris/MediaPlayer2 \
    --method org.mpris.MediaPlayer2.Raise >/dev/null || fail "Raise was refused"
await above "$window" "$cover" || fail "Raise did not bring the window forward"

# A second launch with a channel hands it over and ends at once; the first keeps running.
timeout 60 "$program" --play-channel 101 >/dev/null 2>"$work/second.txt" ||
    fail "the second launch did not hand over its channel: $(cat "$work/second.txt")"
kill -0 "$pid" 2>/dev/null || fail "the first instance ended after the hand-over"

kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
# Anything from QML (a binding on a missing property, a type error) or Qt's own warnings fails.
unexpected=$(grep -v -E '^marlune\.(sources|system\.update): ' "$work/err.txt" || true)
[ -z "$unexpected" ] || fail "unexpected output on stderr"
echo "ok"
