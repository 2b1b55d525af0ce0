#!/usr/bin/env bash
# Starts the print system (if it is not running) with a PDF printer "PDF": what is printed
# to it lands as a PDF file in the folder cups-pdf writes to (~/PDF of the job's owner).
# The machine's default printer stays as it is: a process that is to print to this queue
# by default is given LPDEST=PDF. Safe to run again.
set -euo pipefail

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

if ! lpstat -r 2>/dev/null | grep -q 'is running'; then
  "${sudo_cmd[@]}" cupsd
  for _ in $(seq 1 50); do
    lpstat -r 2>/dev/null | grep -q 'is running' && break
    sleep 0.2
  done
fi
lpstat -r | grep -q 'is running' || { echo "start-cups: the print system did not start" >&2; exit 1; }

if ! lpstat -p PDF >/dev/null 2>&1; then
  "${sudo_cmd[@]}" lpadmin -p PDF -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd
fi
"${sudo_cmd[@]}" cupsenable PDF
"${sudo_cmd[@]}" cupsaccept PDF

# Two more PDF queues, as thermal label printers look to the program: "Label203" prints at
# 203 dots per inch (its PPD says so), "LabelNoDpi" names no resolution at all (the
# station is asked once). Both write their PDFs where "PDF" does.
ppd_dir=$(mktemp -d)
trap 'rm -rf "$ppd_dir"' EXIT
pdf_ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
if ! lpstat -p Label203 >/dev/null 2>&1; then
  sed -e 's/^\*DefaultResolution: .*/*DefaultResolution: 203dpi/' \
      -e 's|^\*Resolution 150dpi/150 DPI:.*|*Resolution 203dpi/203 DPI: "<</HWResolution[203 203]>>setpagedevice"\n&|' \
      "$pdf_ppd" > "$ppd_dir/Label203.ppd"
  "${sudo_cmd[@]}" lpadmin -p Label203 -E -v cups-pdf:/ -P "$ppd_dir/Label203.ppd" 2>/dev/null
fi
if ! lpstat -p LabelNoDpi >/dev/null 2>&1; then
  grep -v -i 'resolution' "$pdf_ppd" > "$ppd_dir/LabelNoDpi.ppd"
  "${sudo_cmd[@]}" lpadmin -p LabelNoDpi -E -v cups-pdf:/ -P "$ppd_dir/LabelNoDpi.ppd" 2>/dev/null
fi
for queue in Label203 LabelNoDpi; do
  "${sudo_cmd[@]}" cupsenable "$queue"
  "${sudo_cmd[@]}" cupsaccept "$queue"
done

# Two more queues for the faults a shop meets, also on cups-pdf: "LabelRefusing" refuses
# every job (as `cupsreject` leaves a queue), "LabelPaused" takes jobs but holds them (as
# `cupsdisable` leaves it). The tests cancel what they left in "LabelPaused".
for queue in LabelRefusing LabelPaused; do
  if ! lpstat -p "$queue" >/dev/null 2>&1; then
    "${sudo_cmd[@]}" lpadmin -p "$queue" -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null
  fi
done
"${sudo_cmd[@]}" cupsenable LabelRefusing
"${sudo_cmd[@]}" cupsreject -r "bq tests: a queue that refuses jobs" LabelRefusing
"${sudo_cmd[@]}" cupsaccept LabelPaused
"${sudo_cmd[@]}" cupsdisable -r "bq tests: a paused queue" LabelPaused
