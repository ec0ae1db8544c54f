#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <QPixmap>
#include <QWidget>

#include "platform/ui/Controls.h"

class QMenuBar;
class QVBoxLayout;

namespace platform {

class MenuBar;
class TextField;

// A top-level window: an optional menu bar above a content area of fixed size that holds the
// controls. The window owns its controls and keeps them in the order they were made; their Open
// events run in that order, then the window's own Open.
//
// Left and Top are the screen position of the window's client area (where the menu bar
// begins), the same on get and set, so a stored position brings the window back to the place.
class Window : public QWidget {
 public:
  Window();
  ~Window() override;

  // The widget the controls are laid out in; coordinates of controls are relative to it.
  QWidget* Content() const { return content_; }
  // Content size in points; the window cannot be resized by the user.
  void SetContentSize(int32_t width, int32_t height);
  int32_t Width() const;
  int32_t Height() const;
  // Change one side of the content size; a negative size is taken as 0.
  void SetWidth(int32_t width);
  void SetHeight(int32_t height);

  std::string Title() const;
  void SetTitle(const std::string& title);
  // Close and minimise buttons are always there; the zoom button only when zoomable.
  void SetZoomable(bool zoomable);

  int32_t Left() const;
  int32_t Top() const;
  void SetLeft(int32_t left);
  void SetTop(int32_t top);

  // Asks the window to close, as its close box does: pending edits are written, Close runs.
  void Close();
  // Writes the pending edit and runs the Close event (only for a window that was opened), once.
  void RunCloseEvents();
  // True once the window has closed.
  bool IsClosed() const { return closed_; }
  // True once Open events have run and the window was shown.
  bool IsOpened() const { return opened_; }
  // Repaints the window soon.
  void Refresh(bool eraseBackground = true);
  // Shown on a screen: visible, with a native window, on a platform that has a screen.
  bool IsOnScreen() const;

  // The window's menu bar: shown above the content, the same items as the application's.
  void SetMenuBar(std::shared_ptr<platform::MenuBar> menuBar);
  platform::MenuBar* MenuBar() const { return menuBar_.get(); }
  QMenuBar* QtMenuBar() const { return qtMenuBar_; }

  // Takes over a control made for this window; returns it typed as it was given.
  template <class T>
  T& Add(std::unique_ptr<T> control) {
    static_assert(std::is_base_of_v<platform::Control, T>);
    T& made = *control;
    controls_.push_back(std::move(control));
    return made;
  }
  // Every control, in the order made.
  const std::vector<std::unique_ptr<platform::Control>>& Controls() const { return controls_; }

  // The control of that name and index, or nullptr when there is none of that class.
  template <class T = platform::Control>
  T* Find(const std::string& name, int32_t index = kNoIndex) const {
    for (const auto& control : controls_) {
      if (control->Name() == name && control->Index() == index) {
        return dynamic_cast<T*>(control.get());
      }
    }
    return nullptr;
  }
  // As Find, for a control that must be there; throws std::out_of_range when it is not.
  template <class T = platform::Control>
  T& Control(const std::string& name, int32_t index = kNoIndex) const {
    if (T* control = Find<T>(name, index)) return *control;
    throw std::out_of_range("no control " + name +
                            (index == kNoIndex ? std::string() : "(" + std::to_string(index) + ")"));
  }

  // Binds a menu command by item name; the handler returns true when it handled the command.
  void AddMenuHandler(const std::string& itemName, std::function<bool()> handler);
  // Runs the handler bound to the item name; false when there is none or it did not handle it.
  bool HandleMenuCommand(const std::string& itemName);

  // Raises LostFocus on the text field that holds the window's focus, when it was typed into.
  void CommitPendingEdit();

  // Runs AddMenuHandlers, every control's Open in creation order, then the window's Open and
  // EnableMenuItems, and shows the window. Runs once; the application calls it after its own Open.
  void OpenWindow();

  // The window's events.
  virtual void AddMenuHandlers(Window& window);
  virtual void Event_Open() {}
  virtual void Event_Close() {}
  virtual void Event_EnableMenuItems() {}

  // The content as it looked just before the last page change of one of its panels (none when
  // the window was not shown then); the page transition starts from it.
  const QPixmap& LookBeforeChange() const { return lookBeforeChange_; }
  void NoteLookBeforeChange();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Deletes the widgets, then the controls. A subclass whose handlers the controls call runs this
  // in its destructor, before its own members go.
  void DestroyControls();

 private:
  QVBoxLayout* layout_ = nullptr;
  QWidget* content_ = nullptr;
  QMenuBar* qtMenuBar_ = nullptr;
  std::shared_ptr<platform::MenuBar> menuBar_;
  std::vector<std::unique_ptr<platform::Control>> controls_;
  std::map<std::string, std::function<bool()>> menuHandlers_;
  QPixmap lookBeforeChange_;
  bool opened_ = false;
  bool closed_ = false;
};

// The window the user works in: the active one, else the first open one; nullptr when none.
Window* FrontWindow();

}  // namespace platform
