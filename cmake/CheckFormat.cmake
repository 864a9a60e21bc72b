# Checks that the C++ sources follow .clang-format. Run as a test:
#   cmake -DSOURCE_DIR=<repo> -DCLANG_FORMAT=<clang-format> -P cmake/CheckFormat.cmake
# Fix what it reports with `clang-format -i <files>`.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}/src")
  message(FATAL_ERROR "CheckFormat: SOURCE_DIR must name the repository")
endif()
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "CheckFormat: clang-format was not found (scripts/install-deps.sh installs it)")
endif()

set(files "")
foreach(folder src tests bench tools)
  file(GLOB_RECURSE found "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.cc" "${SOURCE_DIR}/${folder}/*.h")
  list(APPEND files ${found})
endforeach()
# Generated or third-party text is not ours to format.
list(FILTER files EXCLUDE REGEX "/node_modules/")

execute_process(
  COMMAND "${CLANG_FORMAT}" --dry-run --Werror --style=file ${files}
  WORKING_DIRECTORY "${SOURCE_DIR}"
  RESULT_VARIABLE status
  ERROR_VARIABLE report)
if(NOT status EQUAL 0)
  string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted" offending "${report}")
  list(TRANSFORM offending REPLACE ":[0-9]+:[0-9]+: error: code should be clang-formatted" "")
  list(REMOVE_DUPLICATES offending)
  string(REPLACE ";" "\n  " listed "${offending}")
  message(FATAL_ERROR "These files are not formatted (clang-format -i <file>):\n  ${listed}")
endif()
