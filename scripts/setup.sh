#!/usr/bin/env bash
# Installs what ZYM needs to build and test, from Debian's packages, and only what is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libxml2-dev libsundials-dev
  default-jdk-headless octave
  fp-compiler
  qt6-base-dev qt6-qpa-plugins qt6-svg-dev libqt6svg6 libqt6opengl6-dev libgl1-mesa-dri libqscintilla2-qt6-dev qtkeychain-qt6-dev libsodium-dev
  xvfb x11-utils xdotool imagemagick fonts-dejavu-core fonts-liberation2
  clang-15 libfuzzer-15-dev llvm-15-dev clang-format-15
  slurmctld slurmd slurm-client munge libsqlite3-dev sqlite3
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then
  sudo="sudo"
fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
