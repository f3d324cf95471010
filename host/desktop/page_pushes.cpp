/*
 * Carries the event feed's lines to the page in the window. restart bumps a page counter,
 * subscribes anew and returns the feed's first line as the state. Each later line goes through
 * Target::push, which appends its script under the mutex and schedules at most one idle flush.
 * flush then runs the gathered scripts in the view on the main thread. The Target is shared with
 * the subscription and each scheduled flush, so it lives as long as they hold it.
 */
#include "host/desktop/page_pushes.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "host/desktop/page_address.hpp"

namespace velmora::host::desktop {

struct PagePushes::Target {
  // Weak, so after the view is gone flush finds nothing and runs no script.
  GWeakRef view;
  std::mutex mutex;
  std::uint64_t page = 0;  // which start of the page the pending script is for
  std::string pending;     // scripts not yet run
  bool scheduled = false;

  Target() { g_weak_ref_init(&view, nullptr); }
  ~Target() { g_weak_ref_clear(&view); }

  // Any thread.
  void push(std::shared_ptr<Target> self, std::uint64_t forPage, const std::string& line) {
    std::lock_guard lock(mutex);
    // A line from a subscription made before the last restart carries an older number and is
    // dropped.
    if (forPage != page) return;
    pending += pushScript(line);
    if (scheduled) return;
    scheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &Target::flush,
                    new std::shared_ptr<Target>(std::move(self)),
                    [](gpointer data) { delete static_cast<std::shared_ptr<Target>*>(data); });
  }

  // Main thread.
  static gboolean flush(gpointer data) {
    Target& target = **static_cast<std::shared_ptr<Target>*>(data);
    std::string script;
    {
      std::lock_guard lock(target.mutex);
      script.swap(target.pending);
      target.scheduled = false;
    }
    if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&target.view))) {
      if (!script.empty()) {
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
      }
      g_object_unref(view);
    }
    return G_SOURCE_REMOVE;
  }
};

PagePushes::PagePushes(app::EventFeed& feed) : feed_(feed), target_(std::make_shared<Target>()) {}

PagePushes::~PagePushes() {
  if (unsubscribe_) unsubscribe_();
}

void PagePushes::setView(WebKitWebView* view) {
  g_weak_ref_set(&target_->view, view);
}

Json PagePushes::restart() {
  if (unsubscribe_) unsubscribe_();
  std::uint64_t page = 0;
  {
    std::lock_guard lock(target_->mutex);
    page = ++target_->page;
    // Scripts still queued for the earlier page are thrown away, so the new page gets only changes
    // after its state.
    target_->pending.clear();
  }
  // The feed calls a new reader with the snapshot before subscribe() returns; later changes
  // come after it, from any thread.
  auto snapshot = std::make_shared<std::string>();
  unsubscribe_ = feed_.subscribe(
      [target = target_, page, snapshot, first = true](const std::string& line) mutable {
        if (first) {
          first = false;
          *snapshot = line;
          return;
        }
        target->push(target, page, line);
      });
  // Parsed without exceptions; an empty or non-object snapshot gives an empty object, otherwise
  // the v and event fields are removed.
  Json state = Json::parse(*snapshot, nullptr, false);
  if (!state.is_object()) return Json::object();
  state.erase("v");
  state.erase("event");
  return state;
}

}  // namespace velmora::host::desktop
