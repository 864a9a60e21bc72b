#include "records/supplement_task.h"

namespace mirevak::records {

SupplementTaskRecord new_supplement_task_record(const StartSupplementTaskRequest& request, const std::string& now) {
  SupplementTaskRecord record;
  record.jobId = request.jobId;
  record.workflow = request.workflow;
  record.status = std::string(kSupplementStatusSubmitting);
  record.episode = request.episode;
  record.group = request.group;
  record.sourceShotIds = request.sourceShotIds;
  record.sourceShotOrdinals = request.sourceShotOrdinals;
  record.prompt = request.prompt;
  record.references = request.references;
  record.model = request.model;
  record.durationSeconds = request.durationSeconds;
  record.aspectRatio = request.aspectRatio;
  record.outputPath = request.outputPath;
  record.metadataPath = request.metadataPath;
  record.unsupportedVideoReferencesConfirmed = request.unsupportedVideoReferencesConfirmed;
  record.createdAt = now;
  record.updatedAt = now;
  return record;
}

}  // namespace mirevak::records
