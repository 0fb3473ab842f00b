#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test
# inside the headless wrapper.  Usage: scripts/test.sh [extra ctest arguments]
# It builds the "ci-unity" preset (the "ci" flags, libraries as unity batches): from a clean
# clone that is the quickest way through; day-to-day work uses the "ci" preset instead.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
"$here/setup.sh" ci-unity
# Leaks are not checked: Qt, fontconfig and Mesa keep process-lifetime allocations.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$root/build/ci-unity"
exec "$here/headless.sh" ctest --output-on-failure -j"$(nproc)" "$@"
