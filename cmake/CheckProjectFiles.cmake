# Checks that the project and workflow subsystems reach a project's files
# only through base/files_within (folder descriptors walked from the project
# folder): no listing, stat, rename, folder creation, read or write by path.
# Run as a test:
#   cmake -DSOURCE_DIR=<repo>/src -P cmake/CheckProjectFiles.cmake
#
cmake_minimum_required(VERSION 3.25)

# What goes by path: name, then the pattern that finds it.
set(MV_BY_PATH
  "listing" "directory_iterator|opendir[ \t]*\\("
  "rename" "(std|fs)?::rename[ \t]*\\("
  "folder creation" "create_directories|::mkdir[ \t]*\\("
  "removal" "fs::remove|remove_all|remove_tree|::rmdir[ \t]*\\(|::unlink[ \t]*\\("
  "copy" "copy_tree|fs::copy"
  "read" "base::read_file[ \t]*\\(|read_state_file[ \t]*\\(|std::[io]?fstream"
  "write" "base::atomic_write[ \t]*\\(|[^_a-z]open[ \t]*\\(.*O_CREAT"
  "stat" "::l?stat[ \t]*\\(|fs::(exists|is_directory|is_regular_file|is_symlink|status|symlink_status)[ \t]*\\("
)

# Files that go by path on purpose, with the kind and the reason. Nothing
# here is a file inside a project.
set(MV_BY_PATH_ALLOWED
  # The installed skills' folders (the resource folder), not a project.
  "workflows/project_types.cpp|listing"
  "workflows/project_types.cpp|stat"
  "workflows/skill_scripts.cpp|stat"
  # read_document_text serves those resource files.
  "workflows/json_documents.cpp|read"
  # The project folder itself: made in, or looked for in, the workspace
  # folder before it is a project.
  "projects/project_lifecycle.cpp|folder creation"
  "projects/project_lifecycle.cpp|stat"
  "projects/project_loading.cpp|stat"
  # The text's canonical place (links resolved, containment checked), which
  # callers then walk by descriptors.
  "projects/project_paths.cpp|stat"
  # The import's source: the file the user picked, outside the project.
  "projects/workspace_writing.cpp|stat"
)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "CheckProjectFiles: SOURCE_DIR must name the src folder")
endif()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/projects/*.cpp" "${SOURCE_DIR}/projects/*.h"
     "${SOURCE_DIR}/workflows/*.cpp" "${SOURCE_DIR}/workflows/*.h")
set(problems "")
foreach(source IN LISTS sources)
  file(STRINGS "${SOURCE_DIR}/${source}" lines)
  set(index 0)
  list(LENGTH MV_BY_PATH count)
  while(index LESS count)
    list(GET MV_BY_PATH ${index} kind)
    math(EXPR next "${index} + 1")
    list(GET MV_BY_PATH ${next} pattern)
    math(EXPR index "${index} + 2")
    if("${source}|${kind}" IN_LIST MV_BY_PATH_ALLOWED)
      continue()
    endif()
    foreach(line IN LISTS lines)
      # Comments may name what the code must not do.
      if(line MATCHES "^[ \t]*//")
        continue()
      endif()
      if(line MATCHES "${pattern}")
        string(STRIP "${line}" shown)
        string(APPEND problems "  src/${source}: ${kind} by path: ${shown}\n")
      endif()
    endforeach()
  endwhile()
endforeach()

if(problems)
  message(FATAL_ERROR "Project files are reached by path (use base/files_within):\n${problems}")
endif()
message(STATUS "src/projects and src/workflows reach project files only through base/files_within.")
