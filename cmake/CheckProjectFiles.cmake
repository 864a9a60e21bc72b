# Checks that the program reaches a project's files only through
# base/files_within (folder descriptors walked from the project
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
  "read" "base::read_file[ \t]*\\(|read_state_file[ \t]*\\(|std::[io]?fstream|file_size[ \t]*\\(|fopen[ \t]*\\(|new_from_file"
  "write" "base::atomic_write[ \t]*\\(|[^_a-z]open[ \t]*\\(.*O_CREAT"
  "stat" "::l?stat[ \t]*\\(|(fs|filesystem)::(exists|is_directory|is_regular_file|is_symlink|status|symlink_status)[ \t]*\\("
)

# Files that go by path on purpose: the file, the kinds it may use, and why
# what it reaches is no file inside a project (or is reached as a whole, not
# read). Every entry needs its reason.
set(MV_BY_PATH_ALLOWED
  # The primitives themselves, and the walk that resolves a text once.
  "base/fs.cpp" "copy,folder creation,listing,read,removal,stat,write" "the path primitives that the rest builds on"
  "base/fs.h" "copy,read,removal" "declarations of those primitives"
  "base/checked_join.cpp" "stat" "resolves a text to its canonical place, which callers then walk by descriptors"
  "base/files_within_entries.cpp" "listing" "lists a folder already open by descriptor (fdopendir)"
  "base/file_lock.cpp" "write" "lock files in the program's own folders"
  # The program's own files in the user's profile and the system.
  "app/configuration/auto_launch.cpp" "removal,stat,write" "the desktop session's autostart entry"
  "app/configuration/config_dir.cpp" "copy,stat" "the configuration folder and its migration"
  "app/configuration/custom_models.cpp" "read,stat,write" "the custom model list in the configuration folder"
  "app/configuration/settings.cpp" "read,rename,stat,write" "the settings file in the configuration folder"
  "app/configuration/workspace_dir.cpp" "copy,folder creation,listing,removal,stat"
  "the workspace move: copies and removes the workspace folder as a whole, links as links, step by journal"
  "app/configuration/workspace_dir.h" "copy,removal" "declarations of the workspace move's steps"
  "app/configuration/workspace_move_journal.cpp" "read,removal,stat,write" "the move journal in the configuration folder"
  "app/diagnostics/crash_log.cpp" "folder creation,write" "crash logs in the configuration folder"
  "app/diagnostics/issue_report.cpp" "read,removal,rename,stat" "the program's error log and the report archive it builds, moved to its name when written"
  "app/diagnostics/log_archive.cpp" "listing" "the program's log folder"
  "app/diagnostics/log_file_sink.cpp" "listing,removal,rename,stat,write" "the program's log files and their rotation"
  "app/diagnostics/zip_writer.cpp" "stat,write" "the report archive the user asked for"
  "app/shell/global_concurrency.cpp" "folder creation,listing,removal,stat" "the slot files shared by running copies"
  "app/shell/restart.cpp" "read" "/proc/self/cmdline"
  "member/auth_state.cpp" "read,removal,stat,write" "the login file in the configuration folder"
  "store/database.cpp" "removal,stat" "the store's database files in the configuration folder"
  "store/database_file.cpp" "stat" "the store's database file"
  "updater/minisign.cpp" "read" "the update package and its signature in the program's download folder"
  "updater/package_install.cpp" "removal,rename,stat" "the program's own installation"
  "updater/updater.cpp" "write" "the downloaded update package"
  # Runtimes (node, python, ffmpeg, codex) installed in the user's profile.
  "runtimes/archive.cpp" "copy,folder creation,listing,removal,stat,write" "runtime archives unpacked in the profile"
  "runtimes/housekeeping.cpp" "listing,removal,stat" "leftovers of runtime installs in the profile"
  "runtimes/install.cpp" "folder creation,removal" "runtime install folders in the profile"
  "runtimes/layout.cpp" "listing" "the runtime folders in the profile"
  "runtimes/manifest.cpp" "write" "the downloaded runtime manifest"
  "runtimes/probe.cpp" "stat" "runtime executables found on PATH or in the profile"
  "runtimes/runtime_swap.cpp" "folder creation,removal,stat" "swapping a runtime's install folder in the profile"
  "runtimes/version_file.cpp" "read,write" "a runtime's version file in the profile"
  # The agent's folders in the profile and the program's resources.
  "agent/ark_proxy.cpp" "removal,stat,write" "the model proxy's script in the run folder and node on PATH"
  "agent/child_env.cpp" "stat" "the program's resource folder"
  "agent/skills.cpp" "folder creation,listing,removal,stat" "the resource skills and their per-turn copies in the profile"
  # The system: processes, control groups, the user's folders.
  "platform/adopted_processes.cpp" "listing" "/proc"
  "platform/cgroup_leaf.cpp" "folder creation,listing,read,removal,stat" "the control group hierarchy"
  "platform/child_process.cpp" "listing" "/proc/self/fd"
  "platform/child_run.cpp" "stat" "executables looked up on PATH"
  "platform/proc_children.cpp" "listing" "/proc"
  "platform/process_marks.cpp" "folder creation,listing" "the run folder's process marks"
  "platform/user_folders.cpp" "read" "the desktop's user-dirs.dirs"
  # Window recordings go to the user's videos folder.
  "recording/ffmpeg/ffmpeg_mp4_encoder.cpp" "write" "the recording being written in the videos folder"
  "recording/window_recording.cpp" "folder creation,removal" "the videos folder and a recording's partial file"
  # The installed skills' folders (the resource folder), not a project.
  "workflows/project_types.cpp" "listing,stat" "the resource folder's skills"
  "workflows/skill_scripts.cpp" "stat" "the resource folder's skill scripts"
  "workflows/json_documents.cpp" "read" "read_document_text serves the resource folder's files"
  # The project folder itself, made in or looked for in the workspace folder
  # before it is a project.
  "projects/project_lifecycle.cpp" "folder creation,stat" "the project folder itself in the workspace folder"
  "projects/project_loading.cpp" "stat" "the project folder itself in the workspace folder"
  "projects/project_paths.cpp" "stat" "the text's canonical place, which callers then walk by descriptors"
  "projects/workspace_writing.cpp" "stat" "the import's source: the file the user picked, outside the project"
)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "CheckProjectFiles: SOURCE_DIR must name the src folder")
endif()

