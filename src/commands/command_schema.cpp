/*
 * Builds one JSON document that describes a table of commands, and writes such a document as text.
 * command_schema sorts pointers to the entries by name, lets each entry's describer run against
 * one shared WireSchema, and reads the conflicts and records out of that schema only after the
 * last describer has run. It stops at the first problem and returns an error, so a caller never
 * gets a partial document. schema_text is a separate step that hands the finished value to the
 * recursive write_fitted.
 */
#include "commands/command_schema.h"

#include <algorithm>
#include <vector>

#include "records/wire_schema.h"

namespace mirevak::commands {

namespace {

// schema_text's comment in the header states this width as well, so the two change together.
constexpr std::size_t kLineWidth = 100;

// `column` is where the value starts on its line; `indent` that line's indentation.
void write_fitted(const Json& value, std::size_t indent, std::size_t column, std::string& out) {
  // The compact form is made first because its length decides the layout. Scalars and empty
  // containers are written compactly at any length: a scalar has no members to break at, and
  // breaking an empty array would give brackets around a blank line. For the rest, column counts
  // what already stands on the line, so a value that starts at column 14 stays on one line up to
  // 86 characters.
  std::string compact = json::dump_compact(value);
  if (!value.is_structured() || value.empty() || column + compact.size() <= kLineWidth) {
    out += compact;
    return;
  }
  const bool object = value.is_object();
  // Members sit two spaces deeper than the line on which the value began, not deeper than its
  // column, so a long key does not push its members to the right.
  const std::string inner(indent + 2, ' ');
  out += object ? "{\n" : "[\n";
  bool first = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!first) out += ",\n";
    first = false;
    out += inner;
    std::size_t start = inner.size();
    if (object) {
      // The key goes through the JSON writer so that it is quoted and escaped just as it would be
      // in the compact form.
      const std::string key = json::dump_compact(Json(it.key())) + ": ";
      out += key;
      // The key uses up room on the line. For "commands" at the top level, inner is 2 characters
      // and the quoted key with its colon and space is 12, so the value starts at column 14.
      start += key.size();
    }
    // The member gets the deeper indentation for its own members and closing bracket, and start
    // for the fitting test. The two differ in an object and are equal in an array.
    write_fitted(*it, indent + 2, start, out);
  }
  // The closing bracket returns to the indentation of the line that opened the value. No newline
  // follows, since the caller may still have to add a comma.
  out += "\n" + std::string(indent, ' ') + (object ? "}" : "]");
}

}  // namespace

// The order of the checks decides which error is reported: within one entry a repeated name comes
// before a missing describer, and record conflicts come last, after the whole table has passed. An
// empty table succeeds, with an empty list of commands.
Result<Json> command_schema(const CommandTable& table) {
  // Pointers let the order change without touching the caller's table or copying the entries with
  // their std::function bodies. They stay valid because the table is not modified here.
  std::vector<const CommandEntry*> entries;
  for (const auto& entry : table) entries.push_back(&entry);
  // Sorting gives the output its order and also puts equal names side by side, which the duplicate
  // test in the loop relies on. Tables joined in another order therefore list their commands in
  // the same order.
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->name < b->name; });

  // One schema serves the whole table, so that records described for different commands gather in
  // one place and clashes between them can be seen after the loop.
  records::WireSchema schema;
  Json commands = Json::array();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const CommandEntry& entry = *entries[i];
    // The entry holds only a view of its name. The error messages are joined with +, which needs a
    // std::string.
    const std::string name(entry.name);
    // Comparing with the previous entry is enough after the sort: names b, a, b become a, b, b,
    // and the third one fails here.
    if (i > 0 && entries[i - 1]->name == entry.name)
      return fail(AppError::message("command " + name + " is listed twice"));
    if (!entry.describe_types) return fail(AppError::message("command " + name + " has no description of its types"));
    CommandTypes types = entry.describe_types(schema);
    Json args = Json::array();
    for (std::size_t k = 0; k < types.args.size(); ++k) {
      // Keys and types pair by position: the describer's first type belongs to the first of
      // arg_keys. The types are moved out, which is fine because this command's CommandTypes is
      // not read for its arguments again.
      args.push_back(Json{{"key", entry.arg_keys[k]}, {"type", std::move(types.args[k])}});
    }
    commands.push_back(Json{{"name", name}, {"args", std::move(args)}, {"result", std::move(types.result)}});
  }
  // This has to wait for the loop to end, as a later command can still bring in a clashing record.
  // Only the first conflict is named, so after it is resolved another one may show up.
  if (!schema.conflicts().empty()) {
    return fail(AppError::message("two record types are both named " + schema.conflicts().front()));
  }
  Json records = Json::object();
  for (const auto& [name, record] : schema.records()) records[name] = record;
  return Json{{"commands", std::move(commands)}, {"records", std::move(records)}};
}

// The root starts at column 0 with no indentation, so a small enough schema comes out as a single
// line.
std::string schema_text(const Json& schema) {
  std::string out;
  write_fitted(schema, 0, 0, out);
  out += "\n";
  return out;
}

}  // namespace mirevak::commands
