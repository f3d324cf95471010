#pragma once

namespace velmora::host::desktop {

// The desktop program after the self-test check: the window with the page until it is
// closed. Returns the process's exit status. Each start is a process of its own.
int runDesktop();

}  // namespace velmora::host::desktop
