#!/usr/bin/env bash
# Runs Skyvane for a long time against the reference service while it is used (pans, zooms,
# clicks on aircraft that open and close the detail pane, playback on and off), sampling
# resident memory, open descriptors, threads and the map's GL textures, buffers and programs;
# fails when any grows beyond a small bound after the warm-up.
#   scripts/soak.sh [minutes=60] [aircraft=30000] [preset=ci] [more options of skyvane-soak…]
# The figures go to stdout and to build/<preset>/soak-<time>.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-60}
aircraft=${2:-30000}
preset=${3:-ci}
shift $(( $# < 3 ? $# : 3 ))
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache} CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
# Files compiled on the precompiled headers are cached only with this sloppiness.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
cd "$root"
cmake --preset "$preset" >/dev/null
cmake --build "build/$preset" -j"${SKYVANE_BUILD_JOBS:-4}" --target skyvane-soak -- -l 10
log=build/$preset/soak-$(date -u +%Y%m%dT%H%M%SZ).log
cd "build/$preset"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0} \
QT_QPA_PLATFORM=xcb MESA_GLES_VERSION_OVERRIDE=2.0 QT_XCB_GL_INTEGRATION=xcb_glx QT_LOGGING_RULES='*.debug=false;*.warning=false' \
SKYVANE_RESOURCES_DIR="$root/resources" \
    "$root/scripts/headless.sh" tests/EndToEnd/skyvane-soak --minutes "$minutes" --aircraft "$aircraft" "$@" | tee "$root/$log"
exit "${PIPESTATUS[0]}"
