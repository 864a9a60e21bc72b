/*
 * Reads a release manifest's JSON into a checked version, notes and date, and finds the package
 * address and signature for one target. The parsed manifest keeps the whole JSON, so the package
 * can be looked up from it later. A missing package entry therefore does not fail the parse, only
 * the lookup.
 */
#include "updater/release_manifest.h"

#include "base/cause.h"
#include "base/time.h"
#include "updater/updater_refusals.h"

namespace mirevak::updater {

namespace {

std::optional<std::string> text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  // A value of another type counts as absent, so a numeric "version" makes the parser try "name".
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

Result<ReleaseManifest> parse_release_manifest(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return fail(AppError::message(base::with_cause(kManifestUndecodableText, parsed.error().text())));
  if (!parsed->is_object())
    return fail(AppError::message(base::with_cause(kManifestUndecodableText, "not a JSON object")));
  ReleaseManifest manifest;
  auto version = text_member(*parsed, "version");
  if (!version) version = text_member(*parsed, "name");
  if (!version) return fail(AppError::message(std::string(kVersionNotSetText)));
  std::string_view bare = *version;
  // Only one "v" is dropped: "v1.2.3" becomes "1.2.3", while "vv1.2.3" is refused by the version
  // parser.
  if (bare.starts_with('v')) bare.remove_prefix(1);
  auto semver = parse_semver(bare);
  if (!semver) return fail(AppError::message(base::with_cause(kVersionInvalidText, *version)));
  manifest.version_text = std::string(bare);
  manifest.version = std::move(*semver);
  manifest.notes = text_member(*parsed, "notes");
  // A missing date is accepted, but a malformed one refuses the whole manifest.
  if (auto date = text_member(*parsed, "pub_date")) {
    if (!base::parse_rfc3339(*date)) return fail(AppError::message(base::with_cause(kPubDateInvalidText, *date)));
    manifest.pub_date = std::move(date);
  }
  // Moved last, since the lookups above still read from the parsed JSON.
  manifest.raw = std::move(*parsed);
  return manifest;
}

Result<ReleasePackage> package_for_target(const Json& manifest, std::string_view target) {
  const Json* entry = &manifest;
  // Once "platforms" is an object, a target it lacks is an error, with no fallback to the
  // top-level address.
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end() && platforms->is_object()) {
    auto it = platforms->find(std::string(target));
    if (it == platforms->end() || !it->is_object()) return fail(AppError::message(std::string(kUrlNotSetText)));
    entry = &*it;
  }
  auto url = text_member(*entry, "url");
  if (!url || url->empty()) return fail(AppError::message(std::string(kUrlNotSetText)));
  auto signature = text_member(*entry, "signature");
  if (!signature || signature->empty()) return fail(AppError::message(std::string(kSignatureNotSetText)));
  return ReleasePackage{std::move(*url), std::move(*signature)};
}

}  // namespace mirevak::updater
