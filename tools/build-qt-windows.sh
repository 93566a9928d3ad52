#!/usr/bin/env bash
# Builds a static Qt 6 for 64-bit Windows with Debian's mingw-w64, from Debian's own qt6-base
# source package (the same version as the host's Qt, whose moc, uic and rcc it uses), and keeps
# it in a cache outside the clone. Only what the window and its tests need is built: Core, Gui,
# Widgets, the Windows platform plugin and Test.
#   bash tools/build-qt-windows.sh        prints the Qt prefix on its last line (stdout)
#   HANAGUMO_QT_CACHE=DIR                 the cache folder (default /var/cache/hanagumo)
#   HANAGUMO_JOBS=N                       parallel compile jobs (default: nproc)
# The cache entry is named after the Qt version and a hash of the host Qt's version, the options,
# the toolchain file, the compiler's version and the recipe number below; an entry that exists is complete (it is built under another name and renamed at the
# end), so a second run only checks that it is there. Needs root for apt-get the first time.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cache="${HANAGUMO_QT_CACHE:-/var/cache/hanagumo}"
jobs="${HANAGUMO_JOBS:-$(nproc)}"
toolchain="$here/cmake/mingw-w64-x86_64.cmake"
triple=x86_64-w64-mingw32
log() { echo "build-qt-windows: $*" >&2; }

# The host Qt supplies the build tools and must be the same version as the one built here.
host_version="$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)"
[[ -n "$host_version" ]] || { log "qt6-base-dev is not installed (run tools/install-deps.sh)"; exit 1; }
qt_version="${host_version%%+*}"           # 6.4.2+dfsg-10 -> 6.4.2
host_cmake_dir="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake"

options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  # Qt's own copies of its third-party libraries, linked in
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_zstd=OFF -DFEATURE_glib=OFF
  # modules and features the window does not use
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_opengl=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF
  # Debian's source has no wintab.h; without OpenGL the Windows plugin must not reach for it
  -DFEATURE_tabletevent=OFF -DFEATURE_dynamicgl=OFF
)

# Raise this when the recipe changes in a way that the options do not show.
recipe=1
key="$( { printf '%s\n' "$recipe" "$host_version" "${options[@]}"; cat "$toolchain";
          "$triple-g++-posix" --version | head -n1; } | sha256sum | cut -c1-12)"
prefix="$cache/qt-$qt_version-$key"
mkdir -p "$cache"
if [[ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]]; then
  log "cached: $prefix"
  echo "$prefix"
  exit 0
fi

# One build per entry at a time; a second caller waits and then finds it done.
exec 9>"$cache/qt-$qt_version-$key.lock"
flock 9
if [[ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]]; then
  log "cached: $prefix"
  echo "$prefix"
  exit 0
fi

started=$(date +%s)
work="$cache/work-$qt_version-$key"
staging="$prefix.partial"
rm -rf "$work" "$staging"
mkdir -p "$work"

# Debian's source archive: a deb-src entry for the same archive as the binary packages.
if ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  log "adding a deb-src entry for Debian's archive"
  suites="$(. /etc/os-release && echo "$VERSION_CODENAME $VERSION_CODENAME-updates")"
  cat > /etc/apt/sources.list.d/hanagumo-deb-src.sources <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suites
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt-get update -qq
fi

log "fetching qt6-base $host_version (source)"
(cd "$work" && apt-get source -qq "qt6-base=$host_version" >/dev/null)
src="$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)"
[[ -d "$src" ]] || { log "no unpacked source in $work"; exit 1; }

log "configuring in $work/build (log: $work/build.log)"
cmake -S "$src" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_INSTALL_PREFIX="$staging" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" \
  "${options[@]}" > "$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log" >&2; log "configure failed (see $work/build.log)"; exit 1; }
configured=$(date +%s)
log "configured in $((configured - started)) s; building with $jobs jobs"
cmake --build "$work/build" --parallel "$jobs" >> "$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log" >&2; log "build failed (see $work/build.log)"; exit 1; }
cmake --install "$work/build" >> "$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log" >&2; log "install failed (see $work/build.log)"; exit 1; }

mv "$staging" "$prefix"
cp "$work/build.log" "$prefix/build.log"
rm -rf "$work"
log "built Qt $qt_version for Windows in $(( $(date +%s) - started )) s: $prefix"
echo "$prefix"
