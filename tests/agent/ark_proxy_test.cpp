// The Ark provider's local proxy: private folder, real ready deadline, and
// nothing left behind.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include <gmock/gmock.h>

#include "agent/ark_proxy.h"
#include "app/temp_home.h"
#include "base/http.h"
#include "base/json.h"
#include "platform/child_process.h"

namespace mirevak::agent {
namespace {

namespace fs = std::filesystem;

// Looks in the temporary directory as it is set at the moment of the call, so a test must create
// its PrivateTemp first.
std::vector<fs::path> proxy_folders() {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (entry.path().filename().string().rfind("mirevak-volc-proxy-", 0) == 0) found.push_back(entry.path());
  }
  // Directory order is unspecified; sorting lets two listings be compared with ==.
  std::sort(found.begin(), found.end());
  return found;
}

// A regional volces.com host is kept, lower-cased and without its path, while example.com gives
// the Beijing host instead of an error.
TEST(ArkProxy, TargetHost) {
  EXPECT_EQ(ark_proxy_target("https://ARK.CN-SHANGHAI.volces.com/api/v3/"), "ark.cn-shanghai.volces.com");
  EXPECT_EQ(ark_proxy_target("https://example.com"), "ark.cn-beijing.volces.com");
}

// Each test gets a temporary folder of its own, so that tests running at the
// same time never see each other's proxy folders.
struct PrivateTemp {
  // Declared before env, so the folder exists before TMPDIR names it and is still there when env
  // is destroyed.
  app::testing::TempDir dir;
  app::testing::ScopedEnv env;
  PrivateTemp() { env.set("TMPDIR", dir.path().string()); }
};

// Runs the real Node, so it must be installed; no folder for it is passed to start.
TEST(ArkProxy, StartsWithNodeAndCleansUp) {
  PrivateTemp temp;
  const auto before = proxy_folders();
  records::CodexSelectedModelConfig config{"ark", std::nullopt, "m", "https://ark.cn-beijing.volces.com/api/v3", "k"};
  std::optional<std::string> url;
  fs::path folder;
  {
    // The slot lives only in this block, so the check after the block sees what its destructor
    // leaves.
    ArkProxySlot slot;
    url = slot.start(config, std::nullopt);
    ASSERT_TRUE(url) << "node did not start the proxy";
    EXPECT_THAT(*url, ::testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/api/v3"));
    for (const auto& f : proxy_folders()) {
      // The folder missing from the earlier listing is the one this slot made.
      if (std::find(before.begin(), before.end(), f) == before.end()) folder = f;
    }
    // An empty path does not exist either, so without this stop the last check would pass with no
    // folder found.
    ASSERT_FALSE(folder.empty());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask removes the file type bits; what remains must grant access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  EXPECT_FALSE(fs::exists(folder));
}

// The script keeps printing lines but never the ready one, so a deadline that began anew with each
// line would never run out.
TEST(ArkProxy, NoReadyLineWithinTheDeadline) {
  PrivateTemp temp;
  app::testing::TempDir dir;
  const fs::path node = dir / "node";
  // The temporary stream closes at the end of the statement, so the script is complete before it
  // is executed.
  std::ofstream(node) << "#!/bin/sh\nwhile true; do echo starting; sleep 0.1; done\n";
  // A file made by ofstream has no execute permission, and start could not run it.
  fs::permissions(node, fs::perms::owner_all);
  const auto before = proxy_folders();
  records::CodexSelectedModelConfig config{"ark", std::nullopt, "m", "", ""};
  ArkProxySlot slot;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(slot.start(config, dir.path()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  // The slot is still alive here, so the failed start itself must have removed its folder, not the
  // destructor.
  EXPECT_EQ(proxy_folders(), before);
}

// The script run by Node with the HTTPS client replaced: what it would send
// the provider is written to a file instead, and the provider answers 200.
class CapturingProxy {
 public:
  // Loads capture.js with --require before proxy.js, so https.request is already replaced when the
  // proxy script uses it. A failure on the way leaves port_ at 0, which the test checks first.
  explicit CapturingProxy(const fs::path& dir) : capture_(dir / "forwarded.json") {
    std::ofstream(dir / "proxy.js") << ark_proxy_script();
    std::ofstream(dir / "capture.js")
        << "const https = require('https'); const fs = require('fs'); const { PassThrough } = require('stream');\n"
           "https.request = (options, onAnswer) => { const chunks = [];\n"
           "  const req = new PassThrough(); req.on('data', (c) => chunks.push(c));\n"
           "  req.on('finish', () => { fs.writeFileSync(process.env.CAPTURE, JSON.stringify({ options,\n"
           "      body: Buffer.concat(chunks).toString('utf8') }));\n"
           "    const answer = new PassThrough(); answer.statusCode = 200; answer.headers = {};\n"
           "    onAnswer(answer); answer.end('ok'); });\n"
           "  return req; };\n";
    platform::ChildSpec launch;
    launch.program = "node";
    launch.search_path = true;
    // After the script come the target host, which the test finds again in options.host, and port
    // 0; the port really used is read from the ready line.
    launch.args = {"--require", (dir / "capture.js").string(), (dir / "proxy.js").string(), "ark.example", "0"};
    launch.env = {{"CAPTURE", capture_.string()}};
    launch.in = platform::ChildStdio::Null;
    launch.err = platform::ChildStdio::Null;
    auto spawned = platform::spawn_child(launch);
    if (!spawned) return;
    pid_ = spawned->pid;
    std::string out;
    char chunk[256];
    // A read may return part of a line, so the pieces are gathered up to the first newline; end of
    // output or an error ends the loop.
    while (out.find('\n') == std::string::npos) {
      const ssize_t n = ::read(spawned->stdout_fd, chunk, sizeof chunk);
      if (n <= 0) break;
      out.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(spawned->stdout_fd);
    const std::string ready = "MIREVAK_VOLC_PROXY_READY:";
    // For "MIREVAK_VOLC_PROXY_READY:40123\n", stoi reads 40123 and stops at the newline.
    if (out.rfind(ready, 0) == 0) port_ = std::stoi(out.substr(ready.size()));
  }
  // pid_ stays -1 when nothing was spawned, and then there is no group to kill; otherwise the
  // child is also waited for, so that it is reaped.
  ~CapturingProxy() {
    if (pid_ > 0) {
      platform::kill_process_group(pid_);
      platform::wait_child(pid_, -1, std::chrono::seconds(10));
    }
  }
  int port() const { return port_; }
  // What the provider was sent: {options: {host, port, path, method, headers}, body}.
  Json forwarded() const {
    // Call it after the answer has arrived: capture.js writes the file before it answers. A
    // missing file reads as empty text, which does not parse and gives a null Json.
    std::ifstream in(capture_);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = json::parse(text.str());
    return parsed ? *parsed : Json();
  }

 private:
  fs::path capture_;
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST(ArkProxy, ResponsesRequestsAreRewrittenAndClientHeadersDropped) {
  app::testing::TempDir dir;
  CapturingProxy proxy(dir.path());
  ASSERT_GT(proxy.port(), 0) << "node did not start the proxy";

  // Holds one case of each rule: a bare string becomes input_text, a part of another type survives
  // only through its text, and tools, reasoning and the input item without a role disappear.
  const Json request = {
      {"model", "doubao-x"},
      {"instructions", "be brief"},
      {"stream", true},
      {"tools", Json::array({{{"type", "web_search"}}})},
      {"reasoning", {{"effort", "high"}}},
      {"input",
       Json::array({{{"role", "user"},
                     {"content", Json::array({"plain",
                                              {{"type", "input_text"}, {"text", "hi"}},
                                              {{"type", "input_image"}, {"image_url", "data:image/png;base64,AA"}},
                                              {{"type", "input_file"}, {"file_id", "f"}},
                                              {{"type", "reasoning"}, {"text", "kept as text"}}})}},
                    {{"type", "function_call_output"}, {"output", "dropped: no role"}}})},
  };
  base::http::Request post;
  post.method = "POST";
  post.url = "http://127.0.0.1:" + std::to_string(proxy.port()) + "/api/v3/responses";
  post.headers = {{"Authorization", "Bearer k"}, {"Content-Type", "application/json"}, {"X-Stainless-Lang", "js"},
                  {"x-openai-subagent", "x"},    {"x-codex-http-reasoning", "1"},      {"Accept-Encoding", "gzip"},
                  {"Session-Id", "s1"}};
  post.body = request.dump();
  auto answer = base::http::send(post, {.total_timeout = std::chrono::seconds(20)});
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status, 200);

  const Json forwarded = proxy.forwarded();
  EXPECT_EQ(forwarded["options"]["host"], "ark.example");
  EXPECT_EQ(forwarded["options"]["port"], 443);
  EXPECT_EQ(forwarded["options"]["path"], "/api/v3/responses");
  const auto body = json::parse(forwarded["body"].get<std::string>());
  ASSERT_TRUE(body);
  const Json expected = {
      {"model", "doubao-x"},
      {"input",
       Json::array({{{"role", "user"},
                     {"content", Json::array({{{"type", "input_text"}, {"text", "plain"}},
                                              {{"type", "input_text"}, {"text", "hi"}},
                                              {{"type", "input_image"}, {"image_url", "data:image/png;base64,AA"}},
                                              {{"type", "input_text"}, {"text", "kept as text"}}})}}})},
      {"instructions", "be brief"},
      {"stream", true},
  };
  EXPECT_EQ(*body, expected);

  std::map<std::string, std::string> sent;
  for (const auto& [name, value] : forwarded["options"]["headers"].items()) {
    std::string lowered = name;
    // Header names may arrive in any letter case, so they are compared in lower case; the cast is
    // needed because tolower is undefined for negative values.
    for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    sent[lowered] = value.get<std::string>();
  }
  EXPECT_EQ(sent["authorization"], "Bearer k");
  EXPECT_EQ(sent["session-id"], "s1");
  EXPECT_EQ(sent["accept"], "text/event-stream");
  // The rewritten body is shorter than the one posted, so the client's own length would be wrong;
  // size() counts bytes, as the header does.
  EXPECT_EQ(sent["content-length"], std::to_string(forwarded["body"].get<std::string>().size()));
  for (const char* dropped :
       {"x-stainless-lang", "x-openai-subagent", "x-codex-http-reasoning", "accept-encoding", "host"}) {
    // count is used because operator[] would insert the missing name.
    EXPECT_EQ(sent.count(dropped), 0u) << dropped;
  }
}

}  // namespace
}  // namespace mirevak::agent
