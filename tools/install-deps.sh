#!/usr/bin/env bash
# Installs every Debian package that building, testing and the demo need.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
    build-essential cmake ninja-build git clang libclang-rt-14-dev clang-format \
    qt6-base-dev qt6-qpa-plugins libqt6sql6-sqlite libsqlite3-dev libqt6printsupport6 libgl-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    cups cups-client cups-bsd libcups2-dev printer-driver-cups-pdf cups-ipp-utils dbus poppler-utils \
    libxcb1-dev xvfb xauth x11-utils xdotool icewm desktop-file-utils fonts-dejavu-core procps locales
# The demo prints its documents in the Bulgarian locale (tools/demo.sh, docs/running.md).
if ! locale -a 2>/dev/null | grep -qix 'bg_BG\.utf-\?8'; then
    $SUDO sed -i 's/^# *\(bg_BG\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^bg_BG.UTF-8 UTF-8' /etc/locale.gen || echo 'bg_BG.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen
fi
