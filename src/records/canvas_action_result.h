#pragma once
// What a canvas action script (redraw or drama) prints on its standard
// output when it is done; answered to the page compactly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace mirevak::records {

struct RedrawCanvasActionResult {
  bool ok = false;
  std::string action;
  std::vector<std::string> changedFiles;
  std::vector<std::string> assetPaths;
  std::optional<std::string> messageForAi;
  std::vector<std::string> errors;
  std::optional<std::string> startedAt;
  std::optional<std::string> completedAt;
  std::uint64_t scannedFiles = 0;
  std::uint64_t updatedFiles = 0;
  std::uint64_t replacementCount = 0;
};

// The optional texts are defaulted rather than optional so that the array
// form may stop after `action`: a script that reports only the first values
// still reads.
template <>
struct RecordInfo<RedrawCanvasActionResult> {
  using T = RedrawCanvasActionResult;
  static constexpr std::string_view name = "RedrawCanvasActionResult";
  static constexpr auto fields = std::tuple{
      required("ok", &T::ok),
      required("action", &T::action),
      defaulted("changedFiles", &T::changedFiles),
      defaulted("assetPaths", &T::assetPaths),
      defaulted("messageForAi", &T::messageForAi),
      defaulted("errors", &T::errors),
      defaulted("startedAt", &T::startedAt),
      defaulted("completedAt", &T::completedAt),
      defaulted("scannedFiles", &T::scannedFiles),
      defaulted("updatedFiles", &T::updatedFiles),
      defaulted("replacementCount", &T::replacementCount),
  };
};

}  // namespace mirevak::records
