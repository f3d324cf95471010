#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "app/command_table.hpp"
#include "app/event_feed.hpp"
#include "base/json.hpp"
#include "host/desktop/page_pushes.hpp"
#include "host/desktop/serial_worker.hpp"

namespace velmora::host::desktop {

// The page's line to the program in the window: window.webkit.messageHandlers.velmora, which
// WebKit puts into the page before its scripts run. A call {name, args} is answered with
// {ok, data} or {ok: false, error} from the app's command table, the commands the page uses and
// no others: secrets and the sign-in listener are the program's business, so a script in the
// page cannot reach them. Commands run off the main thread, one at a time in the order
// the page sent them (connecting an account, Gmail's sign-in and its wait or an IMAP log-in, on
// a thread of their own, so it holds up nothing else), and their answers go back on the main
// thread. get_state starts the pushes to the page.
class PageBridge {
 public:
  PageBridge(const app::CommandTable& commands, app::EventFeed& feed);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Main thread, once: takes the view's calls and sends it the events.
  void attach(WebKitUserContentManager* content, WebKitWebView* view);
  // Main thread: `shown` runs once, right after the page has its first state to draw.
  void whenFirstStateSent(std::function<void()> shown);
  // True while a command has not finished (the sign-in wait can last minutes).
  bool busy() const;

 private:
  static gboolean onMessage(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer self);
  Json run(const std::string& name, const Json& args) const;

  const app::CommandTable& commands_;
  std::function<void()> firstStateSent_;
  PagePushes pushes_;
  // Declared last: destroyed first, while what their tasks use still exists.
  SerialWorker calls_;
  SerialWorker accountWait_;
};

}  // namespace velmora::host::desktop
