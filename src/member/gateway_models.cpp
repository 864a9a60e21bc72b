/*
 * Fetches the gateway's model catalog and turns its loosely shaped JSON into GatewayModel records.
 * fetch_gateway_models obtains the API key, sends the request and parses the body, then hands the
 * JSON to parse_gateway_models, which locates the list and reads every entry through
 * first_string_field.
 */
#include "member/gateway_models.h"

#include <fmt/format.h>

#include "base/text.h"
#include "member/auth_state.h"
#include "member/headers.h"
#include "member/member_refusals.h"
#include "member/member_request.h"
#include "member/service_url.h"

namespace mirevak::member {

// The order of `keys` is the order of preference. A member that is missing, blank or not a string
// does not end the search: with keys "id" and "name", {"id": 7, "name": " m1 "} gives "m1".
std::optional<std::string> first_string_field(const Json& object, std::initializer_list<std::string_view> keys) {
  if (!object.is_object()) return std::nullopt;
  for (std::string_view key : keys) {
    auto it = object.find(std::string(key));
    if (it == object.end() || !it->is_string()) continue;
    std::string_view text = base::trim_unicode(it->get_ref<const std::string&>());
    if (!text.empty()) return std::string(text);
  }
  return std::nullopt;
}

Result<std::vector<records::GatewayModel>> parse_gateway_models(const Json& answer, std::string_view api_base_url) {
  const Json* list = &answer;
  // A "data" member is taken as soon as it exists, so a "data" that is not an array fails below
  // even if "models" holds a list.
  if (answer.is_object()) {
    if (auto data = answer.find("data"); data != answer.end()) {
      list = &*data;
    } else if (auto models = answer.find("models"); models != answer.end()) {
      list = &*models;
    }
  }
  if (!list->is_array()) return fail(AppError::message(std::string(kModelListInvalidText)));

  std::vector<records::GatewayModel> models;
  for (const Json& entry : *list) {
    // An entry that is not an object gives no name either, so it is skipped and does not fail the
    // whole list.
    auto model_name = first_string_field(entry, {"modelName", "model_name", "model", "id", "name"});
    if (!model_name) continue;
    records::GatewayModel model;
    model.id = first_string_field(entry, {"id", "value"}).value_or(*model_name);
    model.displayName = first_string_field(entry, {"displayName", "display_name", "name", "label"});
    // A display name that only repeats the name or id is dropped: {"name": "m1"} gives id and
    // modelName "m1" and no displayName, while {"id": "m1", "name": "One"} keeps "One".
    if (model.displayName == *model_name || model.displayName == model.id) model.displayName.reset();
    model.provider = kGatewayProvider;
    model.baseUrl = std::string(api_base_url);
    // Moved last, because the id and display name steps above still read it.
    model.modelName = std::move(*model_name);
    models.push_back(std::move(model));
  }
  if (models.empty()) return fail(AppError::message(std::string(kModelListEmptyText)));
  return models;
}

Result<std::vector<records::GatewayModel>> fetch_gateway_models(const std::filesystem::path& config_dir) {
  auto api_key = MV_TRY(stored_api_key(config_dir));
  if (!api_key) return fail(AppError::message(std::string(kNotSignedInText)));

  base::http::Request request;
  request.url = gateway_models_url();
  request.headers = gateway_headers(*api_key);
  const std::string text = MV_TRY(send_for_text(request, kReadModelListFailedText));
  auto answer = json::parse(text);
  if (!answer)
    return fail(AppError::message(
        fmt::format("{}: {}; body={}", kParseModelListFailedText, answer.error().text(), base::peer_excerpt(text))));
  return parse_gateway_models(*answer, gateway_api_base_url());
}

}  // namespace mirevak::member
