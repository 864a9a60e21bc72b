/*
 * Lists the images that messages mention in their metadata, those of the newest messages first.
 * One query loads a bounded window of messages with their conversation and project; each message's
 * JSON is then parsed, its candidates are gathered and tested for being images, and repeats are
 * dropped until enough entries are found. The query does not look into the metadata, so images in
 * messages older than the window are not listed.
 */
#include "store/drawing_artifacts.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "base/text.h"
#include "store/attachment_fields.h"
#include "store/message_metadata.h"
#include "store/text_fields.h"

namespace mirevak::store {

namespace {

constexpr std::uint32_t kDefaultLimit = 100;
constexpr std::int64_t kMinRowWindow = 200;
constexpr std::int64_t kMaxRowWindow = 5000;

// One message with the conversation and project it belongs to.
struct ArtifactRow {
  std::string message_id;
  std::string metadata_json;
  std::string created_at;
  std::string conversation_id;
  std::string conversation_title;
  std::string project_id;
  std::string project_name;
  std::string project_path;
  std::optional<std::string> project_type;
};

struct ImageEntry {
  std::string path;
  std::string label;
  std::optional<std::string> kind;
};

// The path without its query or fragment.
std::string_view path_before_query(std::string_view path) { return path.substr(0, path.find_first_of("?#")); }

// The words match anywhere in the kind, so "image/png" and "Photograph" both count. ASCII
// lowercasing leaves the bytes of the Chinese word as they are. An absent kind leaves the decision
// to the file extension.
bool is_image_kind(const std::optional<std::string>& kind) {
  if (!kind) return false;
  const std::string lower = base::ascii_lowercase(*kind);
  constexpr std::array<std::string_view, 4> kWords = {"image", "picture", "photo", "绘画"};
  return std::any_of(kWords.begin(), kWords.end(), [&](std::string_view w) { return lower.find(w) != lower.npos; });
}

bool has_image_extension(std::string_view path) {
  const std::string lower = base::ascii_lowercase(path_before_query(path));
  const auto dot = lower.rfind('.');
  // "a/b.PNG?w=3" yields "png". The last dot may stand in a folder name: "v1.2/file" yields
  // "2/file", which matches nothing. Without a dot the whole path is compared.
  const std::string_view extension =
      dot == lower.npos ? std::string_view(lower) : std::string_view(lower).substr(dot + 1);
  constexpr std::array<std::string_view, 7> kExtensions = {"png", "jpg", "gif", "jpeg", "webp", "heic", "avif"};
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

// The file name of the path, or the whole path when it has none.
std::string default_label(const std::string& path) {
  const std::string_view cut = path_before_query(path);
  // Both separators are cut, so Windows paths work as well. "/out/cat.png?v=2" becomes "cat.png",
  // while "shots/" leaves nothing and is shown whole.
  const auto slash = cut.find_last_of("/\\");
  const std::string_view last = slash == cut.npos ? cut : cut.substr(slash + 1);
  const std::string_view trimmed = base::trim_unicode(last);
  return trimmed.empty() ? path : std::string(trimmed);
}

std::optional<ImageEntry> image_entry(const Json& candidate) {
  auto path = attachment_path_value(candidate);
  if (!path) return std::nullopt;
  auto kind = first_text_field(candidate, {"kind", "type"});
  // Either sign is enough: a path without an extension passes with kind "image", and a .png path
  // passes whatever its kind says.
  if (!is_image_kind(kind) && !has_image_extension(*path)) return std::nullopt;
  auto label = first_text_field(candidate, {"label", "name", "title"});
  // The label is made before the path is moved into the entry, because default_label still reads
  // the path.
  std::string shown = label ? std::move(*label) : default_label(*path);
  return ImageEntry{std::move(*path), std::move(shown), std::move(kind)};
}

// The artifact candidates of a metadata root, in the order they are listed.
std::vector<const Json*> candidates_of(const Json& root) {
  // The pointers lead into root, so they are valid only while the parsed metadata lives and stays
  // unchanged.
  std::vector<const Json*> out;
  if (root.is_object()) {
    for (const char* list : {"artifacts", "userArtifacts"}) {
      auto it = root.find(list);
      if (it == root.end() || !it->is_array()) continue;
      for (const auto& element : *it) out.push_back(&element);
    }
    if (auto it = root.find("artifact"); it != root.end()) out.push_back(&*it);
  }
  // The root can be an artifact itself, in addition to any it lists. It comes last, so a listed
  // artifact with the same path takes precedence.
  if (attachment_path_value(root)) out.push_back(&root);
  return out;
}

// The message id breaks ties between equal timestamps, which keeps the order, and so the edge of
// the window, the same from call to call.
Result<std::vector<ArtifactRow>> newest_rows(Connection& connection, std::int64_t window) {
  return connection.query_all(
      "SELECT m.id, m.metadata_json, m.created_at, c.id, c.title, p.id, p.name, p.path, p.project_type"
      " FROM messages m"
      " JOIN conversations c ON m.conversation_id = c.id"
      " JOIN projects p ON c.project_id = p.id"
      " ORDER BY m.created_at DESC, m.id DESC LIMIT ?1",
      [](Row& r) {
        return ArtifactRow{r.text(0), r.text(1), r.text(2), r.text(3),         r.text(4),
                           r.text(5), r.text(6), r.text(7), r.optional_text(8)};
      },
      window);
}

}  // namespace

Result<std::vector<DrawingArtifactRecord>> list_drawing_artifacts(const Database& database, std::uint32_t limit) {
  // A limit of 0 is raised to 1, so the size check after each push holds for every limit.
  const std::uint32_t wanted = std::clamp(limit, std::uint32_t{1}, kMaxDrawingArtifacts);
  // Messages may hold no image, so twenty are read per wanted entry: 5 gives 100, raised to 200;
  // 100 gives 2000; anything above 250 is cut to 5000.
  const std::int64_t window = std::clamp(std::int64_t{wanted} * 20, kMinRowWindow, kMaxRowWindow);

  auto connection = MV_TRY(open_connection(database));
  auto rows = MV_TRY(newest_rows(connection, window));

  std::vector<DrawingArtifactRecord> result;
  std::unordered_set<std::string> seen;
  for (const auto& row : rows) {
    auto metadata = parse_message_metadata(row.metadata_json);
    // Metadata that gives no JSON skips only its own message and does not fail the listing.
    if (!metadata) continue;
    const Json* root = &*metadata;
    if (metadata->is_object()) {
      // The payload replaces the outer object entirely: artifacts or a summary beside it are not
      // read.
      if (auto payload = metadata->find("orchestratorEventPayload"); payload != metadata->end()) root = &*payload;
    }
    const auto summary = first_text_field(*root, {"summary", "message", "title"});

    std::size_t position = 0;
    for (const Json* candidate : candidates_of(*root)) {
      auto entry = image_entry(*candidate);
      if (!entry) continue;
      // A repeated path still uses up its position among the message's images.
      const std::size_t index = position++;
      // The newest mention of a path wins within a conversation, while another conversation may
      // list the same path again. For images a, a, b the ids end in :0 and :2, so an id does not
      // depend on which repeats were dropped.
      if (!seen.insert(row.project_id + ":" + row.conversation_id + ":" + entry->path).second) continue;
      result.push_back(DrawingArtifactRecord{row.message_id + ":" + std::to_string(index), row.project_id,
                                             row.project_name, row.project_path, row.project_type, row.conversation_id,
                                             row.conversation_title, std::move(entry->path), std::move(entry->label),
                                             std::move(entry->kind), summary, row.created_at});
      if (result.size() >= wanted) return result;
    }
  }
  return result;
}

Result<std::vector<DrawingArtifactRecord>> project_list_drawing_artifacts(const Database& database,
                                                                          std::optional<std::uint32_t> limit) {
  return list_drawing_artifacts(database, limit.value_or(kDefaultLimit));
}

}  // namespace mirevak::store
