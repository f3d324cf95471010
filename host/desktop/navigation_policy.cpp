#include "host/desktop/navigation_policy.hpp"

#include <iostream>
#include <string>

#include "base/error.hpp"
#include "host/desktop/page_address.hpp"
#include "host/open_external.hpp"

namespace velmora::host::desktop {
namespace {

void openLink(const std::string& address) {
  try {
    openExternal(address);
  } catch (const Error& error) {
    std::cerr << "velmora: " << error.what() << '\n';
  }
}

gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string address = uri != nullptr ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && isPageAddress(address)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The page's own data (the activity log as CSV) is saved, never shown in place of the page.
  if (isPageDataAddress(address)) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  // Only a followed link, or one meant for a new window (target=_blank), leaves for the
  // opener; a script's redirect or a form goes nowhere.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    openLink(address);
  }
  return TRUE;
}

}  // namespace

void keepNavigationInThePage(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy), nullptr);
}

}  // namespace velmora::host::desktop
