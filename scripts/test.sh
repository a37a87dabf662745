#!/usr/bin/env bash
# Installs, builds and runs every test: the Linux build, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the Windows platform layer cross-compiled with mingw-w64 and
# run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
ctest --preset default -j "$(nproc)"

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz corpora with it.
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan -j "$(nproc)"

cmake --preset windows ${TARVO_WARNINGS_AS_ERRORS:+-DTARVO_WARNINGS_AS_ERRORS=$TARVO_WARNINGS_AS_ERRORS} >/dev/null
cmake --build --preset windows
ctest --test-dir build/windows --output-on-failure -j 4
