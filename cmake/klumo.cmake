# Shared build rules: warnings, sanitizers, and two helpers that keep each
# module's CMakeLists.txt a few lines long.

set(KLUMO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(KLUMOCTL_WERROR)
  list(APPEND KLUMO_WARNINGS -Werror)
endif()

if(KLUMOCTL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Each function in a section of its own, and the linker drops those nothing
# calls: nearly all of a short command's code is read in whole (the kernel maps
# a program's pages in blocks around each one touched), so code never run
# still costs memory. `klumoctl list` peaks 0.27 MB lower (doc/performance.md).
if(NOT WIN32)
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
endif()

# Test code is compiled without optimisation and with line tables only: it is
# most of the build's compile time and none of the product's speed.
set(KLUMO_TEST_CODE_OPTIONS -O0 -g1)

# LLVM's linker where Debian has it (lld): it links a test program in a
# seventh of the time GNU ld takes (an instrumented one in 1 s instead of
# 7 s). The test programs use it, and a sanitizer build throughout; the
# programs that ship keep the system's linker. mingw-w64's g++ has no lld.
set(KLUMO_TEST_LINK_OPTIONS)
if(NOT WIN32)
  find_program(KLUMO_LLD ld.lld)
  if(KLUMO_LLD)
    set(KLUMO_TEST_LINK_OPTIONS -fuse-ld=lld)
    if(KLUMOCTL_SANITIZE)
      add_link_options(-fuse-ld=lld)
    endif()
  endif()
endif()

# Precompiled headers: the standard headers (and GoogleTest) that most files
# include, parsed once per build instead of once per file, which is most of a
# small file's compile time. They hold no header of ours, so that a change to
# one of ours does not remake them. One target makes each and the others
# reuse it (the compiler checks that their options match):
#   klumo_pch       product code (the libraries of src/ and lumod/)
#   klumo_test_pch  test code (-O0, with GoogleTest)
# clang-tidy (tools/lint) cannot read a header g++ precompiled: it reads the
# files without them. KLUMOCTL_PCH=OFF and KLUMOCTL_TEST_PCH=OFF leave them
# out, for clangd.
set(KLUMO_PCH_HEADERS <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstring>
    <functional> <map> <memory> <mutex> <optional> <string> <string_view> <thread> <utility>
    <vector>)
set(KLUMO_TEST_PCH_HEADERS <gtest/gtest.h> <chrono> <filesystem> <fstream> <functional> <map>
    <memory> <mutex> <optional> <sstream> <string> <string_view> <thread> <utility> <vector>)
# nlohmann's JSON (and <regex>, for the tests) only in clang's: clang reads of
# a precompiled header what a file uses, g++ reads all of it, and with JSON
# in it (40 MB more) a g++ compile of a file without JSON took 0.6 to 1 s
# longer, and one with JSON no shorter (doc/performance.md).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND KLUMO_PCH_HEADERS <nlohmann/json.hpp>)
  list(APPEND KLUMO_TEST_PCH_HEADERS <regex> <nlohmann/json.hpp>)
endif()
# g++ 12 at -O2 reports false "out of bounds" warnings of <string> in these
# files when <string> comes precompiled (an error under KLUMOCTL_WERROR):
# they parse their headers themselves.
set(KLUMO_PCH_SKIP src/cli/execute.cc src/store/cipher.cc src/store/store_key.cc
    lumod/server/access_log.cc)

# klumo_ccache_pch(TARGET): ccache passes over every file compiled with a
# precompiled header unless it may trust the header's macros and time stamps
# (it still hashes the header itself).
function(klumo_ccache_pch target)
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endfunction()

# klumo_use_pch(TARGET PCH OPTIONS o... DEPS d... HEADERS h...): TARGET reuses
# the precompiled header that the object library PCH makes (made on first
# use, after the options of the whole build are set, with OPTIONS and the
# usage requirements of DEPS, as its users are built).
function(klumo_use_pch target pch)
  cmake_parse_arguments(ARG "" "" "OPTIONS;DEPS;HEADERS" ${ARGN})
  if(NOT TARGET ${pch})
    set(stub ${PROJECT_BINARY_DIR}/${pch}.cc)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// Only here so that the target makes a precompiled header.\n")
    add_library(${pch} OBJECT ${stub})
    target_compile_options(${pch} PRIVATE ${KLUMO_WARNINGS} ${ARG_OPTIONS})
    target_link_libraries(${pch} PRIVATE ${ARG_DEPS})
    target_precompile_headers(${pch} PRIVATE ${ARG_HEADERS})
    klumo_ccache_pch(${pch})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch})
  klumo_ccache_pch(${target})
