#!/usr/bin/env bash
# Installs what is missing, then builds the program and its tests into build/default.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# CI sets TARVO_WARNINGS_AS_ERRORS=ON; a local build keeps what its cache says.
cmake --preset default ${TARVO_WARNINGS_AS_ERRORS:+-DTARVO_WARNINGS_AS_ERRORS=$TARVO_WARNINGS_AS_ERRORS} >/dev/null
cmake --build --preset default
