#!/usr/bin/env bash
# Runs clang-tidy with .clang-tidy over the program's C++ sources (src/) as build/default
# compiles them, or over the files given. Takes minutes over the whole tree, so CI does not run it.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build/default
[[ -f $build_dir/compile_commands.json ]] || cmake --preset default >/dev/null
if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'src/*.cpp')
fi
# Asio 1.22 enables coroutines for clang only with libc++'s experimental header; the build's
# libstdc++ has the standard one. The compiler's warnings are the build's business: with a build
# configured like CI's, -Werror would make clang stop on its own warnings and on GCC's options.
run-clang-tidy-16 -quiet -p "$build_dir" -j "${LINT_JOBS:-5}" \
  -extra-arg=-DASIO_HAS_CO_AWAIT=1 -extra-arg=-DASIO_HAS_STD_COROUTINE=1 \
  -extra-arg=-Wno-error "${files[@]}"
