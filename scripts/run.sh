#!/usr/bin/env bash
# Sets up and builds an optimised build, starts the reference service on a free local port and
# opens Skyvane on it.  Extra arguments go to the application (see `skyvane --help`).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
"$here/setup.sh" release
bin="$root/build/release"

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
    [ -n "${url:-}" ] || { echo "run: the reference service did not start; see $log" >&2; exit 1; }
    echo "run: reference service at $url"
    service_args=(--service "$url")
fi
export SKYVANE_RESOURCES_DIR="$root/resources"
"$bin/app/skyvane" "${service_args[@]}" "$@"
