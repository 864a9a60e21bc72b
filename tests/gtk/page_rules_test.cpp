// The GTK host's rules that need no display: the page's origin and which
// navigations leave it, asset addresses and byte ranges, and the bridge's
// message shapes.

#include <gtest/gtest.h>

#include "platform/gtk/asset_request.h"
#include "platform/gtk/file_drops.h"
#include "platform/gtk/file_pickers.h"
#include "platform/gtk/page_origin.h"
#include "platform/page_messages.h"

namespace mirevak::platform {
namespace {

// Scheme and host are compared without regard to case, but the authority has to be exactly the
// host: a port or a user part makes it another origin.
TEST(PageOrigin, OnlyOurSchemeAndHostAreThePage) {
  EXPECT_TRUE(is_page_url("mirevak://app/index.html?view=recharge"));
  EXPECT_TRUE(is_page_url("MIREVAK://APP/"));
  EXPECT_FALSE(is_page_url("mirevak://app.evil/index.html"));
  EXPECT_FALSE(is_page_url("mirevak://app:8080/index.html"));
  EXPECT_FALSE(is_page_url("mirevak://user@app/index.html"));
  EXPECT_FALSE(is_page_url("https://app/index.html"));
  EXPECT_FALSE(is_page_url("about:blank"));
  EXPECT_FALSE(is_page_url("not a url"));
}

// Relative addresses resolve against the root of the page's origin, and one that resolves to
// another origin yields no value instead of an address.
TEST(PageOrigin, WindowAddressesResolveOnTheOrigin) {
  EXPECT_EQ(page_url_for("index.html?view=recharge").value(), "mirevak://app/index.html?view=recharge");
  EXPECT_EQ(page_url_for("/index.html").value(), "mirevak://app/index.html");
  // Dot segments that climb above the root stop there, so both steps up are dropped.
  EXPECT_EQ(page_url_for("../../index.html").value(), "mirevak://app/index.html");
  EXPECT_FALSE(page_url_for("https://example.com/").has_value());
  // Two leading slashes name a host, not a path, so this must not be handled like "/index.html"
  // above.
  EXPECT_FALSE(page_url_for("//evil/index.html").has_value());
}

// The verdict depends on the address together with how the navigation began: the same https
// address is opened externally after a gesture, allowed in place without one, and refused when it
// asks for a new window without one.
TEST(PageOrigin, NavigationVerdicts) {
  using V = NavigationVerdict;
  struct Case {
    const char* url;
    bool gesture;
    bool new_window;
    V verdict;
  } cases[] = {
      {"mirevak://app/index.html?view=credits", false, false, V::Allow},
      {"mirevak://app/index.html", true, true, V::Refuse},  // no second page window from a link
      {"https://example.com/", true, false, V::OpenExternally},
      {"https://example.com/", true, true, V::OpenExternally},
      {"mailto:someone@example.com", true, false, V::OpenExternally},
      {"tel:+123", true, false, V::OpenExternally},
      {"https://example.com/", false, false, V::Allow},  // a frame; the top level is checked at its response
      {"https://example.com/", false, true, V::Refuse},
      {"mailto:someone@example.com", false, false, V::Refuse},
      {"about:srcdoc", false, false, V::Allow},
      {"blob:mirevak://app/1234", false, false, V::Allow},
      {"asset://localhost/%2Ftmp%2Fa.png", false, false, V::Allow},
      {"file:///etc/passwd", true, false, V::Refuse},
      {"ftp://example.com/", true, false, V::Refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(navigation_verdict({c.url, c.gesture, c.new_window}), c.verdict) << c.url;
  }
  EXPECT_FALSE(refuse_top_level_response("mirevak://app/index.html"));
  EXPECT_TRUE(refuse_top_level_response("https://example.com/"));
  EXPECT_TRUE(refuse_top_level_response("data:text/html,hi"));
}

// An escaped leading slash and a literal one both give a path with a single slash in front. The
// query is dropped and escapes become raw bytes, so %E4%B8%AD turns into the three UTF-8 bytes of
// one character.
TEST(AssetRequest, PathsFromAddresses) {
  EXPECT_EQ(asset_path_from_url("asset://localhost/%2Fhome%2Fu%2Fa%20b.png"), "/home/u/a b.png");
  EXPECT_EQ(asset_path_from_url("asset://localhost/home/u/%E4%B8%AD.mp4?x=1"), "/home/u/\xE4\xB8\xAD.mp4");
  // Decoding leaves dot segments as they are, so a caller must not take the result for a
  // normalized path.
  EXPECT_EQ(asset_path_from_url("asset://localhost/%2Fa%2F..%2F..%2Fetc%2Fpasswd"), "/a/../../etc/passwd");
  EXPECT_EQ(asset_path_from_url("asset://otherhost/%2Fa.png"), std::nullopt);
  // A decoded zero byte would end the path early in C file calls, leaving "/a", so the address
  // gives no path.
  EXPECT_EQ(asset_path_from_url("asset://localhost/%2Fa%00.png"), std::nullopt);
  EXPECT_EQ(asset_path_from_url("asset://localhost/"), std::nullopt);
  EXPECT_EQ(asset_path_from_url("mirevak://localhost/%2Fa.png"), std::nullopt);
  // The media host names a file the same way, and only when asked for.
  EXPECT_EQ(asset_path_from_url("asset://media/home/u/a%20b.webm?v=1", "media"), "/home/u/a b.webm");
  // The host must match the one asked for in both directions: the default accepts no media
  // address, and "media" accepts no localhost address.
  EXPECT_EQ(asset_path_from_url("asset://media/home/u/a.webm"), std::nullopt);
  EXPECT_EQ(asset_path_from_url("asset://localhost/home/u/a.webm", "media"), std::nullopt);
}

// A range that cannot be read falls back to the whole file, while a readable one that selects no
// byte is unsatisfiable. A suffix counts from the end: "bytes=-30" of 100 starts at 70, and
// "bytes=-300" is clamped to the full file. The twenty-digit start does not fit 64 bits, so it
// counts as unreadable, not as past the end.
TEST(AssetRequest, ByteRanges) {
  using K = ByteSpan::Kind;
  struct Case {
    std::optional<std::string_view> header;
    std::uint64_t size;
    K kind;
    std::uint64_t start, length;
  } cases[] = {
      {std::nullopt, 100, K::Whole, 0, 100},     {"bytes=0-", 100, K::Part, 0, 100},
      {"bytes=10-19", 100, K::Part, 10, 10},     {"bytes=90-200", 100, K::Part, 90, 10},
      {"bytes=-30", 100, K::Part, 70, 30},       {"bytes=-300", 100, K::Part, 0, 100},
      {" Bytes= 5 - 5 ", 100, K::Part, 5, 1},    {"bytes=100-", 100, K::Unsatisfiable, 0, 0},
      {"bytes=-0", 100, K::Unsatisfiable, 0, 0}, {"bytes=0-", 0, K::Unsatisfiable, 0, 0},
      {"bytes=0-1,5-6", 100, K::Whole, 0, 100},  // several ranges: the whole file
      {"bytes=9-2", 100, K::Whole, 0, 100},      {"items=0-1", 100, K::Whole, 0, 100},
      {"bytes=x-1", 100, K::Whole, 0, 100},      {"bytes=99999999999999999999-", 100, K::Whole, 0, 100},
  };
  // No size in the table exceeds 100, so the limit of 1000 never shortens these spans; the capped
  // case follows the loop.
  for (const auto& c : cases) {
    auto span = byte_span_for(c.header, c.size, 1000);
    SCOPED_TRACE(std::string(c.header.value_or("(none)")));
    EXPECT_EQ(span.kind, c.kind);
    EXPECT_EQ(span.start, c.start);
    EXPECT_EQ(span.length, c.length);
  }
  // A long part is cut; the reader asks again for the rest.
  auto capped = byte_span_for("bytes=10-", 5000, 1000);
  EXPECT_EQ(capped.length, 1000u);
  // The last position is inclusive: 1000 bytes from 10 end at 10 + 1000 - 1 = 1009.
  EXPECT_EQ(content_range(capped, 5000), "bytes 10-1009/5000");
  // With nothing to send, a star stands in for the positions and the size is still given.
  EXPECT_EQ(content_range(byte_span_for("bytes=100-", 100, 1000), 100), "bytes */100");
}

// The window comes from the host's own argument, never from the message, so a page cannot speak
// for another window by writing "forged" in its request.
TEST(PageMessages, RequestsKeepTheirIdAndTakeTheHostsWindow) {
  auto read = read_page_request(R"({"id":7,"cmd":"get_settings","args":{"a":1},"window":"forged"})", "main");
  ASSERT_TRUE(read.has_value());
  // The id stays a JSON value, so a number comes back as a number and a string as a string.
  EXPECT_EQ(read->id, Json(7));
  EXPECT_EQ(read->request.cmd, "get_settings");
  EXPECT_EQ(read->request.args, Json({{"a", 1}}));
  EXPECT_EQ(read->request.window, "main");

  auto no_args = read_page_request(R"({"id":"x","cmd":"c","args":null})", "recharge");
  ASSERT_TRUE(no_args.has_value());
  EXPECT_EQ(no_args->request.args, Json::object());
  EXPECT_EQ(no_args->request.window, "recharge");
}

// An id is returned even when the rest of the request is unusable, so that the page can match the
// refusal to its call. An object is not accepted as an id and is reported as null, like a missing
// one.
TEST(PageMessages, RefusalsNameTheIdWhenThereIsOne) {
  struct Case {
    const char* text;
    Json id;
  } cases[] = {
      {R"({"id":3})", 3},       {R"({"id":3,"cmd":5})", 3}, {R"([1,2])", nullptr}, {R"({"id":{},"cmd":"c"})", nullptr},
      {R"(not json)", nullptr},
  };
  for (const auto& c : cases) {
    auto read = read_page_request(c.text, "main");
    // The error is read below, so an accepted request has to end the test here.
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().id, c.id) << c.text;
    EXPECT_TRUE(refusal_message(read.error())
                    .starts_with(R"({"id":)" + json::dump_compact(c.id) + R"(,"error":"invalid request: )"))
        << c.text;
  }
}

// An answer carries either "ok" or "error" beside its id, and an event carries no id. Text outside
// ASCII is written as it is, and null members are kept.
TEST(PageMessages, AnswersAndEventsInTheWireShapes) {
  EXPECT_EQ(answer_message(Json(1), Json{{"x", "中"}}), R"({"id":1,"ok":{"x":"中"}})");
  EXPECT_EQ(answer_message(Json("a"), Result<Json>(fail(AppError::message("boom")))), R"({"id":"a","error":"boom"})");
  EXPECT_EQ(event_message("turn-event", Json{{"k", nullptr}}), R"({"event":"turn-event","payload":{"k":null}})");
}

// Each letter becomes a bracket with both cases, and a digit stays plain. A star in the extension
// is bracketed too, so that it matches only a literal star.
TEST(FilePickers, ExtensionPatternsIgnoreCase) {
  EXPECT_EQ(extension_pattern("png"), "*.[pP][nN][gG]");
  EXPECT_EQ(extension_pattern("mp4"), "*.[mM][pP]4");
  EXPECT_EQ(extension_pattern("a*"), "*.[aA][*]");
}

// Entries are judged one by one: an unusable one is left out and the others keep their order. An
// escaped slash is refused because decoding it would turn one file name into two path parts.
TEST(FileDrops, UriListsBecomeLocalPaths) {
  using Paths = std::vector<std::string>;
  struct Case {
    std::string list;
    Paths paths;
  } cases[] = {
      {"file:///home/mira/My%20Film/shot%201.png\r\n", {"/home/mira/My Film/shot 1.png"}},
      {"file:///tmp/%E6%B8%AF%E5%8F%A3.mp4", {"/tmp/港口.mp4"}},
      {"file:///tmp/100%25%20done%23.txt", {"/tmp/100% done#.txt"}},
      // Comments and blank lines of the list, and several files in order.
      {"# dragged\r\nfile:///a.txt\r\n\r\nfile:///b%20c/\r\n", {"/a.txt", "/b c/"}},
      {"file://localhost/tmp/a.txt", {"/tmp/a.txt"}},
      // Not local files: web links, another machine's file, a relative or broken URI.
      {"https://example.com/a.png\r\nmailto:a@b.c", {}},
      {"file://fileserver.example/share/a.png", {}},
      {"file:a.txt", {}},
      {"file:///tmp/a%2Fb", {}},
      {"file:///tmp/a%00b", {}},
      // A name that is not UTF-8 cannot be handed to the page as text.
      {"file:///tmp/%FF%FE.bin\r\nfile:///tmp/ok.bin", {"/tmp/ok.bin"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(local_paths_of_uri_list(c.list), c.paths) << c.list;
}

}  // namespace
}  // namespace mirevak::platform
