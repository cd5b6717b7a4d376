#!/usr/bin/env bash
# Runs every benchmark program of build/bench. --quick: one short pass, to check they still run.
set -euo pipefail
cd "$(dirname "$0")/.."
args=()
if [[ "${1:-}" == "--quick" ]]; then
  args+=(--benchmark_min_time=0.01)
  shift
fi
for program in build/bench/*_bench; do
  echo "== $(basename "$program")"
  "$program" "${args[@]}" "$@"
done
