#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Each phase's time is
# printed as it ends (and all of them at the end), for CI logs.
set -euo pipefail
cd "$(dirname "$0")"
build_dir=${MV_BUILD_DIR:-build}
status=0
times=()
# phase <name> <command...>: runs the command, notes its time; a failed test
# phase fails the run at the end, after the other tests.
phase() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  times+=("$(printf '%-14s %4d s%s' "$name" $((SECONDS - start)) "$( ((rc)) && echo '  FAILED')")")
  echo "test.sh: ${times[-1]}"
  return $rc
}
phase install scripts/install-deps.sh
phase build scripts/build.sh
if [[ -f frontend/package.json ]]; then
  phase "page tests" bash -c 'cd frontend && npm test --silent' || status=1
fi
# Native and window tests in one run, as many at once as there are cores. Each
# window test runs on a virtual display of its own (tests/gtk/own_display.sh);
# those that need the machine to themselves run alone (tests/CMakeLists.txt).
phase "ctest tests" ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" || status=1
# Browser flows of the page: the built page in headless Chromium, against an
# in-memory native side and against the headless native process.
if [[ -f frontend/package.json ]]; then
  phase "browser flows" env MV_BUILD_DIR="$build_dir" bash -c 'cd frontend && npm run e2e --silent' || status=1
fi
echo "test.sh: phases"
printf '  %s\n' "${times[@]}"
echo "  total          $SECONDS s"
exit $status
