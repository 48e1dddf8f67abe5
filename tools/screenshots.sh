#!/usr/bin/env bash
# Saves a picture of every window of the agent, as a user sees it, into a folder:
#   tools/screenshots.sh [FOLDER]        (default: screenshots/ in the build folder)
# Starts the reference server with its demo data and a few queued documents, then the windows on a
# virtual display with a window manager, its panel at the bottom (tools/with-wm.sh), each saved with
# its frame as the screen shows it: the main window with the queue, the server connection dialog (also with its
# own database group shown), the print settings dialog, the reconnect dialog after one failed attempt
# over the main window, and the whole desktop at that moment.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT=$(realpath -m "${1:-$BUILD_DIR/screenshots}")
mkdir -p "$OUT"

cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --target brenvik-screenshots brenvik-appserver >/dev/null

WORK=$(mktemp -d)
SERVER_PID=""
cleanup() {
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

SERVER="$BUILD_DIR/appserver/brenvik-appserver"
"$SERVER" --db "$WORK/server.db" --port 0 --listen 127.0.0.1 --demo >"$WORK/server.out" 2>&1 &
SERVER_PID=$!
PORT=""
for _ in $(seq 100); do
    PORT=$(sed -n 's/.*on port \([0-9]*\).*/\1/p' "$WORK/server.out")
    [ -n "$PORT" ] && break
    sleep 0.1
done
[ -n "$PORT" ] || { cat "$WORK/server.out"; echo "the reference server did not start" >&2; exit 1; }

for row in "1 Ф-0000101 Фактура" "2 ЕН-0000102 Разписка" "1 Ф-0000103 Фактура"; do
    set -- $row
    "$SERVER" --db "$WORK/server.db" --form "$1" --bg 1 --printer 1 --doc-id "$1" --doc-no "$2" --doc-type "$3" \
        queue-add >/dev/null
done

# The stored password: base64 without padding of the MD5 of "demo" in hexadecimal.
PASSWORD=$(printf '%s' "$(printf 'demo' | md5sum | cut -d' ' -f1)" | base64 -w0 | tr -d "=")
cat >"$WORK/Brenvik.ini" <<INI
[Settings]
Comp_Id=1
BusinessGroup_Id=1
PrinterNo=1
AutoPrint=0
UserName=demo
UserPassword=$PASSWORD
[Server]
Address=127.0.0.1
Port=$PORT
INI

tools/with-wm.sh "$BUILD_DIR/agent/ui/brenvik-screenshots" "$WORK/Brenvik.ini" "$OUT"
echo "Screenshots are in $OUT"
