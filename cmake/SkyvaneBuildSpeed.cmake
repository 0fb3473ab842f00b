# What keeps a clean build quick on a small machine (CI may have two cores). Measured in CPU
# seconds of the ci preset (ASan + UBSan), where most of a translation unit's time goes to the Qt
# and standard headers it includes: parsing them, instantiating their templates and generating
# their inline functions again in every file.
#  - Libraries are unity builds: a batch of their sources compiles as one translation unit, so
#    that work is done once per batch. A batch of eight costs about two single files; sixteen
#    save another eighth of the libraries' time (fewer batches each reading the headers). Names in a
#    library's anonymous namespaces must therefore be unique within the library. On in the ci
#    preset (what CI and every helper build, so that a clash shows at once); an edit then
#    recompiles its whole batch.
#  - Every other target (test programs, benchmarks, fuzz replays, the tools, and the libraries
#    when not built as unity batches) reuses one precompiled header of the Qt and standard headers
#    per set of compiler flags: one for -O1 code, one for the test programs at -O0 (GCC uses a
#    precompiled header only under the flags it was built with). Loading it costs a few seconds
#    of its own, which a unity batch does not win back, so unity batches go without.
#  - AUTOMOC's collection files skip the precompiled header (they are empty or nearly so), and
#    moc reads only the project's headers, not the Qt and standard ones behind them
#    (skyvane_use_project_moc).
#  - Test helpers with a Q_OBJECT class are compiled once, in object libraries
#    (skyvane_add_test_support), not moc'd and compiled again in each test program.
#  - lld links when the toolchain has it: the many test programs link in half the time.
#  - The ci preset builds the libraries shared (SKYVANE_SHARED_LIBRARIES): each of the 170 test
#    programs linking the instrumented libraries statically was 68 MB, 9 GB a build folder; shared,
#    the whole folder is 1.2 GB and the test programs link in a fraction of the time.
#  - The ci preset leaves out the benchmarks (the release preset, which scripts/run.sh builds,
#    has them): CI never runs them, and under the sanitizers they were a twentieth of a clean build.
# Test programs are compiled without optimisation and, under address;undefined, with
# AddressSanitizer only (see skyvane_add_test and SkyvaneSanitizers.cmake): their own code is
# small, runs once and only drives the libraries, which keep the build type's optimisation and
# both sanitizers. UndefinedBehaviorSanitizer's checks made each test source a quarter slower to
# compile; the test programs' precompiled header is built with the same flags, so it still fits.
# One gap: an inline or template function of a library header that a test instantiates as well
# may be linked from the test's copy (the linker keeps the first), which UBSan does not check.
# Without debug information (SKYVANE_TEST_DEBUG_INFO off, the ci preset) a test program's own
# sources compile faster again: GCC no longer describes every Qt and standard inline function
# the test instantiates. A sanitizer report still names each function (from the symbol table)
# and gives file and line for the libraries' frames; only a test's own frames lose their line.
# Measured on eight test sources, each compiled twice both ways in turn (the test flags are
# already -g1): 6 % fewer CPU seconds, close to the noise of a loaded machine; the links read less.
option(SKYVANE_TEST_DEBUG_INFO "Debug information in the test programs' own sources" ON)
# The test programs' own flags (skyvane_add_test), which their precompiled header shares.
set(SKYVANE_TEST_COMPILE_OPTIONS $<$<CONFIG:Debug>:-O0> ${SKYVANE_TEST_SANITIZE_OPTIONS})
if(NOT SKYVANE_TEST_DEBUG_INFO)
    list(APPEND SKYVANE_TEST_COMPILE_OPTIONS -g0)
endif()

