#pragma once
// A scripted HTTP service on 127.0.0.1 for tests: it records every request
// (method, path, headers, body, multipart fields in their order) and answers
// each route with the replies scripted for it, in turn; the last one is
// repeated. Unscripted routes answer 404.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"

namespace mirevak::testing {

struct RecordedField {
  std::string name;
  std::string file_name;  // empty for a text field
  std::string content_type;
  std::string content;
};

struct RecordedRequest {
  std::string method;
  std::string path;                                          // decoded, without the query (what scripts are keyed by)
  std::string target;                                        // as sent: still encoded, with the query
  std::vector<std::pair<std::string, std::string>> headers;  // as received
  std::string body;                                          // empty for multipart bodies
  std::vector<RecordedField> fields;                         // multipart bodies only

  // The first value of a header (name without case), none when absent.
  std::optional<std::string> header(std::string_view name) const;
  bool has_header(std::string_view name) const { return header(name).has_value(); }
};

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  // Waits this long before answering (to provoke a client's time-out).
  std::chrono::milliseconds delay{0};
  // When not empty, the body is sent as these pieces of a chunked answer
  // (`body` unused), `chunk_gap` apart.
  std::vector<std::string> chunks;
  std::chrono::milliseconds chunk_gap{0};
  // After its chunks, the answer stays open until end_streams() or the end
  // of the service (an event stream that has nothing more to say).
  bool hold_open = false;
};

// A member-service envelope {"code", "msg", "data"}; an absent msg is left out.
ScriptedReply envelope(Json code, std::optional<std::string> msg = std::nullopt, Json data = nullptr);

class FakeService {
 public:
  FakeService();
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // "http://127.0.0.1:<port>", no trailing slash.
  std::string base_url() const;
  int port() const;

  // Adds a reply to the route's script.
  void reply(std::string method, std::string path, ScriptedReply reply);
  // Replaces the route's script with this one reply.
  void set_reply(std::string method, std::string path, ScriptedReply reply);

  // Ends the answers held open so far; later ones are held again.
  void end_streams();

  std::vector<RecordedRequest> requests() const;
  // Waits until at least n requests were recorded; answers whether they were.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirevak::testing
