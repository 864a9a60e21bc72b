#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Each phase's time is
# printed as it ends (and all of them at the end), for CI logs.
set -euo pipefail
cd "$(dirname "$0")"
build_dir=${MV_BUILD_DIR:-build}
status=0
times=$(mktemp)
page_log=$(mktemp)
trap 'rm -f "$times" "$page_log"' EXIT
# phase <name> <command...>: runs the command and notes its time (in a file,
# as a phase may run in the background).
phase() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  printf '%-14s %4d s%s\n' "$name" $((SECONDS - start)) "$( ((rc)) && echo '  FAILED')" >>"$times"
  echo "test.sh: $(tail -n 1 "$times")"
  return $rc
}
phase install scripts/install-deps.sh
page_tests=
if [[ -f frontend/package.json ]]; then
  # The page's tests need no native build, so they run beside it (its output
  # is shown once it ends). The command map they and the build's page step
  # both generate is made first, so that neither rewrites it under the other.
  (cd frontend && npm run gen:commands --silent)
  phase "page tests" bash -c 'cd frontend && npm test --silent' >"$page_log" 2>&1 &
  page_tests=$!
fi
built=0
phase build scripts/build.sh || built=$?
if [[ -n $page_tests ]]; then
  wait "$page_tests" || status=1
  cat "$page_log"
fi
((built == 0)) || exit $built
# Native and window tests in one run, as many at once as there are cores; a
# window test, on a virtual display of its own, counts for two
# (tests/gtk/window_tests_schedule.cmake).
phase "ctest tests" ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" || status=1
# Browser flows of the page: the built page in headless Chromium, against an
# in-memory native side and against the headless native process.
if [[ -f frontend/package.json ]]; then
  phase "browser flows" env MV_BUILD_DIR="$build_dir" bash -c 'cd frontend && npm run e2e --silent' || status=1
fi
echo "test.sh: phases"
sed 's/^/  /' "$times"
echo "  total          $SECONDS s"
exit $status
