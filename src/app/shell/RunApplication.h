#pragma once

// The program: everything main() does, so tests and benchmarks run the same entry.

#include <functional>

namespace plinket {

class AppController;

// Prepares the process (names, web schemes, X11 on Wayland sessions), decides whether this start
// is the person's running program or hands its links to it, and runs the application. `started`
// is called once the launch steps are done, for a driver of end-to-end tests. Returns the exit
// code: 0 after a quit or a hand-over, 1 when the running program did not answer.
int runApplication(int argc, char **argv, const std::function<void(AppController &)> &started = {});

} // namespace plinket
