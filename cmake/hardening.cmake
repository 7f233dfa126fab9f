# Debian's hardening flags for the programs it packages (dpkg-buildflags
# with every hardening feature on): stack protector, fortified libc calls,
# format checks, and relocations read-only and bound at start (-z relro,
# -z now). The optimisation and debug levels stay the build type's; the
# file-prefix map is left out, as it would name this tree in every object
# and keep ccache from sharing them between trees.
find_program(KLUMO_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KLUMO_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "dpkg-buildflags (dpkg-dev) is needed for the hardening flags: run tools/deps")
endif()
function(klumo_buildflags var out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${KLUMO_DPKG_BUILDFLAGS} --get ${var}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(O[0-9s]?|g[0-9]?|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()
klumo_buildflags(CPPFLAGS KLUMO_HARDENING_CPPFLAGS)
klumo_buildflags(CXXFLAGS KLUMO_HARDENING_CXXFLAGS)
klumo_buildflags(LDFLAGS KLUMO_HARDENING_LDFLAGS)
add_compile_options(${KLUMO_HARDENING_CPPFLAGS} ${KLUMO_HARDENING_CXXFLAGS})
add_link_options(${KLUMO_HARDENING_LDFLAGS})
# Test code is built without optimisation, where glibc cannot fortify and
# says so in a warning: it goes without.
list(APPEND KLUMO_TEST_CODE_OPTIONS -U_FORTIFY_SOURCE)
