#pragma once

namespace velmora::host {

// The application's identity, fixed at build time.
inline constexpr const char* kProductName = "Velmora";
inline constexpr const char* kVersion = "0.1.0";
// The service of every secret-store entry and the name of the per-user data directory.
inline constexpr const char* kAppIdentifier = "com.tessaly.desktop";

}  // namespace velmora::host
