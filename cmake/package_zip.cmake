# The Windows package: a ZIP with klumoctl.exe, the time-zone database it
# reads, its version, the README and the licence (`cpack -G ZIP` in the
# build folder). No store key: each installation makes its own.
set(CPACK_PACKAGE_NAME klumoctl)
set(CPACK_PACKAGE_VENDOR "Kelto")
# The version is the build's VERSION setting, as klumoctl --version says it.
set(CPACK_PACKAGE_VERSION ${KLUMO_PACKAGE_VERSION})
set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
install(DIRECTORY ${PROJECT_BINARY_DIR}/share/tzdata DESTINATION share)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
# The same licence terms as the Debian package's copyright file, then the
# copyright and licence of each piece of others' work the ZIP carries (the
# files tools/windows-deps copies from Debian).
file(READ ${CMAKE_CURRENT_LIST_DIR}/deb/copyright KLUMO_LICENCE)
string(APPEND KLUMO_LICENCE "\nklumoctl.exe and this package contain the following software of others,\n"
       "each under its own licence, as recorded by Debian:\n")
file(GLOB KLUMO_NOTICES ${KLUMO_WINDOWS_DEPS}/share/notices/*)
if(NOT KLUMO_NOTICES)
  message(FATAL_ERROR "no notices in ${KLUMO_WINDOWS_DEPS}/share/notices: run tools/windows-deps")
endif()
foreach(notice IN LISTS KLUMO_NOTICES)
  get_filename_component(name ${notice} NAME)
  file(READ ${notice} text)
  string(APPEND KLUMO_LICENCE "\n======== ${name} ========\n\n${text}")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/LICENSE.txt "${KLUMO_LICENCE}")
install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
file(WRITE ${PROJECT_BINARY_DIR}/VERSION.txt "${KLUMO_VERSION_TEXT}\n")
install(FILES ${PROJECT_BINARY_DIR}/VERSION.txt DESTINATION .)
# The installer (`cmake --build . --target klumo_msi`): the same files,
# built with msitools' wixl (cmake/windows/make_msi.sh). Its version is
# VERSION's first three numbers, the most an MSI's product version holds.
string(REGEX MATCH "^[0-9]+\\.[0-9]+\\.[0-9]+" KLUMO_MSI_VERSION "${KLUMO_RC_DOTTED}")
add_custom_target(klumo_msi
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/windows/make_msi.sh ${PROJECT_BINARY_DIR}
          ${PROJECT_BINARY_DIR}/klumoctl-${KLUMO_PACKAGE_VERSION}-windows-x86_64.msi ${KLUMO_MSI_VERSION}
  DEPENDS klumoctl klumoctl-store-key klumo_docs
  COMMENT "Building the Windows installer"
  VERBATIM)
# The program (its component, as in the Debian package) and the files above,
# but not the step that creates a store key in the staging folder.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};klumoctl;/")
include(CPack)
