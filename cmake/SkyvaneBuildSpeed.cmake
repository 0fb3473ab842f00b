# What keeps a clean build quick on a small machine (CI may have two cores):
#  - libraries can be built as unity builds (a few large translation units each), which parse
#    the Qt headers once per batch instead of once per file. Clean builds gain; an edit then
#    recompiles its whole batch, so it is an option, on in the "ci-unity" preset that CI runs;
#  - lld links when the toolchain has it: the many test programs link in half the time.
# Test programs are compiled without optimisation (see skyvane_add_test): their own code is
# small and runs once, while the libraries they test keep the build type's optimisation.
option(SKYVANE_UNITY_BUILD "Build each library as unity translation units (clean builds, CI)" OFF)
set(SKYVANE_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity translation unit")

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" SKYVANE_HAVE_LLD)
if(SKYVANE_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()
