# Checks that tests/fixtures/offline-addresses.env, the list the tests start
# the program from, closes every variable that points the program at an
# outside address (MIREVAK_*_URL, MIREVAK_*_ENDPOINT in src/), and that each
# of its addresses is on the loopback interface. Run as a test:
#   cmake -DSOURCE_DIR=<repo> -P cmake/CheckOfflineAddresses.cmake
#
cmake_minimum_required(VERSION 3.25)

set(list_file "${SOURCE_DIR}/tests/fixtures/offline-addresses.env")
file(STRINGS "${list_file}" entries REGEX "^[A-Z_]+=")
set(listed "")
set(problems "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "=.*" "" name "${entry}")
  string(REGEX REPLACE "^[A-Z_]+=" "" address "${entry}")
  list(APPEND listed "${name}")
  if(NOT address MATCHES "^http://127\\.0\\.0\\.1:[0-9]+/")
    list(APPEND problems "${name} is not on loopback: ${address}")
  endif()
endforeach()

file(GLOB_RECURSE sources "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.cc" "${SOURCE_DIR}/src/*.h")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "MIREVAK_[A-Z_]*(URL|ENDPOINT)")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "MIREVAK_[A-Z_]*(URL|ENDPOINT)" names "${line}")
    foreach(name IN LISTS names)
      if(NOT name IN_LIST listed)
        file(RELATIVE_PATH where "${SOURCE_DIR}" "${source}")
        list(APPEND problems "${name} (${where}) is not in the list")
      endif()
    endforeach()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES problems)
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${list_file}:\n  ${text}")
endif()
