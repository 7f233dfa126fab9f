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

# The tests' precompiled header: GoogleTest and the standard headers that
# nearly every test file includes, parsed once per build instead of once per
# file, which is most of a test file's compile time. It holds no header of
# ours, so that a change to one of ours does not remake it. One target makes
# it and all test code reuses it (the compiler checks that their options
# match). Product code has none: g++ 12 at -O2 then reports its false
# "out of bounds" warnings of <string> in our files, and clang-tidy (tools/lint)
# cannot read a header g++ precompiled. KLUMOCTL_TEST_PCH=OFF leaves it out
# of the tests too, for clangd or clang-tidy on them.
set(KLUMO_TEST_PCH_HEADERS <gtest/gtest.h> <chrono> <filesystem> <fstream> <functional> <map>
    <memory> <mutex> <optional> <sstream> <string> <string_view> <thread> <utility> <vector>)

# klumo_library(NAME SOURCES a.cc b.cc DEPS lib1 lib2)
# A static library target klumo_NAME whose headers are included as "NAME/x.h".
function(klumo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(klumo_${name} STATIC ${ARG_SOURCES})
  target_include_directories(klumo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(klumo_${name} PRIVATE ${KLUMO_WARNINGS})
  target_link_libraries(klumo_${name} PUBLIC ${ARG_DEPS})
endfunction()

# klumo_test_code(TARGET): TARGET is test code: built without optimisation,
# with the tests' precompiled header (klumo_test_pch, made on first use,
# after the options of the whole build are set). GoogleTest's definitions
# come with it, as the header needs them.
function(klumo_test_code target)
  # ccache passes over every file compiled with a precompiled header unless
  # it may trust the header's macros and time stamps (it still hashes the
  # header itself).
  if(KLUMOCTL_TEST_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  if(KLUMOCTL_TEST_PCH AND NOT TARGET klumo_test_pch)
    set(stub ${PROJECT_BINARY_DIR}/klumo_test_pch.cc)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// Only here so that the target makes the tests' precompiled header.\n")
    add_library(klumo_test_pch OBJECT ${stub})
    target_compile_options(klumo_test_pch PRIVATE ${KLUMO_WARNINGS} ${KLUMO_TEST_CODE_OPTIONS})
    target_link_libraries(klumo_test_pch PRIVATE GTest::gtest)
    target_precompile_headers(klumo_test_pch PRIVATE ${KLUMO_TEST_PCH_HEADERS})
    if(launcher)
      set_target_properties(klumo_test_pch PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
    endif()
  endif()
  target_compile_options(${target} PRIVATE ${KLUMO_WARNINGS} ${KLUMO_TEST_CODE_OPTIONS})
  target_link_libraries(${target} PRIVATE GTest::gtest)
  if(KLUMOCTL_TEST_PCH)
    target_precompile_headers(${target} REUSE_FROM klumo_test_pch)
  endif()
  if(launcher)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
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
