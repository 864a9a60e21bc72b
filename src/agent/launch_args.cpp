/*
 * Builds the Codex child's arguments and tidies the model choice some of them come from.
 * normalize_model_config cleans a choice, and prepare_codex_launch turns one into "-c" pairs,
 * asking the gateway and Ark checks how to cut the base URL and whether to name a key variable.
 * The API key itself stays out of both the arguments and the metadata: the arguments carry just
 * the name of the environment variable. No state is kept between calls.
 */
#include "agent/launch_args.h"

#include <fmt/format.h>

#include "agent/agent_refusals.h"
#include "base/cause.h"
#include "base/json.h"
#include "base/text.h"

namespace mirevak::agent {

namespace {

constexpr std::string_view kProviderId = "mirevak_selected_model";

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty: an empty one matches at each position and the loop
// would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string trimmed(std::string_view text) { return std::string(base::trim_unicode(text)); }

std::string without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::string json_quote_string(std::string_view text) {
  try {
    return json::dump_compact(Json(std::string(text)));
  } catch (const std::exception&) {
    // Text the serializer throws on becomes an empty literal, so callers can append the result
    // after "=" without handling an error.
    return "\"\"";
  }
}

std::string developer_instructions(bool english) {
  std::string text = trimmed(developer_instructions_template());
  replace_all(text, "{{MIREVAK_UI_LANGUAGE}}", english ? "en-US" : "zh-CN");
  replace_all(text, "{{MIREVAK_DISTRIBUTION_REGION}}", kReleaseRegion);
  return text;
}

std::vector<std::string> build_codex_app_server_args(bool english) {
  // Each "-c" must stand directly before its key=value item. String values carry their own quotes
  // inside the item; the instructions go through json_quote_string so that their quotes and line
  // breaks stay within one literal.
  return {
      "app-server",
      "--listen",
      "stdio://",
      "-c",
      "approval_policy=\"never\"",
      "-c",
      "sandbox_mode=\"danger-full-access\"",
      "-c",
      "skills.include_instructions=false",
      "-c",
      "skills.bundled.enabled=false",
      "-c",
      "developer_instructions=" + json_quote_string(developer_instructions(english)),
      // No "features.powershell_utf8": a Windows-only feature, which the CLI
      // here answers with a warning at the start of every turn.
  };
}

std::optional<CodexSelectedModelConfig> normalize_model_config(const std::optional<CodexSelectedModelConfig>& config) {
  if (!config) return std::nullopt;
  CodexSelectedModelConfig out;
  out.modelName = trimmed(config->modelName);
  if (out.modelName.empty()) return std::nullopt;
  out.provider = trimmed(config->provider);
  out.apiKey = trimmed(config->apiKey);
  // Whitespace goes first, since a trailing blank would hide the slash: "host/v1/ " becomes
  // "host/v1".
  out.baseUrl = without_trailing_slashes(base::trim_unicode(config->baseUrl));
  if (config->displayName) {
    auto name = trimmed(*config->displayName);
    if (!name.empty()) out.displayName = std::move(name);
  }
  return out;
}

std::optional<std::string> codex_model_metadata(const std::optional<CodexSelectedModelConfig>& config) {
  if (!config) return std::nullopt;
  Json metadata = Json::object();
  metadata["provider"] = config->provider;
  // A missing display name is written as null, so the key is there either way.
  metadata["displayName"] = config->displayName ? Json(*config->displayName) : Json(nullptr);
  metadata["modelName"] = config->modelName;
  metadata["baseUrl"] = config->baseUrl;
  return json::dump_compact(metadata);
}

bool is_gateway_model_provider(const CodexSelectedModelConfig& config) {
  return base::equals_ignore_ascii_case(base::trim_unicode(config.provider), "mirevak-gateway");
}

bool is_ark_model_provider(const CodexSelectedModelConfig& config) {
  const std::string provider = base::ascii_lowercase(base::trim_unicode(config.provider));
  if (provider == "ark" || provider == "volcengine" || provider == "volc-engine" || provider == "volcengine-ark") {
    return true;
  }
  const std::string url = base::ascii_lowercase(base::trim_unicode(config.baseUrl));
  // None of the three hosts is a substring of another, so the general host does not cover the
  // regional ones.
  for (std::string_view host : {kArkShanghaiHost, kArkBeijingHost, kArkGeneralHost}) {
    if (url.find(host) != std::string::npos) return true;
  }
  return false;
}

std::string normalize_model_base_url(const CodexSelectedModelConfig& config) {
  std::string url = without_trailing_slashes(base::trim_unicode(config.baseUrl));
  // The gateway is checked first, so a gateway choice whose URL names an Ark host loses "/v1" and
  // not "/responses". The slashes are already gone by now, so "host/v1/" ends as "host".
  if (is_gateway_model_provider(config)) {
    if (url.ends_with("/v1")) url.resize(url.size() - 3);
  } else if (is_ark_model_provider(config)) {
    if (url.ends_with("/responses")) url.resize(url.size() - 10);
  }
  return url;
}

std::vector<std::string> prepare_codex_launch(const CodexSelectedModelConfig& config,
                                              const std::optional<std::string>& base_url_override) {
  const std::string prefix = "model_providers." + std::string(kProviderId) + ".";
  std::vector<std::string> args;
  auto add = [&](std::string item) {
    args.push_back("-c");
    args.push_back(std::move(item));
  };
  add("model_provider=" + json_quote_string(kProviderId));
  add("model=" + json_quote_string(config.modelName));
  add(prefix + "name=" + json_quote_string(config.displayName ? *config.displayName : config.provider));
  add(prefix + "wire_api=" + json_quote_string("responses"));
  add(prefix + "requires_openai_auth=false");
  add(prefix + "http_headers.User-Agent=" + json_quote_string("codex_appserver"));
  // An override is used exactly as given, without normalizing; an empty one leaves base_url out
  // altogether.
  const std::string base_url = base_url_override ? *base_url_override : normalize_model_base_url(config);
  if (!base_url.empty()) add(prefix + "base_url=" + json_quote_string(base_url));
  // The gateway names the key variable even when the choice has no key of its own; any other
  // choice without a key gets no env_key.
  if (!config.apiKey.empty() || is_gateway_model_provider(config)) {
    add(prefix + "env_key=" + json_quote_string(kModelApiKeyEnv));
  }
  return args;
}

std::string codex_executable_missing_error(bool not_found, std::string_view error_text, std::string_view executable,
                                           const std::optional<std::string>& bootstrap_error) {
  // When the executable was not found, the message names it and error_text is ignored; otherwise
  // error_text alone is the cause.
  const std::string cause =
      not_found ? fmt::format("{} `{}`", kNoCodexExecutableText, executable) : std::string(error_text);
  std::string text = base::with_cause(kLaunchFailedText, cause);
  if (bootstrap_error) text += std::string(kRuntimePrepFailedText) + *bootstrap_error;
  return text;
}

}  // namespace mirevak::agent
