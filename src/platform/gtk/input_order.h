#pragma once
// Keeps a view's pointer input behind the keys already given to its page.
//
// WebKit hands key events to the web process one at a time, each once the
// page has handled the one before, while mouse events go on a queue of their
// own. On a busy page a click that follows typing then reaches the page
// before keys typed earlier: Send goes out with half the text and the rest
// lands wherever the click moved the focus. So a button press is held while
// keys the view was given may still be unhandled, with every pointer and key
// event after it, and given to the view again, in their order, once the page
// has seen those keys.
//
// The page's side counts the trusted key events its document dispatched (in
// a script world of its own). When a press comes, the host asks for that count
// through the same channel the keys travel on, so each answer comes after the
// key then in flight. Keys the page never counts (a key swallowed before the
// document, one into a frame) are covered too: an answer that shows no new
// key means the key in flight, if any, was one of them.

#include <webkit2/webkit2.h>

namespace mirevak::platform {

// Adds the counting script to the view's content manager and the ordering
// handlers to the view; connect before any other handler of the view's
// pointer events, so that a held press reaches none of them. State lives on
// the view and goes with it.
void install_input_order(WebKitWebView* view, WebKitUserContentManager* content);

}  // namespace mirevak::platform
