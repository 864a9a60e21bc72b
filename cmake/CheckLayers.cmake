# Checks that every folder of src/ includes only its own headers and those of
# the layers below it. Run as a test:
#   cmake -DSOURCE_DIR=<repo>/src -P cmake/CheckLayers.cmake
#
cmake_minimum_required(VERSION 3.25)

# The layers, lowest first. Folders on one line are peers: they may not
# include each other. A new subsystem folder gets a place here; folders
# listed here that do not exist yet are fine.
set(MV_LAYERS
  "base"
  "records"
  "commands"
  "store member platform updater"
  "runtimes"
  "agent"
  "turns"
  "projects"
  "contracts schedule recording"
  "workflows"
  "app"
)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "CheckLayers: SOURCE_DIR must name the src folder")
endif()

# folder -> layer number
set(rank 0)
set(known_folders "")
foreach(layer IN LISTS MV_LAYERS)
  string(REPLACE " " ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(rank_of_${folder} ${rank})
    list(APPEND known_folders ${folder})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

file(GLOB entries LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(problems "")
foreach(folder IN LISTS entries)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${folder}")
    continue()
  endif()
  if(NOT DEFINED rank_of_${folder})
    string(APPEND problems "  src/${folder}/ has no layer: add it to MV_LAYERS in cmake/CheckLayers.cmake\n")
    continue()
  endif()
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.cc")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" target "${line}")
      if(target STREQUAL folder)
        continue()
      endif()
      # Only includes of our own folders are judged (not "unicode/...").
      if(NOT target IN_LIST known_folders AND NOT IS_DIRECTORY "${SOURCE_DIR}/${target}")
        continue()
      endif()
      file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${source}")
      if(NOT DEFINED rank_of_${target})
        string(APPEND problems "  ${shown} includes ${target}/, which has no layer\n")
      elseif(NOT rank_of_${target} LESS rank_of_${folder})
        string(APPEND problems "  ${shown} includes ${target}/, which is not below ${folder}/\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "A folder includes a layer that is not below it:\n${problems}")
endif()
message(STATUS "Every folder of src/ includes only the layers below it.")
