#!/usr/bin/env bash
# Opens Skyvane from the release build that scripts/run.sh made: a link or shortcut goes to a
# Skyvane that already runs; otherwise the reference service starts on a free local port and
# Skyvane opens on it. The desktop entry that run.sh installs calls this.
# Usage: scripts/open.sh [skyvane options] [svskyvane://... | --shortcut OpenSearch]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
bin="$root/build/release"
export SKYVANE_RESOURCES_DIR="$root/resources"

status=0
"$bin/app/skyvane" --hand-over "$@" || status=$?
# 3: no Skyvane runs yet.
[ "$status" -eq 3 ] || exit "$status"

service_args=()
if [ -x "$bin/tools/reference-service/skyvane-reference-service" ]; then
    log=$(mktemp /tmp/skyvane-reference-service.XXXXXX.log)
    "$bin/tools/reference-service/skyvane-reference-service" --port 0 >"$log" 2>&1 &
    service_pid=$!
    trap 'kill "$service_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 1 100); do
        url=$(grep -m1 -oE 'http://127\.0\.0\.1:[0-9]+/?' "$log" || true)
        [ -n "$url" ] && break
        sleep 0.1
    done
    [ -n "${url:-}" ] || { echo "open: the reference service did not start; see $log" >&2; exit 1; }
    echo "open: reference service at $url"
    service_args=(--service "$url")
fi
"$bin/app/skyvane" "${service_args[@]}" "$@"
