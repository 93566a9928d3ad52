#!/usr/bin/env bash
# Installs what is missing, builds Hanagumo with its tests and runs every test; then builds the
# same again with AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests once more.
# In between, it packs the plain build as a Debian package and runs it unpacked
# (tools/test-package.sh), and cross-builds everything for Windows, Qt included (built once into
# /var/cache/hanagumo, see tools/build-qt-windows.sh), runs the tests under Wine, drives
# Hanagumo.exe through a run and packs the Windows ZIP (tools/build-windows.sh).
# Set HANAGUMO_SKIP_SANITIZERS=1 for the plain run only; HANAGUMO_SKIP_PACKAGE=1 and
# HANAGUMO_SKIP_WINDOWS=1 leave out the package and the Windows steps; HANAGUMO_WINDOWS_GUI=0
# keeps the Windows step to the parts without Qt.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs="$(nproc)"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

if [[ "${HANAGUMO_SKIP_PACKAGE:-0}" != 1 ]]; then
  bash tools/test-package.sh build
fi
if [[ "${HANAGUMO_SKIP_WINDOWS:-0}" != 1 ]]; then
  HANAGUMO_LINUX_BIN=build/bin bash tools/build-windows.sh
fi

if [[ "${HANAGUMO_SKIP_SANITIZERS:-0}" != 1 ]]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DHANAGUMO_SANITIZE=ON
  cmake --build build-asan -j"$jobs"
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j"$jobs")
fi
