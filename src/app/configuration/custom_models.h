#pragma once
// "models.json": the model providers the user defines. No copy is kept in
// memory; every operation reads the file anew. Saves and deletes hold one
// lock around their read-change-write, across processes too, so overlapping
// commands (of this program or another running on the same folder) cannot
// drop a change, and the file is replaced atomically with mode 0600 because it
// holds API keys (which are never logged).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/custom_models.h"

namespace mirevak::app {

// resolve_app_data_dir() / "models.json".
std::filesystem::path custom_models_file_path();

// The models of the file, in file order; a missing file is an empty list.
Result<std::vector<records::CustomModelConfig>> load_custom_models(const std::filesystem::path& file);

// Trims and checks the model, settles its id (the given one, else a fresh
// slug) and replaces the model with that id in place or appends it. Answers
// the model as stored.
Result<records::CustomModelConfig> store_custom_model(const std::filesystem::path& file,
                                                      records::CustomModelConfig model);

// Removes every model with the trimmed id; false (and no write) when none had it.
Result<bool> remove_custom_model(const std::filesystem::path& file, std::string_view id);

// Writes {"models": [...]} in the pretty form.
Status write_custom_models_file(const std::filesystem::path& file,
                                const std::vector<records::CustomModelConfig>& models);

// The API key of the first saved model with this provider, model name and
// base URL (each trimmed; the URL without trailing "/"); none when no saved
// model matches or its key is blank.
std::optional<std::string> saved_model_api_key(const std::vector<records::CustomModelConfig>& models,
                                               std::string_view provider, std::string_view model_name,
                                               std::string_view base_url);

// The id stem made from the provider and model names: lower case, every run
// of characters other than ASCII letters and digits one hyphen, no hyphen at
// either end. Falls back to "model" when nothing is left, so that a saved
// model always has an id it can be edited and deleted by.
std::string custom_model_slug(std::string_view provider, std::string_view model_name);

}  // namespace mirevak::app
