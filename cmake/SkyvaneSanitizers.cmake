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
