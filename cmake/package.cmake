# A Debian package of klumoctl and lumod: `cpack -G DEB` in the build folder.
# The credential store key is not in the package: every machine that installs
# it makes its own in the maintainer script, as `cmake --install` does for a
# prefix, so no two installations share a key by accident.
set(CPACK_PACKAGE_NAME klumoctl)
set(CPACK_PACKAGE_VENDOR "Kelto")
set(CPACK_PACKAGE_CONTACT "klumoctl maintainers <klumoctl@kelto.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Command-line client of the Lumo platform, with a local controller")
set(CPACK_PACKAGE_DESCRIPTION "klumoctl registers processing applications (evons) on the Lumo platform,
pushes their Docker images, creates releases from a YAML spec file, deploys
them to regions and shows instances and logs. lumod is a local stand-in for
the platform's controller, for trying the tool on one machine.")
# The program's version; a build that set none (its --version prints UNKNOW)
# becomes 0~unknown, since a package version must start with a digit.
set(CPACK_PACKAGE_VERSION ${KLUMO_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Everything but the step that creates a key in the staging folder.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")

# The key of a package installed under /usr lives in /etc, where the program
# looks for it (see keyFileFor).
set(KLUMO_PACKAGED_KEY_FILE /etc/klumoctl/store.key)
foreach(script postinst postrm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/${script}.in ${PROJECT_BINARY_DIR}/deb/${script}
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                 GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/deb/postinst ${PROJECT_BINARY_DIR}/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# What Debian asks of every package's documentation folder: the copyright
# file and a compressed changelog (this one entry: the packaged version).
include(GNUInstallDirs)
string(TIMESTAMP KLUMO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${PROJECT_BINARY_DIR}/deb/changelog
     "klumoctl (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
     "  * Package of klumoctl ${CPACK_PACKAGE_VERSION}.\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${KLUMO_CHANGELOG_DATE}\n")
execute_process(COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/deb/changelog
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/deb/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
# The programs linked with the libcurl of tools/linux-deps carry it: its
# licence joins the copyright file, and lintian is told that the embedded
# copy is meant (as for libyaml, below) (it is Debian's own source, at the version named there).
file(READ ${CMAKE_CURRENT_LIST_DIR}/deb/copyright KLUMO_COPYRIGHT)
set(KLUMO_LINTIAN_OVERRIDES "")
if(KLUMO_CURL_PREFIX)
  file(READ ${KLUMO_CURL_PREFIX}/share/klumo/curl.version KLUMO_CURL_VERSION)
  string(STRIP "${KLUMO_CURL_VERSION}" KLUMO_CURL_VERSION)
  file(STRINGS ${KLUMO_CURL_PREFIX}/share/klumo/curl.COPYING KLUMO_CURL_LICENCE)
  string(APPEND KLUMO_COPYRIGHT "\nFiles: libcurl/*\n"
         "Copyright: 1996 - 2023, Daniel Stenberg, <daniel@haxx.se>, and many contributors\n"
         "Comment: klumoctl and lumod are linked with libcurl, built from Debian's curl\n"
         " source package ${KLUMO_CURL_VERSION}.\n"
         "License: curl\n")
  foreach(line IN LISTS KLUMO_CURL_LICENCE)
    if(line STREQUAL "")
      string(APPEND KLUMO_COPYRIGHT " .\n")
    else()
      string(APPEND KLUMO_COPYRIGHT " ${line}\n")
    endif()
  endforeach()
  string(APPEND KLUMO_LINTIAN_OVERRIDES
         "# libcurl ${KLUMO_CURL_VERSION} from Debian's source, linked static so that each run\n"
         "# loads none of the libraries of the protocols it never speaks.\n"
         "klumoctl: embedded-library curl [usr/bin/klumoctl]\n"
         "klumoctl: embedded-library curl [usr/bin/lumod]\n")
endif()
string(APPEND KLUMO_LINTIAN_OVERRIDES
       "# libyaml from Debian's libyaml-dev archive: most commands read no YAML, and\n"
       "# they then load one library less.\n"
       "klumoctl: embedded-library libyaml [usr/bin/klumoctl]\n")
file(WRITE ${PROJECT_BINARY_DIR}/deb/klumoctl.lintian-overrides "${KLUMO_LINTIAN_OVERRIDES}")
install(FILES ${PROJECT_BINARY_DIR}/deb/klumoctl.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME klumoctl)
# libyaml is linked from its archive: its stanza of Debian's record comes
# along, named for the copy the programs carry.
file(READ /usr/share/doc/libyaml-dev/copyright KLUMO_YAML_RECORD)
string(REGEX MATCH "\nFiles: \\*\n[^\n]*(\n[^\n]+)*" KLUMO_YAML_STANZA "${KLUMO_YAML_RECORD}")
if(NOT KLUMO_YAML_STANZA)
  message(FATAL_ERROR "no upstream stanza in /usr/share/doc/libyaml-dev/copyright")
endif()
string(REPLACE "\nFiles: *\n" "\nFiles: libyaml/*\nComment: klumoctl and lumod are linked with libyaml from Debian's libyaml-dev.\n"
       KLUMO_YAML_STANZA "${KLUMO_YAML_STANZA}")
string(APPEND KLUMO_COPYRIGHT "${KLUMO_YAML_STANZA}\n")
file(WRITE ${PROJECT_BINARY_DIR}/deb/copyright "${KLUMO_COPYRIGHT}")
install(FILES ${PROJECT_BINARY_DIR}/deb/copyright ${PROJECT_BINARY_DIR}/deb/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
