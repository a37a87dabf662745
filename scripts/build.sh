#!/usr/bin/env bash
# Installs what is missing, then builds the program and its tests into build/default.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
