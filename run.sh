#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
# The pinned Codex CLI that install-deps.sh installed (see scripts/codex-version).
export PATH="$PWD/.tools/codex/node_modules/.bin:$PATH"
exec "${MV_BUILD_DIR:-build}/mirevak-vorn" "$@"
