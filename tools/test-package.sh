#!/usr/bin/env bash
# Builds the Debian package and checks it: lintian (no errors, no hardening tags), the hardening
# and stripping of the programs and their debug symbols, one version everywhere, the layout
# (programs in /usr/lib/hanagumo, tables and help file in /usr/share/hanagumo, links in /usr/bin),
# the desktop entry, the AppStream metadata and its icon, the licences. Then it copies the
# unpacked package where a plain user cannot write (an installed copy) and runs it as that user
# (nobody): the window finds the tables in the data folders and starts under Xvfb, a bare
# destination name goes to the current folder, a table in $XDG_DATA_HOME/hanagumo wins and
# korokoro --info names it.
#   bash tools/test-package.sh         in build-pkg/
#   bash tools/test-package.sh DIR     in an already configured build folder with tests (check.sh: build/)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
dir="${1:-build-pkg}"
if [[ ! -f "$dir/CMakeCache.txt" ]]; then
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHANAGUMO_GUI=ON -DBUILD_TESTING=ON
fi
bash tools/package.sh "$dir" >/dev/null
deb="$(ls "$dir"/hanagumo_*.deb)"
fail() { echo "test-package: $*" >&2; exit 1; }

echo "== lintian $deb"
lintian_status=0
lintian_out="$(lintian --fail-on error --display-info "$deb" 2>&1)" || lintian_status=$?
grep -v 'running with root privileges' <<<"$lintian_out" || true
((lintian_status == 0)) || fail "lintian reports errors"
if grep -q 'hardening-' <<<"$lintian_out"; then fail "lintian reports a hardening tag"; fi

unpacked="$(cd "$dir" && pwd)/unpacked"
rm -rf "$unpacked" && mkdir -p "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
lib="$unpacked/usr/lib/hanagumo"
share="$unpacked/usr/share/hanagumo"
echo "== unpacked into $unpacked"

