#pragma once

namespace velmora::fakes {

// A TCP port on 127.0.0.1 that nothing listens on right now.
int freeLoopbackPort();

// Whether something accepts connections on the loopback port.
bool acceptsOnLoopback(int port);

}  // namespace velmora::fakes
