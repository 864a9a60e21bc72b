#pragma once
// A request sent from a short-lived process of the program's own instead of
// from the program itself: the TLS stack a request loads (about 7 MB once
// touched) then lives and ends with that process. For the request the
// program makes on its own at every start (the runtime manifest), so that a
// program left idle after starting never maps it.
//
// The child is the program's file started with kHttpChildFlag: it reads one
// request as a JSON line (at most 64 KiB) on its standard input, sends it,
// and writes the outcome as a JSON line followed by the answer's body. A
// request it cannot read is answered with an error line as well.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/http.h"

namespace mirevak::platform {

inline constexpr std::string_view kHttpChildFlag = "--http-child";

// The program's own file, whatever it is called and even once replaced on
// disk by an update.
inline const std::filesystem::path kOwnProgramFile = "/proc/self/exe";

// A GET of `url` sent from a child running `program`, answered as
// base::http::send answers it, except that an answer whose status is not a
// success comes without its body (its status is what the caller reports,
// whatever the size of the page with it). A child that cannot start, fails,
// is killed or overstays the options' time limits answers an error of kind
// Other that says so ("请求子进程…"). Ended with the program's exit (end_running_children), not by a
// stop token. Blocking: call it from the blocking pool.
base::http::Outcome get_in_child(const std::filesystem::path& program, const std::string& url,
                                 const base::http::Options& options);

// The child's side: one request from standard input, its outcome to
// standard output. Answers the process's exit status (0 also when the
// request failed: the failure is in the outcome).
int serve_http_child();

}  // namespace mirevak::platform
