#pragma once
// The page's wire contract: every command of a table with its argument keys
// and types and its answer's type, and every record they take or answer,
//   {"commands": [{"name": …, "args": [{"key": …, "type": T}, …],
//                  "result": T}, …],
//    "records": {"<name>": {"fields": [...]}, …}}
// with commands and records in the order of their names, and types and
// fields as records/wire_schema.h describes them. The page's command map is
// generated from it.

#include <string>

#include "base/error.h"
#include "base/json.h"
#include "commands/call.h"

namespace mirevak::commands {

// Fails on an entry without a description, a name listed twice, or two
// record types that carry one name.
Result<Json> command_schema(const CommandTable& table);

// The schema as text, ending in a newline: an object or array that fits on
// a line of 100 characters is written on one, any other one member a line.
std::string schema_text(const Json& schema);

}  // namespace mirevak::commands
