#!/usr/bin/env bash
# Lints the QML modules of a configured build (default: build/default). Fails on any warning and
# on unused imports, which qmllint reports only as information.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/default}
if ! output=$(cmake --build "$build_dir" --target all_qmllint 2>&1); then
  printf '%s\n' "$output" | grep -v '^\[' >&2
  exit 1
fi
if printf '%s\n' "$output" | grep -A2 'Unused import' >&2; then
  exit 1
fi
