#!/usr/bin/env bash
# Installs what is missing, builds, and runs ZYM on the bundled example model: checks it, then
# simulates 50 ms of it and shows the membrane potential from the data file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
model=examples/hodgkin_huxley_1952.txt
data=build/hodgkin_huxley_1952.xls
echo "== zym-cli check $model"
build/app/cli/zym-cli check "$model" && echo "The model is valid."
echo "== zym-cli run $model --duration 50 --out $data"
build/app/cli/zym-cli run "$model" --duration 50 --out "$data"
echo "== time (ms) and membrane potential (mV), every 2 ms"
awk -F'\t' 'NR > 1 && (NR - 2) % 2 == 0 { printf "%8.1f %10.3f\n", $1, $2 }' "$data" | tr -d '\r'
