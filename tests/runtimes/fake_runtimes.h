#pragma once
// Stand-ins for the Node, Codex and FFmpeg executables: small shell scripts
// that answer their version switch (and fail on anything else), laid out in
// folders the way real runtime packages are.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/temp_home.h"

namespace mirevak::runtimes::testing {

namespace fs = std::filesystem;
using app::testing::read_text;
using app::testing::ScopedEnv;
using app::testing::TempDir;
using app::testing::write_text;

inline void write_script(const fs::path& path, const std::string& body, mode_t mode = 0755) {
  write_text(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), mode);
}

// An executable that prints `answer` when called with `switch_arg` alone.
inline void write_versioned(const fs::path& path, const std::string& switch_arg, const std::string& answer) {
  write_script(path, "[ \"$1\" = \"" + switch_arg + "\" ] || exit 2\necho '" + answer + "'");
}

// node answers "v{version}"; npm and npx run only with this folder's node
// first on PATH, as the real launchers need their interpreter.
inline void make_node_dir(const fs::path& dir, const std::string& version) {
  write_versioned(dir / "node", "--version", "v" + version);
  const std::string shim = "[ \"$(command -v node)\" = \"" + (dir / "node").string() +
                           "\" ] || exit 3\n[ \"$1\" = \"--version\" ] || exit 2\necho 10.9.0";
  write_script(dir / "npm", shim);
  write_script(dir / "npx", shim);
}

inline void make_codex_dir(const fs::path& dir, const std::string& version) {
  write_versioned(dir / "codex", "--version", "codex-cli " + version);
}

inline void make_ffmpeg_dir(const fs::path& dir, const std::string& version) {
  write_versioned(dir / "ffmpeg", "-version", "ffmpeg version " + version + " Copyright (c) the authors");
  write_versioned(dir / "ffprobe", "-version", "ffprobe version " + version + " Copyright (c) the authors");
}

}  // namespace mirevak::runtimes::testing
