#!/usr/bin/env bash
# Fuzzes one target with libFuzzer for a number of seconds: scripts/fuzz.sh TARGET SECONDS
# (targets: the *_fuzz.cpp files in tests/fuzz). It starts from the seed corpus in the tree and
# keeps what it finds in build/fuzz/corpus/TARGET; a crashing input lands in
# build/fuzz/findings/TARGET. A finding, once fixed, goes into tests/fuzz/corpus/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# != 2)); then
  echo "usage: scripts/fuzz.sh TARGET SECONDS" >&2
  exit 2
fi
target=$1
seconds=$2
scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target "fuzz_${target}"
work=build/fuzz/corpus/${target}
findings=build/fuzz/findings/${target}
mkdir -p "$work" "$findings"
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
exec "build/fuzz/tests/fuzz/fuzz_${target}" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -malloc_limit_mb=1024 -max_len=65536 -print_final_stats=1 \
  -artifact_prefix="$findings/" "$work" "tests/fuzz/corpus/${target}"
