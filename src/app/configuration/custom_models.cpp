/*
 * Keeps the user's model list in one JSON file that is read and rewritten whole. Storing and
 * removing take the same path: process mutex, file lock, fresh load, change to the list in memory,
 * atomic write. Loading and writing take no lock themselves, so code that changes the list must
 * hold both locks from load to write. The key lookup and the slug work only on what they are
 * passed and touch no file.
 */
#include "app/configuration/custom_models.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/app_refusals.h"
#include "app/configuration/config_dir.h"
#include "base/file_lock.h"
#include "base/fs.h"
#include "base/text.h"
#include "records/record.h"

namespace mirevak::app {

namespace fs = std::filesystem;
using records::CustomModelConfig;
using records::CustomModelsFile;

namespace {

// One save or delete at a time in this process, from reading the list to
// replacing the file; the file lock keeps other processes out meanwhile.
std::mutex& models_file_mutex() {
  // One mutex serves every path, so changes to two different files also wait for each other.
  static std::mutex mutex;
  return mutex;
}

std::string trimmed(std::string_view text) { return std::string(base::trim_unicode(text)); }

bool is_ascii_alnum(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

bool has_id(const std::vector<CustomModelConfig>& models, const std::string& id) {
  return std::any_of(models.begin(), models.end(), [&](const CustomModelConfig& m) { return m.id == id; });
}

// The caller must hold both locks and pass the list just loaded, or two saves could settle on the
// same id. With "a-b" and "a-b-2" taken, the answer is "a-b-3".
std::string fresh_id(const std::vector<CustomModelConfig>& models, const CustomModelConfig& model) {
  std::string slug = custom_model_slug(model.provider, model.modelName);
  if (!has_id(models, slug)) return slug;
  for (std::uint64_t n = 2;; ++n) {
    std::string candidate = slug + "-" + std::to_string(n);
    if (!has_id(models, candidate)) return candidate;
  }
}

// Trims the fields and refuses a model that lacks one of them.
Status normalise(CustomModelConfig& model) {
  // A blank display name is not refused like the fields below; it becomes absent.
  if (model.displayName) {
    model.displayName = trimmed(*model.displayName);
    if (model.displayName->empty()) model.displayName.reset();
  }
  model.provider = trimmed(model.provider);
  model.apiKey = trimmed(model.apiKey);
  model.baseUrl = trimmed(model.baseUrl);
  model.modelName = trimmed(model.modelName);

  // The checks run after trimming, so a field of white space alone counts as empty. The first
  // empty field decides the message.
  if (model.provider.empty()) return fail(AppError::invalid_input(std::string(kProviderEmptyText)));
  if (model.apiKey.empty()) return fail(AppError::invalid_input(std::string(kApiKeyEmptyText)));
  if (model.baseUrl.empty()) return fail(AppError::invalid_input(std::string(kBaseUrlEmptyText)));
  if (model.modelName.empty()) return fail(AppError::invalid_input(std::string(kModelNameEmptyText)));
  return {};
}

}  // namespace

fs::path custom_models_file_path() { return resolve_app_data_dir() / kModelsFileName; }

std::optional<std::string> saved_model_api_key(const std::vector<CustomModelConfig>& models, std::string_view provider,
                                               std::string_view model_name, std::string_view base_url) {
  // Trims before cutting slashes, since a trailing space would hide them: "host/v1// " compares as
  // "host/v1".
  auto url = [](std::string_view text) {
    text = base::trim_unicode(text);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
  };
  for (const auto& model : models) {
    if (base::trim_unicode(model.provider) != base::trim_unicode(provider) ||
        base::trim_unicode(model.modelName) != base::trim_unicode(model_name) || url(model.baseUrl) != url(base_url))
      continue;
    // The first match ends the search even when its key is blank; a later model with the same
    // three values is not consulted.
    if (base::is_blank(model.apiKey)) return std::nullopt;
    return trimmed(model.apiKey);
  }
  return std::nullopt;
}

std::string custom_model_slug(std::string_view provider, std::string_view model_name) {
  // The joining "-" is a separator like any other: "Open AI" and "GPT_4.1" give "open-ai-gpt-4-1".
  // A hyphen is written only once a further letter or digit follows, so none is left at the end.
  const std::string joined = base::to_lower(trimmed(provider) + "-" + trimmed(model_name));
  std::string slug;
  bool pending_hyphen = false;
  base::for_each_code_point(joined, [&](const base::CodePoint& cp) {
    if (!is_ascii_alnum(cp.value)) {
      pending_hyphen = true;
      return;
    }
    // A run of other characters becomes one hyphen, and none at the start.
    if (pending_hyphen && !slug.empty()) slug.push_back('-');
    pending_hyphen = false;
    slug.push_back(static_cast<char>(cp.value));
  });
  return slug.empty() ? std::string("model") : slug;
}

Result<std::vector<CustomModelConfig>> load_custom_models(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::vector<CustomModelConfig>{};

  // A read, encoding or parse failure is returned as an error, not as an empty list, so a store or
  // remove stops before it could replace the file.
  auto text = MV_TRY(base::read_state_file(file));
  if (!base::is_valid_utf8(text)) return fail(AppError::io(file.string(), "stream did not contain valid UTF-8"));

  auto parsed = records::from_text<CustomModelsFile>(text);
  if (!parsed) return fail(json_error_at(file.string(), parsed.error().text()));
  return std::move(parsed->models);
}

Status write_custom_models_file(const fs::path& file, const std::vector<CustomModelConfig>& models) {
  const std::string bytes = records::to_pretty(CustomModelsFile{models});
  return base::atomic_write(file, bytes, {.mode = 0600, .create_parents = true});
}

Result<CustomModelConfig> store_custom_model(const fs::path& file, CustomModelConfig model) {
  // Runs before the locks, so a refused model neither waits nor touches the file.
  MV_TRY(normalise(model));

  std::lock_guard lock(models_file_mutex());
  const auto file_lock = MV_TRY(base::FileLock::take(file));
  // Must come after both locks: a list read earlier could lack a model saved meanwhile, and the
  // write would drop it.
  auto models = MV_TRY(load_custom_models(file));

  // An empty id is no error here but marks a new model, which is why normalise leaves the id
  // alone. A given id that the file lacks is kept and appended.
  model.id = trimmed(model.id);
  if (model.id.empty()) model.id = fresh_id(models, model);

  auto same = std::find_if(models.begin(), models.end(), [&](const CustomModelConfig& m) { return m.id == model.id; });
  if (same != models.end()) {
    *same = model;
  } else {
    models.push_back(model);
  }
  MV_TRY(write_custom_models_file(file, models));
  return model;
}

Result<bool> remove_custom_model(const fs::path& file, std::string_view id) {
  const std::string wanted = trimmed(id);
  if (wanted.empty()) return fail(AppError::invalid_input(std::string(kModelIdEmptyText)));

  std::lock_guard lock(models_file_mutex());
  const auto file_lock = MV_TRY(base::FileLock::take(file));
  auto models = MV_TRY(load_custom_models(file));

  // Erases all matches, whereas a store replaces only the first model with the id.
  const auto removed = std::erase_if(models, [&](const CustomModelConfig& m) { return m.id == wanted; });
  if (removed == 0) return false;
  MV_TRY(write_custom_models_file(file, models));
  return true;
}

}  // namespace mirevak::app
