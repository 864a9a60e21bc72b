#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
build_dir=${MV_BUILD_DIR:-build}
status=0
if [[ -f frontend/package.json ]]; then
  (cd frontend && npm test --silent) || status=1
fi
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" || status=1
exit $status
