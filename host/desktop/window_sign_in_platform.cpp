/*
 * Gives the sign-in flow, which runs on a worker thread, the window's state and a way to wait for
 * the window to come forward. Each GTK access is sent to the main loop through onMainThread, and
 * the worker blocks on a future for the answer. waitForForeground starts a self-deleting
 * ForegroundWatch on the main thread. The watch fulfils a shared promise at the first of its
 * signals, its timeout or the window's destruction, and the worker waits on that promise.
 * setWindow sets the window pointer on the main thread, and the pointer is cleared there when the
 * window is destroyed.
 */
#include "host/desktop/window_sign_in_platform.hpp"

#include <array>
#include <functional>
#include <future>

#include "host/open_external.hpp"

namespace velmora::host::desktop {
namespace {

// Runs the work on the main loop and waits for its result; on the main thread, runs it at once.
template <typename Result>
Result onMainThread(std::function<Result()> work) {
  // On the owning thread the work must run directly, because queuing it and then blocking in get()
  // would wait on a loop that this same thread has to run.
  if (g_main_context_is_owner(g_main_context_default())) return work();
  // The task lives on this thread's stack, which stays blocked in get() until the main loop has
  // run it, so the pointer handed to the callback stays valid. An exception from the work reaches
  // the caller through the future.
  std::packaged_task<Result()> task(std::move(work));
  std::future<Result> result = task.get_future();
  g_main_context_invoke(
      nullptr,
      [](gpointer data) {
        (*static_cast<std::packaged_task<Result()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      &task);
  return result.get();
}

// On screen: shown and not minimized, what a page sees as a visible document.
bool windowOnScreen(GtkWindow* window) {
  if (window == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  // Once mapped, a window with no surface or with a non-toplevel surface counts as on screen; only
  // a toplevel that reports the minimized state counts as hidden.
  return surface == nullptr || !GDK_IS_TOPLEVEL(surface) ||
         (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) == 0;
}

// The three watchers of one foreground wait; the first to fire removes them all. Lives on the
// main thread and deletes itself.
class ForegroundWatch {
 public:
  static void start(GtkWindow* window, std::chrono::milliseconds cap,
                    std::shared_ptr<std::promise<void>> done) {
    if (window == nullptr || windowOnScreen(window)) {
      done->set_value();
      return;
    }
    auto* watch = new ForegroundWatch(window, std::move(done));
    watch->handlers_ = {
        g_signal_connect_swapped(window, "map", G_CALLBACK(&ForegroundWatch::onChange), watch),
        g_signal_connect_swapped(window, "notify::is-active",
                                 G_CALLBACK(&ForegroundWatch::onChange), watch),
        g_signal_connect_swapped(window, "destroy", G_CALLBACK(&ForegroundWatch::finish), watch)};
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window))) {
      watch->surface_ = surface;
      watch->surfaceHandler_ = g_signal_connect_swapped(
          surface, "notify::state", G_CALLBACK(&ForegroundWatch::onChange), watch);
    }
    // The cap is counted in milliseconds from here. For example, a cap of 180000 ms ends the wait
    // after three minutes even if the window never appears.
    watch->timeout_ =
        g_timeout_add(static_cast<guint>(cap.count()), &ForegroundWatch::onCap, watch);
  }

 private:
  ForegroundWatch(GtkWindow* window, std::shared_ptr<std::promise<void>> done)
      : window_(window), done_(std::move(done)) {}

  static void onChange(ForegroundWatch* watch) {
    if (gtk_window_is_active(watch->window_) || windowOnScreen(watch->window_)) finish(watch);
  }
  static gboolean onCap(gpointer data) {
    auto* watch = static_cast<ForegroundWatch*>(data);
    watch->timeout_ = 0;  // removed by returning G_SOURCE_REMOVE
    finish(watch);
    return G_SOURCE_REMOVE;
  }
  // Every trigger ends here. Disconnecting all handlers and removing the timeout before the delete
  // means no second trigger can reach the deleted watch, so the promise is set once.
  static void finish(ForegroundWatch* watch) {
    for (gulong handler : watch->handlers_) g_signal_handler_disconnect(watch->window_, handler);
    if (watch->surface_ != nullptr) {
      g_signal_handler_disconnect(watch->surface_, watch->surfaceHandler_);
    }
    if (watch->timeout_ != 0) g_source_remove(watch->timeout_);
    watch->done_->set_value();
    delete watch;
  }

  GtkWindow* window_;
  std::shared_ptr<std::promise<void>> done_;
  std::array<gulong, 3> handlers_{};
  GdkSurface* surface_ = nullptr;
  gulong surfaceHandler_ = 0;
  guint timeout_ = 0;
};

}  // namespace

WindowSignInPlatform::WindowSignInPlatform(std::shared_ptr<PendingOAuthListener> listener,
                                           std::chrono::milliseconds foregroundCap)
    : listener_(std::move(listener)), foregroundCap_(foregroundCap) {}

void WindowSignInPlatform::setWindow(GtkWindow* window) {
  window_ = window;
  g_signal_connect_swapped(
      window, "destroy",
      G_CALLBACK(+[](WindowSignInPlatform* platform) { platform->window_ = nullptr; }), this);
}

void WindowSignInPlatform::openBrowser(const std::string& address) {
  openExternal(address);
}

void WindowSignInPlatform::waitForForeground() {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> returned = done->get_future();
  // The promise is shared with the watch because it outlives this call when the window is off
  // screen; the bool result only gives onMainThread a type.
  onMainThread<bool>([this, done] {
    ForegroundWatch::start(window_, foregroundCap_, done);
    return true;
  });
  returned.wait();
}

bool WindowSignInPlatform::visible() const {
  return onMainThread<bool>([this] { return windowOnScreen(window_); });
}

bool WindowSignInPlatform::online() const {
  return onMainThread<bool>(
      [] { return g_network_monitor_get_network_available(g_network_monitor_get_default()); });
}

}  // namespace velmora::host::desktop
