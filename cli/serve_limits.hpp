#pragma once

#include <chrono>
#include <cstddef>

namespace velmora::cli {

// What `serve` allows one client, so that slow, idle or flooding ones cannot hold it.
struct ServeLimits {
  // Documents arrive as base64 inside a command: two of the largest fit.
  std::size_t maxBodyBytes = 150u * 1024 * 1024;
  // The request line and the header lines together, which also bounds how many lines come.
  std::size_t maxHeaderBytes = 32u * 1024;
  std::size_t maxStreams = 8;
  // Open connections; at the cap the one that has waited longest for a request is closed
  // first. Well below the usual limit of 1,024 open files a process starts with.
  std::size_t maxConnections = 512;
  // Between comments on an event stream that has nothing to say.
  std::chrono::milliseconds keepAlive{15000};
  // A request's header must be whole this long after its first byte; a body may not pause
  // longer than this.
  std::chrono::milliseconds headerDeadline{10000};
  // How long a connection may wait for its next request.
  std::chrono::milliseconds idleLimit{5000};
  // How long one answer or event may take to be written before the reader counts as gone.
  std::chrono::milliseconds writeDeadline{30000};
  // Commands run off the connections' thread, since one may take a while.
  std::size_t workerThreads = 4;
};

}  // namespace velmora::cli
