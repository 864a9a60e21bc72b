#pragma once
// Which single local file the page may load through the asset scheme when
// it asks for one: an existing regular media file inside a registered
// project or the recordings folder, or one the user attached from outside
// (the file itself, or one below a folder attached), never anything of the
// configuration directory (login state, database, settings).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace mirevak::projects {

// A file or folder the user attached to a message from outside the projects.
struct AttachedFromOutside {
  std::filesystem::path path;
  bool is_directory = false;
};

struct MediaGrantScope {
  std::vector<std::filesystem::path> project_folders;  // as stored; missing ones are passed over
  std::optional<std::filesystem::path> recordings_dir;
  std::filesystem::path config_dir;
  std::vector<AttachedFromOutside> attached;
};

// Whether the canonical `file` lies in the configuration directory (login
// state, database, settings), whose files no page command hands out or
// copies; false when that directory does not exist.
bool is_in_config_dir(const std::filesystem::path& config_dir, const std::filesystem::path& file);

// Whether the open file `fd` is one of the configuration directory's: where
// it is (its path as the system names it) lies in the directory, or the
// directory holds the same file (device and inode) under any name, so a
// hard link elsewhere or the directory bind-mounted at another path is
// refused too. Errors name `shown`.
Result<bool> is_config_dir_file(const std::filesystem::path& config_dir, int fd, const std::filesystem::path& shown);

// The canonical file to allow. Message "文件路径不能为空" for a blank path;
// every refusal is the Message "授权本地媒体文件失败: " and the reason.
Result<std::filesystem::path> media_file_to_grant(const std::string& path, const MediaGrantScope& scope);

}  // namespace mirevak::projects
