#!/usr/bin/env bash
# The desktop program's start: from launching velmora to the welcome screen painted (goal: under
# 1.5 s on a quiet machine), and to the page's navigation start. Runs the program ROUNDS times on
# one Xvfb in a throwaway session (tests/host/with-keyring); prints each round and the median.
#   bench/desktop_start.sh [PATH-TO-VELMORA] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/release/host/velmora}
rounds=${2:-7}
if [[ ! -x "$program" ]]; then
  scripts/install-deps
  cmake --preset release >/dev/null
  cmake --build --preset release --target velmora
fi
program=$(realpath "$program")
driver=$(pwd)/bench/desktop_start.js

exec tests/host/with-keyring bash -s "$program" "$rounds" "$driver" <<'INNER'
set -euo pipefail
program=$1 rounds=$2 driver=$3
Xvfb -displayfd 4 -screen 0 1280x800x24 -nolisten tcp 4>"$VELMORA_TEST_SESSION/display" 2>/dev/null &
server=$!
trap 'kill "$server"' EXIT
until [[ -s "$VELMORA_TEST_SESSION/display" ]]; do sleep 0.05; done
export DISPLAY=":$(cat "$VELMORA_TEST_SESSION/display")"
# A sanitizer build reports leaks in the display libraries at exit; only the timing counts here.
export ASAN_OPTIONS=detect_leaks=0

welcome=() navigation=()
for round in $(seq "$rounds"); do
  started=$(date +%s%3N)
  report=$(VELMORA_TEST_DRIVER="$driver" "$program" 2>/dev/null | tail -n 1 || true)
  read -r shown navigated < <(sed -E 's/.*"welcome ([0-9]+) navigation ([0-9]+)".*/\1 \2/' <<<"$report")
  welcome+=($((shown - started))) navigation+=($((navigated - started)))
  printf 'round %d: welcome painted after %4d ms (navigation started after %4d ms)\n' \
    "$round" "${welcome[-1]}" "${navigation[-1]}"
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf 'median: welcome %d ms, navigation %d ms (goal: welcome under 1500 ms)\n' \
  "$(median "${welcome[@]}")" "$(median "${navigation[@]}")"
INNER
