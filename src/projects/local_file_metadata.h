#pragma once
// Name, kind, size and times of any local file or folder (one the user
// picked outside the project, for instance).

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "records/record.h"

namespace mirevak::projects {

struct LocalFileMetadata {
  std::string path;  // canonical
  std::string name;
  bool isDir = false;
  std::optional<std::uint64_t> size;  // null for a folder
  std::string createdAt;
  std::string modifiedAt;

  bool operator==(const LocalFileMetadata&) const = default;
};

// InvalidInput "文件路径不能为空" for the empty text (not trimmed: a blank
// path fails as a missing one).
Result<LocalFileMetadata> local_file_metadata(const std::string& path);

}  // namespace mirevak::projects

namespace mirevak::records {

template <>
struct RecordInfo<projects::LocalFileMetadata> {
  using R = projects::LocalFileMetadata;
  static constexpr std::string_view name = "LocalFileMetadata";
  static constexpr auto fields = std::tuple{
      required("path", &R::path), required("name", &R::name),           required("isDir", &R::isDir),
      optional("size", &R::size), required("createdAt", &R::createdAt), required("modifiedAt", &R::modifiedAt),
  };
};

}  // namespace mirevak::records
