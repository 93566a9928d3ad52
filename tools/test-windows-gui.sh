#!/usr/bin/env bash
# Starts Hanagumo.exe under Wine on a virtual X display (Xvfb) and drives it as a user would,
# with clicks and keys (xdotool): a destination typed in, the save dialog opened and cancelled,
# a count typed in, ころころ pressed, and the file it writes compared byte for byte with
# korokoro.exe's names from the same start records; then the help and the About box are opened. Without a window manager, Wine's X window of a
# form is its client area, so the layout's own coordinates are the ones clicked.
#   bash tools/test-windows-gui.sh [BIN_DIR]     default build-win/bin (Hanagumo.exe, korokoro.exe,
#                                                cdstool.exe, the tables and the help file)
#   HANAGUMO_SCREENSHOT=FILE                     also save the main window after the run as FILE (PNG)
# Screenshots of each step and the logs are left in build-win/gui-test/.
set -euo pipefail
export LC_ALL=C.UTF-8 # the names below are matched as UTF-8 text
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-$root/build-win/bin}" && pwd)"

if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 800x600x24" bash "$0" "$bin"
fi

export HANAGUMO_WINEPREFIX="${HANAGUMO_WINEPREFIX:-$root/build-win/wineprefix}"
# A Wine that an earlier step left running in this prefix, started without this display, would
# take the window onto a desktop of its own: end it first.
WINEPREFIX="$HANAGUMO_WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
WINEPREFIX="$HANAGUMO_WINEPREFIX" timeout 60 /usr/lib/wine/wineserver -w 2>/dev/null || true
work="$root/build-win/gui-test"
# The tool in a folder with a Japanese name, as many users keep it.
app="$work/ころころ帳"
rm -rf "$work" && mkdir -p "$app" "$work/out"
cp "$bin"/{Hanagumo.exe,korokoro.exe,cdstool.exe,SEI.cds,MEI.cds,Hanagumo.chm} "$app/"
out="$work/out/names.txt"
out_windows="Z:${out//\//\\}"
count=5

wine() { (cd "$app" && "$root/tools/wine-run.sh" "$@"); }
shot() { import -window root "$work/$1.png" 2>/dev/null || true; }
fail() {
  echo "test-windows-gui: $*" >&2
  shot failure
  echo "test-windows-gui: the screen at that moment: $work/failure.png" >&2
  exit 1
}
# The id of the visible window whose title is exactly $1, waiting up to $2 seconds.
window() {
  local id
  for ((i = 0; i < $2 * 4; i++)); do
    id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)" || true
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.25
  done
  return 1
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }

wine Hanagumo.exe > "$work/hanagumo.log" 2>&1 &
hanagumo=$!
cleanup() {
  WINEPREFIX="$HANAGUMO_WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
  wait "$hanagumo" 2>/dev/null || true
}
trap cleanup EXIT

main="$(window 'ころころ帳' 120)" || fail "the main window did not appear"
sleep 1
shot started

# Destination (edtOutput at 64,72 257x25): the first key replaces the "no file" text.
click "$main" 150 84
xdotool type --delay 20 "$out_windows"
# The save dialog (btnOutput at 328,72 27x25), the system's own on Windows: cancelled, it
# leaves the destination as it was.
click "$main" 341 84
dialog="$(window '出力先指定' 30)" || fail "the save dialog did not open"
sleep 1
shot save-dialog
xdotool key Escape
for ((i = 0; i < 40; i++)); do
  xdotool search --onlyvisible --name '^出力先指定$' > /dev/null 2>&1 || break
  sleep 0.25
done
xdotool search --onlyvisible --name '^出力先指定$' > /dev/null 2>&1 && fail "Esc did not close the save dialog"
echo "test-windows-gui: the save dialog opened and closed"
# Count (txtNinzu at 64,99 257x30): "1" out, the count in.
click "$main" 150 114
xdotool key End BackSpace BackSpace BackSpace
xdotool type --delay 20 "$count"
# ころころ (btnKorokoro at 104,264 105x33); leaving the count field checks it first.
click "$main" 156 280

for ((i = 0; i < 240; i++)); do
  if [[ -f "$out" ]] && (( $(tr -cd '\n' < "$out" | wc -c) == count )); then break; fi
  sleep 0.25
done
[[ -f "$out" ]] || fail "no file $out_windows after the run"
sleep 1 # the run's last paint
shot run

# The file: code page 932, CR LF, one line per name in the first layout.
iconv -f CP932 -t UTF-8 "$out" > "$work/names.utf8.txt" || fail "$out is no code page 932 text"
(( $(tr -cd '\n' < "$out" | wc -c) == count )) || fail "$out has not $count lines"
(( $(tr -cd '\r' < "$out" | wc -c) == count )) || fail "$out has not CR LF line ends"
# Its first name gives the start records (no written name appears twice in its table) ...
first="$(head -n1 "$work/names.utf8.txt" | tr -d '\r')"
[[ "$first" =~ ^\'([^　\']+)　([^\']+)\',\'[^\']+\'$ ]] || fail "unexpected first line: $first"
surname="${BASH_REMATCH[1]}" given="${BASH_REMATCH[2]}"
record() { # the 0-based record number of the row whose first field is $2 in table $1 (read whole)
  wine cdstool.exe dump "$1" | tr -d '\r' | awk -F'\t' -v want="$2" 'NR > 1 && $1 == want && !found { print NR - 2; found = 1 }'
}
s="$(record SEI.cds "$surname")" g="$(record MEI.cds "$given")"
[[ -n "$s" && -n "$g" ]] || fail "the first name $first is not in the tables"
# ... from which korokoro.exe writes the same names.
wine korokoro.exe --start "$s,$g" -n "$count" > "$work/korokoro.txt"
cmp "$out" "$work/korokoro.txt" ||
  fail "Hanagumo.exe wrote other bytes than korokoro.exe --start $s,$g -n $count (see $work)"
echo "test-windows-gui: Hanagumo.exe wrote $count names from records $s,$g, the bytes korokoro.exe writes"

if [[ -n "${HANAGUMO_SCREENSHOT:-}" ]]; then
  eval "$(xdotool getwindowgeometry --shell "$main")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$HANAGUMO_SCREENSHOT"
  echo "test-windows-gui: screenshot $HANAGUMO_SCREENSHOT"
fi

# About (btnAbout at 328,264 33x33), then closed with Enter (its OK button) so that it covers
# nothing; then help (btnHelp at 296,264 33x33): the system's HTML Help viewer with the help
# file's title.
click "$main" 344 280
window 'バージョン情報' 30 > /dev/null || fail "the About box did not open"
sleep 0.5
shot about
xdotool key Return
for ((i = 0; i < 40; i++)); do
  xdotool search --onlyvisible --name '^バージョン情報$' > /dev/null 2>&1 || break
  sleep 0.25
done
echo "test-windows-gui: the About box opened"
click "$main" 312 280
window 'ころころ帳 ヘルプ' 60 > /dev/null || fail "the help viewer did not open"
sleep 1
shot help
echo "test-windows-gui: the help viewer opened"

kill -0 "$hanagumo" 2>/dev/null || fail "Hanagumo.exe ended by itself"
echo "test-windows-gui: passed"
