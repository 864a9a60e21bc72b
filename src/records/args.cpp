/*
 * Words the errors of read_arg; for an absent argument that is not optional, the missing-key text
 * becomes the reason inside the invalid-args text.
 */
#include "records/args.h"

namespace mirevak::records {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

}  // namespace mirevak::records
