#!/usr/bin/env bash
# Builds the Debian package of Hanagumo: build-pkg/hanagumo_<version>_amd64.deb.
# The build takes dpkg-buildflags' hardening flags (cmake/Hardening.cmake); the programs are
# stripped, their symbols go to build-pkg/hanagumo-dbgsym_<version>_amd64.ddeb. The maintainer
# field names DEBFULLNAME <DEBEMAIL> when they are set at configure time (the project has no
# address of its own; without them it says so, packaging/CMakeLists.txt).
#   bash tools/package.sh          installs what packaging needs, configures and builds build-pkg/
#   bash tools/package.sh DIR      packs an already configured build folder, e.g. build/ of check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-pkg}"
jobs="${HANAGUMO_JOBS:-$(nproc)}"
# What building and packing needs, and no more: no test, Windows or dictionary packages.
packaging=(build-essential cmake pkg-config qt6-base-dev libgl-dev libchm-dev fp-utils-3.2.2 dpkg-dev file)
if [[ ! -f "$dir/CMakeCache.txt" ]]; then
  bash tools/install-deps.sh "${packaging[@]}"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHANAGUMO_GUI=ON -DBUILD_TESTING=OFF
fi
cmake --build "$dir" -j"$jobs"
rm -f "$dir"/hanagumo_*.deb "$dir"/hanagumo-dbgsym_*.ddeb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/hanagumo_*.deb
