#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>

#include "app/event_feed.hpp"
#include "base/json.hpp"

namespace velmora::host::desktop {

// The feed's events to the page in the window: each change is handed to the main thread
// (g_idle_add) and given to window.__velmoraPush there, several at once in one script when
// they come quickly. Main thread only, except what the feed calls.
class PagePushes {
 public:
  explicit PagePushes(app::EventFeed& feed);
  ~PagePushes();
  PagePushes(const PagePushes&) = delete;
  PagePushes& operator=(const PagePushes&) = delete;

  // The view the events go to; the pushes hold no reference to it.
  void setView(WebKitWebView* view);
  // The page (re)started and asked for the whole state: events meant for an earlier page are
  // dropped, and the page gets every change after the returned state ({controller, app}).
  Json restart();

 private:
  struct Target;
  app::EventFeed& feed_;
  std::shared_ptr<Target> target_;
  std::function<void()> unsubscribe_;
};

}  // namespace velmora::host::desktop
