#pragma once
// The content of a concurrency slot's "lease.json". The agent child's
// tooling writes these files; the application only reads them, to release
// the slots its own children held.

#include <string>

#include "records/record.h"

namespace mirevak::records {

struct LeaseMetadata {
  std::string owner;  // the owner id given to the child that holds the slot

  bool operator==(const LeaseMetadata&) const = default;
};

// Further members the tooling writes are skipped.
template <>
struct RecordInfo<LeaseMetadata> {
  static constexpr std::string_view name = "LeaseMetadata";
  static constexpr auto fields = std::tuple{required("owner", &LeaseMetadata::owner)};
};

}  // namespace mirevak::records
