#pragma once

#include <functional>

namespace platform {

// The cooperative yield point of long work on the user-interface thread (loading a movie,
// making a sheet). At most every kYieldIntervalMs it lets the window system have the window:
// what it asks to be repainted is drawn (from what the controls last painted) and the window
// manager's ping is answered, so a busy window keeps its picture and is not taken for hung.
// Nothing of the program runs there: user input, timers and sockets wait until the work is
// done and are then delivered as before.
void YieldPoint();

// True while the yield point lets the window system in.
bool InYieldPoint();

// Runs the call now, or, when it comes up inside the yield point, once the event loop has the
// thread again: the layer sends the program's own events through this.
void WhenIdle(std::function<void()> call);

inline constexpr int kYieldIntervalMs = 80;

}  // namespace platform
