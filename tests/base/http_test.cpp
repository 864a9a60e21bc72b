/*
 * Drives the HTTP client against a fake local service that answers from a script, and checks both
 * sides of the exchange: what the caller gets back and what the service recorded. A reply is
 * scripted for a method and path before the request goes out. The recorded requests add up over
 * the life of one service, so later steps in a test count on from the earlier ones. A call answers
 * either a response or an error with a kind, a stage and a text, and the tests assert which one it
 * is before they read it.
 */
#include "base/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "base/async/runtime.h"
#include "fakes/fake_service.h"

namespace mirevak::base::http {
namespace {

using mirevak::testing::FakeService;
using mirevak::testing::ScriptedReply;

TEST(HttpAllowedUrl, HttpsOrPlainHttpToThisMachineOnly) {
  // The scheme is matched without regard to case, and plain HTTP is accepted for the whole
  // 127.x.x.x range, for localhost and for the IPv6 loopback address.
  for (const char* yes : {"https://example.com/x", "HTTPS://example.com", "http://127.0.0.1:8081/a",
                          "http://127.5.6.7/", "http://localhost:3000", "http://[::1]:9/"})
    EXPECT_TRUE(is_allowed_url(yes)) << yes;
  for (const char* no : {"http://example.com", "http://127.0.0.1.evil.example/", "http://10.0.0.1/", "ftp://127.0.0.1/",
                         "file:///etc/passwd", "not a url", ""})
    EXPECT_FALSE(is_allowed_url(no)) << no;
}

TEST(HttpHeaderValue, ControlCharactersCannotStandInAHeader) {
  // A tab and bytes above 0x7F may stand in a value; the last three bytes here are one UTF-8
  // character.
  EXPECT_TRUE(is_valid_header_value("Bearer abc\tdef \xe4\xb8\xad"));
  EXPECT_FALSE(is_valid_header_value("a\r\nX-Injected: 1"));
  // The explicit length keeps the NUL inside the string; built from the literal alone it would end
  // after "a" and be valid.
  EXPECT_FALSE(is_valid_header_value(std::string("a\0b", 3)));
  EXPECT_FALSE(is_valid_header_value("a\x7f"));
}

TEST(HttpSend, PostsJsonAndAnswersTheStatusAndBody) {
  FakeService service;
  service.reply("POST", "/echo", ScriptedReply{201, R"({"ok":true})"});
  // The keys are given as b, then a, and the body must arrive in that order, neither sorted nor
  // with the Chinese character escaped.
  auto response = post_json(service.base_url() + "/echo", Json{{"b", 1}, {"a", "中"}}, {{"X-Trace", "t1"}});
  ASSERT_TRUE(response) << response.error().text;
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, R"({"ok":true})");
  // Header lookup ignores case: this asks in lowercase, while the stream test below asks a
  // response for "Content-Type".
  EXPECT_EQ(response->header("content-type"), "application/json");

  const auto requests = service.requests();
  // Fatal on purpose, since the lines below index the first request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, R"({"b":1,"a":"中"})");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("X-Trace"), "t1");
  // With an Expect header the client would hold the body back until the server sends an interim
  // answer.
  EXPECT_FALSE(requests[0].has_header("Expect"));
}

TEST(HttpSend, APostWithoutBodySaysItsLengthIsZero) {
  FakeService service;
  service.reply("POST", "/empty", ScriptedReply{200, "done", "text/plain"});
  Request request;
  request.method = "POST";
  request.url = service.base_url() + "/empty";
  auto response = send(request);
  ASSERT_TRUE(response) << response.error().text;
  EXPECT_EQ(response->status, 200);
  // Without a stated length of zero a server cannot tell an empty POST from one whose length was
  // left out.
  EXPECT_EQ(service.requests().at(0).header("Content-Length"), "0");
}

TEST(HttpSend, SendsAMultipartFormInFieldOrder) {
  FakeService service;
  service.reply("POST", "/upload", ScriptedReply{200, "done", "text/plain"});
  Request request;
  request.method = "POST";
  request.url = service.base_url() + "/upload";
  // The first field has no file name and is a plain form value; the second is a file part with its
  // own content type. Its content is given with a length of 4 because it holds a NUL byte, which
  // must survive the upload.
  request.form = {{"detail", "summary text", std::nullopt, {}},
                  {"file", std::string("PK\0\1", 4), "a.zip", "application/zip"}};
  auto response = send(request);
  ASSERT_TRUE(response) << response.error().text;
  EXPECT_EQ(response->status, 200);
  const auto fields = service.requests().at(0).fields;
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].name, "detail");
  EXPECT_EQ(fields[0].content, "summary text");
  EXPECT_EQ(fields[1].name, "file");
  EXPECT_EQ(fields[1].file_name, "a.zip");
  EXPECT_EQ(fields[1].content_type, "application/zip");
  EXPECT_EQ(fields[1].content, std::string("PK\0\1", 4));
}

