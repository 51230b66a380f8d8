#!/usr/bin/env bash
# Checks that every include in src/ points down. The folders of src/ stand on floors, lowest first;
# a file may include its own folder and folders on lower floors, never a folder on its own floor or
# above. A subfolder named here is a folder of its own (audio/codecs is the codec library that Sonvex,
# Tapelo and Scrutel link). Includes from outside src/ (platform/, resources/, system headers) are
# not checked. Exits non-zero, listing each offending include, when one points sideways or up, when
# a folder of src/ stands on no floor, or when an exception below no longer occurs.
set -euo pipefail
cd "$(dirname "$0")/.."

floors=(
  "ui audio/codecs" # skinned dialogs and controls; the speech codecs
  "recfile"         # Tapelo, Scrutel, Flumen: the record file formats
  "audio"           # Sonvex: capture and playback sessions
  "app"             # services: settings, database, users, logs, events, threads, timers
  "media"           # devices, streams, players, recording, playback
  "device_tree"     # the device tree controls and device list pane the worktables share
  "params"          # the device parameter model, its pages and editing dialogs
  "views setup"     # the live-view and playback worktables; the setup worktable
  "shell"           # start-up, the application object, the main window and its header pane
)

# Includes that point up because the two sides use each other by design, "FILE -> INCLUDED", each
# under the reason.
exceptions=(
  # The appearance manager reads and stores the chosen language in the program's settings.
  "ui/appearance_manager.cpp -> app/system_settings.h"
  # The UI thread's service context holds the list of open stream sources and its no-data timer.
  "app/thread_context.h -> media/streams/active_source_list.h"
  # Users' permissions are kept per channel and checked when a stream source opens.
  "app/user_manager.cpp -> media/devices/channel.h"
  "app/user_manager.cpp -> media/devices/device.h"
  "app/user_manager.cpp -> media/streams/stream_source.h"
  # An operation or event log entry names the device and channel it is about.
  "app/operate_log.cpp -> media/devices/channel.h"
  "app/operate_log.cpp -> media/devices/device.h"
  # A device owns its parameter cache, which names the device back.
  "media/devices/channel.cpp -> params/device_param_cache.h"
  "media/devices/device.cpp -> params/device_param_cache.h"
  "media/devices/device.cpp -> params/param_dir.h"
  "media/devices/corvia20_device.cpp -> params/corvia20_param_cache.h"
  "media/devices/corvia20_device.cpp -> params/ipc_param_cache.h"
  "media/devices/corvia20_device.cpp -> params/nvr_param_cache.h"
  # The setup's device configuration page shows the device list pane; deleting devices from the pane
  # hides that page's sheet or has it follow the new selection.
  "device_tree/device_list_pane_dlg.cpp -> setup/devices/device_config_dlg.h"
  # A sequence tour runs in a pane of the live-view grid and tells the grid when it starts and stops.
  "media/players/sequence_tour.cpp -> views/multi_display_dlg.h"
  "media/players/sequence_tour_manager.cpp -> views/multi_display_dlg.h"
)

floor_list=$(for i in "${!floors[@]}"; do
  for folder in ${floors[$i]}; do echo "$folder $((i + 1))"; done
done)

# "F file" for every file of src/, then "I file line included" for every quoted include of src/ that
# names a file of src/ (paths from src/).
files=$(find src -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^src/|F |')
includes=$(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src |
  sed -E 's|^src/([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*|\1 \2 \3|' |
  while read -r file line included; do
    if [ -f "src/$included" ]; then echo "I $file $line $included"; fi
  done)

report=$(awk -v list="$floor_list" -v allowed="$(printf '%s\n' "${exceptions[@]}")" '
  BEGIN {
    n = split(list, rows, "\n"); for (i = 1; i <= n; i++) { split(rows[i], f, " "); floor_of[f[1]] = f[2] }
    m = split(allowed, ex, "\n"); for (i = 1; i <= m; i++) if (ex[i] != "") { exception[ex[i]] = 1; used[ex[i]] = 0 }
  }
  # The folder of the floors that holds a path: the longest one that is a prefix of it.
  function unit_of(path,   u, best) {
    best = ""
    for (u in floor_of) if (index(path, u "/") == 1 && length(u) > length(best)) best = u
    return best
  }
  $1 == "F" {
    if (unit_of($2) == "") { folder = $2; sub(/\/[^\/]*$/, "/", folder); unplaced["src/" folder] = 1 }
    next
  }
  {
    from = unit_of($2); to = unit_of($4)
    if (from == "" || to == "" || from == to || floor_of[to] < floor_of[from]) next
    key = $2 " -> " $4
    if (key in exception) { used[key] = 1; next }
    how = floor_of[to] == floor_of[from] ? "sideways" : "up"
    printf "src/%s:%s includes %s (%s: %s/ is on floor %d, %s/ on floor %d)\n", $2, $3, $4, how, to, floor_of[to], from, floor_of[from]
  }
  END {
    for (k in unplaced) printf "%s stands on no floor: add its folder to the floors\n", k
    for (k in used) if (!used[k]) printf "exception no longer needed: %s\n", k
  }
' <<<"$files"$'\n'"$includes")

if [ -n "$report" ]; then
  echo "check-include-order: includes must point down the floors of scripts/check-include-order.sh:" >&2
  echo "$report" >&2
  exit 1
fi
echo "check-include-order: every include in src/ points down ($(grep -c . <<<"$includes") includes between files of src/)"
