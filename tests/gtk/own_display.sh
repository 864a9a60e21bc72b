#!/usr/bin/env bash
# Runs a command on a virtual display of its own, so that window tests can run
# side by side. Xvfb picks a free display number itself (-displayfd): numbers
# chosen beforehand, as `xvfb-run -a` does, collide when many start at once.
# The screen is xvfb-run's (1280 × 1024), which the tests' window places assume.
#
#   tests/gtk/own_display.sh <command> [arguments...]
set -euo pipefail
dir=$(mktemp -d /tmp/mv-display-XXXXXX)
xvfb=
cleanup() {
  if [[ -n $xvfb ]]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
# Xvfb writes the number once it takes connections; a failed start closes the
# pipe without one.
read -r number <"$dir/display" || true
if [[ -z ${number:-} ]]; then
  echo "own_display: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$number
"$@"
