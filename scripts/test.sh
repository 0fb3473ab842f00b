#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test
# inside the headless wrapper.  Usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
"$here/setup.sh" ci
# Leaks are not checked: Qt, fontconfig and Mesa keep process-lifetime allocations.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$root/build/ci"
# One slot more than processors: fuzz_build, a build of its own at a lower priority that lasts
# through most of the run, takes one, and the other tests keep a slot per processor beside it.
exec "$here/headless.sh" ctest --output-on-failure -j"$(($(nproc) + 1))" "$@"
