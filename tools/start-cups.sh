#!/usr/bin/env bash
# Starts the CUPS scheduler when it is not running and adds the PDF printer "BrenvikPDF"
# (cups-pdf) when no such printer exists. PDFs land in /var/spool/cups-pdf/ANONYMOUS or ~/PDF.
set -euo pipefail
# Every PDF gets the job id in its name, so documents with the same title never overwrite each other.
conf=/etc/cups/cups-pdf.conf
if [ -w "$conf" ] && ! grep -q '^Label 2' "$conf"; then
    sed -i 's/^#\?Label .*/Label 2/' "$conf"
    grep -q '^Label 2' "$conf" || echo 'Label 2' >>"$conf"
fi
command -v cupsd >/dev/null || { echo "cupsd is not installed"; exit 1; }
# Keep each job's document in the spool, so tests can read the text of what the agent sent
# (cups-pdf's own output, made through PostScript, has no readable text layer).
cupsconf=/etc/cups/cupsd.conf
reload=0
if [ -w "$cupsconf" ] && ! grep -q '^PreserveJobFiles Yes' "$cupsconf"; then
    sed -i '/^PreserveJobFiles/d' "$cupsconf"
    echo 'PreserveJobFiles Yes' >>"$cupsconf"
    reload=1
fi
if ! lpstat -r 2>/dev/null | grep -q "is running"; then
    mkdir -p /run/cups
    cupsd
    for _ in $(seq 1 50); do lpstat -r 2>/dev/null | grep -q "is running" && break; sleep 0.1; done
fi
if [ "$reload" = 1 ] && [ -n "$(pgrep -x cupsd || true)" ]; then
    pkill -HUP -x cupsd
    for _ in $(seq 1 50); do lpstat -r 2>/dev/null | grep -q "is running" && break; sleep 0.1; done
fi
if ! lpstat -p BrenvikPDF >/dev/null 2>&1; then
    ppd=$(lpinfo -m 2>/dev/null | awk '/CUPS-PDF/ {print $1; exit}')
    lpadmin -p BrenvikPDF -E -v cups-pdf:/ -m "${ppd:-lsb/usr/cups-pdf/CUPS-PDF_opt.ppd}"
    cupsenable BrenvikPDF || true
    cupsaccept BrenvikPDF || true
fi
lpstat -p BrenvikPDF
