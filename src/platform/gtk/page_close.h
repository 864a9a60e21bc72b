#pragma once
// Before a window with a page closes (or the program quits with it), the page
// is asked whether it may go: an edit the user has not saved holds it until
// the user answers the page's own question (save, discard, keep editing).
//
// The page installs `window.__MIREVAK_PAGE_CLOSE__` with `hasUnsavedWork()`,
// answered at once, and `confirmClose()`, a promise of the user's answer.
// Only when something is unsaved is the window brought forward and the
// question asked. A page without the hook, and one that fails to answer (its
// web process gone), let the window go: they cannot save anything. A page
// that does not answer within a couple of seconds (its script runs on and
// on), or whose web process stops answering input, does not hold the window
// either: the user is asked natively whether to close it anyway or wait for
// the page. Waiting stands until the user closes again; the page's answer,
// when it comes, decides. A window destroyed while its page is asked (not
// by the user's close) does not let the program go.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "platform/host.h"

namespace mirevak::platform {

// Calls `done` once with whether the window may close. A second ask while
// the page is still asking waits for the same answer (the window is brought
// forward again, so the question is in sight, and a page still silent has
// the native question asked again).
void ask_page_before_close(GtkWindow* window, WebKitWebView* view, const HungPageQuestion& hung,
                           std::function<void(bool)> done);

// Whether an ask is under way for the view.
bool page_close_asked(WebKitWebView* view);

}  // namespace mirevak::platform