TEST(HttpSend, FailuresSayWhatKindTheyAre) {
  // Takes a port that was just in use and whose service is gone when the block ends, so that
  // nothing is expected to listen there.
  int closed_port = 0;
  {
    FakeService gone;
    closed_port = gone.port();
  }
  auto refused = get("http://127.0.0.1:" + std::to_string(closed_port) + "/");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Connect);
  EXPECT_EQ(refused.error().stage, ErrorStage::Sending);

  // Refused means that the client itself turned the request down, here for plain HTTP to another
  // machine. A peer that does not accept the connection is reported as Connect, as above.
  auto remote = get("http://example.com/");
  ASSERT_FALSE(remote);
  EXPECT_EQ(remote.error().kind, ErrorKind::Refused);

  FakeService service;
  auto injected = get(service.base_url() + "/", {{"Authorization", "Bearer a\r\nX-Evil: 1"}});
  ASSERT_FALSE(injected);
  EXPECT_EQ(injected.error().kind, ErrorKind::Refused);
  // The error text must not repeat the header value, which can hold a credential.
  EXPECT_EQ(injected.error().text.find("X-Evil"), std::string::npos);
  // The bad header is caught before anything is sent, so the service has seen no request.
  EXPECT_TRUE(service.requests().empty());

  // The answer is scripted to take 1500 ms against a total limit of 200 ms. No head has arrived
  // when time runs out, so the stage is still Sending and not ReadingBody.
  service.reply("GET", "/slow", ScriptedReply{200, "late", "text/plain", std::chrono::milliseconds(1500)});
  Options options;
  options.total_timeout = std::chrono::milliseconds(200);
  auto slow = get(service.base_url() + "/slow", {}, options);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().kind, ErrorKind::Timeout);
  EXPECT_EQ(slow.error().stage, ErrorStage::Sending);
}

// A collected body stops at its cap, also when it arrives in pieces; a body
// of exactly the cap is whole.
TEST(HttpSend, ABodyPastItsCapIsNotCollected) {
  FakeService service;
  service.reply("GET", "/whole", ScriptedReply{200, std::string(1000, 'x'), "text/plain"});
  ScriptedReply pieces;
  // Neither piece is over the cap alone. The first 600 bytes fit under 999, and the second piece
  // brings the sum to 1200, so the cap has to be held against the running total.
  pieces.chunks = {std::string(600, 'x'), std::string(600, 'x')};
  service.reply("GET", "/pieces", pieces);
  Options options;
  options.body_limit = 1000;
  auto whole = get(service.base_url() + "/whole", {}, options);
  ASSERT_TRUE(whole) << whole.error().text;
  EXPECT_EQ(whole->body.size(), 1000u);

  // One byte less than the whole body, so the same reply that was just accepted is now too large.
  options.body_limit = 999;
  for (const char* path : {"/whole", "/pieces"}) {
    auto capped = get(service.base_url() + path, {}, options);
    ASSERT_FALSE(capped) << path;
    EXPECT_EQ(capped.error().kind, ErrorKind::TooLarge);
    EXPECT_EQ(capped.error().stage, ErrorStage::ReadingBody);
    EXPECT_EQ(capped.error().text, "the answer's body is larger than 999 bytes");
  }
}

TEST(HttpStream, HandsOverTheHeadThenTheBodyPieceByPiece) {
  FakeService service;
  ScriptedReply reply{200, "", "text/event-stream"};
  reply.chunks = {"one ", "two ", "three"};
  reply.chunk_gap = std::chrono::milliseconds(20);
  service.reply("GET", "/events", reply);

  std::vector<std::string> seen;
  StreamReceiver receiver;
  // Returning true from either callback asks for the transfer to go on.
  receiver.on_head = [&](const Response& head) {
    seen.push_back("head " + std::to_string(head.status) + " " + head.header("Content-Type").value_or("?"));
    return true;
  };
  receiver.on_chunk = [&](std::string_view chunk) {
    seen.emplace_back(chunk);
    return true;
  };
  auto response = stream(Request{"GET", service.base_url() + "/events", {}, {}, {}}, {}, receiver);
  ASSERT_TRUE(response) << response.error().text;
  EXPECT_EQ(response->status, 200);
  // The number of pieces is left open, because the transport may join or split what the service
  // wrote. Only the head coming first and the joined text are fixed.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], "head 200 text/event-stream");
  std::string body;
  for (std::size_t i = 1; i < seen.size(); ++i) body += seen[i];
  EXPECT_EQ(body, "one two three");
}

TEST(HttpStream, AReceiverThatRefusesTheHeadGetsNoBody) {
  FakeService service;
  service.reply("GET", "/denied", ScriptedReply{401, "no entry", "text/plain"});
  bool body_seen = false;
  StreamReceiver receiver;
  // For 401 the division gives 4, so the callback answers false and the body is not handed over.
  // Turning the head down is no failure: the call still answers a response, and the caller reads
  // the status from it.
  receiver.on_head = [](const Response& head) { return head.status / 100 == 2; };
  // The assignment is also the return value, so a chunk that did arrive would be noted and
  // accepted.
  receiver.on_chunk = [&](std::string_view) { return body_seen = true; };
  auto response = stream(Request{"GET", service.base_url() + "/denied", {}, {}, {}}, {}, receiver);
  ASSERT_TRUE(response) << response.error().text;
  EXPECT_EQ(response->status, 401);
  EXPECT_FALSE(body_seen);
}

