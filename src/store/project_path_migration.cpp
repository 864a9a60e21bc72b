/*
 * Moves stored project paths from one root directory to another. The old root and each path are
 * split into components and compared; a match yields the remainder, which is joined to the new
 * root. All new paths are worked out from a single read before the first update runs.
 */
#include "store/project_path_migration.h"

#include <utility>
#include <vector>

#include "store/projects.h"
#include "store/timestamp.h"
#include "store/transaction.h"

namespace mirevak::store {

namespace {

// "/" for an absolute path, then each named component.
std::vector<std::string_view> components(std::string_view path) {
  // For example "/home//u/./work/" gives "/", "home", "u", "work", while ".." is kept as an
  // ordinary name. The views point into the caller's text, which must outlive them.
  std::vector<std::string_view> out;
  if (path.starts_with('/')) out.emplace_back("/");
  std::size_t start = 0;
  // start may equal the size: the part is then empty and dropped, and the next start ends the
  // loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") out.push_back(part);
    start = end + 1;
  }
  return out;
}

struct PathChange {
  std::string project_id;
  std::string new_path;
};

}  // namespace

std::optional<std::string> path_below_root(std::string_view path, std::string_view root) {
  auto root_parts = components(root);
  auto path_parts = components(path);
  // The length test also keeps the loop below from indexing past the end of path_parts.
  if (root_parts.empty() || root_parts.size() > path_parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < root_parts.size(); ++i) {
    if (root_parts[i] != path_parts[i]) return std::nullopt;
  }
  std::string rest;
  for (std::size_t i = root_parts.size(); i < path_parts.size(); ++i) {
    if (!rest.empty()) rest += '/';
    rest += path_parts[i];
  }
  return rest;
}

std::string join_below_root(std::string_view root, std::string_view rest) {
  std::string joined(root);
  // "/" with "a" gives "/a", without a doubled separator; an empty root gets none, so the result
  // stays relative.
  if (!joined.empty() && !joined.ends_with('/')) joined += '/';
  joined += rest;
  return joined;
}

Result<std::uint64_t> migrate_project_paths(const Database& database, const std::string& old_root,
                                            const std::string& new_root) {
  auto connection = MV_TRY(open_connection(database));
  // The projects are read inside the transaction, so that one added or moved
  // meanwhile is not missed or overwritten.
  auto tx = MV_TRY(Transaction::begin(connection));
  auto projects = MV_TRY(fetch_all_projects(connection));

  std::vector<PathChange> changes;
  for (const auto& project : projects) {
    auto rest = path_below_root(project.path, old_root);
    if (rest) changes.push_back({project.id, join_below_root(new_root, *rest)});
  }
  // Only reads have run so far, so there is nothing to commit.
  if (changes.empty()) return std::uint64_t{0};

  std::string now = now_timestamp();
  for (const auto& change : changes) {
    MV_TRY(connection.execute("UPDATE projects SET path = ?1, updated_at = ?2 WHERE id = ?3", change.new_path, now,
                              change.project_id));
  }
  MV_TRY(tx.commit());
  return static_cast<std::uint64_t>(changes.size());
}

}  // namespace mirevak::store
