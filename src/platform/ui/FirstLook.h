#pragma once

#include <functional>

namespace platform {

class Window;

// Calls done once the window has been painted on the screen for the first time (or has been
// hidden or destroyed before that): work that blocks the window waits until it has a picture.
void AfterFirstPaint(Window& window, std::function<void()> done);

}  // namespace platform
