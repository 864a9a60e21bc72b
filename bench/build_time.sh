#!/usr/bin/env bash
# Times a clean build of what CI builds (program and tests) without the
# compiler cache, then lists the slowest files from ninja's log.
#
#   bench/build_time.sh [jobs] [number of files to list]
#
# Wall time depends on what else the machine runs; the CPU time (user + sys of
# every compiler and linker) does much less, so compare that between changes
# made on a busy machine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
top=${2:-15}
dir=$(mktemp -d /tmp/mv-build-time-XXXXXX)
trap 'rm -rf "$dir"' EXIT

export CCACHE_DISABLE=1
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The page is built first: npm is not what is measured.
cmake --build "$dir" --target mv_assets >/dev/null
mv "$dir/.ninja_log" "$dir/.ninja_log.page"

# CPU time of the finished children (compilers and linkers), in clock ticks.
children_ticks() { awk '{print $16 + $17}' /proc/$$/stat; }
before=$(children_ticks)
start=$(date +%s%N)
ninja -C "$dir" -j"$jobs" >/dev/null
end=$(date +%s%N)
after=$(children_ticks)

awk -v wall_ns=$((end - start)) -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" -v jobs="$jobs" 'BEGIN {
  cpu = ticks / hz
  printf "clean build with -j%s: %.0f s wall, %.0f s CPU (%.1f CPU-min)\n", jobs, wall_ns / 1e9, cpu, cpu / 60
}'
echo "slowest files (seconds of wall time each, under -j$jobs):"
# .ninja_log: start end mtime output hash (times in ms).
awk 'NR > 1 && $4 ~ /\.o$/ { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$dir/.ninja_log" | sort -rn | head -n "$top"
