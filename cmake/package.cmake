# A Debian package of klumoctl and lumod: `cpack -G DEB` in the build folder.
# The credential store key is not in the package: every machine that installs
# it makes its own in the maintainer script, as `cmake --install` does for a
# prefix, so no two installations share a key by accident.
set(CPACK_PACKAGE_NAME klumoctl)
set(CPACK_PACKAGE_VENDOR "Kelto")
set(CPACK_PACKAGE_CONTACT "klumoctl maintainers <klumoctl@kelto.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Command-line client of the Lumo platform, with a local controller")
if(VERSION)
  set(CPACK_PACKAGE_VERSION ${VERSION})
else()
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Everything but the step that creates a key in the staging folder.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")

set(KLUMO_PACKAGED_KEY_FILE ${CPACK_PACKAGING_INSTALL_PREFIX}/etc/klumoctl/store.key)
foreach(script postinst postrm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/${script}.in ${PROJECT_BINARY_DIR}/deb/${script}
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                 GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/deb/postinst ${PROJECT_BINARY_DIR}/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
