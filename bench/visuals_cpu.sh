#!/usr/bin/env bash
# CPU time of the whole player over 10 s of a playing tone, with the visuals
# screen open (default visualisation module) and, as the reference of the
# same invocation, with it closed. Prints both in percent of one core and
# their ratio, and fails when the visuals run takes 40% of a core or more.
#
# Usage: bench/visuals_cpu.sh [build folder]   (needs Xvfb, xdotool, ffmpeg)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
number=$(head -n1 "$work/display")
export DISPLAY=":$number" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy

folder=$work/program
mkdir -p "$folder/visplugins/default"
cp "$build/program/velmap5" "$build"/program/*.so "$folder/"
cp "$build/program/visplugins/default/SoniqueVisTemplates.svp" "$folder/visplugins/default/"
ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=60 "$work/tone.wav"

ticks=$(getconf CLK_TCK)
# cpu_percent <visuals shown 0|1>: percent of one core over 10 s of playback.
cpu_percent() {
  rm -f "$folder/velmap5.ini" "$folder/velmap5.vpl"
  printf '[Settings]\r\nOptions_VisExVisibleState=%s\r\n' "$1" > "$folder/velmap5.ini"
  mkdir -p "$work/runtime-$1"
  XDG_RUNTIME_DIR="$work/runtime-$1" "$folder/velmap5" "$work/tone.wav" >/dev/null 2>&1 &
  local pid=$!
  sleep 4
  # Play: the deck's Ctrl+Alt+X shortcut, with the deck focused.
  local deck
  deck=$(xdotool search --onlyvisible --pid "$pid" --name '^Velmora Audio Player' 2>/dev/null | head -n1)
  xdotool windowfocus --sync "$deck"
  xdotool key ctrl+alt+x
  sleep 2
  local before after
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep 10
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  if [ "$1" = 1 ] && ! grep -qx SoniqueVis /proc/"$pid"/task/*/comm; then
    echo "the visuals screen did not run its module" >&2
    kill "$pid"
    exit 1
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v t="$((after - before))" -v hz="$ticks" 'BEGIN { printf "%.1f", 100 * t / hz / 10 }'
}

reference=$(cpu_percent 0)
visuals=$(cpu_percent 1)
echo "player CPU, visuals closed (reference): ${reference}% of one core"
echo "player CPU, visuals open:               ${visuals}% of one core"
awk -v v="$visuals" -v r="$reference" 'BEGIN { if (r > 0) printf "ratio: %.2f\n", v / r }'
awk -v v="$visuals" 'BEGIN { exit !(v < 40) }' || { echo "over the 40% budget" >&2; exit 1; }
