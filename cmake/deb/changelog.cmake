# Run by cpack once the packages are staged: each gets the changelog entry of
# the version it is made with. A version with a Debian revision (1.2-1) is
# that of a packaging of an upstream release, whose changelog Debian names
# changelog.Debian.gz; a version without one is a native package's, changelog.gz.
foreach(KLUMO_DEB_PACKAGE ${CPACK_COMPONENTS_ALL})
  set(klumo_doc "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${KLUMO_DEB_PACKAGE}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${KLUMO_DEB_PACKAGE}")
  if(NOT IS_DIRECTORY "${klumo_doc}")
    message(FATAL_ERROR "changelog.cmake: no ${klumo_doc} in the staged package")
  endif()
  set(KLUMO_DEB_VERSION "${CPACK_PACKAGE_VERSION}")
  file(REMOVE "${klumo_doc}/changelog.gz" "${klumo_doc}/changelog.Debian.gz")
  if(KLUMO_DEB_VERSION MATCHES "-")
    set(KLUMO_DEB_CHANGELOG "${klumo_doc}/changelog.Debian.gz")
  else()
    set(KLUMO_DEB_CHANGELOG "${klumo_doc}/changelog.gz")
  endif()
  include(${CMAKE_CURRENT_LIST_DIR}/changelog_entry.cmake)
endforeach()
