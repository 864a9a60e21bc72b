#include "store/attachment_manifest.h"

#include <filesystem>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/files_within.h"
#include "base/json.h"
#include "store/log.h"
#include "store/text_fields.h"

namespace mirevak::store {

namespace {

// The members of a manifest entry that describe the file, in the order they
// are written into the message.
constexpr std::string_view kAttachmentKeys[] = {"name",        "path",         "mode",      "externalPath",
                                                "isDirectory", "thumbnailUrl", "previewUrl"};

struct ProjectRow {
  std::string id;
  std::string path;
};

struct MessageGroup {
  std::string message_id;
  Json attachments = Json::array();
};

// Lenient reading: a repeated key keeps its first place and its last value.
std::optional<Json> parse_lenient(std::string_view text, std::string* error = nullptr) {
  auto value = json::parse_last_wins(text);
  if (!value) {
    if (error) *error = value.error().text();
    return std::nullopt;
  }
  return std::move(*value);
}

bool has_text(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() && non_blank_text(it->get_ref<const std::string&>()).has_value();
}

// The entry's attachment object, or none when it names neither a file name
// nor a path.
std::optional<Json> attachment_of(const Json& entry) {
  Json attachment = Json::object();
  for (auto key : kAttachmentKeys) {
    auto it = entry.find(key);
    if (it != entry.end()) attachment[std::string(key)] = *it;
  }
  if (!has_text(attachment, "name") && !has_text(attachment, "path")) return std::nullopt;
  return attachment;
}

std::vector<MessageGroup> group_by_message(const Json& entries) {
  std::vector<MessageGroup> groups;
  std::unordered_map<std::string, std::size_t> index;
  for (const auto& entry : entries) {
    if (!entry.is_object()) continue;
    auto id_member = entry.find("messageId");
    if (id_member == entry.end() || !id_member->is_string()) continue;
    auto message_id = non_blank_text(id_member->get_ref<const std::string&>());
    if (!message_id) continue;
    auto attachment = attachment_of(entry);
    if (!attachment) continue;
    auto [slot, fresh] = index.try_emplace(*message_id, groups.size());
    if (fresh) groups.push_back(MessageGroup{*message_id});
    groups[slot->second].attachments.push_back(std::move(*attachment));
  }
  return groups;
}

// Reads the manifest's entries; none when the project has no usable manifest.
// The manifest is a file in the project, which anything working there may
// have replaced: it is reached through descriptors walked from the project
// folder (a link leading outside is refused), read only when it is a regular
// file, without blocking and up to the project document limit.
std::optional<Json> read_manifest_entries(const ProjectRow& project) {
  const auto file = std::filesystem::path(project.path) / kAttachmentManifestPath;
  auto text = base::read_document_within(project.path, kAttachmentManifestPath);
  if (!text) {
    database_log()->warn("读取项目附件 manifest 失败 projectId={} path={} error={}", project.id, file.string(),
                         text.error().display());
    return std::nullopt;
  }
  if (!*text) return std::nullopt;
  std::string error;
  auto manifest = parse_lenient(**text, &error);
  if (!manifest) {
    database_log()->warn("解析项目附件 manifest 失败 projectId={} path={} error={}", project.id, file.string(), error);
    return std::nullopt;
  }
  auto entries = manifest->find("entries");
  if (!manifest->is_object() || entries == manifest->end() || !entries->is_array()) return std::nullopt;
  return std::move(*entries);
}

Status apply_group(Connection& connection, const ProjectRow& project, MessageGroup& group) {
  auto metadata_text = MV_TRY(connection.query_one(
      "SELECT m.metadata_json FROM messages AS m JOIN conversations AS c ON c.id = m.conversation_id "
      "WHERE m.id = ?1 AND m.role = 'user' AND c.project_id = ?2",
      [](Row& r) { return r.text(0); }, group.message_id, project.id));
  if (!metadata_text) return {};

  auto metadata = parse_lenient(*metadata_text);
  if (!metadata || !metadata->is_object()) return {};
  auto existing = metadata->find("attachments");
  if (existing != metadata->end() && existing->is_array() && !existing->empty()) return {};

  (*metadata)["attachments"] = std::move(group.attachments);
  MV_TRY(connection.execute("UPDATE messages SET metadata_json = ?1 WHERE id = ?2", json::dump_compact(*metadata),
                            group.message_id));
  return {};
}

}  // namespace

Status migrate_attachment_manifests(Connection& connection) {
  auto projects = MV_TRY(connection.query_all("SELECT id, path FROM projects", [](Row& r) {
    return ProjectRow{r.text(0), r.text(1)};
  }));
  for (const auto& project : projects) {
    auto entries = read_manifest_entries(project);
    if (!entries) continue;
    for (auto& group : group_by_message(*entries)) {
      MV_TRY(apply_group(connection, project, group));
    }
  }
  return {};
}

}  // namespace mirevak::store
