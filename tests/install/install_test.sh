#!/usr/bin/env bash
# install_test.sh BUILD_DIR: `cmake --install` into a folder of the user's (with a blank and a
# dollar sign in its name) puts the program, its icon and a valid desktop launcher there and into
# the applications menu; the installed program keeps its settings and log in that folder.
set -euo pipefail
BUILD=$1
WORK=$(mktemp -d)
PID=""
cleanup() {
    [ -n "$PID" ] && kill -KILL "$PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

PREFIX="$WORK/My \$Programs/Brenvik"
XDG_DATA_HOME="$WORK/share" cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null

[ -x "$PREFIX/brenvik" ] || fail "no program in the chosen folder"
[ "$(head -c 8 "$PREFIX/brenvik.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "the icon is no PNG picture"
for launcher in "$PREFIX/brenvik.desktop" "$WORK/share/applications/brenvik.desktop"; do
    [ -f "$launcher" ] || fail "no launcher at $launcher"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$launcher" || fail "desktop-file-validate refuses $launcher"
    fi
    # Exec holds the program as one quoted argument: the dollar sign escaped.
    grep -qxF "Exec=\"$WORK/My \\\\\$Programs/Brenvik/brenvik\"" "$launcher" || fail "Exec: $(grep ^Exec= "$launcher")"
    grep -qxF "Icon=$PREFIX/brenvik.png" "$launcher" || fail "Icon: $(grep ^Icon= "$launcher")"
done

# Started from there, the program writes its settings file and its log beside itself. With no
# settings it waits in its first dialog; SIGTERM ends it.
QT_QPA_PLATFORM=offscreen "$PREFIX/brenvik" >"$WORK/out.txt" 2>&1 &
PID=$!
for _ in $(seq 300); do
    [ -f "$PREFIX/brenvik.ini" ] && ls "$PREFIX"/breLog/*.LOG >/dev/null 2>&1 && break
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.1
done
[ -f "$PREFIX/brenvik.ini" ] || { cat "$WORK/out.txt"; fail "no settings file beside the installed program"; }
ls "$PREFIX"/breLog/*.LOG >/dev/null 2>&1 || fail "no log beside the installed program"
kill -TERM "$PID"
for _ in $(seq 300); do
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$PID" 2>/dev/null && fail "the installed program did not end on SIGTERM"
PID=""
echo "installed and started from $PREFIX"
