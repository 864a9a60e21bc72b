#pragma once
// Where tests keep their pictures and other artifacts for a look after the
// run, beside the browser flows' screenshots: the folder MV_ARTIFACTS_DIR
// names, else test-artifacts/ in the build folder. Made when missing.

#include <cstdlib>
#include <filesystem>

namespace mirevak::testing {

inline std::filesystem::path artifacts_dir() {
  const char* named = std::getenv("MV_ARTIFACTS_DIR");
  const std::filesystem::path folder = named && *named
                                           ? std::filesystem::path(named)
                                           : std::filesystem::path(MV_BINARY_PATH).parent_path() / "test-artifacts";
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace mirevak::testing
