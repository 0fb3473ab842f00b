#!/usr/bin/env bash
# The application at rest: starts the reference service and Skyvane under Xvfb, leaves the map
# alone, and prints the frames drawn and the CPU time used per minute: at the world view and at a
# city's zoom (London, 0.6 degrees of longitude across the window), each with "Animate Planes" (dead
# reckoning) on and off, among the service's 12,000 aircraft; and once with the service unreachable
# (no aircraft at all); and with an aircraft's detail open, on the tablet and on the phone
# (--idiom phone), its sheet left as a selection leaves it. Each run starts from settings of its
# own: the introduction seen and the map opening on a home bookmark of that region.
# Frames are counted from the map's "skyvane.map.frames" log; CPU time is the process's user
# and system time from /proc (every thread, llvmpipe's included).
# "Between polls" counts only the sampling intervals (half a second) in which no frame was drawn.
#
# Usage: bench/Map/bench_rest.sh [seconds per run, default 60]
#   SKYVANE_BUILD    the build folder (default build/release)
#   SKYVANE_SETTLE   seconds left for the start-up and the first polls before measuring (default 20)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ "${SKYVANE_HEADLESS_INNER:-}" != 1 ]; then
    exec "$root/scripts/headless.sh" "$0" "$@"
fi
seconds=${1:-60}
settle=${SKYVANE_SETTLE:-20}
bin=${SKYVANE_BUILD:-$root/build/release}
app="$bin/app/skyvane"
service_bin="$bin/tools/reference-service/skyvane-reference-service"
[ -x "$app" ] && [ -x "$service_bin" ] || { echo "bench_rest: build $bin first" >&2; exit 1; }
export SKYVANE_RESOURCES_DIR="$root/resources"
export QT_LOGGING_RULES="skyvane.map.frames.debug=true"
hz=$(getconf CLK_TCK)
scratch=$(mktemp -d /tmp/skyvane-rest.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
frames_in() { grep -c 'frame [0-9]' "$1" || true; }

# settings LAT LON LAT-SPAN LON-SPAN MOVE-PLANES: the user defaults of a run.
settings() {
    printf '{ "kHasShownIntroView": true, "kHasSetBookmarks": true, "kHasAttemptedSettingsMigration": true,
  "kBookmarkuuid": "bench", "kBookmarkLat": %s, "kBookmarkLon": %s, "kBookmarkLatSpan": %s,
  "kBookmarkLonSpan": %s, "kMovePlanes": %s }\n' "$@"
}
world() { settings 20 0 140 360 "$1"; }
city() { settings 51.47 -0.45 0.3 0.6 "$1"; }

# run NAME SERVICE-URL SETTINGS [GOAL [APPLICATION ARGUMENTS...]]: prints one result line, and
# with GOAL (a percentage, or "-" for none) whether the run stayed under GOAL % of a core in all.
run() {
    local name=$1 url=$2 log="$scratch/$1.log" data="$scratch/data-$1" goal=${4:--}
    mkdir -p "$data/Preferences"
    printf '%s\n' "$3" >"$data/Preferences/Skyvane.defaults.json"
    shift $(($# < 4 ? $# : 4))
    HOME="$scratch/home-$name" XDG_CONFIG_HOME="$scratch/home-$name/.config" \
        XDG_DATA_HOME="$scratch/home-$name/.local/share" XDG_CACHE_HOME="$scratch/home-$name/.cache" \
        "$app" --service "$url" --data-dir "$data" "$@" >"$log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    sleep "$settle"
    kill -0 "$pid" 2>/dev/null || { echo "bench_rest: the application stopped; see $log" >&2; cat "$log" >&2; exit 1; }
    local cpu0 frames0 samples=$((seconds * 2)) quiet_ticks=0 quiet_samples=0
    cpu0=$(cpu_ticks "$pid")
    frames0=$(frames_in "$log")
    local prev_cpu=$cpu0 prev_frames=$frames0 cpu frames
    for _ in $(seq 1 "$samples"); do
        sleep 0.5
        cpu=$(cpu_ticks "$pid")
        frames=$(frames_in "$log")
        if [ "$frames" -eq "$prev_frames" ]; then
            quiet_ticks=$((quiet_ticks + cpu - prev_cpu))
            quiet_samples=$((quiet_samples + 1))
        fi
        prev_cpu=$cpu
        prev_frames=$frames
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v name="$name" -v s="$seconds" -v hz="$hz" -v f=$((frames - frames0)) -v c=$((cpu - cpu0)) \
        -v qt="$quiet_ticks" -v qs="$quiet_samples" -v goal="$goal" 'BEGIN {
        quiet = qs > 0 ? 100 * qt / hz / (qs * 0.5) : 0
        total = 100 * c / hz / s
        printf "%-16s frames/min %6.1f   CPU s/min %6.2f (%5.1f%% of a core)", name, f * 60 / s, c / hz * 60 / s, total
        if (qs > 0) printf "   between polls %4.1f%% of a core over %d s\n", quiet, qs * 0.5
        else printf "   (a frame in every half second)\n"
        if (goal == "-") exit
        if (total < goal) print name ": goal met (under " goal "% of a core)"
        else print name ": goal missed (" goal "% of a core)"
    }'
}

service_log="$scratch/service.log"
"$service_bin" --port 0 --aircraft "${SKYVANE_AIRCRAFT:-12000}" >"$service_log" 2>&1 &
pids+=($!)
url=""
for _ in $(seq 1 200); do
    url=$(grep -m1 -oE 'http://127\.0\.0\.1:[0-9]+/' "$service_log" || true)
    [ -n "$url" ] && break
    sleep 0.1
done
[ -n "$url" ] || { echo "bench_rest: the reference service did not start" >&2; exit 1; }

# cruising_flight: the flight number of an aircraft cruising now in the service's sky, the first
# by its address, so that its detail stays open through the run.
cruising_flight() {
    python3 - "$1" <<'PY'
import json, sys, urllib.request
with urllib.request.urlopen(sys.argv[1] + "APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=0", timeout=30) as reply:
    planes = json.load(reply)["planes"]
rows = {address: row for group in planes.values() for address, row in group.items()}
# A row: type, route, registration, callsign, latitude, longitude, altitude, track, speed,
# time, squawk, flight number.
for address in sorted(rows):
    row = rows[address]
    if row[0] and row[1] and row[11] and row[6] >= 30000 and row[8] >= 350:
        print(row[11])
        break
PY
}

echo "at rest for ${seconds} s after ${settle} s of start-up, $(nproc) cores"
run world-animated "$url" "$(world true)" 3
run world-still "$url" "$(world false)" 3
# Zoomed in, dead reckoning draws a frame whenever an aircraft on screen has moved half a pixel.
run city-animated "$url" "$(city true)"
run city-still "$url" "$(city false)" 3
# Nothing listens on port 9 (discard): every poll fails, the map stays empty.
run no-aircraft "http://127.0.0.1:9/" "$(world true)" 3
# A web link selects the flight once the first full poll is in: its detail opens and stays, the
# map centred on the aircraft. "Animate Planes" is off: zoomed in like this, dead reckoning draws
# the map's own frames, which city-animated measures.
flight=$(cruising_flight "$url")
[ -n "$flight" ] || { echo "bench_rest: no cruising flight in the service's sky" >&2; exit 1; }
echo "detail of flight $flight"
run pane-tablet "$url" "$(world false)" 10 "${url}flight/$flight"
run pane-phone "$url" "$(world false)" 10 --idiom phone "${url}flight/$flight"
