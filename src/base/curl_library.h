#pragma once
// libcurl, loaded the first time the program sends a request instead of with
// the program: it brings the TLS stack along (OpenSSL, GnuTLS, Kerberos,
// LDAP, SSH: about 7 MB once touched), which a run that sends nothing has no
// use for. Its functions are called through the table under their own names
// (`curl().curl_easy_init()`).

#include <curl/curl.h>

#include "base/error.h"
#include "base/shared_library.h"

namespace mirevak::base {

#define MV_CURL_FUNCTIONS(X)  \
  X(curl_global_init)         \
  X(curl_easy_init)           \
  X(curl_easy_cleanup)        \
  X(curl_easy_setopt)         \
  X(curl_easy_getinfo)        \
  X(curl_easy_strerror)       \
  X(curl_easy_header)         \
  X(curl_easy_nextheader)     \
  X(curl_slist_append)        \
  X(curl_slist_free_all)      \
  X(curl_mime_init)           \
  X(curl_mime_free)           \
  X(curl_mime_addpart)        \
  X(curl_mime_name)           \
  X(curl_mime_data)           \
  X(curl_mime_filename)       \
  X(curl_mime_type)           \
  X(curl_url)                 \
  X(curl_url_cleanup)         \
  X(curl_url_set)             \
  X(curl_url_get)             \
  X(curl_free)                \
  X(curl_multi_init)          \
  X(curl_multi_cleanup)       \
  X(curl_multi_add_handle)    \
  X(curl_multi_remove_handle) \
  X(curl_multi_perform)       \
  X(curl_multi_poll)          \
  X(curl_multi_wakeup)        \
  X(curl_multi_info_read)

struct CurlLibrary {
  MV_CURL_FUNCTIONS(MV_LIBRARY_FUNCTION_MEMBER)
};

// The system's libcurl of the major version the program was built with.
inline constexpr const char* kCurlLibraryFile = "libcurl.so.4";

// The library's functions, loaded and globally initialised on the first call
// (once per process, whichever thread asks). The error names the library
// and carries the dynamic loader's text; it is answered again later.
Result<const CurlLibrary*> curl_library();

// The table once curl_library() has loaded it: for code that works on a
// handle of the library, which exists only then.
const CurlLibrary& curl();

}  // namespace mirevak::base
