# Creates the credential store key file of an installation when it is missing:
# 16 random printable characters, from the system's random source. An existing
# key is never replaced, since the stored credentials can be read only with
# the key they were written with.
#   cmake -DKEY_FILE=<path> -DKEY_MODE=<600|644> -P store_key.cmake
# Also included by the install step with KEY_FILE and KEY_MODE already set.
if(NOT KEY_FILE)
  message(FATAL_ERROR "store_key.cmake: KEY_FILE is not set")
endif()
if(NOT EXISTS "${KEY_FILE}")
  file(READ /dev/urandom raw LIMIT 16 HEX)
  string(LENGTH "${raw}" raw_len)
  if(NOT raw_len EQUAL 32)
    message(FATAL_ERROR "store_key.cmake: cannot read 16 random bytes from /dev/urandom")
  endif()
  # 64 characters: each random byte modulo 64 picks one with equal chance.
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_")
  set(key "")
  foreach(i RANGE 0 30 2)
    string(SUBSTRING "${raw}" ${i} 2 byte_hex)
    math(EXPR index "0x${byte_hex} % 64")
    string(SUBSTRING "${alphabet}" ${index} 1 c)
    string(APPEND key "${c}")
  endforeach()
  if(KEY_MODE STREQUAL "644")
    set(perms OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  else()
    set(perms OWNER_READ OWNER_WRITE)
  endif()
  get_filename_component(key_dir "${KEY_FILE}" DIRECTORY)
  file(MAKE_DIRECTORY "${key_dir}")
  # Written under a temporary name and renamed, so a reader never sees half a key.
  set(tmp "${KEY_FILE}.tmp")
  file(WRITE "${tmp}" "${key}")
  file(CHMOD "${tmp}" PERMISSIONS ${perms})
  file(RENAME "${tmp}" "${KEY_FILE}")
  message(STATUS "Created the credential store key ${KEY_FILE}")
  # Run by `cmake --install`, the key made joins the install manifest, like
  # every file the install writes; a key kept from before is not listed, so
  # removing by the manifest never takes a key other installs still use.
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${KEY_FILE}")
endif()
