#pragma once
// A model provider the user defines, and "models.json", the file that
// holds the list of them.

#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace mirevak::records {

struct CustomModelConfig {
  std::string id;  // empty until the model is saved
  std::optional<std::string> displayName;
  std::string provider;
  std::string apiKey;
  std::string baseUrl;
  std::string modelName;

  bool operator==(const CustomModelConfig&) const = default;
};

struct CustomModelsFile {
  std::vector<CustomModelConfig> models;

  bool operator==(const CustomModelsFile&) const = default;
};

// `id`, `displayName` and `baseUrl` may be missing, also at the end of the
// array form; null is taken only by `displayName`, which is left out
// rather than written as null.
template <>
struct RecordInfo<CustomModelConfig> {
  static constexpr std::string_view name = "CustomModelConfig";
  static constexpr auto fields = std::tuple{
      defaulted("id", &CustomModelConfig::id),
      defaulted("displayName", &CustomModelConfig::displayName).omit_when_empty(),
      required("provider", &CustomModelConfig::provider),
      required("apiKey", &CustomModelConfig::apiKey),
      defaulted("baseUrl", &CustomModelConfig::baseUrl),
      required("modelName", &CustomModelConfig::modelName),
  };
};

template <>
struct RecordInfo<CustomModelsFile> {
  static constexpr std::string_view name = "CustomModelsFile";
  static constexpr auto fields = std::tuple{defaulted("models", &CustomModelsFile::models)};
};

}  // namespace mirevak::records
