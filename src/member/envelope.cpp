/*
 * Tells whether an answer's code means success, testing the JSON kind before each read.
 */
#include "member/envelope.h"

#include "base/text.h"

namespace mirevak::member {

bool is_success_code(const std::optional<Json>& code) {
  if (!code) return false;
  // Unsigned goes first: is_number_integer also holds for unsigned values, which may not fit
  // int64_t.
  if (code->is_number_unsigned()) return code->get<std::uint64_t>() == 200;
  if (code->is_number_integer()) return code->get<std::int64_t>() == 200;
  if (code->is_string()) return base::trim_unicode(code->get_ref<const std::string&>()) == "200";
  return false;
}

}  // namespace mirevak::member
