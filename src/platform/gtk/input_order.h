#pragma once
// Keeps a view's key and button events in the order they were made.
//
// WebKit hands key events to the web process one at a time, each once the
// page has handled the one before, while mouse events go on a queue of their
// own. On a busy page a click that follows typing then reaches the page
// before keys typed earlier: Send goes out with half the text and the rest
// lands wherever the click moved the focus; and keys typed right after a
// click into a field reach the page before the click has focused it. So an
// event of one kind is held while events of the other kind the view was
// given may still be unhandled, with every pointer and key event after it,
// and given to the view again, in their order, once the page has seen them.
//
// The page's side counts the trusted key and button events its documents
// dispatched, the top one and those of its frames (in a script world of its
// own). When an event has to wait, the host asks for those counts through
// the same channel the events travel on, so each answer comes after the
// event then in flight. Events the page never counts (a key swallowed before
// the document, a press into a frame that runs no script) are covered too:
// a few answers in a row that show no new one, each given after a frame the
// page drew (WebKit holds pointer events back behind a hover's motion until
// then), mean that every event given since the last one counted went where
// the page cannot count; however many, they cost those few frames once.

#include <webkit2/webkit2.h>

#include <functional>

namespace mirevak::platform {

// Adds the counting script to the view's content manager and the ordering
// handlers to the view; connect before any other handler of the view's
// pointer events, so that a held press reaches none of them. State lives on
// the view and goes with it.
void install_input_order(WebKitWebView* view, WebKitUserContentManager* content);

// Calls `then` once every event the view holds has been given to it (at
// once when none is held): what the host asks of the page after that comes
// after the user's input. Dropped with the view.
void after_held_input(WebKitWebView* view, std::function<void()> then);

}  // namespace mirevak::platform
