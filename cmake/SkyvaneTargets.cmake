# Small helpers so that each folder's CMakeLists stays a few lines long.

set(SKYVANE_RESOURCES_DIR ${CMAKE_SOURCE_DIR}/resources)

# skyvane_add_library(<target> SOURCES ... [LIBS ...])
# One library per source folder; src/ is on the include path of whoever links it. Static in the
# application's own builds; shared under SKYVANE_SHARED_LIBRARIES (the ci preset), where 170 test
# programs each linking the instrumented libraries statically took gigabytes of disk and link time.
# With SKYVANE_UNITY_BUILD (the ci preset) its sources are compiled in batches as one
# translation unit each: names in anonymous namespaces must then be unique within the
# library, so share constants and helpers through a header rather than repeating them.
function(skyvane_add_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(SKYVANE_SHARED_LIBRARIES)
        add_library(${target} SHARED ${ARG_SOURCES})
    else()
        add_library(${target} STATIC ${ARG_SOURCES})
    endif()
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    set_target_properties(${target} PROPERTIES
        UNITY_BUILD ${SKYVANE_UNITY_BUILD}
        UNITY_BUILD_BATCH_SIZE ${SKYVANE_UNITY_BATCH_SIZE})
    if(COMMAND skyvane_use_precompiled_headers)
        skyvane_use_precompiled_headers(${target})
    endif()
    # The fuzz build's check builds every library, also one no fuzz target links (fuzz/CMakeLists.txt).
    set_property(GLOBAL APPEND PROPERTY SKYVANE_LIBRARIES ${target})
endfunction()

# skyvane_add_test(<name> SOURCES ... [LIBS ...] [KIND plain|widget|gl] [TIMEOUT s])
#   plain  : no window system needed (QT_QPA_PLATFORM=offscreen, so nothing can open a display)
#   widget : widgets without GL, offscreen platform
#   gl     : a real GL context under Xvfb on the xcb platform, forced to OpenGL ES 2.0
# Every test runs inside scripts/headless.sh (Xvfb, private D-Bus session, unlocked keyring).
function(skyvane_add_test name)
    cmake_parse_arguments(ARG "OWN_SESSION_BUS" "KIND;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_KIND)
        set(ARG_KIND plain)
    endif()
    if(NOT ARG_TIMEOUT AND ARG_KIND STREQUAL "gl")
        # Drawn by the software renderer on the machine's cores: on a machine busy with builds
        # or other tests a GL test takes several times as long as on an idle one.
        set(ARG_TIMEOUT 300)
    elseif(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
        SKYVANE_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
        SKYVANE_BUILD_DIR="${CMAKE_BINARY_DIR}")
    # A test's own code is small and runs once: optimising it costs more build time than it
    # saves (the libraries under test keep the build type's optimisation). See
    # SKYVANE_TEST_COMPILE_OPTIONS in SkyvaneBuildSpeed.cmake.
    target_compile_options(${name} PRIVATE ${SKYVANE_TEST_COMPILE_OPTIONS})
    if(COMMAND skyvane_use_precompiled_headers)
        skyvane_use_precompiled_headers(${name} TEST)
    endif()
    if(ARG_OWN_SESSION_BUS)
        # A test that plays the desktop on the session bus (a screen locking) gets a bus of its
        # own, or every application the tests beside it run would hear the desktop lock too.
        find_program(SKYVANE_DBUS_RUN_SESSION dbus-run-session REQUIRED)
        add_test(NAME ${name} COMMAND ${SKYVANE_DBUS_RUN_SESSION} -- $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    # Qt Test's watchdog ends a test function after five minutes, and Qt 6.4's can miss the
    # start of the next function when its thread is not scheduled in time (a busy machine), and
    # then counts several functions as one: each is given the program's own time, which ctest
    # holds the program to.
    math(EXPR function_timeout "${ARG_TIMEOUT} * 1000")
    set(env "SKYVANE_RESOURCES_DIR=${SKYVANE_RESOURCES_DIR}"
            "SKYVANE_BUILD_DIR=${CMAKE_BINARY_DIR}"
            "QT_LOGGING_RULES=*.debug=false"
            "QTEST_FUNCTION_TIMEOUT=${function_timeout}")
    if(ARG_KIND STREQUAL "gl")
        list(APPEND env "QT_QPA_PLATFORM=xcb" "MESA_GLES_VERSION_OVERRIDE=2.0" "QT_XCB_GL_INTEGRATION=xcb_glx")
    else()
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    # The longest tests (those given the longest timeouts) start first when run in parallel.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT} LABELS ${ARG_KIND}
                                            COST ${ARG_TIMEOUT})
endfunction()

# skyvane_add_test_support(<target> SOURCES ... [LIBS ...])
# A helper that several test programs share and that moc must see (a Q_OBJECT class in a header)
# is compiled once, into an object library those programs list among their LIBS, rather than
# moc'd and compiled again in each of them. Its folder is on their include path.
function(skyvane_add_test_support target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${target} OBJECT ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
    target_link_libraries(${target} PUBLIC Qt6::Test ${ARG_LIBS})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src
                                                ${CMAKE_SOURCE_DIR}/tests)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
endfunction()

# skyvane_add_benchmark(<name> SOURCES ... [LIBS ...]): built, never run by CI.
function(skyvane_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
    # The tests' helpers that drive the application's engines serve the benchmarks too.
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/bench ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE SKYVANE_RESOURCES_DIR="${SKYVANE_RESOURCES_DIR}")
    if(COMMAND skyvane_use_precompiled_headers)
        skyvane_use_precompiled_headers(${name})
    endif()
endfunction()

# Adds every folder below the current one that has a CMakeLists.txt (tests/ and bench/ mirror src/).
function(skyvane_add_every_subfolder)
    file(GLOB_RECURSE list_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(SORT list_files)
    foreach(list_file IN LISTS list_files)
        get_filename_component(dir ${list_file} DIRECTORY)
        file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${dir})
        add_subdirectory(${dir} ${CMAKE_CURRENT_BINARY_DIR}/${rel})
    endforeach()
endfunction()
