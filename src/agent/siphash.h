#pragma once
// SipHash-1-3 with a zero key: the stable 64-bit digest behind cached image
// names and the ids of stored agent messages.

#include <cstdint>
#include <string_view>

namespace mirevak::agent {

std::uint64_t siphash13(std::string_view bytes);

}  // namespace mirevak::agent
