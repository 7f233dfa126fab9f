# Writes the one-entry changelog of a package, compressed as Debian wants it
# (gzip -9n, so the same input gives the same bytes).
#   KLUMO_DEB_PACKAGE  the package, KLUMO_DEB_VERSION its version,
#   KLUMO_DEB_CHANGELOG the .gz file to write, CPACK_PACKAGE_CONTACT the maintainer
string(TIMESTAMP klumo_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
get_filename_component(klumo_dir "${KLUMO_DEB_CHANGELOG}" DIRECTORY)
file(MAKE_DIRECTORY "${klumo_dir}")
file(WRITE "${KLUMO_DEB_CHANGELOG}.txt"
     "${KLUMO_DEB_PACKAGE} (${KLUMO_DEB_VERSION}) unstable; urgency=medium\n\n"
     "  * Package of ${KLUMO_DEB_PACKAGE} ${KLUMO_DEB_VERSION}.\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${klumo_date}\n")
execute_process(COMMAND gzip -9nc "${KLUMO_DEB_CHANGELOG}.txt" OUTPUT_FILE "${KLUMO_DEB_CHANGELOG}"
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${KLUMO_DEB_CHANGELOG}.txt")
