#!/usr/bin/env bash
# Runs a Windows executable under Debian's Wine (wine64) in a prefix of its own, quietly.
# The cross build's emulator (CMAKE_CROSSCOMPILING_EMULATOR), so ctest runs the tests through it.
#   HANAGUMO_WINEPREFIX  the prefix folder (default: build-win/wineprefix in the repository)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export WINEPREFIX="${HANAGUMO_WINEPREFIX:-$here/build-win/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}" # no Mono / Gecko installer prompts
wine=/usr/lib/wine/wine64
[[ -x "$wine" ]] || wine="$(command -v wine64 || command -v wine)"
# A Japanese locale makes code page 932 the system code page, as on a Japanese Windows (Wine
# reads the name; the host need not have the locale installed).
exec env LC_ALL="${HANAGUMO_WINE_LOCALE:-ja_JP.UTF-8}" "$wine" "$@"