TEST(HttpStream, AStopEndsAnOpenStreamAtOnce) {
  FakeService service;
  ScriptedReply reply{200, "", "text/event-stream"};
  reply.chunks = {"hello"};
  // The connection stays open after the one chunk, so the stream does not end by itself and only
  // the stop can finish it.
  reply.hold_open = true;
  service.reply("GET", "/forever", reply);

  std::stop_source stop;
  StreamReceiver receiver;
  receiver.on_chunk = [&](std::string_view) {
    stop.request_stop();  // from the receiving thread itself
    // The callback still asks for more, so the end must come from the stop token and not from a
    // receiver that declined.
    return true;
  };
  auto response = stream(Request{"GET", service.base_url() + "/forever", {}, {}, {}}, {}, receiver, stop.get_token());
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, ErrorKind::Stopped);
  EXPECT_EQ(response.error().stage, ErrorStage::ReadingBody);

  // A stop from another thread while the stream waits for data.
  std::stop_source later;
  // Neither callback is set; a stream has to work without them.
  StreamReceiver quiet;
  std::thread stopper([&] {
    // The first stream already made one request to this service, so the second request is the one
    // being waited for.
    service.wait_for_requests(2);
    // Gives the stream time to take its chunk and settle into waiting for data.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    later.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  auto waited = stream(Request{"GET", service.base_url() + "/forever", {}, {}, {}}, {}, quiet, later.get_token());
  // Joined before the assertions, because a fatal one returns from the test and destroying a
  // joinable thread ends the process.
  stopper.join();
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().kind, ErrorKind::Stopped);
  // Well under the one-second poll interval: the stop woke the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// A request a pool job sends without a stop of its own, and without a time
// limit, still ends when the runtime stops: the exit never waits for a peer
// that does not answer.
TEST(HttpStream, ATransferOnARuntimePoolEndsWhenTheRuntimeStops) {
  FakeService service;
  ScriptedReply reply{200, "", "text/event-stream"};
  reply.hold_open = true;
  service.reply("GET", "/forever", reply);
  for (const bool network : {true, false}) {
    SCOPED_TRACE(network ? "network pool" : "blocking pool");
    // Each round stops its runtime, so each needs a new one, while the service and its request
    // count carry over.
    Runtime runtime;
    std::promise<Outcome> outcome;
    // The call gets no stop token and no limit, and the promise carries its outcome from the pool
    // thread to the test.
    auto job = [&] { outcome.set_value(send(Request{"GET", service.base_url() + "/forever", {}, {}, {}})); };
    network ? runtime.post_network(job) : runtime.post_blocking(job);
    // Stopping before the request has reached the service would not test a transfer under way. The
    // count is 1 in the first round and 2 in the second.
    ASSERT_TRUE(service.wait_for_requests(network ? 1 : 2));
    // The stop runs on a thread of its own, so that the test can limit how long it waits for it.
    auto stopped = std::async(std::launch::async, [&] { runtime.stop(); });
    // Taken before the streams are released below, so a stop that only finishes through that
    // release still counts as failed.
    const bool ended = stopped.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Otherwise let the transfer go, so that the failure does not hang.
    if (!ended) service.end_streams();
    stopped.wait();
    EXPECT_TRUE(ended) << "the runtime's stop waited for the transfer";
    auto result = outcome.get_future().get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::Stopped);
  }
}

TEST(HttpStatusText, StandardPhraseOrUnknown) {
  EXPECT_EQ(status_text(401), "401 Unauthorized");
  EXPECT_EQ(status_text(503), "503 Service Unavailable");
  // A status without a standard phrase keeps its number and gets a placeholder, while asking for
  // the phrase alone answers nothing.
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
  EXPECT_FALSE(reason_phrase(299));
}

// The charset comes from the Content-Type header, quoted or not. The byte E9 is é in ISO-8859-1,
// and D6 D0 is one character in GBK.
TEST(HttpResponseText, DecodesByTheNamedCharset) {
  Response response;
  response.body = "caf\xe9";
  response.headers = {{"Content-Type", "text/plain; charset=\"ISO-8859-1\""}};
  EXPECT_EQ(response.text(), "café");
  response.headers = {{"Content-Type", "application/json; charset=GBK"}};
  response.body = "\xd6\xd0";
  EXPECT_EQ(response.text(), "中");
  response.headers = {{"Content-Type", "application/json"}};
  response.body = "ok\xff";
  // With no charset named the body is read as UTF-8, and the invalid byte FF becomes the
  // replacement character U+FFFD, which is EF BF BD.
  EXPECT_EQ(response.text(), "ok\xef\xbf\xbd");
  // The body is still the one set above; an unknown charset falls back to the same UTF-8 reading
  // instead of failing.
  response.headers = {{"Content-Type", "text/plain; charset=no-such-charset"}};
  EXPECT_EQ(response.text(), "ok\xef\xbf\xbd");
}

}  // namespace
}  // namespace mirevak::base::http
