#!/usr/bin/env bash
# Launch to the first picture of the traffic: starts the reference service (12,000 aircraft),
# then Skyvane under Xvfb several times, and prints the time from the process's start to the
# first full poll applied and to the first frame that draws aircraft (each measure's median and
# spread over the runs). Times come from the application's own log lines, stamped with the
# seconds since its process started ("skyvane.livetraffic.polls", "skyvane.maprenderer.frames").
#
# Usage: bench/Map/bench_launch.sh [runs, default 5]
#   SKYVANE_BUILD   the build folder (default build/release)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ "${SKYVANE_HEADLESS_INNER:-}" != 1 ]; then
    exec "$root/scripts/headless.sh" "$0" "$@"
fi
runs=${1:-5}
bin=${SKYVANE_BUILD:-$root/build/release}
app="$bin/app/skyvane"
service_bin="$bin/tools/reference-service/skyvane-reference-service"
[ -x "$app" ] && [ -x "$service_bin" ] || { echo "bench_launch: build $bin first" >&2; exit 1; }
export SKYVANE_RESOURCES_DIR="$root/resources"
scratch=$(mktemp -d /tmp/skyvane-launch.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

service_log="$scratch/service.log"
"$service_bin" --port 0 --aircraft "${SKYVANE_AIRCRAFT:-12000}" >"$service_log" 2>&1 &
pids+=($!)
url=""
for _ in $(seq 1 200); do
    url=$(grep -m1 -oE 'http://127\.0\.0\.1:[0-9]+/' "$service_log" || true)
    [ -n "$url" ] && break
    sleep 0.1
done
[ -n "$url" ] || { echo "bench_launch: the reference service did not start" >&2; exit 1; }

results="$scratch/results"
: >"$results"
for run in $(seq 1 "$runs"); do
    log="$scratch/run$run.log"
    home="$scratch/home$run"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
        QT_LOGGING_RULES="skyvane.livetraffic.polls.debug=true;skyvane.maprenderer.frames.debug=true" \
        QT_MESSAGE_PATTERN="%{time process} %{message}" \
        "$app" --service "$url" >"$log" 2>&1 &
    pid=$!
    pids+=("$pid")
    poll="" frame=""
    for _ in $(seq 1 600); do
        poll=$(awk '/full poll applied/ { print $1; exit }' "$log")
        frame=$(awk '/frame with [1-9][0-9]* markers/ { print $1; exit }' "$log")
        [ -n "$poll" ] && [ -n "$frame" ] && break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -n "$poll" ] && [ -n "$frame" ] || { echo "bench_launch: run $run saw no full poll or no aircraft; see $log" >&2; cat "$log" >&2; exit 1; }
    echo "run $run: first full poll applied at $poll s, first frame with aircraft at $frame s"
    echo "$poll $frame" >>"$results"
done

# Each measure's median and spread on its own: the run with the median frame need not be the
# run with the median poll.
summary() { # column
    cut -d' ' -f"$1" "$results" | sort -n | awk '
        { v[NR] = $1 }
        END { printf "%.2f %.2f %.2f\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }'
}
read -r poll poll_min poll_max < <(summary 1)
read -r frame frame_min frame_max < <(summary 2)
printf "launch (median of %d): first full poll %s s (runs %s to %s s), first frame with aircraft %s s (runs %s to %s s)\n" \
    "$runs" "$poll" "$poll_min" "$poll_max" "$frame" "$frame_min" "$frame_max"
if awk -v f="$frame" 'BEGIN { exit !(f <= 1.5) }'; then
    echo "goal 4 met (first frame with aircraft within 1.5 s)"
else
    echo "goal 4 missed (first frame with aircraft after 1.5 s)"
fi
