#!/usr/bin/env bash
# The installed program as the desktop meets it. `cmake --install` puts it into a temporary prefix;
# then the desktop entry passes desktop-file-validate, the Exec= of the desktop entry and of the D-Bus
# activation file name the program installed under that prefix, the icon the entry names is there
# (scalable, and 256 px), and a session bus that finds the prefix in XDG_DATA_DIRS starts the installed
# program when the app's name is called (D-Bus activation, as launchers and `gapplication launch` do).
# Run in a network namespace with an X server: e2e_session.py "..." -- xvfb-run -a bash install_test.sh BUILD
set -uo pipefail
fail() {
    echo "FAIL: $*"
    [ -f "${log:-}" ] && { echo "--- program log:"; cat "$log"; }
    exit 1
}

if [ "${1:-}" = --activate ]; then
    # On the private bus: the call to the app's name starts the installed program.
    prefix=$2
    gdbus call --session --timeout 180 --dest org.marlune.Marlune --object-path /org/marlune/Marlune \
        --method org.freedesktop.Application.Activate '@a{sv} {}' >/dev/null ||
        fail "calling org.marlune.Marlune did not start the installed program"
    pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID org.marlune.Marlune | tr -dc '0-9 ' | awk '{print $NF}')
    program=$(readlink "/proc/$pid/exe")
    [ "$program" = "$prefix/bin/marlune" ] || fail "the name's owner runs $program, not $prefix/bin/marlune"
    kill -TERM "$pid"
    for _ in $(seq 1 120); do
        kill -0 "$pid" 2>/dev/null || exit 0
        sleep 0.5
    done
    fail "the activated program did not end after SIGTERM"
fi

build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.txt" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.txt")"

desktop=$prefix/share/applications/org.marlune.Marlune.desktop
service=$prefix/share/dbus-1/services/org.marlune.Marlune.service
desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
for file in "$desktop" "$service"; do
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$file")
    [ "$program" = "$prefix/bin/marlune" ] || fail "$file starts '$program', not the installed $prefix/bin/marlune"
    [ -x "$program" ] || fail "$program is not installed"
done
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ "$icon" = org.marlune.Marlune ] || fail "the desktop entry names the icon '$icon'"
[ -s "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
png=$prefix/share/icons/hicolor/256x256/apps/$icon.png
size=$(python3 -c 'import struct, sys
head = open(sys.argv[1], "rb").read(24)
print("%dx%d" % struct.unpack(">II", head[16:24]) if head[:8] == b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$png" 2>&1)
[ "$size" = 256x256 ] || fail "$png: $size"

# A fresh home for the activated program, and the prefix where the bus looks for service files.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache \
    XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export XDG_DATA_DIRS=$prefix/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
log=$work/program.txt
# The bus hands its own environment (and so its output) to the programs it starts.
dbus-run-session -- bash "$0" --activate "$prefix" >"$log" 2>&1 || fail "$(grep FAIL "$log")"
echo "ok"
