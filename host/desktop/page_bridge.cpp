#include "host/desktop/page_bridge.hpp"

#include <memory>
#include <utility>

#include "app/events.hpp"
#include "base/json_depth.hpp"

namespace velmora::host::desktop {
namespace {

// A call's answer on its way back to the main thread.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(static_cast<JSCContext*>(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Main thread.
  void answer(const Json& body) const {
    JSCValue* value = jsc_value_new_from_json(context_, app::events::serialize(body).c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }
  // Any thread: answers on the main thread, where the last reference must go.
  static void answerLater(std::shared_ptr<PendingReply> reply, Json body) {
    struct Answer {
      std::shared_ptr<PendingReply> reply;
      Json body;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
          const auto* answer = static_cast<Answer*>(data);
          answer->reply->answer(answer->body);
          return G_SOURCE_REMOVE;
        },
        new Answer{std::move(reply), std::move(body)},
        [](gpointer data) { delete static_cast<Answer*>(data); });
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// These wait for the person in the browser (up to five minutes) or for a mail server's log-in,
// and so must not hold up the page's other calls.
bool waitsForAccount(const std::string& name) {
  return name == "gmail_connect" || name == "imap_connect";
}

Json failure(const std::string& error) {
  return {{"ok", false}, {"error", error}};
}

}  // namespace

PageBridge::PageBridge(const app::CommandTable& commands, app::EventFeed& feed)
    : commands_(commands), pushes_(feed) {}

void PageBridge::attach(WebKitUserContentManager* content, WebKitWebView* view) {
  pushes_.setView(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "velmora",
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::velmora",
                   G_CALLBACK(&PageBridge::onMessage), this);
}

void PageBridge::whenFirstStateSent(std::function<void()> shown) {
  firstStateSent_ = std::move(shown);
}

bool PageBridge::busy() const {
  return calls_.busy() || accountWait_.busy();
}

gboolean PageBridge::onMessage(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self) {
  auto& bridge = *static_cast<PageBridge*>(self);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  char* text = jsc_value_to_json(message, 0);
  const Json call = text != nullptr ? parseNestingAtMost(text) : Json();
  g_free(text);
  if (!call.is_object() || !call.contains("name") || !call["name"].is_string()) {
    pending->answer(failure("a call names its command"));
    return TRUE;
  }
  const std::string name = call["name"];
  const Json args =
      call.contains("args") && call["args"].is_object() ? call["args"] : Json::object();
  if (name == "get_state") {
    // On the main thread, so that the state and the events after it reach the page in order.
    pending->answer({{"ok", true}, {"data", bridge.pushes_.restart()}});
    if (bridge.firstStateSent_) std::exchange(bridge.firstStateSent_, nullptr)();
    return TRUE;
  }
  SerialWorker& worker = waitsForAccount(name) ? bridge.accountWait_ : bridge.calls_;
  worker.post([&bridge, name, args, pending = std::move(pending)]() mutable {
    PendingReply::answerLater(std::move(pending), bridge.run(name, args));
  });
  return TRUE;
}

Json PageBridge::run(const std::string& name, const Json& args) const {
  app::CommandResult result = commands_.dispatch(name, args);
  return result.ok ? Json{{"ok", true}, {"data", std::move(result.data)}} : failure(result.error);
}

}  // namespace velmora::host::desktop
