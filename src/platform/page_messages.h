#pragma once
// The messages between the page and a host, the same in a window's bridge and
// on the headless host's lines:
//   from the page: {"id": <number|string>, "cmd": "<name>", "args": {...}}
//   to the page:   {"id": ..., "ok": <value>} / {"id": ..., "error": "<text>"}
//                  {"event": "<name>", "payload": <value>}

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "platform/host.h"

namespace mirevak::platform {

struct PageRequest {
  Json id;
  Request request;
};

struct RefusedPageRequest {
  Json id;  // null when the message had none
  std::string reason;
};

// Reads one message posted by a window's page. The window label is the host's
// knowledge of where the message arrived; a "window" member is not read.
tl::expected<PageRequest, RefusedPageRequest> read_page_request(std::string_view text, std::string window_label);

// Reads one request line of the headless wire, where the caller names its
// window ("window", default "main").
tl::expected<PageRequest, RefusedPageRequest> read_wire_request(std::string_view text);

std::string answer_message(const Json& id, Result<Json> result);
std::string refusal_message(const RefusedPageRequest& refused);
std::string event_message(std::string_view event, const Json& payload);

}  // namespace mirevak::platform
