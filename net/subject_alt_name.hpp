#pragma once

#include <curl/curl.h>

namespace velmora::net {

// Makes the handle's TLS connections refuse a server certificate that names no host or
// address in its subject alternative name. libcurl falls back to the common name when the
// certificate has none, which browsers stopped doing long ago; with a name present, libcurl
// matches the host against the alternative names alone.
void requireSubjectAltName(CURL* curl);

}  // namespace velmora::net
