#pragma once
// Supplement-shot tasks: the page's request to generate one more shot for a
// drama or redraw project, the reference files it names, and the task's own
// state record kept in ".mirevak/runs/supplement_tasks/<jobId>.json" (written
// indented with to_pretty there, compact with to_compact in answers).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace mirevak::records {

struct SupplementTaskReference {
  std::string kind;  // "image", "video" or "audio" for the start command
  std::string name;
  std::string path;  // project-relative
};

struct StartSupplementTaskRequest {
  std::string jobId;
  std::string workflow;  // "drama" or "redraw"
  std::string episode;
  std::string group;
  std::vector<std::string> sourceShotIds;
  std::vector<std::uint32_t> sourceShotOrdinals;
  std::string prompt;
  std::vector<SupplementTaskReference> references;
  std::string model;
  double durationSeconds = 0;
  std::string aspectRatio;
  std::string outputPath;
  std::string metadataPath;
  bool unsupportedVideoReferencesConfirmed = false;
};

// Task states written by this program and by the wrapper script.
inline constexpr std::string_view kSupplementStatusSubmitting = "submitting";
inline constexpr std::string_view kSupplementStatusRunning = "running";
inline constexpr std::string_view kSupplementStatusSuccess = "success";
inline constexpr std::string_view kSupplementStatusFailed = "failed";

// The request the task was started with, and what became of it.
struct SupplementTaskRecord : StartSupplementTaskRequest {
  std::string status;
  std::string taskCode;
  std::string taskNo;
  std::string resultUrl;
  std::string error;
  std::string failureCode;
  std::string createdAt;
  std::string updatedAt;
  std::string submittedAt;
  std::string completedAt;
  std::string dismissedAt;
  std::string runnerInstanceId;
  std::string heartbeatAt;
};

template <>
struct RecordInfo<SupplementTaskReference> {
  using T = SupplementTaskReference;
  static constexpr std::string_view name = "SupplementTaskReference";
  static constexpr auto fields =
      std::tuple{required("kind", &T::kind), required("name", &T::name), required("path", &T::path)};
};

template <>
struct RecordInfo<StartSupplementTaskRequest> {
  using T = StartSupplementTaskRequest;
  static constexpr std::string_view name = "StartSupplementTaskRequest";
  static constexpr auto fields = std::tuple{
      required("jobId", &T::jobId),
      required("workflow", &T::workflow),
      required("episode", &T::episode),
      required("group", &T::group),
      required("sourceShotIds", &T::sourceShotIds),
      required("sourceShotOrdinals", &T::sourceShotOrdinals),
      required("prompt", &T::prompt),
      required("references", &T::references),
      required("model", &T::model),
      required("durationSeconds", &T::durationSeconds),
      required("aspectRatio", &T::aspectRatio),
      required("outputPath", &T::outputPath),
      required("metadataPath", &T::metadataPath),
      defaulted("unsupportedVideoReferencesConfirmed", &T::unsupportedVideoReferencesConfirmed),
  };
};

template <>
struct RecordInfo<SupplementTaskRecord> {
  using T = SupplementTaskRecord;
  static constexpr std::string_view name = "SupplementTaskRecord";
  static constexpr auto fields = std::tuple{
      required("jobId", &T::jobId),
      required("workflow", &T::workflow),
      required("status", &T::status),
      required("episode", &T::episode),
      required("group", &T::group),
      required("sourceShotIds", &T::sourceShotIds),
      required("sourceShotOrdinals", &T::sourceShotOrdinals),
      required("prompt", &T::prompt),
      required("references", &T::references),
      required("model", &T::model),
      required("durationSeconds", &T::durationSeconds),
      required("aspectRatio", &T::aspectRatio),
      required("outputPath", &T::outputPath),
      required("metadataPath", &T::metadataPath),
      defaulted("unsupportedVideoReferencesConfirmed", &T::unsupportedVideoReferencesConfirmed),
      defaulted("taskCode", &T::taskCode),
      defaulted("taskNo", &T::taskNo),
      defaulted("resultUrl", &T::resultUrl),
      defaulted("error", &T::error),
      defaulted("failureCode", &T::failureCode),
      required("createdAt", &T::createdAt),
      required("updatedAt", &T::updatedAt),
      defaulted("submittedAt", &T::submittedAt),
      defaulted("completedAt", &T::completedAt),
      defaulted("dismissedAt", &T::dismissedAt),
      defaulted("runnerInstanceId", &T::runnerInstanceId),
      defaulted("heartbeatAt", &T::heartbeatAt),
  };
};

// The record of a newly registered task: the request's fields, status
// "submitting", both time stamps set to `now`, everything else empty.
SupplementTaskRecord new_supplement_task_record(const StartSupplementTaskRequest& request, const std::string& now);

}  // namespace mirevak::records
