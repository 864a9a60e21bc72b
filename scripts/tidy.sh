#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over src/ and tests/, using
# the compile database of a configured build (build/, or $MV_BUILD_DIR).
# Exits non-zero when any check warns or a file does not parse.
#   scripts/tidy.sh [jobs] [path regex]   e.g. scripts/tidy.sh 2 'src/store/'
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${MV_BUILD_DIR:-build}
jobs=${1:-$(nproc)}
filter=${2:-'(src|tests)/'}

if [[ ! -f $build_dir/compile_commands.json ]]; then
  echo "tidy: $build_dir/compile_commands.json is missing; configure the build first (scripts/build.sh)" >&2
  exit 2
fi
# A batched build lists its batches, not the sources, and clang cannot read
# GCC's precompiled headers: tidy needs a build configured file by file.
if grep -q '/Unity/unity_' "$build_dir/compile_commands.json"; then
  echo "tidy: $build_dir compiles in batches; configure one file by file, e.g." >&2
  echo "  cmake -S . -B build-tidy -G Ninja -DMV_UNITY_BUILD=OFF -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON && MV_BUILD_DIR=build-tidy scripts/tidy.sh" >&2
  exit 2
fi
command -v run-clang-tidy >/dev/null || { echo "tidy: run-clang-tidy is not installed (Debian package clang-tidy)" >&2; exit 2; }

# The whole output, with each finding's notes, stays in the build folder.
log=$build_dir/tidy.log
run-clang-tidy -quiet -p "$build_dir" -j "$jobs" \
  -extra-arg-before="-include$root/scripts/tidy-clang14.h" \
  -extra-arg=-Wno-unknown-warning-option \
  "^$root/$filter" >"$log" 2>&1 || true

# A header's finding is reported once per file that includes it: count each once.
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' | sort -u || true)
if [[ -n $findings ]]; then
  echo "$findings"
  echo "tidy: $(wc -l <<<"$findings") findings (details in $log)" >&2
  exit 1
fi
echo "tidy: no findings"
