#!/usr/bin/env bash
# The self-test's time from process start to exit on a warm profile (goal: under 150 ms).
# Runs the release build's velmora in a throwaway session (tests/host/with-keyring: its own
# HOME, session bus and unlocked GNOME Keyring), after one run that creates the key and the
# database. Uses hyperfine when it is installed, else a timed loop.
#   bench/selftest_time.sh [PATH-TO-VELMORA] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/release/host/velmora}
runs=${2:-30}
if [[ ! -x "$program" ]]; then
  scripts/install-deps
  cmake --preset release >/dev/null
  cmake --build --preset release --target velmora
fi
program=$(realpath "$program")

exec tests/host/with-keyring bash -s "$program" "$runs" <<'INNER'
set -euo pipefail
program=$1 runs=$2
export TESSALY_SELFTEST=1
# Warm the profile: key in the keyring, database file with its schema.
"$program" >/dev/null
if command -v hyperfine >/dev/null; then
  hyperfine --warmup 3 --runs "$runs" -N --style basic "$program" 2>&1 | grep -v '^$'
  exit 0
fi
times=()
for ((i = 0; i < runs; i++)); do
  start=$(date +%s%N)
  "$program" >/dev/null
  end=$(date +%s%N)
  times+=($(((end - start) / 1000)))
done
printf '%s\n' "${times[@]}" | sort -n | awk -v runs="$runs" '
  { t[NR] = $1; sum += $1 }
  END {
    printf "self-test on a warm profile, %d runs: median %.1f ms, mean %.1f ms, min %.1f ms, max %.1f ms\n",
      runs, t[int((NR + 1) / 2)] / 1000, sum / NR / 1000, t[1] / 1000, t[NR] / 1000
  }'
INNER
