/*
 * Turns JSON text into an object, or prints the reason and aborts.
 */
#include "contracts/embedded_document.h"

#include <cstdio>
#include <cstdlib>

namespace mirevak::contracts {

Json parse_embedded_document(std::string_view text, const char* what) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) {
    // A parsed array or scalar carries no error to read, hence the fixed text.
    std::fprintf(stderr, "embedded %s is not a JSON object: %s\n", what,
                 parsed ? "wrong kind" : parsed.error().text().c_str());
    std::abort();
  }
  return std::move(*parsed);
}

}  // namespace mirevak::contracts
