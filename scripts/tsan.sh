#!/usr/bin/env bash
# Builds with ThreadSanitizer and runs the tests labelled "tsan" (queues, notifications and the
# live-traffic model's concurrency tests) headless.  Usage: scripts/tsan.sh [extra ctest args]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
"$here/setup.sh" tsan
# die_after_fork=0: some tests start a child copy of themselves to watch it stop.
export TSAN_OPTIONS="suppressions=$here/tsan.supp halt_on_error=1 die_after_fork=0 second_deadlock_stack=1"
cd "$root/build/tsan"
exec "$here/headless.sh" ctest --output-on-failure -L tsan "$@"
