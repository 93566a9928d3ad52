#!/usr/bin/env bash
# Builds the Debian package of Hanagumo: build-pkg/hanagumo_<version>_amd64.deb.
#   bash tools/package.sh          configures and builds build-pkg/ (needs tools/install-deps.sh)
#   bash tools/package.sh DIR      packs an already configured build folder, e.g. build/ of check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-pkg}"
jobs="${HANAGUMO_JOBS:-$(nproc)}"
if [[ ! -f "$dir/CMakeCache.txt" ]]; then
  bash tools/install-deps.sh
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHANAGUMO_GUI=ON -DBUILD_TESTING=OFF
fi
cmake --build "$dir" -j"$jobs"
rm -f "$dir"/hanagumo_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/hanagumo_*.deb