echo "== layout: programs in usr/lib/hanagumo, data in usr/share/hanagumo, links in usr/bin"
commands=(hanagumo cdstool)
[[ -e "$unpacked/usr/bin/korokoro" ]] && commands+=(korokoro)
for c in "${commands[@]}"; do
  link="$(readlink "$unpacked/usr/bin/$c")" || fail "usr/bin/$c is not a symbolic link"
  [[ "$link" == ../lib/hanagumo/* ]] || fail "usr/bin/$c points to $link, not into ../lib/hanagumo"
  target="$(readlink -f "$unpacked/usr/bin/$c")"
  [[ -x "$target" && "$target" == "$lib"/* ]] || fail "usr/bin/$c does not reach an executable in usr/lib/hanagumo"
done
for f in SEI.cds MEI.cds Hanagumo.chm; do
  [[ -s "$share/$f" ]] || fail "usr/share/hanagumo/$f is missing"
  [[ ! -e "$lib/$f" ]] || fail "usr/lib/hanagumo/$f: data files belong in usr/share/hanagumo"
done

echo "== programs: hardened, stripped, with a debug link into the dbgsym package"
dbgsym="$(ls "$dir"/hanagumo-dbgsym_*.ddeb 2>/dev/null || true)"
[[ -n "$dbgsym" ]] || fail "no hanagumo-dbgsym package beside $deb"
debug_files="$(dpkg-deb -c "$dbgsym")"
for program in "$lib"/*; do
  name="${program##*/}"
  # (Each output is taken whole first: grep -q would close the pipe early, and pipefail sees that.)
  grep -q ', stripped' <<<"$(file -L "$program")" || fail "$name is not stripped"
  grep -q '\.gnu_debuglink' <<<"$(readelf -SW "$program")" || fail "$name has no debug link"
  grep -q 'GNU_RELRO' <<<"$(readelf -lW "$program")" || fail "$name: no RELRO"
  grep -Eq 'BIND_NOW|FLAGS.*NOW' <<<"$(readelf -dW "$program")" || fail "$name: no BIND_NOW"
  symbols="$(readelf --dyn-syms -W "$program")"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name: no stack protector"
  grep -q '__[a-z0-9_]*_chk' <<<"$symbols" || fail "$name: no fortified function"
  build_id="$(readelf -n "$program" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')"
  grep -q "usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" <<<"$debug_files" ||
    fail "$name: its symbols (build id $build_id) are not in $(basename "$dbgsym")"
done

echo "== one version: package, korokoro, cdstool, AppStream"
project_version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$dir/CMakeCache.txt")"
package_version="$(dpkg-deb -f "$deb" Version)"
[[ "$package_version" == "$project_version"-[0-9]* ]] ||
  fail "package version $package_version is not $project_version with a Debian revision"
metainfo="$(ls "$unpacked"/usr/share/metainfo/*.metainfo.xml)"
grep -q "<release version=\"$project_version\"" "$metainfo" || fail "AppStream release is not $project_version"
[[ "$("$lib/cdstool" --version)" == *" $project_version" ]] || fail "cdstool --version is not $project_version"
if [[ -x "$lib/korokoro" ]]; then
  [[ "$("$lib/korokoro" --version)" == *" $project_version" ]] || fail "korokoro --version is not $project_version"
fi
[[ -e "$unpacked/usr/share/doc/hanagumo/changelog.Debian.gz" ]] || fail "no changelog.Debian.gz"
grep -qF "($package_version)" <<<"$(zcat "$unpacked/usr/share/doc/hanagumo/changelog.Debian.gz")" ||
  fail "the changelog's first entry is not $package_version"

echo "== desktop entry, AppStream, icons"
desktop-file-validate "$unpacked/usr/share/applications/hanagumo.desktop" || fail "desktop-file-validate"
grep -qx 'Exec=hanagumo' "$unpacked/usr/share/applications/hanagumo.desktop" || fail "desktop entry: Exec is not hanagumo"
appstreamcli validate --no-net "$metainfo" >/dev/null || { appstreamcli validate --no-net "$metainfo" >&2; fail "the AppStream metadata does not validate"; }
for size in 16 32 48 64 128 256; do
  icon="$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/hanagumo.png"
  [[ -s "$icon" ]] || fail "no ${size}x${size} icon"
  grep -q "$size x $size" <<<"$(file "$icon")" || fail "$icon is not $size x $size pixels"
done
[[ -s "$unpacked/usr/share/icons/hicolor/scalable/apps/hanagumo.svg" ]] || fail "no scalable icon"
compose="$(cd "$dir" && pwd)/compose"
rm -rf "$compose"
appstreamcli compose --no-net --prefix=/usr --origin=hanagumo --result-root="$compose" "$unpacked" > "$dir/compose.log" 2>&1 ||
  { cat "$dir/compose.log" >&2; fail "appstreamcli compose failed"; }
[[ -n "$(find "$compose" -path '*icons/*' \( -path '*64x64*' -o -path '*128x128*' \) -name '*.png')" ]] ||
  { cat "$dir/compose.log" >&2; fail "appstreamcli compose found no icon of 64 pixels or more"; }

echo "== licences and addresses"
copyright="$unpacked/usr/share/doc/hanagumo/copyright"
for licence in "License: MIT" "License: CC-BY-SA-3.0" "License: BSD-3-Clause-with-ICOT-term" "License: BSD-3-Clause-juman"; do
  grep -qx "$licence" "$copyright" || fail "copyright: no paragraph '$licence'"
done
for table in SEI.cds MEI.cds; do
  grep -qE "^Files: (.* )?usr/share/hanagumo/$table( |$)" "$copyright" || fail "copyright: $table is not listed"
done
grep -q "<project_license>MIT" "$metainfo" || fail "AppStream: the project licence is not MIT"
if grep -rlaE 'hanagumo\.example|example\.jp|example\.hanagumo' "$unpacked" || grep -E 'hanagumo\.example|example\.jp' <<<"$(dpkg-deb -I "$deb")"; then
  fail "a made-up address in the package"
fi

echo "== an installed copy, run by a plain user (nobody)"
installed="$(mktemp -d /tmp/hanagumo-installed.XXXXXX)"
work="$(mktemp -d /tmp/hanagumo-user.XXXXXX)"
trap 'rm -rf "$installed" "$work"' EXIT
chmod 755 "$installed"
cp -a "$unpacked/usr" "$installed/"
chown -R nobody: "$work"
ilib="$installed/usr/lib/hanagumo"
ishare="$installed/usr/share/hanagumo"
as_user() { (cd "$work" && runuser -u nobody -- env -i PATH=/usr/bin:/bin HOME="$work" LC_ALL=C.UTF-8 \
  XDG_DATA_DIRS="$installed/usr/share" XDG_RUNTIME_DIR="$work" "$@"); }

cmake --build "$dir" --target tst_UnpackedPackage >/dev/null
as_user HG_UNPACKED_DIR="$ilib" QT_QPA_PLATFORM=offscreen "$(cd "$dir" && pwd)/bin/tst_UnpackedPackage" -silent ||
  fail "the window does not load the installed tables or put a bare name in the current folder"

echo "== the installed hanagumo under Xvfb"
log="$(cd "$dir" && pwd)/unpacked-start.log"
rm -f "$log" "$log.trace"
trace=()
if as_user strace -f -qq -o /dev/null true 2>/dev/null; then
  trace=(strace -f -qq -e trace=openat -o "$work/trace")
else
  echo "(strace cannot trace here: the check of the opened tables is skipped)"
fi
# Started through the link on the PATH; it must still be running after a few seconds.
as_user xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$@" & launcher=$!
  sleep 4
  app=$(pgrep -P "$launcher" || true)
  [[ -z "$app" ]] && app=$launcher
  if ! kill -0 "$app" 2>/dev/null; then wait "$launcher"; echo "exited early with status $?"; exit 1; fi
  kill "$app"; wait "$launcher" || true
' start-hanagumo "${trace[@]}" "$installed/usr/bin/hanagumo" > "$log" 2>&1 ||
  { cat "$log" >&2; fail "hanagumo did not keep running"; }
if ((${#trace[@]})); then
  for t in SEI.cds MEI.cds; do
    grep -Eq "openat\(AT_FDCWD, \"$ishare/$t\", [^)]*\) = [0-9]+" "$work/trace" ||
      { grep -F ".cds" "$work/trace" >&2 || true; fail "hanagumo did not open $ishare/$t"; }
  done
fi

echo "== the commands, and a table of the user's own"
as_user "$installed/usr/bin/cdstool" dump SEI.cds > "$work/sei.tsv" 2> "$work/dump.err" || fail "cdstool dump SEI.cds"
grep -qF "$ishare/SEI.cds" "$work/dump.err" || fail "cdstool dump SEI.cds did not take the installed table"
[[ "$(sed -n 1p "$work/sei.tsv")" == 姓* ]] || fail "cdstool dump of SEI.cds"
if [[ -e "$installed/usr/bin/korokoro" ]]; then
  as_user "$installed/usr/bin/korokoro" --start 0,0 -n 5 > "$work/names.txt" || fail "korokoro failed"
  [[ "$(wc -l < "$work/names.txt")" == 5 ]] || fail "korokoro -n 5 did not write 5 names"
  head -11 "$work/sei.tsv" > "$work/own.tsv"
  for data_home in "$work/data" "$work/.local/share"; do
    own="$data_home/hanagumo/SEI.cds"
    as_user mkdir -p "$data_home/hanagumo"
    as_user "$installed/usr/bin/cdstool" build "$work/own.tsv" "$own" >/dev/null || fail "cdstool build"
    xdg=()
    [[ "$data_home" == "$work/data" ]] && xdg=(XDG_DATA_HOME="$data_home")
    info="$(as_user "${xdg[@]}" "$installed/usr/bin/korokoro" --info --encoding utf-8)" || fail "korokoro --info"
    grep -qF "姓の表: $own" <<<"$info" || { echo "$info" >&2; fail "korokoro --info does not name $own"; }
    grep -qF "名の表: $ishare/MEI.cds" <<<"$info" || { echo "$info" >&2; fail "korokoro --info does not name the installed MEI.cds"; }
    grep -qF "レコード 10 件" <<<"$info" || { echo "$info" >&2; fail "korokoro did not read the user's 10-name table"; }
    before="$(md5sum < "$own")"
    if as_user "${xdg[@]}" "$installed/usr/bin/korokoro" -n 1 --force -o "$own" 2>/dev/null; then
      fail "korokoro wrote into the table it reads ($own)"
    fi
    [[ "$(md5sum < "$own")" == "$before" ]] || fail "the user's table changed"
    rm -rf "$data_home/hanagumo"
  done
fi
echo "package test passed: $deb"
