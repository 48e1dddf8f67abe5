#!/usr/bin/env bash
# The main job on its embedded default: installs what is missing, builds, starts the reference
# application server with its demo data and CUPS with the PDF printer "BrenvikPDF", writes the agent's
# ini file for the demo company, queues a few demo documents and starts the agent, which prints them.
# With a display the agent runs in the tray until you choose "Изход"; without one it runs offscreen
# until the queue is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build}
DEMO_DIR=${DEMO_DIR:-$HOME/.local/share/brenvik-demo}
PORT=${PORT:-21100}

need_install=0
for tool in cmake ninja cupsd pdftotext; do command -v "$tool" >/dev/null || need_install=1; done
[ -e /usr/lib/x86_64-linux-gnu/cmake/Qt6/Qt6Config.cmake ] || [ -e /usr/lib/*/cmake/Qt6/Qt6Config.cmake ] || need_install=1
locale -a 2>/dev/null | grep -qix 'bg_BG\.utf-\?8' || need_install=1
[ "$need_install" = 0 ] || tools/install-deps.sh
tools/build.sh >/dev/null
tools/start-cups.sh >/dev/null

SERVER="$ROOT/$BUILD_DIR/appserver/brenvik-appserver"
AGENT="$ROOT/$BUILD_DIR/agent/ui/brenvik"
PDF_DIR=$(awk '$1 == "Out" {print $2}' /etc/cups/cups-pdf.conf 2>/dev/null | sed "s|\${HOME}|$HOME|")
PDF_DIR=${PDF_DIR:-$HOME/PDF}
mkdir -p "$DEMO_DIR" "$PDF_DIR"
DB="$DEMO_DIR/demo.db"
# The demo starts from its demo data every time, so that it prints the current demo forms.
rm -f "$DB"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

"$SERVER" --db "$DB" --port "$PORT" --demo >"$DEMO_DIR/appserver.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break; sleep 0.1; done

# The agent keeps its settings beside the program; the stored password is the base64 (no padding)
# of the lowercase hex MD5 of "demo".
cat >"$AGENT.ini" <<INI
[Settings]
Interval=2
AutoPrint=1
SelectedPinter=BrenvikPDF
Comp_Id=1
BusinessGroup_Id=1
PrinterNo=1
StartMinimized=1
MinimizeOnX=1
AutoStart=0
UserName=demo
UserPassword=ZmUwMWNlMmE3ZmJhYzhmYWZhZWQ3Yzk4MmEwNGUyMjk
[Server]
Address=127.0.0.1
Port=$PORT
CustomConnection=0
INI

before=$(ls "$PDF_DIR" 2>/dev/null | wc -l)
"$SERVER" --db "$DB" queue-add --form 1 --doc-id 1 --bg 1 --printer 1 --quantity 1 >/dev/null
"$SERVER" --db "$DB" queue-add --form 2 --doc-id 2 --bg 1 --printer 1 --quantity 2 >/dev/null
echo "Queued an invoice (1 copy) and a delivery note (2 copies) for the demo company."

# The documents are for Bulgarian readers: numbers print as 1 000,50 and month names in Bulgarian.
export LC_ALL=bg_BG.UTF-8
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Brenvik runs in the notification area; choose \"Изход\" in its menu to end the demo."
    "$AGENT"
else
    QT_QPA_PLATFORM=offscreen "$AGENT" >"$DEMO_DIR/agent.out" 2>&1 &
    pids+=($!)
    for _ in $(seq 1 600); do
        [ "$(ls "$PDF_DIR" | wc -l)" -ge $((before + 2)) ] && break
        sleep 0.1
    done
    sleep 1
fi
echo "Printed PDFs land in $PDF_DIR:"
ls -t "$PDF_DIR" | head -n 5 | sed 's/^/  /'
echo "The agent's log is in $(dirname "$AGENT")/breLog/, the server's data in $DB."
