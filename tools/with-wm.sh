#!/usr/bin/env bash
# Runs a command on a desktop of its own: a virtual display (Xvfb, on a display number that is free)
# with the IceWM window manager, whose task bar holds a notification area (tray).
#   tools/with-wm.sh [--panel bottom|top] [--tray later] COMMAND [ARGS...]
# The command gets DISPLAY and QT_QPA_PLATFORM=xcb; its exit status is the script's. The window tests
# labelled `wm` run under it, and so do the screenshots. With --tray later the task bar starts
# without its tray, as a panel that is not up yet, and the command gets BRENVIK_START_TRAY: a
# command that turns the tray on (the window manager restarts with it).
set -euo pipefail

PANEL=bottom
TRAY=1
while [ $# -gt 0 ]; do
    case "$1" in
    --panel) PANEL=$2; shift 2 ;;
    --tray) [ "$2" = later ] && TRAY=0; shift 2 ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--panel bottom|top] [--tray later] COMMAND [ARGS...]" >&2; exit 2; }
for tool in Xvfb icewm xprop; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run tools/install-deps.sh" >&2; exit 1; }
done

WORK=$(mktemp -d)
chmod 700 "$WORK"
export XDG_RUNTIME_DIR="$WORK"
XVFB_PID=""
WM_PID=""
cleanup() {
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# Waits (at most 10 s) until the check passes; gives up early when the process is gone.
wait_for() {
    local check=$1 pid=$2
    for _ in $(seq 100); do
        "$check" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Xvfb picks a free display and writes its number to the file; when many start at once one may
# lose its display to another, so a display that does not answer is started again.
display_answers() {
    [ -s "$WORK/display" ] || return 1
    export DISPLAY=":$(head -n1 "$WORK/display")"
    # Answering, and it is ours that answers.
    xprop -root >/dev/null 2>&1 && kill -0 "$XVFB_PID" 2>/dev/null
}
start_display() {
    rm -f "$WORK/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    wait_for display_answers "$XVFB_PID"
}

# A task bar with the tray and nothing that changes by itself (clock, monitors).
mkdir -p "$WORK/icewm"
TOP=0
[ "$PANEL" = top ] && TOP=1
cat >"$WORK/icewm/preferences" <<PREFS
ShowTaskBar=1
TaskBarAtTop=$TOP
TaskBarEnableSystemTray=$TRAY
TaskBarShowTray=1
TaskBarShowClock=0
TaskBarShowAPMStatus=0
TaskBarShowMailboxStatus=0
TaskBarShowCPUStatus=0
TaskBarShowMEMStatus=0
TaskBarShowNetStatus=0
TaskBarShowWorkspaces=0
ShowSettingsMenu=0
ShowWorkspaceStatus=0
PREFS

# The window manager is ready once its task bar has taken its strip off the work area.
panel_placed() {
    local area
    area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= //p' | cut -d, -f1-4 | tr -d ' ')
    [ -n "$area" ] && [ "$area" != "0,0,1280,800" ]
}
start_wm() {
    ICEWM_PRIVCFG="$WORK/icewm" HOME="$WORK" icewm >"$WORK/icewm.log" 2>&1 &
    WM_PID=$!
    wait_for panel_placed "$WM_PID"
}

for attempt in 1 2 3; do
    start_display && start_wm && break
    for pid in $WM_PID $XVFB_PID; do kill "$pid" 2>/dev/null || true; done
    WM_PID=""
    XVFB_PID=""
    if [ "$attempt" = 3 ]; then
        cat "$WORK/xvfb.log" "$WORK/icewm.log" >&2 2>/dev/null
        echo "the virtual display with its window manager did not start" >&2
        exit 1
    fi
done

if [ "$TRAY" = 0 ]; then
    cat >"$WORK/start-tray" <<START
#!/usr/bin/env bash
sed -i 's/^TaskBarEnableSystemTray=0/TaskBarEnableSystemTray=1/' "$WORK/icewm/preferences"
ICEWM_PRIVCFG="$WORK/icewm" HOME="$WORK" icewm --restart
START
    chmod +x "$WORK/start-tray"
    export BRENVIK_START_TRAY="$WORK/start-tray"
fi

set +e
QT_QPA_PLATFORM=xcb "$@"
STATUS=$?
set -e
exit $STATUS
