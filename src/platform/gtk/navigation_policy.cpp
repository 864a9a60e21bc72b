/*
 * Connects the view's policy and load-failure signals to the rules in page_origin. Navigations and
 * new windows are judged by navigation_verdict before they start, and a main document once more
 * when its response arrives. The second check is needed because the first does not know whether a
 * frame or the whole window is navigating.
 */
#include "platform/gtk/navigation_policy.h"

#include "platform/gtk/page_origin.h"
#include "platform/gtk/system_opener.h"

namespace mirevak::platform {

namespace {

// Web content a script loads without a gesture passes decide_navigation, as a frame may do that;
// if it was the top frame, it is stopped here. FALSE leaves other responses to WebKit's default
// handling.
gboolean decide_response(WebKitPolicyDecision* decision) {
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  const char* url = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  if (!refuse_top_level_response(url ? url : "")) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean decide_navigation(WebKitPolicyDecision* decision, bool new_window) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = url ? url : "";
  NavigationAttempt attempt;
  attempt.url = target;
  // Either sign is enough: a followed link counts as the user's act even where WebKit does not
  // flag a gesture.
  attempt.user_gesture = webkit_navigation_action_is_user_gesture(action) ||
                         webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  attempt.new_window = new_window;
  switch (navigation_verdict(attempt)) {
    case NavigationVerdict::Allow: webkit_policy_decision_use(decision); break;
    case NavigationVerdict::Refuse: webkit_policy_decision_ignore(decision); break;
    case NavigationVerdict::OpenExternally:
      webkit_policy_decision_ignore(decision);
      // No browser on the machine is not the page's problem.
      (void)open_uri_with_system(target);
      break;
  }
  // Every verdict has settled the decision by now, so WebKit must not apply its default as well.
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: return decide_navigation(decision, false);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: return decide_navigation(decision, true);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: return decide_response(decision);
  }
  return FALSE;
}

// A navigation away that failed (an unknown host, say) would otherwise show
// WebKit's error page in its place: the window keeps the page it has.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_url, GError*, gpointer) {
  // TRUE suppresses the error page. A failed load of the page's own address returns FALSE, so
  // there WebKit still shows its error.
  return refuse_top_level_response(failing_url ? failing_url : "") ? TRUE : FALSE;
}

}  // namespace

void install_navigation_policy(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
}

}  // namespace mirevak::platform
