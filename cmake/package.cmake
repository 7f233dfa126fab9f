# Two Debian packages from the one build: `cpack -G DEB` in the build folder
# makes klumoctl (the client) and lumod (the controller as a system service).
# Each carries only its own program, so each depends only on the libraries
# that program links.
# The credential store key is not in klumoctl's package: every machine that
# installs it makes its own in the maintainer script, as `cmake --install`
# does for a prefix, so no two installations share a key by accident.
include(GNUInstallDirs)
set(CPACK_PACKAGE_NAME klumoctl)
set(CPACK_PACKAGE_VENDOR "Kelto")
set(CPACK_PACKAGE_CONTACT "klumoctl maintainers <klumoctl@kelto.example>")
# The program's version; a build that set none (its --version prints UNKNOW)
# becomes 0~unknown, since a package version must start with a digit.
set(CPACK_PACKAGE_VERSION ${KLUMO_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL klumoctl lumod)
# Only these two: the step that creates a key (component store_key) stays
# out of the staging folder.
# Each package's changelog entry names the version being packaged, which
# `cpack -D CPACK_PACKAGE_VERSION=...` may set: it is written at packaging time.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb/changelog.cmake)

set(CPACK_DEBIAN_KLUMOCTL_PACKAGE_NAME klumoctl)
set(CPACK_DEBIAN_KLUMOCTL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_KLUMOCTL_DESCRIPTION "command-line client of the Lumo platform
klumoctl registers processing applications (evons) on the Lumo platform,
pushes their Docker images, creates releases from a YAML spec file, deploys
them to regions and shows instances and logs.")

set(CPACK_DEBIAN_LUMOD_PACKAGE_NAME lumod)
set(CPACK_DEBIAN_LUMOD_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_LUMOD_PACKAGE_DEPENDS adduser)
# The Engine that runs the instances, and the proxy its router drives.
set(CPACK_DEBIAN_LUMOD_PACKAGE_RECOMMENDS "docker.io, haproxy")
set(CPACK_DEBIAN_LUMOD_DESCRIPTION "controller of the Lumo platform, as a system service
lumod serves the controller API that klumoctl speaks: users with signed
requests, evons, releases and deployments kept in an SQLite database, and
instances run simulated, as Docker containers or as services of a Swarm.
This package runs it as the lumod.service unit under its own system user,
with a daily online backup of its state as a timer to enable.")

# The key of a package installed under /usr lives in /etc, where the program
# looks for it (see keyFileFor).
set(KLUMO_PACKAGED_KEY_FILE /etc/klumoctl/store.key)
# klumo_deb_scripts(COMPONENT script...): the maintainer scripts of one
# package, from cmake/deb/COMPONENT/SCRIPT(.in), executable.
function(klumo_deb_scripts component)
  set(made)
  foreach(script ${ARGN})
    set(source ${CMAKE_CURRENT_LIST_DIR}/deb/${component}/${script})
    if(EXISTS ${source}.in)
      set(source ${source}.in)
    endif()
    configure_file(${source} ${PROJECT_BINARY_DIR}/deb/${component}/${script}
                   @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                   GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    list(APPEND made ${PROJECT_BINARY_DIR}/deb/${component}/${script})
  endforeach()
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${made} PARENT_SCOPE)
endfunction()
klumo_deb_scripts(klumoctl postinst postrm)
klumo_deb_scripts(lumod postinst prerm postrm)
# dpkg keeps an administrator's changes to these over upgrades.
file(WRITE ${PROJECT_BINARY_DIR}/deb/lumod/conffiles "/etc/lumod/lumod.conf\n")
list(APPEND CPACK_DEBIAN_LUMOD_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/deb/lumod/conffiles)

# The service: its unit, the backup unit and its timer, the flags file. The
# packaged tree has them where systemd and the unit look (/lib/systemd/system,
# /etc/lumod); an install under another prefix keeps them under it.
install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
  set(klumo_unit_dir /lib/systemd/system)
  set(klumo_etc_dir /etc)
else()
  set(klumo_unit_dir \${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
  set(klumo_etc_dir \${CMAKE_INSTALL_PREFIX}/etc)
endif()
file(INSTALL DESTINATION \"\${klumo_unit_dir}\" TYPE FILE FILES
     \"${CMAKE_CURRENT_LIST_DIR}/deb/lumod/lumod.service\"
     \"${CMAKE_CURRENT_LIST_DIR}/deb/lumod/lumod-backup.service\"
     \"${CMAKE_CURRENT_LIST_DIR}/deb/lumod/lumod-backup.timer\")
file(INSTALL DESTINATION \"\${klumo_etc_dir}/lumod\" TYPE FILE FILES
     \"${CMAKE_CURRENT_LIST_DIR}/deb/lumod/lumod.conf\")" COMPONENT lumod)

# What Debian asks of every package's documentation folder: the copyright
# file with the licence of each library linked into its program, and a
# compressed changelog (cmake/deb/changelog.cmake).
file(READ ${CMAKE_CURRENT_LIST_DIR}/deb/copyright KLUMO_COPYRIGHT_HEAD)
# The programs linked with the libcurl of tools/linux-deps carry it: its
# licence joins the copyright file, and lintian is told that the embedded
# copy is meant (it is Debian's own source, at the version named there).
set(KLUMO_CURL_STANZA "")
if(KLUMO_CURL_PREFIX)
  file(READ ${KLUMO_CURL_PREFIX}/share/klumo/curl.version KLUMO_CURL_VERSION)
  string(STRIP "${KLUMO_CURL_VERSION}" KLUMO_CURL_VERSION)
  file(STRINGS ${KLUMO_CURL_PREFIX}/share/klumo/curl.COPYING KLUMO_CURL_LICENCE)
  string(APPEND KLUMO_CURL_STANZA "\nFiles: libcurl/*\n"
         "Copyright: 1996 - 2023, Daniel Stenberg, <daniel@haxx.se>, and many contributors\n"
         "Comment: @PROGRAM@ is linked with libcurl, built from Debian's curl\n"
         " source package ${KLUMO_CURL_VERSION}.\n"
         "License: curl\n")
  foreach(line IN LISTS KLUMO_CURL_LICENCE)
    if(line STREQUAL "")
      string(APPEND KLUMO_CURL_STANZA " .\n")
    else()
      string(APPEND KLUMO_CURL_STANZA " ${line}\n")
    endif()
  endforeach()
endif()
# The time-zone part of the date library is built by tools/linux-deps from
# Debian's source and linked into both programs: the stanza of tz.cpp from
# Debian's record (libhowardhinnant-date-dev) and the licence text it names.
set(KLUMO_DATE_STANZA "")
if(KLUMO_CURL_PREFIX)
  file(READ /usr/share/doc/libhowardhinnant-date-dev/copyright KLUMO_DATE_RECORD)
  string(REGEX MATCH "\nFiles: src/tz.cpp\n[^\n]*(\n[^\n]+)*" KLUMO_DATE_FILES "${KLUMO_DATE_RECORD}")
  string(REGEX MATCH "\nLicense: Expat\n [^\n]*(\n[^\n]+)*" KLUMO_DATE_LICENCE "${KLUMO_DATE_RECORD}")
  if(NOT KLUMO_DATE_FILES OR NOT KLUMO_DATE_LICENCE)
    message(FATAL_ERROR "no tz.cpp stanza or Expat licence in /usr/share/doc/libhowardhinnant-date-dev/copyright")
  endif()
  string(REPLACE "\nFiles: src/tz.cpp\n"
         "\nFiles: date/*\nComment: @PROGRAM@ is linked with the time-zone library built from Debian's\n howardhinnant-date source package.\n"
         KLUMO_DATE_FILES "${KLUMO_DATE_FILES}")
  set(KLUMO_DATE_STANZA "${KLUMO_DATE_FILES}\n${KLUMO_DATE_LICENCE}\n")
endif()
# libyaml is linked from its archive into klumoctl (lumod reads no YAML):
# its stanza of Debian's record comes along, named for the copy it carries.
file(READ /usr/share/doc/libyaml-dev/copyright KLUMO_YAML_RECORD)
string(REGEX MATCH "\nFiles: \\*\n[^\n]*(\n[^\n]+)*" KLUMO_YAML_STANZA "${KLUMO_YAML_RECORD}")
if(NOT KLUMO_YAML_STANZA)
  message(FATAL_ERROR "no upstream stanza in /usr/share/doc/libyaml-dev/copyright")
endif()
string(REPLACE "\nFiles: *\n" "\nFiles: libyaml/*\nComment: klumoctl is linked with libyaml from Debian's libyaml-dev.\n"
       KLUMO_YAML_STANZA "${KLUMO_YAML_STANZA}")

# klumo_deb_docs(PROGRAM [YAML]): the copyright file, the placeholder
# changelog and the lintian overrides of the package of PROGRAM.
function(klumo_deb_docs program)
  set(dir ${PROJECT_BINARY_DIR}/deb/${program})
  string(REPLACE "@PROGRAM@" "${program}" text "${KLUMO_COPYRIGHT_HEAD}${KLUMO_CURL_STANZA}${KLUMO_DATE_STANZA}")
  if(ARGN)
    string(APPEND text "${KLUMO_YAML_STANZA}\n")
  endif()
  file(WRITE ${dir}/copyright "${text}")
  install(FILES ${dir}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${program} COMPONENT ${program})
  # The entry of the build's own version, for an install by cmake; a package
  # gets the entry of the version it is made with.
  set(KLUMO_DEB_PACKAGE ${program})
  set(KLUMO_DEB_VERSION ${KLUMO_PACKAGE_VERSION})
  set(KLUMO_DEB_CHANGELOG ${dir}/changelog.gz)
  include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/deb/changelog_entry.cmake)
  install(FILES ${dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${program} COMPONENT ${program})
  # Packaged for the team's own machines, not uploaded to Debian: the first
  # release of a version with a Debian revision closes no ITP bug.
  set(overrides "# A package of its own vendor: there is no Debian bug asking for it.\n")
  string(APPEND overrides "${program}: initial-upload-closes-no-bugs\n")
  if(KLUMO_CURL_PREFIX)
    string(APPEND overrides
           "# libcurl ${KLUMO_CURL_VERSION} from Debian's source, linked static so that each run\n"
           "# loads none of the libraries of the protocols it never speaks.\n"
           "${program}: embedded-library curl [usr/bin/${program}]\n")
  endif()
  if(ARGN)
    string(APPEND overrides
           "# libyaml from Debian's libyaml-dev archive: most commands read no YAML, and\n"
           "# they then load one library less.\n"
           "${program}: embedded-library libyaml [usr/bin/${program}]\n")
  endif()
  file(WRITE ${dir}/lintian-overrides "${overrides}")
  install(FILES ${dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${program} COMPONENT ${program})
endfunction()
klumo_deb_docs(klumoctl YAML)
klumo_deb_docs(lumod)

include(CPack)
