#pragma once
// Putting outside text into request addresses.

#include <string>
#include <string_view>

namespace mirevak::base {

// application/x-www-form-urlencoded: a space becomes "+"; ASCII letters,
// digits and "*-._" stay; every other byte becomes "%XX" (upper case).
std::string form_urlencode(std::string_view text);

// One path segment: the RFC 3986 unreserved characters and sub-delimiters,
// ":" and "@" stay; every other byte (also "/", "?", "#", "%") becomes
// "%XX"; a segment that is "." or ".." is encoded whole, so it can never
// climb out of the path it is placed in.
std::string percent_encode_segment(std::string_view text);

}  // namespace mirevak::base
