#!/usr/bin/env bash
# Installs the dependencies, builds, and runs Tessaron against simulated devices on loopback: two IP
# cameras and a four-channel NVR served by corvia-devsim, and a third camera that only the LAN
# search finds, stopped again when the program ends.
#
# The demo keeps its data in ./demo-data (or $TESSARON_DEMO_HOME): Config.ini, TSRDB.db, the key
# file, logs, and demo-secrets.ini (mode 0600) with the random passwords of the demo account and
# the simulated devices, 20 characters each, as the program's password fields take. The program
# logs in as the demo account and shows live video of the account's saved layout at once; the devices
# raise motion, alarm-input and video-loss events on a schedule, which the event list shows. Without a
# display it runs under Xvfb, and once every pane of that layout has shown a picture and the event list
# its first line, a screenshot of its main window is saved to demo-data/tessaron-screenshot.png; then
# everything stops.
#
# `./run.sh login` runs the same demo but starts the program at its login dialog (with a display).
#
# `./run.sh panes` shows video instead: tessaron-panes runs its own simulated PTZ camera and NVR and
# plays them in four video panes (without a display: two screenshots a second apart, then it stops).
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

./scripts/install-deps.sh
cmake --preset default
cmake --build --preset default

bin=$root/build/bin

if [ "${1:-}" = panes ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$bin/tessaron-panes"
  fi
  out=${TESSARON_DEMO_HOME:-$root/demo-data}
  mkdir -p "$out"
  # No sound card on a headless machine: the in-memory audio device stands in.
  TESSARON_AUDIO_DEVICE=memory QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x800x24 -nolisten tcp' \
    "$bin/tessaron-panes" --actions --screenshot "$out/panes-1.png" --screenshot "$out/panes-2.png"
  echo "Screenshots of four video panes, a second apart: $out/panes-1.png $out/panes-2.png"
  exit 0
fi
demo=${TESSARON_DEMO_HOME:-$root/demo-data}
mkdir -p "$demo"
chmod 700 "$demo"
demo=$(cd "$demo" && pwd)
export TESSARON_HOME=$demo

secrets=$demo/demo-secrets.ini
# Random passwords as long as the program's password fields take (made once, mode 0600).
"$bin/tessaron-demodata" --secrets "$secrets" --make-secrets
chmod 600 "$secrets"

headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless=1
fi

"$bin/tessaron-demodata" --secrets "$secrets" --login-account
account=$(sed -n 's/^Account=//p' "$secrets")

# Everything started below is stopped when this script ends, however it ends.
started=()
stop_all() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    kill "${started[i]}" 2>/dev/null || true
    wait "${started[i]}" 2>/dev/null || true
  done
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# Waits up to $2 seconds until command $1 succeeds, or fails early when process $3 has ended.
wait_for() {
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    if [ -n "${3:-}" ] && ! kill -0 "$3" 2>/dev/null; then return 1; fi
    if [ "$SECONDS" -ge "$deadline" ]; then return 1; fi
    sleep 0.2
  done
}

# The device passwords reach the simulator through a pipe, never through its arguments.
"$bin/tessaron-demodata" --secrets "$secrets" --devsim-config |
  "$bin/corvia-devsim" --config /dev/stdin >"$demo/devsim.log" 2>&1 &
started+=($!)
devices=$("$bin/tessaron-demodata" --secrets "$secrets" --devsim-config | grep -c '^\[device\]')
if ! wait_for '[ "$(grep -c "^device type" "$demo/devsim.log")" -ge "$devices" ]' 30 "${started[-1]}"; then
  echo "run.sh: the device simulator did not start:" >&2
  cat "$demo/devsim.log" >&2
  exit 1
fi
echo "Simulated devices (log in $demo/devsim.log):"
sed 's/^/  /' "$demo/devsim.log"

if [ "${1:-}" = login ]; then
  if [ "$headless" = 1 ]; then
    echo "run.sh login: the login dialog needs a display" >&2
    exit 2
  fi
  echo "Starting Tessaron with data directory $demo: log in as '$account' with the Password= line of $secrets"
  status=0
  "$bin/tessaron" || status=$?
  exit "$status"
fi

if [ "$headless" = 0 ]; then
  echo "Starting Tessaron with data directory $demo as '$account'"
  status=0
  # The password reaches the program on its standard input, never among its arguments.
  sed -n 's/^Password=//p' "$secrets" | "$bin/tessaron" "$account" - || status=$?
  exit "$status"
fi

# No display: a virtual one, the program logged in as the demo account, and a screenshot.
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$demo/xvfb.display" 2>"$demo/xvfb.log" &
started+=($!)
if ! wait_for '[ -s "$demo/xvfb.display" ]' 30 "${started[-1]}"; then
  echo "run.sh: Xvfb did not start:" >&2
  cat "$demo/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$demo/xvfb.display")"

log=$demo/tessaron.log
echo "No display: running Tessaron under Xvfb on $DISPLAY as '$account' (log in $log)"
# The password reaches the program on its standard input, never among its arguments.
sed -n 's/^Password=//p' "$secrets" |
  QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="tessaron.startup.info=true" \
    "$bin/tessaron" "$account" - >"$log" 2>&1 &
program=$!
started+=("$program")
if ! wait_for 'grep -q "tessaron.startup: main window$" "$log"' 120 "$program"; then
  echo "run.sh: the main window did not come up:" >&2
  cat "$log" >&2
  exit 1
fi
# Every pane of the saved layout shows a picture once the devices are logged in and streaming, and
# the event list a line once a device has raised its first scheduled event.
if ! wait_for 'grep -q "tessaron.startup: live view: pictures in .* and a line in the event list" "$log"' 60 "$program"; then
  echo "run.sh: the live view showed no pictures or no event line in time (taking the screenshot anyway):" >&2
  tail -n 20 "$log" >&2
fi
shot=$demo/tessaron-screenshot.png
QT_QPA_PLATFORM=xcb "$bin/tessaron-screenshot" "$shot"
echo "Screenshot of the running program: $shot"
