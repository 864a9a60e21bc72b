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
// What the page has handled is learnt from the page itself. A question run
// in the page (a script world of its own) reaches the web process on the
// same connection as the events, so its answer says that every event WebKit
// had sent the page when it was asked is handled. WebKit sends each queue's
// events one at a time, the next once the page acknowledges the one before
// (a pointer motion only at the end of the frame after it, which the
// question then waits for), so a question asked after each answer goes
// behind one more event: the host keeps each queue as it knows it and
// follows it that way, also where the page cannot see an event (a frame
// that runs no script). Every document of the page, frames included, also
// counts the trusted key and button events it dispatched, which tells of
// many at once. Only where the page answers and draws for seconds without
// acknowledging an event (something the host cannot follow) does an event
// stop waiting; a page that does not answer (stuck in a script) is waited
// for, as the events given to it are.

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
