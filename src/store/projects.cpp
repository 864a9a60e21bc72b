/*
 * Reads and writes the rows of the projects table. Functions that take a Database open their own
 * connection; those that take a Connection work on one handed in, so they can run inside the
 * caller's transaction. A change that depends on stored values reads, decides and writes within
 * one transaction, and a refusal leaves before the commit. After an insert or update is committed
 * the row is read again, so the answer is what the table holds.
 */
#include "store/projects.h"

#include "store/operation_checks.h"
#include "store/operation_start.h"
#include "store/record_id.h"
#include "store/store_refusals.h"
#include "store/text_fields.h"
#include "store/timestamp.h"
#include "store/transaction.h"

namespace mirevak::store {

namespace {

// The shared start of the project queries, so that their columns stay in the order map_project_row
// expects.
const std::string kSelectProjects = "SELECT " + std::string(kProjectColumns) + " FROM projects";

Result<std::string> required_project_id(std::string_view project_id) {
  return required_text(project_id, kProjectIdEmptyText);
}

// The given text trimmed when it is given and not blank, else the stored one.
std::string given_or_stored(const std::optional<std::string>& given, const std::string& stored) {
  // For example, with "Old" stored, " New " gives "New" and a blank text gives "Old".
  if (auto text = optional_text(given)) return std::move(*text);
  return stored;
}

// The trimmed stored half of a binding when it has one, else the given one.
std::string stored_or_given(const std::optional<std::string>& stored, const std::string& given) {
  if (auto text = optional_text(stored)) return std::move(*text);
  return given;
}

// A write transaction and the project read inside it; InvalidInput kProjectMissingText
// for an unknown id.
Result<LockedRow<ProjectRecord>> begin_with_project(Connection& connection, const std::string& project_id) {
  return begin_with_row(connection, project_id, fetch_project, kProjectMissingText);
}

}  // namespace

// Columns are read by position, counted from 0 in kProjectColumns: managed is the seventh name
// there, hence 6. A column added or moved in that list must be changed here too.
ProjectRecord map_project_row(Row& row) {
  return ProjectRecord{
      .id = row.text(0),
      .name = row.text(1),
      .path = row.text(2),
      .createdAt = row.text(3),
      .updatedAt = row.text(4),
      .lastOpenedAt = row.optional_text(5),
      .managed = row.flag(6),
      .projectType = row.optional_text(7),
      .workflowSkillPath = row.optional_text(8),
  };
}

Result<std::optional<ProjectRecord>> fetch_project(Connection& connection, std::string_view project_id) {
  return connection.query_one(kSelectProjects + " WHERE id = ?1", map_project_row, project_id);
}

Result<std::optional<ProjectRecord>> fetch_project_by_path(Connection& connection, std::string_view path) {
  return connection.query_one(kSelectProjects + " WHERE path = ?1", map_project_row, path);
}

Result<std::optional<ProjectRecord>> get_project(const Database& database, std::string_view project_id) {
  // From here on opened.id is used, the id as it came out of the check, not the caller's text.
  auto opened = MV_TRY(open_for_id(database, required_project_id(project_id)));
  return fetch_project(opened.connection, opened.id);
}

Result<std::vector<ProjectRecord>> fetch_all_projects(Connection& connection) {
  // created_at settles ties in updated_at, which do occur: migrate_project_paths gives all the
  // rows it moves the same stamp.
  return connection.query_all(kSelectProjects + " ORDER BY updated_at DESC, created_at DESC", map_project_row);
}

Result<std::vector<ProjectRecord>> list_all_projects(const Database& database) {
  auto connection = MV_TRY(open_connection(database));
  return fetch_all_projects(connection);
}

Result<ProjectRecord> insert_project(const Database& database, std::string_view name, std::string_view path,
                                     bool managed, const std::optional<std::string>& project_type,
                                     const std::optional<std::string>& workflow_skill_path) {
  // Both texts are checked before the database is opened; when both are blank, the name's message
  // is the one given.
  auto trimmed_name = non_blank_text(name);
  if (!trimmed_name) return fail(AppError::invalid_input(std::string(kProjectNameEmptyText)));
  auto trimmed_path = non_blank_text(path);
  if (!trimmed_path) return fail(AppError::invalid_input(std::string(kProjectFolderEmptyText)));
  auto type = optional_text(project_type);
  auto skill_path = optional_text(workflow_skill_path);

  auto connection = MV_TRY(open_connection(database));
  // The look-up and the insert share one transaction, so that two adds of
  // one folder at the same time both answer the same project.
  auto tx = MV_TRY(Transaction::begin(connection));
  auto existing = MV_TRY(fetch_project_by_path(connection, *trimmed_path));
  // The call's name, managed flag, type and skill path are dropped here, and the open transaction
  // has written nothing.
  if (existing) return std::move(*existing);

  std::string now = now_timestamp();
  std::string id = new_record_id("project");
  // ?4 is used twice, so a new project starts with equal creation and update times. The columns
  // after it are bound one number lower than their position: managed is the sixth column but ?5.
  MV_TRY(connection.execute(
      "INSERT INTO projects (id, name, path, created_at, updated_at, managed, project_type, workflow_skill_path)"
      " VALUES (?1, ?2, ?3, ?4, ?4, ?5, ?6, ?7)",
      id, *trimmed_name, *trimmed_path, now, managed, type, skill_path));
  MV_TRY(tx.commit());
  // The insert is already committed, so an error from this read does not mean that the project was
  // not stored.
  return read_back(fetch_project(connection, id), kProjectReadBackText);
}

Result<ProjectRecord> update_project(const Database& database, std::string_view project_id,
                                     const std::optional<std::string>& name, const std::optional<std::string>& path) {
  auto opened = MV_TRY(open_for_id(database, required_project_id(project_id)));
  // These names refer to the members of opened and do not copy them, so opened must stay alive as
  // long as they are used.
  auto& [connection, id] = opened;
  // Read and write in one transaction: a concurrent change is not undone.
  auto current = MV_TRY(begin_with_project(connection, id));

  std::string new_name = given_or_stored(name, current.row.name);
  std::string new_path = given_or_stored(path, current.row.path);
  // The row found may be the project itself, as when only the name changes and the path stays the
  // same. Comparing ids lets that pass and refuses only a folder held by another project.
  auto holder = MV_TRY(fetch_project_by_path(connection, new_path));
  if (holder && (holder)->id != id) return fail(AppError::invalid_input(std::string(kProjectFolderTakenText)));

  // updated_at is set even when name and path come out as they were, so the call moves the project
  // to the top of the list.
  MV_TRY(connection.execute("UPDATE projects SET name = ?1, path = ?2, updated_at = ?3 WHERE id = ?4", new_name,
                            new_path, now_timestamp(), id));
  MV_TRY(current.tx.commit());
  return read_back(fetch_project(connection, id), kProjectUpdateReadBackText);
}

Result<bool> delete_project(const Database& database, std::string_view project_id) {
  auto opened = MV_TRY(open_for_id(database, required_project_id(project_id)));
  // The row count answers whether the id existed, so no look-up is needed first and an unknown id
  // gives false, not an error.
  auto deleted = MV_TRY(opened.connection.execute("DELETE FROM projects WHERE id = ?1", opened.id));
  return deleted > 0;
}

Result<ProjectRecord> set_project_workflow_binding(const Database& database, std::string_view project_id,
                                                   std::string_view project_type,
                                                   std::string_view workflow_skill_path) {
  // The id is checked before the binding texts, so a call with both blank is refused for its id.
  auto id = MV_TRY(required_project_id(project_id));
  auto type = non_blank_text(project_type);
  auto skill_path = non_blank_text(workflow_skill_path);
  if (!type || !skill_path) return fail(AppError::invalid_input(std::string(kProjectBindingEmptyText)));

  auto connection = MV_TRY(open_connection(database));
  // One transaction: two bindings at the same time must not both see an
  // unbound project, or the second would replace the first one's binding.
  auto current = MV_TRY(begin_with_project(connection, id));

  const ProjectRecord& project = current.row;
  // Each half is settled on its own. With type "a" stored and no skill path, a call giving "b" and
  // "/s" ends with "a" and "/s".
  std::string effective_type = stored_or_given(project.projectType, *type);
  std::string effective_path = stored_or_given(project.workflowSkillPath, *skill_path);
  // The stored values are compared as stored: one with blanks around it is
  // rewritten in its trimmed form.
  if (project.projectType == effective_type && project.workflowSkillPath == effective_path) return project;

  MV_TRY(connection.execute(
      "UPDATE projects SET project_type = ?1, workflow_skill_path = ?2, updated_at = ?3 WHERE id = ?4", effective_type,
      effective_path, now_timestamp(), id));
  MV_TRY(current.tx.commit());
  return read_back(fetch_project(connection, id), kProjectBindingReadBackText);
}

}  // namespace mirevak::store