option(SKYVANE_UNITY_BUILD "Build each library as unity translation units (on in the ci preset)" OFF)
set(SKYVANE_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity translation unit")

# GCC checks a precompiled header against the macros and flags of each translation unit and
# silently falls back to the plain headers where they differ; other compilers refuse it instead,
# so the shared headers are GCC's only. Turn it off to check that every file includes what it uses.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(_sv_pch_default ON)
else()
    set(_sv_pch_default OFF)
endif()
option(SKYVANE_PCH "Precompile the Qt and standard headers once, shared by every target" ${_sv_pch_default})

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" SKYVANE_HAVE_LLD)
if(SKYVANE_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# Headers every translation unit may include harmlessly: standard headers, the whole of QtCore,
# and the Gui, Widgets and Network classes most files use. Nothing that pulls in GL headers (those
# clash with the renderer's own), and none of the QtTest headers that look at which Qt modules a
# target links (QT_GUI_LIB, QT_WIDGETS_LIB...): a precompiled header is reused only where those
# macros read the same.
set(SKYVANE_PCH_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <functional> <limits> <map> <memory>
    <mutex> <optional> <string> <unordered_map> <utility> <vector>
    <QtCore/QtCore>
    <QtGui/QColor> <QtGui/QFont> <QtGui/QFontMetricsF> <QtGui/QGuiApplication> <QtGui/QIcon>
    <QtGui/QImage> <QtGui/QKeyEvent> <QtGui/QPainter> <QtGui/QPainterPath> <QtGui/QPixmap>
    <QtGui/QSurfaceFormat> <QtGui/QTransform>
    <QtWidgets/QAbstractButton> <QtWidgets/QApplication> <QtWidgets/QBoxLayout> <QtWidgets/QLabel>
    <QtWidgets/QLineEdit> <QtWidgets/QPushButton> <QtWidgets/QToolButton> <QtWidgets/QWidget>
    <QtNetwork/QNetworkAccessManager> <QtNetwork/QNetworkReply> <QtNetwork/QNetworkRequest>
)

# The test programs' header is smaller: the standard headers, the QtCore classes tests use most,
# and the same Gui, Widgets and Network classes, but not the whole of QtCore. Every file loads
# the header whole and GCC finishes its saved template work again in each, so what it holds is
# paid for in every test source (an empty file: 5-6 CPU-s with all of QtCore, about 3 without).
# Tests include <QTest> and <QSignalSpy> rather than the <QtTest> module header, which would read
# the rest of QtCore again. QtTest's own headers cannot go in: they look at QT_TESTCASE_BUILDDIR,
# which differs per test target.
set(SKYVANE_TEST_PCH_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <functional> <limits> <map> <memory>
    <mutex> <optional> <string> <unordered_map> <utility> <vector>
    <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QVariant>
    <QtCore/QList> <QtCore/QHash> <QtCore/QMap> <QtCore/QSet> <QtCore/QDateTime> <QtCore/QTimer>
    <QtCore/QUrl> <QtCore/QFile> <QtCore/QDir> <QtCore/QFileInfo> <QtCore/QTemporaryDir>
    <QtCore/QJsonDocument> <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QElapsedTimer>
    <QtCore/QThread> <QtCore/QMutex> <QtCore/QPointer> <QtCore/QEventLoop> <QtCore/QCoreApplication>
    <QtCore/QRegularExpression> <QtCore/QPointF> <QtCore/QRectF> <QtCore/QSharedPointer>
    <QtCore/QDebug> <QtCore/QLoggingCategory> <QtCore/QTimeZone> <QtCore/QBuffer> <QtCore/QUrlQuery>
    <QtCore/QLocale> <QtCore/QSettings> <QtCore/QTextStream> <QtCore/QScopeGuard> <QtCore/QProcess>
    <QtCore/QStandardPaths> <QtCore/QCryptographicHash> <QtCore/QRandomGenerator> <QtCore/QSaveFile>
)
set(_sv_gui_pch_headers ${SKYVANE_PCH_HEADERS})
list(FILTER _sv_gui_pch_headers INCLUDE REGEX "^<Qt(Gui|Widgets|Network)/")
list(APPEND SKYVANE_TEST_PCH_HEADERS ${_sv_gui_pch_headers})

# skyvane_create_precompiled_headers(): called once Qt is found. Each header set is owned by an
# object library that defines only what every user defines too (QT_CORE_LIB: GCC rejects a
# header built with a macro the user lacks, and accepts users with more macros as long as the
# header never looks at them).
function(skyvane_create_precompiled_headers)
    if(NOT SKYVANE_PCH)
        return()
    endif()
    set(pch_source ${CMAKE_BINARY_DIR}/skyvane_pch.cpp)
    file(CONFIGURE OUTPUT ${pch_source} CONTENT "// Owns the precompiled headers; compiles to nothing.\n")
    foreach(owner skyvane_pch skyvane_test_pch)
        add_library(${owner} OBJECT ${pch_source})
        target_link_libraries(${owner} PRIVATE Qt6::Core)
        foreach(module Gui Widgets Network)
            target_include_directories(${owner} PRIVATE
                $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
        endforeach()
        set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
        if(owner STREQUAL "skyvane_test_pch")
            target_precompile_headers(${owner} PRIVATE ${SKYVANE_TEST_PCH_HEADERS})
        else()
            target_precompile_headers(${owner} PRIVATE ${SKYVANE_PCH_HEADERS})
        endif()
    endforeach()
    # The test programs' flags (see skyvane_add_test).
    target_compile_options(skyvane_test_pch PRIVATE ${SKYVANE_TEST_COMPILE_OPTIONS})
endfunction()

# skyvane_use_precompiled_headers(<target> [TEST]): the target reuses the shared headers, unless
# it is built as unity batches.
function(skyvane_use_precompiled_headers target)
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT TARGET skyvane_pch OR unity)
        return()
    endif()
    if(ARGN STREQUAL "TEST")
        target_precompile_headers(${target} REUSE_FROM skyvane_test_pch)
    else()
        target_precompile_headers(${target} REUSE_FROM skyvane_pch)
    endif()
    # AUTOMOC's collection file is empty in most targets (a test includes its own .moc) and holds
    # only a few small moc outputs in the others: loading the precompiled header there would cost
    # far more than it saves (seconds against a tenth of a second).
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
        get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
        if(NOT autogen_dir)
            get_target_property(binary_dir ${target} BINARY_DIR)
            set(autogen_dir ${binary_dir}/${target}_autogen)
        endif()
        set_source_files_properties(${autogen_dir}/mocs_compilation.cpp
            TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()

# skyvane_use_project_moc(): every target of the project with AUTOMOC runs moc through a wrapper
# that passes on only the project's include directories (see skyvane-moc.sh.in). Called once
# every target has been defined. moc then reads a few project headers instead of thousands of
# Qt and standard ones: 0.1 s instead of 2-3 s per file, for some 330 files. What moc generates is
# the same either way (compared file by file when this was introduced), except that moc no longer
# copies the Q_MOC_INCLUDE lines of Qt's own classes (QTextDocument's <QtGui/qtextcursor.h>), which
# the project's classes do not need. Turn SKYVANE_PROJECT_MOC off to run moc as CMake does.
option(SKYVANE_PROJECT_MOC "Run moc over the project's own include directories only" ON)
function(skyvane_use_project_moc)
    if(NOT SKYVANE_PROJECT_MOC)
        return()
    endif()
    file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/skyvane-moc.sh.in content)
    string(CONFIGURE "${content}" content @ONLY)
    set(wrapper ${CMAKE_BINARY_DIR}/skyvane-moc)
    file(GENERATE OUTPUT ${wrapper} CONTENT "${content}"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
    set(directories ${CMAKE_SOURCE_DIR})
    while(directories)
        list(POP_FRONT directories directory)
        get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(automoc ${target} AUTOMOC)
            if(automoc)
                set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
            endif()
        endforeach()
        get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
        list(APPEND directories ${subdirectories})
    endwhile()
endfunction()
