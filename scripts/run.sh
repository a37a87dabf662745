#!/usr/bin/env bash
# Installs, builds and starts the program; arguments are passed on (for example: hidden).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
exec build/default/tarvo "$@"
