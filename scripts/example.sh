#!/usr/bin/env bash
# Installs what is missing, builds, and runs ZYM on the bundled example model.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
build/app/cli/zym-cli format examples/hodgkin_huxley_1952.txt
