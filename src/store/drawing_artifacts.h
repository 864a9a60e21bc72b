#pragma once
// The images that chat messages record in their metadata, across every
// project and conversation, newest message first.
//
// A message names produced files (artifacts) in its metadata, directly or in
// the local task orchestrator's event under "orchestratorEventPayload". An
// artifact counts as an image by its kind ("image", "picture", "photo",
// "绘画") or by the extension of its path.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/record.h"
#include "store/database.h"

namespace mirevak::store {

struct DrawingArtifactRecord {
  std::string id;  // "{message id}:{position among the message's images}"
  std::string projectId;
  std::string projectName;
  std::string projectPath;
  std::optional<std::string> projectType;
  std::string conversationId;
  std::string conversationTitle;
  std::string path;
  std::string label;
  std::optional<std::string> kind;
  std::optional<std::string> summary;  // of the message
  std::string createdAt;               // of the message
};

inline constexpr std::uint32_t kMaxDrawingArtifacts = 500;

// At most `limit` images (1..500), looking at no more than 20 × limit of the
// newest messages (at least 200, at most 5000). A path reported again in the
// same conversation is listed once, from the newer message.
Result<std::vector<DrawingArtifactRecord>> list_drawing_artifacts(const Database& database, std::uint32_t limit);

// The body of the page's command: 100 images when no limit is given.
Result<std::vector<DrawingArtifactRecord>> project_list_drawing_artifacts(const Database& database,
                                                                          std::optional<std::uint32_t> limit);

}  // namespace mirevak::store

namespace mirevak::records {

template <>
struct RecordInfo<store::DrawingArtifactRecord> {
  using T = store::DrawingArtifactRecord;
  static constexpr std::string_view name = "DrawingArtifactRecord";
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("projectId", &T::projectId),
      required("projectName", &T::projectName),
      required("projectPath", &T::projectPath),
      optional("projectType", &T::projectType),
      required("conversationId", &T::conversationId),
      required("conversationTitle", &T::conversationTitle),
      required("path", &T::path),
      required("label", &T::label),
      optional("kind", &T::kind),
      optional("summary", &T::summary),
      required("createdAt", &T::createdAt),
  };
};

}  // namespace mirevak::records
