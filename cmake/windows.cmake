# The libraries of the Windows build: the cross-built ones from the prefix
# that tools/windows-deps fills, the header-only ones from its include folder.
if(NOT KLUMO_WINDOWS_DEPS)
  message(FATAL_ERROR "KLUMO_WINDOWS_DEPS names no prefix: run tools/windows-deps first")
endif()
list(APPEND CMAKE_PREFIX_PATH ${KLUMO_WINDOWS_DEPS})

# Windows 10 and later; wide-character API throughout.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE)

find_package(CURL REQUIRED CONFIG)
if(NOT TARGET CURL::libcurl AND TARGET CURL::libcurl_static)
  add_library(CURL::libcurl ALIAS CURL::libcurl_static)
endif()
# libyaml, static: its header then declares no DLL imports.
find_library(KLUMO_YAML_ARCHIVE NAMES libyaml.a yaml PATHS ${KLUMO_WINDOWS_DEPS}/lib NO_DEFAULT_PATH REQUIRED)
add_library(klumo::yaml STATIC IMPORTED)
set_target_properties(klumo::yaml PROPERTIES IMPORTED_LOCATION ${KLUMO_YAML_ARCHIVE}
  INTERFACE_INCLUDE_DIRECTORIES ${KLUMO_WINDOWS_DEPS}/include INTERFACE_COMPILE_DEFINITIONS YAML_DECLARE_STATIC)
find_package(date REQUIRED)
find_package(simdjson REQUIRED)
find_package(Threads REQUIRED)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${KLUMO_WINDOWS_DEPS}/include)
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${KLUMO_WINDOWS_DEPS}/include)
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
# The test fakes' HTTP server, header-only on this system.
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB SYSTEM INTERFACE ${KLUMO_WINDOWS_DEPS}/include)
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32)

# The time-zone database in text form, found beside the programs.
file(COPY ${KLUMO_WINDOWS_DEPS}/share/tzdata DESTINATION ${PROJECT_BINARY_DIR}/share)

# klumoctl.exe's version record and application manifest (cmake/windows/),
# compiled by mingw's windres. The record's numbers are VERSION's leading
# numbers ("1.4.2-rc1" gives 1,4,2,0; none gives 0,0,0,0); its texts are
# VERSION as --version prints it.
enable_language(RC)
string(REGEX MATCH "^[0-9]+(\\.[0-9]+)*" KLUMO_RC_DOTTED "${VERSION}")
string(REPLACE "." ";" KLUMO_RC_LIST "${KLUMO_RC_DOTTED}")
list(LENGTH KLUMO_RC_LIST KLUMO_RC_COUNT)
while(KLUMO_RC_COUNT LESS 4)
  list(APPEND KLUMO_RC_LIST 0)
  list(LENGTH KLUMO_RC_LIST KLUMO_RC_COUNT)
endwhile()
list(SUBLIST KLUMO_RC_LIST 0 4 KLUMO_RC_LIST)
string(REPLACE ";" "," KLUMO_RC_NUMBERS "${KLUMO_RC_LIST}")
string(REPLACE ";" "." KLUMO_RC_DOTTED "${KLUMO_RC_LIST}")
# A double quote inside a resource text is written twice.
string(REPLACE "\"" "\"\"" KLUMO_RC_TEXT "${KLUMO_VERSION_TEXT}")
set(KLUMO_RC_MANIFEST ${PROJECT_BINARY_DIR}/klumoctl.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/klumoctl.manifest.in ${KLUMO_RC_MANIFEST} @ONLY)
set(KLUMO_RC_FILE ${PROJECT_BINARY_DIR}/klumoctl.rc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/klumoctl.rc.in ${KLUMO_RC_FILE} @ONLY)
