# The hardening Debian builds its packages with (dpkg-buildflags: stack protector, format
# checks, _FORTIFY_SOURCE, read-only relocations bound at start), for every target. The
# optimisation and debug flags stay those of CMAKE_BUILD_TYPE. Sanitizer and fuzzer builds
# keep their own instrumentation instead.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS AND NOT HINTARIUM_SANITIZE AND NOT HINTARIUM_FUZZ)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g|ffile-prefix-map=.*)$")
    # _FORTIFY_SOURCE needs an optimised build; unoptimised, glibc warns on every file.
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
      list(FILTER flags EXCLUDE REGEX "_FORTIFY_SOURCE")
    endif()
    set(hardening_${kind} ${flags})
  endforeach()
  add_compile_options(${hardening_CPPFLAGS} ${hardening_CXXFLAGS})
  add_link_options(${hardening_LDFLAGS})
endif()
