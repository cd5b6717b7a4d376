#!/usr/bin/env bash
# Takes two screenshots of ZYM as a user sees it, under a virtual X server: the editorial mode
# with a model open and the equation viewer drawing one of its equations, and the computational
# mode with the results of a run of that model; then pictures of
# windows and dialogs on their own (tests/app/dialog_shots), such as the help window.
#   scripts/screenshot.sh [OUTPUT_FOLDER] [MODEL]
# Defaults: build/screenshots and the bundled example. ZYM_BUILD_DIR names a folder where zym is
# already built (nothing is installed or built then).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${ZYM_BUILD_DIR:-}" ]]; then
  scripts/setup.sh
  scripts/build.sh >/dev/null
fi
build=${ZYM_BUILD_DIR:-build}
out=$(realpath -m "${1:-build/screenshots}")
model=$(realpath "${2:-examples/hodgkin_huxley_1952.cml}")
zym=$(realpath "$build/app/zym/zym")
mkdir -p "$out"

# A session of its own: settings, desktop folder and instance socket in a temporary folder.
session=$(mktemp -d)
xvfb_pid=""
zym_pid=""
cleanup() {
  [[ -n "$zym_pid" ]] && kill "$zym_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$session"
}
trap cleanup EXIT
mkdir -p "$session/config/ZYM" "$session/runtime" "$session/Desktop"
chmod 700 "$session/runtime"
echo "XDG_DESKTOP_DIR=\"$session/Desktop\"" >"$session/config/user-dirs.dirs"
cat >"$session/config/ZYM/ZYM.conf" <<CONF
[GUI]
Left=0
Top=0
Width=1280
Height=800

[Options]
Internet\\CheckForNewerVersionAtStartup=false
Computation\\General\\AskForConfirmation=false
Computation\\General\\Duration=50
Computation\\General\\Output=0.05
CONF
export XDG_CONFIG_HOME="$session/config" XDG_RUNTIME_DIR="$session/runtime" QT_QPA_PLATFORM=xcb

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done

# Waits until the window shows the caption part given, then a little for the painting.
wait_for_window() {
  for _ in $(seq 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q "$1"; then
      sleep 1.5
      return 0
    fi
    sleep 0.1
  done
  echo "screenshot.sh: no window showing '$1'" >&2
  return 1
}

"$zym" "$model" &
zym_pid=$!
wait_for_window "Editorial Mode"
# The caret on the model's first equation with a fraction in it (a rate constant, alpha_...),
# so that the equation viewer above the editor draws it.
line=$("$build/app/cli/zym-cli" text "$model" | grep -n -m1 'alpha_[A-Za-z0-9_]* = .*/' | cut -d: -f1 || true)
if [[ -n "$line" ]]; then
  window=$(xdotool search --name "Editorial Mode" | head -1)
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key --window "$window" --delay 5 ctrl+Home
  xdotool key --window "$window" --delay 5 --repeat $((line - 1)) Down
  sleep 1
fi
import -window root "$out/editorial-mode.png"
kill "$zym_pid"
wait "$zym_pid" 2>/dev/null || true

"$zym" /OPENANDRUN "$model" &
zym_pid=$!
wait_for_window "Computational Mode"
# The run (50 ms) is over by now: its results stay on show, plotted.
sleep 2
import -window root "$out/computational-mode.png"
kill "$zym_pid"
wait "$zym_pid" 2>/dev/null || true
zym_pid=""
echo "$out/editorial-mode.png"
echo "$out/computational-mode.png"

# The windows and dialogs on their own, under the same display.
"$build/tests/app/dialog_shots" "$out"
