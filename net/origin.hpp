#pragma once

#include <string>
#include <string_view>

namespace velmora::net {

// "scheme://host:port" of an absolute http or https address, with the scheme's default port
// written out and scheme and host in lower case, so that two addresses are the same origin
// exactly when their origins are equal. Empty when the address cannot be read.
std::string originOf(std::string_view url);

}  // namespace velmora::net