endfunction()

# klumo_product_code(TARGET): TARGET is a library of the product, built with
# the product's precompiled header (and, in a fuzzing build, libFuzzer's
# coverage feedback).
function(klumo_product_code target)
  target_compile_options(${target} PRIVATE ${KLUMO_WARNINGS} ${KLUMO_FUZZ_OPTIONS})
  if(NOT KLUMOCTL_PCH)
    return()
  endif()
  klumo_use_pch(${target} klumo_pch OPTIONS ${KLUMO_FUZZ_OPTIONS} DEPS nlohmann_json::nlohmann_json
                HEADERS ${KLUMO_PCH_HEADERS})
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} OUTPUT_VARIABLE path)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    if(relative IN_LIST KLUMO_PCH_SKIP)
      set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# klumo_library(NAME SOURCES a.cc b.cc DEPS lib1 lib2)
# A static library target klumo_NAME whose headers are included as "NAME/x.h".
function(klumo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(klumo_${name} STATIC ${ARG_SOURCES})
  target_include_directories(klumo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(klumo_${name} PUBLIC ${ARG_DEPS})
  klumo_product_code(klumo_${name})
endfunction()

# klumo_test_code(TARGET): TARGET is test code: built without optimisation,
# with the tests' precompiled header. GoogleTest's definitions come with it,
# as the header needs them.
function(klumo_test_code target)
  target_compile_options(${target} PRIVATE ${KLUMO_WARNINGS} ${KLUMO_TEST_CODE_OPTIONS})
  target_link_options(${target} PRIVATE ${KLUMO_TEST_LINK_OPTIONS})
  target_link_libraries(${target} PRIVATE GTest::gtest)
  if(KLUMOCTL_TEST_PCH)
    klumo_use_pch(${target} klumo_test_pch OPTIONS ${KLUMO_TEST_CODE_OPTIONS}
                  DEPS GTest::gtest nlohmann_json::nlohmann_json HEADERS ${KLUMO_TEST_PCH_HEADERS})
  endif()
endfunction()

# klumo_test(NAME SOURCES a_test.cc DEPS klumo_x [DOCKER] [UNREGISTERED])
# A GoogleTest executable whose cases are registered with CTest one by one.
# UNREGISTERED: only built; the caller adds the test that runs it.
# DOCKER: the cases use the real Docker Engine and registry that the
# "docker" fixture starts once per ctest run (tests/support/CMakeLists.txt).
function(klumo_test name)
  cmake_parse_arguments(ARG "DOCKER;UNREGISTERED" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  klumo_test_code(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # KLUMO_TEST_POSIX: 0 where POSIX modes and tools (the openssl command) are
  # missing, so that a case can leave out what cannot be checked there.
  if(WIN32)
    set(posix 0)
  else()
    set(posix 1)
  endif()
  target_compile_definitions(${name} PRIVATE
    KLUMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KLUMO_BINARY_DIR="${PROJECT_BINARY_DIR}"
    KLUMO_TEST_POSIX=${posix})
  if(ARG_UNREGISTERED)
    return()
  endif()
  # An empty value would swallow the next property name: add only what is set.
  set(props)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_DOCKER)
    list(APPEND props FIXTURES_REQUIRED docker ENVIRONMENT "KLUMO_DOCKER_DIR=${KLUMO_DOCKER_DIR}")
  endif()
  # Cross-built tests run under an emulator: their cases are listed when
  # ctest starts, one program after the other, rather than during the build.
  set(mode)
  if(CMAKE_CROSSCOMPILING)
    set(mode DISCOVERY_MODE PRE_TEST)
  endif()
  if(props)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${mode} PROPERTIES ${props})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${mode})
  endif()
endfunction()
