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
# SKYVANE_FUZZ_COMPILE_CHECK (scripts/fuzz.sh --check, the tests' fuzz_build) only proves that
# the fuzz toolchain takes the code: clang checks every translation unit of the fuzz build with its
# flags (-fsyntax-only: parsed, its templates instantiated, every error and warning given) and
# writes no code, and the libraries and programs are not linked (an empty file stands for each).
# What clang refuses, GCC often takes; linking differs little between the two, and the ordinary
# build links the same libraries into the same fuzz targets' replays. moc's collection files are
# left out (cmake/syntax-only-compile.sh).
# Most of a translation unit's time goes to the Qt headers, so fuzz.sh checks each library as one
# unity batch. On two cores this takes two fifths of the CPU time of building it all unoptimised.
option(SKYVANE_FUZZ_COMPILE_CHECK "With SKYVANE_FUZZ: only check that clang takes every source, writing no code" OFF)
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
        set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/syntax-only-compile.sh)
        set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/syntax-only-compile.sh)
        foreach(lang CXX C)
            set(CMAKE_${lang}_ARCHIVE_CREATE "touch <TARGET>")
            set(CMAKE_${lang}_ARCHIVE_APPEND "touch <TARGET>")
            set(CMAKE_${lang}_ARCHIVE_FINISH "")
            set(CMAKE_${lang}_CREATE_SHARED_LIBRARY "touch <TARGET>")
            set(CMAKE_${lang}_LINK_EXECUTABLE "touch <TARGET>")
        endforeach()
    else()
        add_compile_options(-gline-tables-only -O1)
    endif()
    add_link_options(-fsanitize=address,undefined)
endif()
