#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace platform {

class Window;

// One item of a menu tree: a command, a separator (Text "-") or a menu (an item with children).
// Text marks the access key with "&"; a shortcut "Cmd+Q" is Ctrl+Q here.
//
// Choosing an item runs, in this order, the front window's menu-enabling pass, then the handler
// the window bound to the item's name (Window::AddMenuHandler); when none handled it, the item's
// own action: Quit for a QuitMenuItem, the standard edit on the focused text field for the items
// named EditUndo, EditCut, EditCopy, EditPaste, EditClear and EditSelectAll.
class MenuItem {
 public:
  enum class Kind { Normal, AppleMenuItem, QuitMenuItem };

  MenuItem();
  virtual ~MenuItem();
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  Kind GetKind() const { return kind_; }

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);
  const std::string& KeyboardShortcut() const { return shortcut_; }
  void SetKeyboardShortcut(const std::string& shortcut);
  bool AutoEnable() const { return autoEnable_; }
  void SetAutoEnable(bool autoEnable) { autoEnable_ = autoEnable; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  // Children: the item takes the child over.
  void Append(std::shared_ptr<MenuItem> item);
  int32_t Count() const { return static_cast<int32_t>(children_.size()); }
  MenuItem* Item(int32_t index) const;  // nullptr outside
  // The direct child of that name, or nullptr.
  MenuItem* Child(const std::string& name) const;
  // The item of that name anywhere below this one (this one included), or nullptr.
  MenuItem* FindItem(const std::string& name);
  MenuItem* Parent() const { return parent_; }

  // Chooses the item as the user would.
  void Trigger();

  // The Qt action that shows this item (a menu's title action for an item with children).
  QAction* Action() const;
  QMenu* Menu() const { return menu_.get(); }

 protected:
  explicit MenuItem(Kind kind);

 private:
  void ApplyToAction();
  void EnsureMenu();

  Kind kind_;
  std::string name_, text_, shortcut_;
  bool autoEnable_ = true;
  bool enabled_ = true;
  bool visible_ = true;
  MenuItem* parent_ = nullptr;
  std::vector<std::shared_ptr<MenuItem>> children_;
  std::unique_ptr<QAction> action_;
  std::unique_ptr<QMenu> menu_;
};

// The About item: shown in the application menu.
class AppleMenuItem : public MenuItem {
 public:
  AppleMenuItem();
};

// The Quit item: shown in the application menu; quits the application through its close path.
class QuitMenuItem : public MenuItem {
 public:
  QuitMenuItem();
};

// The menu bar: its children are the menus. A window shows it as a QMenuBar that begins with an
// application menu titled with the application's name, which holds the About and Quit items.
class MenuBar : public MenuItem {
 public:
  MenuBar();
  ~MenuBar() override;

  // A QMenuBar for the window showing this bar (owned by the window's widget).
  QMenuBar* MakeQMenuBar(Window& window);
  // The application menu ("Quorvel"), made with the first QMenuBar.
  QMenu* ApplicationMenu() const { return appMenu_.get(); }

 private:
  void FillApplicationMenu();
  std::unique_ptr<QMenu> appMenu_;
};

}  // namespace platform
