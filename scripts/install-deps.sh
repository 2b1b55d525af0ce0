#!/usr/bin/env bash
# Installs every Debian package that building, running and testing bq needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build (ccache: every build tree compiles through it)
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-svg-dev libgl-dev
  libsqlite3-dev libzint-dev libxlsxwriter-dev libzip-dev libqpdf-dev libpq-dev libcups2-dev libxcb1-dev
  # run (LibreOffice Calc takes the exports: the full package, which can show its window;
  # LibreOffice Writer opens the help document, through the desktop's handler xdg-open;
  # Chinese fonts, without which every text is boxes; the pinyin input method fcitx5 with
  # its Qt 6 front end, for names typed in Chinese)
  libreoffice-calc libreoffice-writer xdg-utils
  fonts-noto-cjk fonts-arphic-uming fonts-wqy-zenhei fonts-dejavu-core qt6-qpa-plugins qt6-translations-l10n
  fcitx5 fcitx5-chinese-addons fcitx5-frontend-qt6
  # tests: printing to a real queue, reading what was printed, workbooks written and read
  # by real spreadsheet programs, the workbook reader's fuzz target
  cups cups-client cups-ipp-utils printer-driver-cups-pdf poppler-utils qpdf zbar-tools sqlite3
  python3-xlwt python3-openpyxl clang libclang-rt-14-dev
  # tests: the real program on a virtual X server with a window manager, driven by real
  # key and mouse events (Chinese text pasted from the clipboard), with screenshots of a
  # failing step
  python3 xvfb openbox xdotool xclip x11-utils imagemagick
  # tests: fcitx5, and ibus with its pinyin engine, each on a session bus of the test's own;
  # the menu entry started as a desktop's menu starts it (gio launch)
  dbus-daemon libglib2.0-bin ibus ibus-libpinyin
  # tests: the goods catalogue on a PostgreSQL server of their own, with its trigram and
  # case-insensitive text extensions
  postgresql postgresql-contrib
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi
