/*
 * Collects the record descriptions of one schema and builds the JSON shape of a single field.
 * `meet` runs before a record's fields are described and `keep` after, so a record that contains
 * itself is answered by name instead of recursing.
 */
#include "records/wire_schema.h"

namespace mirevak::records {

// A second type under a taken name is noted but not described; the first description stands.
bool WireSchema::meet(std::string_view name, const void* identity) {
  auto [known, added] = identities_.try_emplace(std::string(name), identity);
  if (!added && known->second != identity) conflicts_.emplace_back(name);
  return added;
}

void WireSchema::keep(std::string_view name, Json fields) {
  records_[std::string(name)] = Json{{"fields", std::move(fields)}};
}

namespace detail {

namespace {

std::string_view presence_name(Presence presence) {
  switch (presence) {
    case Presence::Required: return "required";
    case Presence::Optional: return "optional";
    case Presence::Defaulted: return "defaulted";
  }
  return "required";
}

}  // namespace

Json field_shape(std::string_view key, Json type, Presence presence, std::string_view alias, bool reads,
                 std::string_view written) {
  Json shape{{"key", key}, {"type", std::move(type)}, {"presence", presence_name(presence)}};
  if (!alias.empty()) shape["alternatives"] = Json::array({alias});
  if (!reads) shape["read"] = false;
  if (written != "always") shape["written"] = written;
  return shape;
}

}  // namespace detail

}  // namespace mirevak::records
