#!/usr/bin/env bash
# The `marlune` program on a private session bus and an X server of its own, in a network namespace
# with only loopback (run under `e2e_session.py ... -- xvfb-run -a`): it starts with a fresh home,
# answers the desktop's Activate once its window is up, hands a second launch's --play-channel to
# itself, and quits cleanly on SIGTERM with nothing on stderr but the stores' own notes.
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
        --method org.freedesktop.Application.Activate '{}' >/dev/null 2>&1; then
        activated=yes
        break
    fi
    sleep 0.5
done
[ "$activated" = yes ] || fail "no answer to Activate within 120 s"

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
