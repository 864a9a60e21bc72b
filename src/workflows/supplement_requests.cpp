/*
 * Decides whether a supplement request may become a task, and where its output may go.
 * validate_supplement_task_request runs the cheap field checks first, then the output and metadata
 * paths, then each reference on disk, and stops at the first refusal. The output folder comes from
 * the project manifest, with a fixed default when the manifest gives no usable one.
 * drop_unsupported_video_references is meant for a request that has passed, because validation is
 * what demands the confirmation. Nothing here writes to the project.
 */
#include "workflows/supplement_requests.h"
#include "base/cause.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "base/checked_join.h"
#include "base/files_within.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/text.h"
#include "projects/project_paths.h"
#include "workflows/supplement_tasks.h"
#include "workflows/workflow_refusals.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;
using records::StartSupplementTaskRequest;
using records::SupplementTaskReference;

namespace {

// Also the answer when the manifest is unreadable, malformed or names a folder outside the
// project.
constexpr std::string_view kDefaultFolder = "补镜头";

Status refuse(std::string text) { return fail(AppError::message(std::move(text))); }

// A decimal number exactly as written: optional sign, digits, fraction,
// exponent; no white space.
std::optional<double> parse_decimal(std::string_view text) {
  // std::from_chars takes no leading plus, so one is removed by hand. The second sign check keeps
  // "+-5" from then being read as -5.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "9:1" stops at the colon and "9 " at the space, and both give
  // none.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool has_kind(const std::vector<SupplementTaskReference>& references, std::string_view kind) {
  return std::any_of(references.begin(), references.end(), [kind](const auto& r) { return r.kind == kind; });
}

// True only when the path lies in the project and the status of an entry came back; each other
// outcome counts as not there.
bool entry_exists(const fs::path& root, const fs::path& path) {
  const auto below = projects::relative_path_in_project(root, path);
  if (!below) return false;
  const auto status = base::entry_status_within(root, *below);
  return status && status->has_value();
}

// Whether a regular file stands at `path` (a link followed only inside the
// project, else the containment refusal), judged on the file opened by
// descriptors.
Result<bool> is_regular_within(const fs::path& root, const fs::path& path) {
  const auto opened = MV_TRY(base::open_file_within(root, MV_TRY(projects::relative_path_in_project(root, path))));
  struct stat st {};
  // Nothing opened, a failed fstat and a folder all answer false, which check_reference reports as
  // a missing reference. Only a containment or open error travels on as an error.
  return opened && ::fstat(opened->fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

Status check_aspect_ratio(std::string_view ratio) {
  // Splits at the first colon: "16:9" gives 16 and 9, while "16:9:1" leaves "9:1" as the height,
  // which parse_decimal rejects.
  const std::size_t colon = ratio.find(':');
  if (colon == std::string_view::npos) return refuse(std::string(kAspectRatioShapeText));
  const auto width = parse_decimal(ratio.substr(0, colon));
  const auto height = parse_decimal(ratio.substr(colon + 1));
  // std::from_chars also reads "inf" and "nan", so finiteness is tested besides the sign.
  auto usable = [](const std::optional<double>& v) { return v && std::isfinite(*v) && *v > 0; };
  if (!usable(width) || !usable(height)) return refuse(std::string(kAspectRatioInvalidText));
  return {};
}

Status check_output_location(const fs::path& root, const StartSupplementTaskRequest& request) {
  const std::string folder = supplement_output_directory(root);
  const std::string output = projects::normalize_relative_path(request.outputPath);
  // The slash after the folder matters: with the folder "补镜头", the path "补镜头2/a.mp4" must not
  // pass.
  if (!output.starts_with(folder + "/") || !base::ascii_lowercase(output).ends_with(".mp4"))
    return refuse(std::string(kOutputFolderText) + " " + folder + " " + std::string(kOutputMp4Text));
  // The check above ignores case, so ".Mp4" gets this far and is refused here with its own text.
  if (!output.ends_with(".mp4") && !output.ends_with(".MP4")) return refuse(std::string(kOutputExtensionText));
  // The extension is four characters by now, so the cut can't underflow: "补镜头/a.mp4" gives
  // "补镜头/a", and the metadata path must be "补镜头/a.json".
  const std::string stem = output.substr(0, output.size() - 4);
  if (projects::normalize_relative_path(request.metadataPath) != stem + ".json")
    return refuse(std::string(kTraceNameText));
  return {};
}

// The nearest folder of `path` that exists must lie in the project once
// its links are followed, so the script never writes through a linked
// folder to somewhere else.
Status check_writable_within(const fs::path& root, const fs::path& path) {
  // The output's folders may not exist yet, so the walk climbs to the first one that does, or
  // stops at the root. With only "a" present, "a/b/c.mp4" is judged by "a".
  fs::path existing = path.parent_path();
  while (!existing.empty() && existing != root && !entry_exists(root, existing)) existing = existing.parent_path();
  auto canonical = projects::ensure_path_in_project(root, existing);
  if (!canonical) return refuse(canonical.error().display());
  return {};
}

Status check_new_output(const fs::path& root, const std::string& text) {
  // Looks at the text as sent, since check_output_location compared a normalized copy.
  if (fs::path(text).is_absolute()) return refuse(std::string(kOutputRelativeText));
  auto joined = projects::join_within_project(root, text);
  if (!joined) return refuse(joined.error().display());
  // A link counts as taken even when it leads nowhere.
  if (entry_exists(root, *joined)) return refuse(base::with_cause(kOutputExistsText, text, base::kFullWidthCauseMark));
  return check_writable_within(root, *joined);
}

// Kinds match exactly, so "Image" is refused. The path must be relative, join within the project,
// and name a regular file there.
Status check_reference(const fs::path& root, const SupplementTaskReference& reference) {
  if (reference.kind != "image" && reference.kind != "video" && reference.kind != "audio")
    return refuse(base::with_cause(kReferenceKindText, reference.kind, base::kFullWidthCauseMark));
  if (fs::path(reference.path).is_absolute()) return refuse(std::string(kReferenceRelativeText));
  auto joined = projects::join_within_project(root, reference.path);
  if (!joined) return refuse(joined.error().display());
  auto regular = is_regular_within(root, *joined);
  if (!regular) return refuse(regular.error().display());
  if (!*regular) return refuse(base::with_cause(kReferenceMissingText, reference.path, base::kFullWidthCauseMark));
  // The script uploads references: a link to a file outside the project
  // is refused like a path that leaves it.
  auto inside = projects::ensure_path_in_project(root, *joined);
  if (!inside) return refuse(inside.error().display());
  return {};
}

}  // namespace

// Never fails: each step that finds no usable value answers the default folder, so a damaged
// manifest doesn't block a request.
std::string supplement_output_directory(const fs::path& root) {
  auto text = base::read_document_within(root, ".mirevak/project_manifest.json");
  if (!text || !*text) return std::string(kDefaultFolder);
  auto manifest = json::parse(**text);
  if (!manifest || !manifest->is_object()) return std::string(kDefaultFolder);
  auto paths = manifest->find("paths");
  if (paths == manifest->end() || !paths->is_object()) return std::string(kDefaultFolder);
  auto supplements = paths->find("supplements");
  if (supplements == paths->end() || !supplements->is_string()) return std::string(kDefaultFolder);
  std::string normalized = projects::normalize_relative_path(supplements->get<std::string>());
  // A folder that can't be joined within the project is dropped here, so the prefix test on the
  // output path can't lead outside it.
  if (normalized.empty() || !projects::join_within_project(root, normalized)) return std::string(kDefaultFolder);
  return normalized;
}

Status validate_supplement_task_request(const fs::path& root, const StartSupplementTaskRequest& request) {
  // Comes first because registration later builds the state file's name from the job id.
  MV_TRY(validate_supplement_job_id(request.jobId));
  if (request.workflow != "drama" && request.workflow != "redraw") return refuse(std::string(kSupplementWorkflowText));
  if (base::is_blank(request.prompt)) return refuse(std::string(kPromptEmptyText));
  if (base::is_blank(request.model)) return refuse(std::string(kModelEmptyText));
  // Both ends are allowed: 3 and 15 pass, 2 and 16 are refused.
  if (!(request.durationSeconds >= 3 && request.durationSeconds <= 15)) return refuse(std::string(kDurationText));
  MV_TRY(check_aspect_ratio(request.aspectRatio));
  if (request.references.empty()) return refuse(std::string(kNoReferenceText));
  if (projects::is_minimax_h3_model(request.model)) {
    const std::string model(base::trim_unicode(request.model));
    // Video references are refused here unless the user confirmed losing them;
    // drop_unsupported_video_references then removes them without asking again.
    if (has_kind(request.references, "video") && !request.unsupportedVideoReferencesConfirmed)
      return refuse(model + " " + std::string(kNoVideoReferenceText));
    // An image is required even beside a confirmed video. Otherwise a video and an audio reference
    // would pass, and dropping the video would leave the audio alone.
    if (!has_kind(request.references, "image")) return refuse(model + " " + std::string(kAudioNeedsImageText));
  }
  // Only the lengths are compared; two empty lists pass.
  if (request.sourceShotIds.size() != request.sourceShotOrdinals.size()) return refuse(std::string(kShotCountsText));
  MV_TRY(check_output_location(root, request));
  // Both files must be new. The metadata path is already tied to the output's name, but its own
  // entry may still exist.
  MV_TRY(check_new_output(root, request.outputPath));
  MV_TRY(check_new_output(root, request.metadataPath));
  for (const SupplementTaskReference& reference : request.references) MV_TRY(check_reference(root, reference));
  return {};
}

// Takes the request by value, so the caller's copy keeps its references; for other models it comes
// back unchanged.
StartSupplementTaskRequest drop_unsupported_video_references(StartSupplementTaskRequest request) {
  if (projects::is_minimax_h3_model(request.model))
    std::erase_if(request.references, [](const SupplementTaskReference& r) { return r.kind == "video"; });
  return request;
}

}  // namespace mirevak::workflows