# Each entry: file, kinds, reason.
list(LENGTH MV_BY_PATH_ALLOWED allowed_count)
math(EXPR allowed_rest "${allowed_count} % 3")
if(NOT allowed_rest EQUAL 0)
  message(FATAL_ERROR "CheckProjectFiles: each allowed file needs its kinds and its reason")
endif()
set(allowed_pairs "")
set(index 0)
while(index LESS allowed_count)
  list(GET MV_BY_PATH_ALLOWED ${index} allowed_file)
  math(EXPR at "${index} + 1")
  list(GET MV_BY_PATH_ALLOWED ${at} allowed_kinds)
  math(EXPR at "${index} + 2")
  list(GET MV_BY_PATH_ALLOWED ${at} allowed_reason)
  math(EXPR index "${index} + 3")
  string(STRIP "${allowed_reason}" allowed_reason)
  if(allowed_reason STREQUAL "" OR NOT EXISTS "${SOURCE_DIR}/${allowed_file}")
    message(FATAL_ERROR "CheckProjectFiles: ${allowed_file} needs an existing file and a reason")
  endif()
  string(REPLACE "," ";" allowed_kinds "${allowed_kinds}")
  foreach(kind IN LISTS allowed_kinds)
    list(APPEND allowed_pairs "${allowed_file}|${kind}")
  endforeach()
endwhile()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cc")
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
    if("${source}|${kind}" IN_LIST allowed_pairs)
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
message(STATUS "src/ reaches project files only through base/files_within.")
