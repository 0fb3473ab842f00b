#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, ASan and UBSan, and runs them.
#   scripts/fuzz.sh                    every target, 60 s each
#   scripts/fuzz.sh live_reply 600     one target for ten minutes
#   scripts/fuzz.sh all 0 1000000      every target until a million runs each
#   scripts/fuzz.sh --build-only markers       configure and build only
#   scripts/fuzz.sh --check            check every source of every fuzz target and library with the
#                                      fuzz toolchain, in build/fuzz-check: proves that clang takes
#                                      them, writes no code, fuzzes nothing (the tests' fuzz_build)
# New inputs that reach further are kept in build/fuzz/corpus/<target>/ (not committed); a
# crash leaves crash-* in build/fuzz/artifacts/<target>/: minimise it, mend the fault, and
# add it to fuzz/corpus/<target>/ so the ordinary tests replay it from then on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_only=false
check=false
case ${1:-} in
--build-only)
    build_only=true
    shift
    ;;
--check)
    check=true
    shift
    ;;
esac
target=${1:-all}
seconds=${2:-60}
runs=${3:--1}
if $check; then
    build=${SKYVANE_FUZZ_BUILD:-$root/build/fuzz-check}
else
    build=${SKYVANE_FUZZ_BUILD:-$root/build/fuzz}
fi
jobs=${SKYVANE_FUZZ_BUILD_JOBS:-4}
# Seconds one input may take; raise it only on a machine too busy to give the fuzzer a core.
unit_timeout=${SKYVANE_FUZZ_TIMEOUT:-1}

if ! command -v clang++-14 >/dev/null; then
    echo "fuzz.sh: clang-14 is missing (apt-get install clang-14 libclang-rt-14-dev)" >&2
    exit 2
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# A build folder of the former stand-alone fuzz project is made afresh.
if [[ -f $build/CMakeCache.txt ]] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
# The whole project, as the ordinary build has it, with every library compiled for the fuzzer;
# only the libraries the chosen targets link are built. The check reads every source, a library's
# sources as one translation unit (see SKYVANE_FUZZ_COMPILE_CHECK).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYVANE_FUZZ=ON \
    -DSKYVANE_FUZZ_COMPILE_CHECK=$($check && echo ON || echo OFF) \
    -DSKYVANE_UNITY_BATCH_SIZE=$($check && echo 0 || echo 16) \
    -DSKYVANE_BUILD_TESTS=OFF -DSKYVANE_BUILD_BENCH=OFF -DSKYVANE_UNITY_BUILD=ON \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" >/dev/null
if $check; then
    # A library that no fuzz target links yet must compile with the fuzz toolchain too.
    exec cmake --build "$build" -j"$jobs" --target fuzz_check
fi

targets=()
if [[ $target == all ]]; then
    for entry in "$root"/fuzz/*.cpp; do
        name=$(basename "$entry" .cpp)
        [[ $name == ReplayMain ]] || targets+=("$name")
    done
else
    targets=("$target")
fi
cmake --build "$build" -j"$jobs" -- -l 10 $(printf 'fuzz_%s ' "${targets[@]}")
$build_only && exit 0

status=0
for name in "${targets[@]}"; do
    corpus=$build/corpus/$name
    artifacts=$build/artifacts/$name/
    mkdir -p "$corpus" "$artifacts"
    options=(-max_total_time="$seconds" -runs="$runs" -timeout="$unit_timeout" -rss_limit_mb=2048 -malloc_limit_mb=256
             -print_final_stats=1 -artifact_prefix="$artifacts")
    [[ -f $root/fuzz/dict/$name.dict ]] && options+=(-dict="$root/fuzz/dict/$name.dict")
    [[ $seconds == 0 ]] && options[0]=-max_total_time=0
    log=$build/$name.log
    echo "== $name (log: $log)"
    # A small quarantine, and freed memory kept rather than handed back to the system every few
    # seconds: on a busy machine either stalls a run for longer than the 1 s an input may take.
    if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/fuzz_$name" "${options[@]}" "$corpus" "$root/fuzz/corpus/$name" >"$log" 2>&1; then
        status=1
    fi
    grep -E "^#[0-9]+ +(DONE|INITED)|stat::number_of_executed_units|ERROR|SUMMARY|Test unit written" "$log" || true
done
exit $status
