# Sanitizer flags for every target of the project. CI builds with address;undefined,
# developers use the "tsan" preset for concurrency work.
if(SKYVANE_SANITIZE)
    string(REPLACE ";" "," _sv_sanitizers "${SKYVANE_SANITIZE}")
    add_compile_options(-fsanitize=${_sv_sanitizers} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${_sv_sanitizers})
    if("undefined" IN_LIST SKYVANE_SANITIZE)
        # A report must fail the run, not scroll past.
        add_compile_options(-fno-sanitize-recover=all -fno-sanitize=vptr)
    endif()
endif()

# A test program's own sources are checked by AddressSanitizer only: UndefinedBehaviorSanitizer's
# checks make each of them a quarter slower to compile, for code that is small, runs once and only
# drives the libraries, which keep both sanitizers (as does every other target). Empty unless CI's
# address;undefined is asked for; skyvane_add_test and the test programs' precompiled header use it.
set(SKYVANE_TEST_SANITIZE_OPTIONS "")
if("undefined" IN_LIST SKYVANE_SANITIZE AND "address" IN_LIST SKYVANE_SANITIZE)
    set(SKYVANE_TEST_SANITIZE_OPTIONS -fno-sanitize=undefined)
endif()

# The fuzz build (scripts/fuzz.sh): every target with libFuzzer's coverage, ASan and UBSan, line
# tables enough for the reports' stacks; the fuzz programs add libFuzzer's own main.
# SKYVANE_FUZZ_COMPILE_CHECK (scripts/fuzz.sh --check, the tests' fuzz_build) builds the same with
# the same flags, only without optimisation or debug information: it proves that everything
# compiles and links with the fuzz toolchain and never fuzzes. Its translation units take about
# two thirds of the optimised build's compile time (the sanitizers' instrumentation stays), and
# its programs link faster.
option(SKYVANE_FUZZ_COMPILE_CHECK "With SKYVANE_FUZZ: build unoptimised, only to prove that everything compiles and links" OFF)
if(SKYVANE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "SKYVANE_FUZZ needs clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++-14")
    endif()
    if(SKYVANE_SANITIZE)
        message(FATAL_ERROR "SKYVANE_FUZZ chooses its own sanitizers: leave SKYVANE_SANITIZE empty")
    endif()
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
                        -fsanitize=fuzzer-no-link)
    if(SKYVANE_FUZZ_COMPILE_CHECK)
        add_compile_options(-O0 -g0)
    else()
        add_compile_options(-gline-tables-only -O1)
    endif()
    add_link_options(-fsanitize=address,undefined)
endif()
