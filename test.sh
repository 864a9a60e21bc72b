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
# The GTK host's window tests need a display: they run apart, one after the
# other, on a virtual one (also on a desktop, so that no window pops up).
gtk_tests='^Gtk[A-Za-z]*Test\.'
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" -E "$gtk_tests" || status=1
xvfb-run -a ctest --test-dir "$build_dir" --output-on-failure -R "$gtk_tests" || status=1
# Browser flows of the page: the built page in headless Chromium, against an
# in-memory native side and against the headless native process.
if [[ -f frontend/package.json ]]; then
  (cd frontend && MV_BUILD_DIR="$build_dir" npm run e2e --silent) || status=1
fi
exit $status
