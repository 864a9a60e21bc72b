/*
 * Assembles a JSON document of services, each made by a small builder of its own, and a policy for
 * what the chat shows. The text is fixed except for the timestamp, which comes from the caller.
 * capability_services makes the base form, and default_capabilities starts from that result and
 * edits it, so a change to a shared builder reaches both forms. Members are added in a deliberate
 * order, because the edits in default_capabilities depend on which member stands last.
 */
#include "contracts/capabilities.h"

#include <string>
#include <string_view>

namespace mirevak::contracts {

namespace {

// The same Node command line in the three shells' syntax for a script under
// $MIREVAK_CORE_DIR/scripts/cli.
Json command_templates(std::string_view script, std::string_view args) {
  // The prefix must end in its shell's path separator, since the script name follows it directly.
  // The quotes keep the path one argument when the core directory contains spaces. With
  // "account-balance.js" and no arguments the posix line is node
  // "$MIREVAK_CORE_DIR/scripts/cli/account-balance.js", with no space left at the end.
  auto line = [&](std::string_view prefix) {
    std::string text = "node \"" + std::string(prefix) + std::string(script) + "\"";
    // The arguments are added as they stand and are the same in the three lines, so their own
    // quoting has to work in each shell. The callers use double quotes only.
    if (!args.empty()) text += " " + std::string(args);
    return text;
  };
  // The lines differ only in how they refer to MIREVAK_CORE_DIR and in the separator. The shell
  // expands the variable when the command runs; nothing is looked up here.
  Json t = Json::object();
  t["posix"] = line("$MIREVAK_CORE_DIR/scripts/cli/");
  t["powershell"] = line("$env:MIREVAK_CORE_DIR\\scripts\\cli\\");
  t["cmd"] = line("%MIREVAK_CORE_DIR%\\scripts\\cli\\");
  return t;
}

// A service of the core skill: its status, then its source.
Json core_service(std::string_view status) {
  // The callers pass one of two states: "available" for the recognition, whitelist and balance
  // services, and "requires-confirmation" for those that generate video. The latter also list an
  // explicit user confirmation among their requirements.
  Json s = Json::object();
  s["status"] = status;
  s["source"] = "mirevak-core";
  return s;
}

// These are names of environment variables, not their values. The first is the one the command
// templates expand.
Json core_keys() { return Json::array({"MIREVAK_CORE_DIR", "MIREVAK_API_KEY"}); }

// The angle-bracket part of the template is a placeholder to be replaced before the command is
// run. It stands inside the quotes so that a path with spaces remains one argument.
Json cloud_asr() {
  Json s = core_service("available");
  s["commandTemplates"] = command_templates(
      "run-workflow.js",
      "--workflow video-subtitle --video-file \"<local-source-mp4>\" --no-burn-subtitles --output-dir \".mirevak/runs\"");
  s["requires"] = core_keys();
  s["localMp4"] = "upload-through-openapi-first";
  return s;
}

// requiresAssetRefsBeforeGeneration is added last on purpose or not, but default_capabilities
// benefits from it: taking out the last member by swapping disturbs none of the others.
Json asset_whitelist() {
  Json s = core_service("available");
  s["commandTemplates"] =
      command_templates("project-assets.js",
                        "--action asset-create --file \"<local-reference-file>\" --asset-type Image --task-code "
                        "agent_sd2_volengine_asset_create");
  s["requires"] = core_keys();
  s["requiresAssetRefsBeforeGeneration"] = true;
  return s;
}

// The script takes no arguments, so its templates end at the closing quote. One stage is allowed
// by name and seven earlier ones are ruled out by name; a new stage that must not trigger a
// balance check belongs in the second list. The key appears under "auth" here, and there is no
// "requires" list.
Json credit_balance_check() {
  Json s = core_service("available");
  s["sourceOfTruth"] = "mirevak-openapi";
  s["commandTemplates"] = command_templates("account-balance.js", "");
  s["endpoint"] = "/open-api/v1/account/balance";
  s["auth"] = "MIREVAK_API_KEY";
  s["runOnlyAtStage"] = "pre-generation-confirmation";
  s["doNotRunDuring"] =
      Json::array({"capability-preflight", "source-inspection", "asr-dialogue", "source-shot-analysis",
                   "character-registry", "character-assets", "scene-prop-assets"});
  s["doNotUse"] = Json::array({"/member/analytics/balance", "desktop member/settings balance"});
  return s;
}

// This service fixes its model and works through assets, which is why the whitelist manifest is
// among its requirements. It appears only in the base form, as default_capabilities takes it out.
Json seedance_generation() {
  Json s = core_service("requires-confirmation");
  s["model"] = "sd2.0-720p";
  s["scope"] = Json::array({"main-group-video", "ep-canvas-supplement"});
  s["assetMode"] = "asset";
  s["requires"] =
      Json::array({"preGenerationSummary", "confirmedSegmentCount", "estimatedCredits", "openApiCreditBalance",
                   "assetWhitelistManifest", "reviewableFiles", "explicitUserConfirmation"});
  return s;
}

// Both forms carry this service. Its model is fixed, and the two false flags say that it neither
// takes the project's video model nor changes it, so a change of that model has no bearing here.
// video_generation excludes the action that this service covers.
Json character_reference_video_generation() {
  Json s = core_service("requires-confirmation");
  s["model"] = "sd2.0-fast-720p";
  s["taskCode"] = "sd_reference_fast_transcode_role_id";
  s["assetMode"] = "asset";
  s["readsProjectVideoModel"] = false;
  s["updatesProjectVideoModel"] = false;
  s["requires"] =
      Json::array({"confirmedCharacterVoicePlan", "scopeBoundEstimatedCredits", "explicitUserConfirmation"});
  return s;
}

// Names no fixed "model"; sd2.0-720p, which seedance_generation fixes, is only the recommendation
// here. The requirements differ to match: the whitelist manifest is gone, and the current
// catalogue, the exact model key and the reference mode derived from the catalogue take its place,
// which makes nine entries instead of seven.
Json video_generation() {
  Json s = core_service("requires-confirmation");
  s["capability"] = "image-to-video";
  s["catalogPath"] = "agent-skills/mirevak-core/references/model-catalog.md";
  s["defaultRecommendation"] = "sd2.0-720p";
  s["selectionScope"] = "per-video-task";
  s["excludedActions"] = Json::array({"character-reference-video"});
  s["requiresCurrentCatalogLookup"] = true;
  s["requiresExactModelKey"] = true;
  s["projectConfigVideoModelPolicy"] = "legacy-hint-only-not-task-authorization";
  s["referenceMode"] = "derive-from-selected-model-capabilities";
  s["requires"] = Json::array({"preGenerationSummary", "confirmedSegmentCount", "estimatedCredits",
                               "openApiCreditBalance", "currentModelCatalog", "exactTaskModelKey",
                               "catalogDerivedReferenceMode", "reviewableFiles", "explicitUserConfirmation"});
  return s;
}

}  // namespace

// Two calls with the same time give equal documents. default_capabilities relies on the service
// names used here and on seedanceGeneration and characterReferenceVideoGeneration coming last, in
// that order.
Json capability_services(base::TimePoint now) {
  Json services = Json::object();
  services["mirevakCloudAsr"] = cloud_asr();
  services["assetWhitelist"] = asset_whitelist();
  services["creditBalanceCheck"] = credit_balance_check();
  services["seedanceGeneration"] = seedance_generation();
  services["characterReferenceVideoGeneration"] = character_reference_video_generation();

  // A policy for the whole document rather than a service, so it stands beside "services". It
  // limits the chat to four kinds of message and sends the details to files.
  Json quiet = Json::object();
  quiet["enabled"] = true;
  quiet["chatShowsOnly"] =
      Json::array({"stage summary", "reviewable result links", "confirmation questions", "final outcome"});
  quiet["writeDetailsToFiles"] = true;

  Json doc = Json::object();
  doc["schemaVersion"] = 1;
  doc["mode"] = "preflight";
  doc["updatedAt"] = base::format_utc_timestamp(now);
  doc["services"] = std::move(services);
  doc["quietProductionMode"] = std::move(quiet);
  return doc;
}

Json default_capabilities(base::TimePoint now) {
  Json doc = capability_services(now);
  // Both references point into doc, and whitelist points at a member of services. The edits to
  // whitelist therefore come before services loses or gains a member, which may move its elements;
  // whitelist must not be used after that.
  Json& services = doc["services"];
  Json& whitelist = services["assetWhitelist"];
  // The flag demands asset references unconditionally, so it goes before the two conditions that
  // replace it are added. It is the last member of the whitelist, so the other members keep their
  // places.
  json::swap_remove(whitelist, "requiresAssetRefsBeforeGeneration");
  whitelist["requiredWhen"] = "selected-model-supports-asset-mode";
  whitelist["skipWhen"] = "selected-model-uses-direct-url-mode";
  // Swap-removal moves the last service into the freed place, the order
  // the drama form's files have always had.
  json::swap_remove(services, "seedanceGeneration");
  // Added after the removal so that it ends up last. The order becomes mirevakCloudAsr,
  // assetWhitelist, creditBalanceCheck, characterReferenceVideoGeneration, videoGeneration. Added
  // before the removal, it would itself be the last service and would be moved into the freed
  // fourth place.
  services["videoGeneration"] = video_generation();
  return doc;
}

}  // namespace mirevak::contracts
