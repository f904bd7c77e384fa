#!/usr/bin/env bash
# scripts/install-deps against stand-ins for apt-get, apt, apt-cache and sudo that only note their
# calls. With every package present it asks dpkg only: no apt command, so no network (a run of
# `bash scripts/run` or `bash scripts/test` then works offline). With one package reported missing it
# asks apt for that package alone, which shows the stand-ins are the ones it calls.
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in apt-get apt apt-cache; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$work" >"$work/bin/$tool"
done
# sudo runs the command (a stand-in when it is apt).
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
# dpkg-query as installed, except that the package named in MISSING_PACKAGE is not there.
cat >"$work/bin/dpkg-query" <<'SH'
#!/bin/sh
for argument in "$@"; do
    if [ -n "${MISSING_PACKAGE:-}" ] && [ "$argument" = "$MISSING_PACKAGE" ]; then
        echo "dpkg-query: no packages found matching $argument" >&2
        exit 1
    fi
done
exec /usr/bin/dpkg-query "$@"
SH
chmod +x "$work"/bin/*
fail() { echo "FAIL: $*"; exit 1; }

PATH="$work/bin:$PATH" bash "$script" >"$work/out" 2>&1 || fail "install-deps failed: $(cat "$work/out")"
[ ! -e "$work/calls" ] || fail "with every package present install-deps called: $(cat "$work/calls")
(a listed name that dpkg never reports installed, such as a name another package only provides?)"

PATH="$work/bin:$PATH" MISSING_PACKAGE=xdotool bash "$script" >"$work/out" 2>&1 ||
    fail "install-deps failed with a package missing: $(cat "$work/out")"
grep -qx 'apt-get update -qq' "$work/calls" || fail "no apt-get update with a package missing: $(cat "$work/calls")"
grep -qx 'apt-get install -y -qq --no-install-recommends xdotool' "$work/calls" ||
    fail "xdotool alone was not asked for: $(cat "$work/calls")"
echo "ok"
