/*
 * Chooses the gateway model a scheduled task runs with and turns it into a config with trimmed
 * texts. A wanted id is looked up first; fallback allows the first model of the list when the id
 * is unknown or blank, and without it both cases are refused.
 */
#include "schedule/model_choice.h"

#include "base/text.h"
#include "schedule/schedule_refusals.h"

namespace mirevak::schedule {

namespace {

std::string without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

Result<records::CodexSelectedModelConfig> resolve_scheduled_task_model(const std::vector<records::GatewayModel>& models,
                                                                       const std::optional<std::string>& wanted_id,
                                                                       bool fallback) {
  std::string_view wanted = wanted_id ? base::trim_unicode(*wanted_id) : std::string_view{};
  const records::GatewayModel* chosen = nullptr;
  if (!wanted.empty()) {
    // Refused even with fallback set, since front() on an empty list is undefined.
    if (models.empty()) return fail(AppError::message(std::string(kChosenModelUnavailableText)));
    for (const auto& model : models) {
      if (model.id == wanted) {
        chosen = &model;
        break;
      }
    }
    if (!chosen && !fallback) return fail(AppError::message(std::string(kChosenModelUnavailableText)));
    if (!chosen) chosen = &models.front();
  } else {
    if (!fallback || models.empty()) return fail(AppError::message(std::string(kNoDefaultModelText)));
    chosen = &models.front();
  }

  records::CodexSelectedModelConfig config;
  config.provider = std::string(base::trim_unicode(chosen->provider));
  config.displayName = chosen->displayName;
  config.modelName = std::string(base::trim_unicode(chosen->modelName));
  // Trimmed first, so that slashes followed by spaces go too. A url of slashes alone becomes empty
  // and is refused below, while provider and displayName may stay empty.
  config.baseUrl = without_trailing_slashes(base::trim_unicode(chosen->baseUrl));
  if (config.modelName.empty() || config.baseUrl.empty())
    return fail(AppError::message(std::string(kDefaultModelIncompleteText)));
  return config;
}

}  // namespace mirevak::schedule
