/*
 * Opens an allowed address with the desktop's default handler through GIO. isAllowedExternalUrl
 * checks the scheme prefix, and openExternal refuses anything else before it launches.
 */
#include "host/open_external.hpp"

#include <gio/gio.h>

#include <array>

#include "base/error.hpp"

namespace velmora::host {

bool isAllowedExternalUrl(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kSchemes = {"mailto:", "tel:", "http://",
                                                               "https://"};
  for (const std::string_view scheme : kSchemes) {
    if (url.starts_with(scheme)) return true;
  }
  return false;
}

void openExternal(const std::string& url) {
  // c_str ends at the first NUL, so an embedded NUL would make the handler receive a different
  // address from the one checked.
  if (!isAllowedExternalUrl(url) || url.find('\0') != std::string::npos) {
    throw Error("Not allowed to open url " + url);
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    // A failure may come without a GError, and then the reason is "no handler". A GError that is
    // present is freed before the throw.
    std::string reason = error != nullptr ? error->message : "no handler";
    if (error != nullptr) g_error_free(error);
    throw Error("could not open " + url + ": " + reason);
  }
}

}  // namespace velmora::host
