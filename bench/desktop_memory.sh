#!/usr/bin/env bash
# The desktop program's memory at idle on the welcome screen (goal: under 150 MB PSS for
# velmora and all of its processes together: the web process, the network process and any
# sandbox helpers). Runs the release build under xvfb-run in a throwaway session
# (tests/host/with-keyring), waits until the page shows the welcome screen and settles, then
# sums Pss from /proc/<pid>/smaps_rollup over the process tree.
#   bench/desktop_memory.sh [PATH-TO-VELMORA] [SETTLE-SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/release/host/velmora}
settle=${2:-5}
if [[ ! -x "$program" ]]; then
  scripts/install-deps
  cmake --preset release >/dev/null
  cmake --build --preset release --target velmora
fi
program=$(realpath "$program")
bench=$(pwd)/bench

exec tests/host/with-keyring bash -s "$program" "$settle" "$bench" <<'INNER'
set -euo pipefail
program=$1 settle=$2 bench=$3
session=$VELMORA_TEST_SESSION
# The welcome screen reports itself through the link opener: this session's mailto handler.
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> %s/shown.txt\n' "$session" >"$session/handler.sh"
chmod +x "$session/handler.sh"
mkdir -p "$XDG_DATA_HOME/applications"
printf '[Desktop Entry]\nType=Application\nName=Bench\nExec=%s %%u\nMimeType=x-scheme-handler/mailto;\n' \
  "$session/handler.sh" >"$XDG_DATA_HOME/applications/velmora-bench.desktop"
printf '[Default Applications]\nx-scheme-handler/mailto=velmora-bench.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

VELMORA_TEST_DRIVER="$bench/desktop_idle.js" xvfb-run -a "$program" >/dev/null 2>&1 &
runner=$!
for _ in $(seq 600); do
  [[ -s "$session/shown.txt" ]] && break
  sleep 0.1
done
[[ -s "$session/shown.txt" ]] || { echo "the welcome screen did not show" >&2; kill "$runner"; exit 1; }
sleep "$settle"

descendants() {
  local pid
  for pid in $(pgrep -P "$1" || true); do
    echo "$pid"
    descendants "$pid"
  done
}
velmora=$(for pid in $(descendants "$runner"); do
  if [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == "$program" ]]; then echo "$pid"; fi; done | head -n 1)
[[ -n "$velmora" ]] || { echo "velmora is not running" >&2; kill "$runner"; exit 1; }

total=0
for pid in "$velmora" $(descendants "$velmora"); do
  kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
  printf '%8d kB  %s\n' "$kb" "$(tr '\0' ' ' <"/proc/$pid/cmdline" | cut -c1-70)"
  total=$((total + kb))
done
awk -v kb="$total" 'BEGIN { printf "total: %d kB PSS (%.1f MB), goal under 150 MB\n", kb, kb / 1024 }'
kill "$velmora"
wait "$runner" || true
INNER
