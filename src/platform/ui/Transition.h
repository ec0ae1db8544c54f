#pragma once

#include <cstdint>
#include <memory>

#include <QPixmap>
#include <QPointer>

namespace platform {

class Window;
class TransitionOverlay;

// The page transition of a window: a cube turn of its content, drawn from the look the content
// had before a page change to the look it has now.
//
//   CGSConnectionMBS co;
//   auto win = co.CGSWindow(window);       // none: no window on a screen; change the page plainly
//   CGSTransitionRequestMBS request;
//   request.TransitionType = 7;            // the cube
//   request.TransitionOption = 0;          // 0: turn downward (to a later page), 8: upward
//   request.Win = win;
//   auto ct = co.NewTransition(request);   // none: no transition; the content now stays frozen
//   window.Refresh(true); app.DoEvents(-1);  // the new page is laid out behind the frozen look
//   ct->Invoke(1.0f); ct->Wait(1.0f); ct->Release();
//
// Everything runs on the user-interface thread; Wait blocks it (user input is held back) until
// the effect is over.

// A window's handle for transitions.
class CGSWindowMBS {
 public:
  explicit CGSWindowMBS(Window& window);
  Window* TargetWindow() const;

 private:
  QPointer<Window> window_;
};

struct CGSTransitionRequestMBS {
  int32_t TransitionType = 0;
  int32_t TransitionOption = 0;
  bool HasBackGround = false;
  bool HasBackColor = false;
  std::shared_ptr<CGSWindowMBS> Win;
};

// One prepared transition. Releasing it, or destroying it, removes what it drew.
class CGSTransitionMBS {
 public:
  ~CGSTransitionMBS();
  CGSTransitionMBS(const CGSTransitionMBS&) = delete;
  CGSTransitionMBS& operator=(const CGSTransitionMBS&) = delete;

  // Starts the effect from the frozen look to the content's present look, lasting seconds.
  void Invoke(float seconds);
  // Returns when the effect started by Invoke is over (at once when none runs).
  void Wait(float seconds);
  // Removes the overlay; the window shows its content again.
  void Release();

  bool Running() const;

 private:
  friend class CGSConnectionMBS;
  CGSTransitionMBS(Window& window, QPixmap from, bool downward);
  QPointer<Window> window_;
  QPointer<TransitionOverlay> overlay_;
};

class CGSConnectionMBS {
 public:
  // None when the window is not on a screen: hidden, or on a platform without one (offscreen,
  // minimal).
  std::shared_ptr<CGSWindowMBS> CGSWindow(Window& window) const;
  // None when the request names no window or asks for another effect than type 7 with option 0
  // or 8. Otherwise freezes the window's content on its look before the last page change.
  std::shared_ptr<CGSTransitionMBS> NewTransition(const CGSTransitionRequestMBS& request) const;
};

}  // namespace platform
