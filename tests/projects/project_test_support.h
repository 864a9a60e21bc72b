#pragma once
// Shared helpers of the project tests: a temporary folder with small file
// builders, and project services over a database in that folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "projects/project_services.h"
#include "store/database.h"

#include "support/temp_dir.h"

namespace mirevak::projects::testing {

using mirevak::testing::TempDir;

// Writes a file, creating its folders.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The display text of a failed result, or "ok".
template <class T>
std::string error_text(const Result<T>& result) {
  return result ? std::string("ok") : result.error().display();
}

template <class T>
T must(Result<T> result) {
  if (!result) throw std::runtime_error(result.error().display());
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Services over a database and a workspace folder inside `home`; the
// workspace set-up records what it was asked to prepare.
struct ServicesFixture {
  struct Prepared {
    std::filesystem::path root;
    std::string name;
    WorkflowBinding binding;
    bool created_by_app = false;
    std::string path_language;
  };

  explicit ServicesFixture(const std::filesystem::path& home)
      : database(must(store::Database::open_at(home / "config" / "mirevakvorn.sqlite"))),
        workspace(home / "workspace") {
    services.database = [db = database] { return Result<store::Database>(db); };
    services.workspace_dir = [dir = workspace] { return dir; };
    services.prepare_workspace = [this](const std::filesystem::path& root, const std::string& name,
                                        const WorkflowBinding& binding, bool created, std::string_view language) {
      prepared.push_back(Prepared{root, name, binding, created, std::string(language)});
      return prepare_result;
    };
    services.random_u32 = [] { return secure_random_u32(); };
  }

  store::Database database;
  std::filesystem::path workspace;
  ProjectServices services;
  std::vector<Prepared> prepared;
  Status prepare_result;
};

}  // namespace mirevak::projects::testing
