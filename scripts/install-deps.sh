#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need,
# then the page's npm packages. Does nothing when everything is already present.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git mold clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libexpected-dev nlohmann-json3-dev libsqlite3-dev sqlite3 libasio-dev
  libcurl4-openssl-dev libspdlog-dev libfmt-dev libicu-dev libsodium-dev libarchive-dev
  libbrotli-dev brotli libhowardhinnant-date-dev tzdata libcpp-httplib-dev libpugixml-dev libqrencode-dev libvips-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libx11-dev libxext-dev libxfixes-dev libxtst-dev
  xvfb xauth nodejs npm ffmpeg xdotool x11-xserver-utils
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  chromium-headless-shell fonts-noto-cjk
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# A machine image may ship node and npm outside Debian's packages; those count.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's packages and the pinned Codex are installed side by side (each is
# mostly waiting on the registry and the disk).
page_packages() {
  local lock=frontend/package-lock.json stamp=frontend/node_modules/.install-stamp
  if [[ ! -f $stamp || $lock -nt $stamp ]]; then
    (cd frontend && npm ci --no-audit --no-fund)
    touch "$stamp"
  fi
}

# The Codex command-line agent, at the version pinned in scripts/codex-version,
# in a folder of the project's own (.tools/codex), with the JSON schema
# checker the agent client's protocol test uses. run.sh puts its launcher
# folder on PATH, where the application's runtime lookup finds it as a
# system runtime when no downloaded Codex is installed.
codex_agent() {
  local codex_version codex_dir=.tools/codex
  codex_version=$(tr -d '[:space:]' < scripts/codex-version)
  if [[ ! -x $codex_dir/node_modules/.bin/codex || ! -d $codex_dir/node_modules/ajv || "$(cat "$codex_dir/.installed-version" 2>/dev/null)" != "$codex_version" ]]; then
    mkdir -p "$codex_dir"
    npm install --prefix "$codex_dir" --no-audit --no-fund --no-save "@openai/codex@$codex_version" ajv@8.17.1
    echo "$codex_version" > "$codex_dir/.installed-version"
  fi
}

pids=()
if [[ -f frontend/package.json ]]; then page_packages & pids+=($!); fi
codex_agent & pids+=($!)
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
