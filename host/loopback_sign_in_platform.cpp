/*
 * Builds the loopback sign-in platform. It takes the shared listener handle and the
 * browser-opening callback by move.
 */
#include "host/loopback_sign_in_platform.hpp"

namespace velmora::host {

LoopbackSignInPlatform::LoopbackSignInPlatform(std::shared_ptr<PendingOAuthListener> listener,
                                               std::function<void(const std::string&)> openBrowser)
    : listener_(std::move(listener)), openBrowser_(std::move(openBrowser)) {}

}  // namespace velmora::host
