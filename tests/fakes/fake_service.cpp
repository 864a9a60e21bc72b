/*
 * Runs a real HTTP server on a local port and answers from a script keyed by method and path.
 * Handlers on the server's threads read a request into a record, then answer() picks the scripted
 * reply, stores the record and sends the reply whole or in chunks. Test threads add replies and
 * read the records meanwhile, so one mutex guards the script, the records, the stream epoch and
 * the closing flag. One condition variable wakes both those waiting for requests and the streams
 * held open.
 */
#include "fakes/fake_service.h"

#include <httplib.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/text.h"

namespace mirevak::testing {

// Header names compare without regard to ASCII case. If a name occurs more than once, the first
// one recorded wins.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (base::equals_ignore_ascii_case(key, name)) return value;
  return std::nullopt;
}

// The HTTP status is 200 whatever the code says. An absent msg leaves the key out instead of
// writing null.
ScriptedReply envelope(Json code, std::optional<std::string> msg, Json data) {
  Json body = Json::object();
  body["code"] = std::move(code);
  if (msg) body["msg"] = *msg;
  body["data"] = std::move(data);
  return ScriptedReply{200, json::dump_compact(body)};
}

struct FakeService::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable recorded;
  std::vector<RecordedRequest> requests;
  // The front of each queue is the next answer, and the last one left is never removed. Replies A
  // and B therefore answer four requests as A, B, B, B.
  std::map<std::pair<std::string, std::string>, std::deque<ScriptedReply>> script;
  std::uint64_t stream_epoch = 0;  // end_streams() ends the answers held open under an older epoch
  bool closing = false;

  // Leaves the body and fields empty; plain() and with_reader() fill them in, each in its own way.
  RecordedRequest record_of(const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
    return r;
  }

  // The request is recorded before the delay and before anything is sent, so a test can see it
  // arrive while the client still waits.
  void answer(RecordedRequest record, httplib::Response& res) {
    // Stays in force when nothing is scripted for the method and path; such a request is recorded
    // all the same.
    ScriptedReply reply{404, "not found", "text/plain"};
    {
      // The lock covers only the lookup and the recording. Holding it through the delay below
      // would stall every other request.
      std::lock_guard lock(mutex);
      auto it = script.find({record.method, record.path});
      if (it != script.end() && !it->second.empty()) {
        reply = it->second.front();
        if (it->second.size() > 1) it->second.pop_front();
      }
      requests.push_back(std::move(record));
    }
    recorded.notify_all();
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    res.status = reply.status;
    if (reply.chunks.empty() && !reply.hold_open) {
      res.set_content(reply.body, reply.content_type.c_str());
      return;
    }
    // The provider is called again for each chunk, so its position must outlive a call and be
    // shared by copies of the lambda. The reply is captured by value because the provider runs
    // after answer() has returned.
    auto next = std::make_shared<std::size_t>(0);
    std::uint64_t epoch = 0;
    {
      std::lock_guard lock(mutex);
      // Taken after the delay, so end_streams() closes only streams that had got this far; later
      // ones carry the new number and stay open.
      epoch = stream_epoch;
    }
    res.set_chunked_content_provider(reply.content_type.c_str(),
                                     [this, reply, next, epoch](std::size_t, httplib::DataSink& sink) {
                                       if (*next < reply.chunks.size()) {
                                         // The gap falls between chunks, not before the first:
                                         // three chunks with a 100 ms gap take about 200 ms.
                                         if (*next > 0 && reply.chunk_gap.count() > 0)
                                           std::this_thread::sleep_for(reply.chunk_gap);
                                         const auto& chunk = reply.chunks[(*next)++];
                                         return sink.write(chunk.data(), chunk.size());
                                       }
                                       if (reply.hold_open) {
                                         // Waiting releases the mutex, so other requests are still
                                         // answered while this stream is held.
                                         std::unique_lock lock(mutex);
                                         // Wakes now and then to notice a client that went away.
                                         while (!closing && stream_epoch == epoch && sink.is_writable()) {
                                           recorded.wait_for(lock, std::chrono::milliseconds(50));
                                         }
                                       }
                                       sink.done();
                                       return true;
                                     });
  }

  void plain(const httplib::Request& req, httplib::Response& res) {
    auto record = record_of(req);
    record.body = req.body;
    answer(std::move(record), res);
  }

  // Used for POST and PUT, where httplib leaves the body unread until the reader is called. It
  // must be read in full before answer(), which moves the record into the list.
  void with_reader(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    auto record = record_of(req);
    if (req.is_multipart_form_data()) {
      reader(
          [&](const httplib::MultipartFormData& part) {
            record.fields.push_back(RecordedField{part.name, part.filename, part.content_type, {}});
            return true;
          },
          [&](const char* data, std::size_t size) {
            // A part's data may come in several pieces; they belong to the field that the callback
            // above added last.
            record.fields.back().content.append(data, size);
            return true;
          });
    } else {
      reader([&](const char* data, std::size_t size) {
        record.body.append(data, size);
        return true;
      });
    }
    answer(std::move(record), res);
  }
};

// The handlers keep a plain pointer to Impl, which stays at one heap address for the service's
// life. The ".*" patterns send all paths to answer(), so unscripted ones get recorded too.
FakeService::FakeService() : impl_(std::make_unique<Impl>()) {
  auto* impl = impl_.get();
  auto plain = [impl](const httplib::Request& req, httplib::Response& res) { impl->plain(req, res); };
  auto reading = [impl](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    impl->with_reader(req, res, reader);
  };
  impl->server.Get(".*", plain);
  impl->server.Delete(".*", plain);
  impl->server.Post(".*", reading);
  impl->server.Put(".*", reading);
  // The system picks a free port. Binding happens before the thread starts, so the port is known
  // and a failure throws here.
  impl->port = impl->server.bind_to_any_port("127.0.0.1");
  if (impl->port <= 0) throw std::runtime_error("fake service: cannot bind 127.0.0.1");
  // The constructor then waits until the server runs, so clients can connect at once and the
  // destructor's stop() finds a running server.
  impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
  while (!impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Held streams must be released first: the server thread can't finish while a handler still waits,
// and join() would wait with it.
FakeService::~FakeService() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->closing = true;
  }
  impl_->recorded.notify_all();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeService::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }
int FakeService::port() const { return impl_->port; }

// Adds to the end of the queue, so replies already scripted are used first; set_reply() drops them
// instead.
void FakeService::reply(std::string method, std::string path, ScriptedReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->script[{std::move(method), std::move(path)}].push_back(std::move(reply));
}

void FakeService::end_streams() {
  {
    std::lock_guard lock(impl_->mutex);
    ++impl_->stream_epoch;
  }
  impl_->recorded.notify_all();
}

void FakeService::set_reply(std::string method, std::string path, ScriptedReply reply) {
  std::lock_guard lock(impl_->mutex);
  auto& script = impl_->script[{std::move(method), std::move(path)}];
  script.clear();
  script.push_back(std::move(reply));
}

// Returns a copy, which later requests don't change.
std::vector<RecordedRequest> FakeService::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

// n counts all requests since the service started, not new ones, so it returns true at once if
// that many have come. False means the limit passed first.
bool FakeService::wait_for_requests(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->recorded.wait_for(lock, limit, [&] { return impl_->requests.size() >= n; });
}

}  // namespace mirevak::testing
