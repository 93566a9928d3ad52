#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, unpacks it into an empty folder and runs it
# from there: the window must load both tables from beside its executable and start under Xvfb,
# the commands on the PATH must reach their programs.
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
lintian_out="$(lintian --fail-on error "$deb" 2>&1)" || lintian_status=$?
grep -v 'running with root privileges' <<<"$lintian_out" || true
((lintian_status == 0)) || fail "lintian reports errors"

unpacked="$(cd "$dir" && pwd)/unpacked"
rm -rf "$unpacked" && mkdir -p "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
lib="$unpacked/usr/lib/hanagumo"
echo "== unpacked into $unpacked"

appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml >/dev/null ||
  fail "the AppStream metadata does not validate"
grep -qx 'Exec=hanagumo' "$unpacked/usr/share/applications/hanagumo.desktop" || fail "desktop entry: Exec is not hanagumo"

commands=(hanagumo cdstool)
[[ -e "$unpacked/usr/bin/korokoro" ]] && commands+=(korokoro)
for c in "${commands[@]}"; do
  target="$(readlink -f "$unpacked/usr/bin/$c")"
  [[ -x "$target" && "$target" == "$lib"/* ]] || fail "usr/bin/$c does not reach an executable in usr/lib/hanagumo"
done
for f in SEI.cds MEI.cds Hanagumo.chm; do [[ -s "$lib/$f" ]] || fail "usr/lib/hanagumo/$f is missing"; done

echo "== the window, made as at start-up, on the unpacked program folder"
cmake --build "$dir" --target tst_UnpackedPackage >/dev/null
HG_UNPACKED_DIR="$lib" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "$dir/bin/tst_UnpackedPackage" -silent ||
  fail "the window does not load the unpacked tables"

echo "== the unpacked hanagumo under Xvfb"
log="$dir/unpacked-start.log"
rm -f "$log" "$log.trace"
trace=()
if strace -f -qq -o /dev/null true 2>/dev/null; then
  trace=(strace -f -qq -e trace=openat -o "$log.trace")
else
  echo "(strace cannot trace here: the check of the opened tables is skipped)"
fi
# Started through the link on the PATH; it must still be running after a few seconds.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$@" & launcher=$!
  sleep 4
  app=$(pgrep -P "$launcher" || true)
  [[ -z "$app" ]] && app=$launcher
  if ! kill -0 "$app" 2>/dev/null; then wait "$launcher"; echo "exited early with status $?"; exit 1; fi
  kill "$app"; wait "$launcher" || true
' start-hanagumo "${trace[@]}" env LC_ALL=C.UTF-8 "$unpacked/usr/bin/hanagumo" > "$log" 2>&1 ||
  { cat "$log" >&2; fail "hanagumo did not keep running"; }
if ((${#trace[@]})); then
  for t in SEI.cds MEI.cds; do
    grep -Eq "openat\(AT_FDCWD, \"$lib/$t\", [^)]*\) = [0-9]+" "$log.trace" ||
      { grep -F ".cds" "$log.trace" >&2 || true; fail "hanagumo did not open $lib/$t"; }
  done
fi

echo "== the commands"
"$unpacked/usr/bin/cdstool" dump "$lib/SEI.cds" > "$dir/unpacked-sei.tsv"
[[ "$(sed -n 1p "$dir/unpacked-sei.tsv")" == 姓* ]] || fail "cdstool dump of SEI.cds"
if [[ -e "$unpacked/usr/bin/korokoro" ]]; then
  "$unpacked/usr/bin/korokoro" --start 0,0 -n 5 > "$dir/unpacked-korokoro.txt" || fail "korokoro failed"
  [[ "$(wc -l < "$dir/unpacked-korokoro.txt")" == 5 ]] || fail "korokoro -n 5 did not write 5 names"
fi
echo "package test passed: $deb"
