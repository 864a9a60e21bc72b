/*
 * Answers the requests a web view makes on the page scheme and on the asset scheme. The serving
 * functions build a SchemeReply, and finish() turns it into a WebKit response. Page requests look
 * up an asset by its decoded path; asset requests get a local file, whole or in part, or an
 * address on a loopback media route that is started on demand. The data behind both handlers is
 * allocated at registration and belongs to the context from then on.
 */
#include "platform/gtk/uri_schemes.h"

#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/asset_file.h"
#include "platform/gtk/asset_request.h"
#include "platform/gtk/media_route.h"
#include "platform/gtk/page_origin.h"

namespace mirevak::platform {

namespace {

// A part of a file is read into memory; a reader asks again for the rest.
constexpr std::uint64_t kMaxPartLength = std::uint64_t{4} * 1024 * 1024;

using Headers = std::vector<std::pair<std::string, std::string>>;

// A reply before it becomes a WebKit response. The struct does not release its body by itself, so
// a reply that has one must reach finish(), and only once.
struct SchemeReply {
  guint status = 200;
  std::string content_type = "text/plain";
  Headers headers;
  GInputStream* body = nullptr;  // owned; null for an empty body
  gint64 length = 0;
};

// Wraps the bytes in a stream without copying them again: the string moves to the heap, the GBytes
// points into it, and the deleter runs when the last reference to the GBytes goes. The caller owns
// the returned stream.
GInputStream* memory_stream(std::string bytes) {
  auto* owned = new std::string(std::move(bytes));
  g_autoptr(GBytes) data = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  return g_memory_input_stream_new_from_bytes(data);
}

// Sends the reply and takes over its body. The response holds its own reference to the stream, so
// the local one can go on return.
void finish(WebKitURISchemeRequest* request, SchemeReply reply) {
  // WebKit needs a stream even when there is nothing to send; the length stays 0.
  if (!reply.body) reply.body = memory_stream({});
  g_autoptr(GInputStream) body = reply.body;
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(body, reply.length);
  webkit_uri_scheme_response_set_status(response, reply.status, soup_status_get_phrase(reply.status));
  webkit_uri_scheme_response_set_content_type(response, reply.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
}

SchemeReply text_reply(guint status, std::string text, Headers headers = {}) {
  SchemeReply reply{status, "text/plain; charset=utf-8", std::move(headers)};
  // The size has to be read before the next line moves the text away.
  reply.length = static_cast<gint64>(text.size());
  reply.body = memory_stream(std::move(text));
  return reply;
}

// A request for which WebKit names no method counts as a GET.
bool is_get(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return !method || g_strcmp0(method, "GET") == 0;
}

// ---- the page ---------------------------------------------------------------

std::optional<std::string> page_path(const char* url) {
  // The escapes are kept through parsing so that the path is decoded just once, below: "%2541"
  // becomes "%41" and not "A".
  g_autoptr(GUri) uri = g_uri_parse(url, G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  g_autofree char* decoded = g_uri_unescape_string(g_uri_get_path(uri), nullptr);
  // An escape that decodes to a NUL byte gives null here.
  if (!decoded) return std::nullopt;
  std::string path = decoded;
  if (path.empty() || path == "/") path = "/index.html";
  return path;
}

// Answers 405 for another method, then a single 404 for a foreign address, a path that does not
// decode, an empty page source and an asset the source does not have.
void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  const auto& pages = *static_cast<const PageSource*>(data);
  const char* url = webkit_uri_scheme_request_get_uri(request);
  if (!is_get(request)) return finish(request, text_reply(405, "method not allowed"));
  std::optional<std::string> path;
  if (is_page_url(url)) path = page_path(url);
  std::optional<PageAsset> asset;
  if (path && pages) asset = pages(*path);
  if (!asset) return finish(request, text_reply(404, "not found"));
  SchemeReply reply{200, asset->content_type};
  if (asset->csp) reply.headers.emplace_back("Content-Security-Policy", *asset->csp);
  reply.length = static_cast<gint64>(asset->bytes.size());
  reply.body = memory_stream(std::move(asset->bytes));
  finish(request, std::move(reply));
}

// ---- local files ------------------------------------------------------------

// The page's origin differs from the asset scheme's: the headers a media
// reader needs must be exposed to it.
Headers asset_headers() {
  return {{"Access-Control-Allow-Origin", "*"},
          {"Access-Control-Expose-Headers", "Content-Range, Accept-Ranges, Content-Length"},
          {"Accept-Ranges", "bytes"}};
}

SchemeReply refuse_missing(const std::string& path, const AssetScope& scope) {
  // A file that is not there only says so inside the scope; elsewhere the
  // answer is the same as for a file that is there, so nothing is learned.
  const std::string normal = std::filesystem::path(path).lexically_normal().string();
  // An empty scope permits nothing here and leads to 403. The path is normalised as text alone,
  // without touching the disk: "/a/b/../c" is tested as "/a/c".
  if (scope && scope(normal)) return text_reply(404, "not found", asset_headers());
  return text_reply(403, "forbidden", asset_headers());
}

// Takes over the descriptor, reads the span into memory and answers 206. Content-Range is built
// from the bytes actually read: if 1000 bytes from offset 500 are wanted and 300 arrive, the span
// sent is 300 long, bytes 500 to 799.
SchemeReply read_part(int fd, const ByteSpan& span, std::uint64_t size, const std::string& mime) {
  std::string bytes(span.length, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A short read is normal: buffer position and file offset both move on by the same count until
    // the span is full.
    ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(span.start + done));
    // A read interrupted by a signal is tried again; another error or the end of the file ends the
    // loop with what is there.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);  // a file that shrank meanwhile gives what is there
  ByteSpan sent{span.kind, span.start, done};
  if (done == 0) return text_reply(416, "range not satisfiable", asset_headers());
  SchemeReply reply{206, mime, asset_headers()};
  reply.headers.emplace_back("Content-Range", content_range(sent, size));
  reply.length = static_cast<gint64>(done);
  reply.body = memory_stream(std::move(bytes));
  return reply;
}

SchemeReply serve_file(WebKitURISchemeRequest* request, const AssetScope& scope) {
  if (!is_get(request)) return text_reply(405, "method not allowed", asset_headers());
  auto path = asset_path_from_url(webkit_uri_scheme_request_get_uri(request));
  if (!path) return text_reply(400, "bad asset address", asset_headers());

  auto opened = open_asset(*path, scope);
  if (std::holds_alternative<AssetRefusal>(opened)) {
    // A missing file takes the detour through the scope check; the other refusals answer 403
    // directly.
    if (std::get<AssetRefusal>(opened) == AssetRefusal::Missing) return refuse_missing(*path, scope);
    return text_reply(403, "forbidden", asset_headers());
  }
  // The descriptor is this function's from here on. Each case below must close it (416), pass it
  // to read_part (206) or give it to the stream (200), or it leaks.
  auto& [fd, canonical, size] = std::get<OpenedAsset>(opened);
  const std::string mime = mime_type_for(canonical);

  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* range = request_headers ? soup_message_headers_get_one(request_headers, "Range") : nullptr;
  // read_part allocates a span in one piece, which is why the limit of 4 * 1024 * 1024 = 4194304
  // bytes goes along here.
  const ByteSpan span =
      byte_span_for(range ? std::optional<std::string_view>(range) : std::nullopt, size, kMaxPartLength);
  switch (span.kind) {
    case ByteSpan::Kind::Unsatisfiable: {
      ::close(fd);
      Headers headers = asset_headers();
      headers.emplace_back("Content-Range", content_range(span, size));
      return text_reply(416, "range not satisfiable", std::move(headers));
    }
    case ByteSpan::Kind::Part: return read_part(fd, span, size, mime);
    case ByteSpan::Kind::Whole: break;
  }
  // The whole file streams from the descriptor as the view reads it.
  SchemeReply reply{200, mime, asset_headers()};
  // TRUE hands the descriptor to the stream, which closes it when it is closed or freed itself.
  reply.body = g_unix_input_stream_new(fd, TRUE);
  reply.length = static_cast<gint64>(size);
  return reply;
}

// The asset scheme's data: the allow-list, and the loopback route for media
// elements, started when the page first asks for it.
struct AssetService {
  AssetScope scope;
  std::unique_ptr<MediaRoute> media_route;
};

// "asset://media/<path>" answers the loopback address under which media
// elements play the file that "asset://localhost/<path>" names.
SchemeReply serve_media_address(WebKitURISchemeRequest* request, AssetService& service) {
  if (!is_get(request)) return text_reply(405, "method not allowed", asset_headers());
  auto path = asset_path_from_url(webkit_uri_scheme_request_get_uri(request), "media");
  if (!path) return text_reply(400, "bad asset address", asset_headers());
  // The route is started once and kept for later requests. A failed start leaves the pointer
  // empty, so the next request tries again.
  if (!service.media_route) {
    auto started = MediaRoute::start(service.scope);
    if (!started) return text_reply(503, started.error().display(), asset_headers());
    service.media_route = std::move(*started);
  }
  auto url = service.media_route->url_for(*path);
  // Whatever made the route decline the path, the answer is 404 inside the scope and 403 outside
  // it.
  if (!url) return refuse_missing(*path, service.scope);
  return text_reply(200, std::move(*url), asset_headers());
}

// An address that parses with "media" gets the loopback address as text. The rest goes to
// serve_file, which parses the address again without that argument and answers 400 if that fails.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto& service = *static_cast<AssetService*>(data);
  if (asset_path_from_url(webkit_uri_scheme_request_get_uri(request), "media")) {
    return finish(request, serve_media_address(request, service));
  }
  finish(request, serve_file(request, service.scope));
}

}  // namespace

// The context keeps both data blocks and calls their deleters when it lets the handlers go, so the
// page source, the scope and a started media route live as long as the schemes do.
void register_uri_schemes(WebKitWebContext* context, PageSource pages, AssetScope asset_scope) {
  const std::string page_scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context, page_scheme.c_str(), serve_page, new PageSource(std::move(pages)),
                                         [](gpointer p) { delete static_cast<PageSource*>(p); });
  webkit_web_context_register_uri_scheme(context, "asset", serve_asset, new AssetService{std::move(asset_scope), {}},
                                         [](gpointer p) { delete static_cast<AssetService*>(p); });

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure keeps WebKit from treating these loads as mixed content; CORS-enabled lets the page,
  // which has another origin, fetch from the asset scheme.
  for (const char* scheme : {page_scheme.c_str(), "asset"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

}  // namespace mirevak::platform
