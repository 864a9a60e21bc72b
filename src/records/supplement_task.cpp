/*
 * Builds the first state record of a supplement task from its request.
 */
#include "records/supplement_task.h"

namespace mirevak::records {

SupplementTaskRecord new_supplement_task_record(const StartSupplementTaskRequest& request, const std::string& now) {
  SupplementTaskRecord record;
  // Assigns only the base part, leaving the record's own members at their defaults.
  static_cast<StartSupplementTaskRequest&>(record) = request;
  record.status = std::string(kSupplementStatusSubmitting);
  record.createdAt = now;
  record.updatedAt = now;
  return record;
}

}  // namespace mirevak::records
