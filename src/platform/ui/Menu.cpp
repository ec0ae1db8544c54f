/*
 * Builds a tree of menu items over QAction and QMenu and runs the command an item stands for. Each
 * item keeps its own text, shortcut and flags and copies them to whichever Qt action shows it; a
 * plain item gets a QMenu when it takes its first child or joins a menu bar. The first
 * MakeQMenuBar gathers the About and Quit items into one application menu that later bars share. A
 * click or shortcut ends in Trigger, which asks the front window before it falls back to quitting
 * or editing.
 */
#include "platform/ui/Menu.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "platform/core/Desktop.h"
#include "platform/ui/Application.h"
#include "platform/graphics/QtText.h"
#include "platform/ui/Window.h"

namespace platform {

using detail::ToQString;

namespace {

// Before a menu shows: the front window brings the items' state up to date.
void RunEnablingPass() {
  if (Window* window = FrontWindow()) window->Event_EnableMenuItems();
}

// The standard edit commands, on the focused text field; false when the name is none of them.
bool StandardEdit(const std::string& name) {
  // Null when the focus is elsewhere; a known edit name then does nothing but still returns true.
  auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (name == "EditUndo") {
    if (field) field->undo();
  } else if (name == "EditCut") {
    if (field) field->cut();
  } else if (name == "EditCopy") {
    if (field) field->copy();
  } else if (name == "EditPaste") {
    if (field) field->paste();
  } else if (name == "EditClear") {
    if (field) field->del();
  } else if (name == "EditSelectAll") {
    if (field) field->selectAll();
  } else {
    return false;
  }
  return true;
}

}  // namespace

MenuItem::MenuItem() : MenuItem(Kind::Normal) {}

MenuItem::MenuItem(Kind kind) : kind_(kind), action_(std::make_unique<QAction>()) {
  QObject::connect(action_.get(), &QAction::triggered, action_.get(), [this] { Trigger(); });
}

MenuItem::~MenuItem() {
  // The children's actions leave this menu before it goes.
  children_.clear();
  menu_.reset();
}

// The answer changes once EnsureMenu has made a menu, so a pointer fetched earlier may no longer
// be the one shown.
QAction* MenuItem::Action() const { return menu_ ? menu_->menuAction() : action_.get(); }

void MenuItem::ApplyToAction() {
  QAction* action = Action();
  // A separator is a line only: some styles draw a separator's text at its left edge.
  const bool separator = text_ == "-";
  action->setText(separator ? QString() : ToQString(text_));
  action->setSeparator(separator);
  action->setEnabled(enabled_);
  action->setVisible(visible_);
  if (menu_) menu_->setTitle(ToQString(text_));
  if (!menu_) {
    QString shortcut = ToQString(shortcut_);
    // "Cmd+Shift+S" becomes "Ctrl+Shift+S" for Qt, while KeyboardShortcut() still gives the text
    // as it was set.
    shortcut.replace(QStringLiteral("Cmd+"), QStringLiteral("Ctrl+"), Qt::CaseInsensitive);
    action->setShortcut(QKeySequence(shortcut, QKeySequence::PortableText));
  }
}

void MenuItem::SetText(const std::string& text) {
  text_ = text;
  ApplyToAction();
}

void MenuItem::SetKeyboardShortcut(const std::string& shortcut) {
  shortcut_ = shortcut;
  ApplyToAction();
}

void MenuItem::SetEnabled(bool enabled) {
  enabled_ = enabled;
  ApplyToAction();
}

void MenuItem::SetVisible(bool visible) {
  visible_ = visible;
  ApplyToAction();
}

void MenuItem::EnsureMenu() {
  if (menu_) return;
  menu_ = std::make_unique<QMenu>();
  QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), RunEnablingPass);
  // An item that became a menu after it was shown: its parent's menu shows the menu instead.
  if (parent_ != nullptr && parent_->menu_ && parent_->menu_->actions().contains(action_.get())) {
    // The new action goes in before the old one leaves, because the old one marks the place.
    parent_->menu_->insertAction(action_.get(), menu_->menuAction());
    parent_->menu_->removeAction(action_.get());
  }
  ApplyToAction();
}

void MenuItem::Append(std::shared_ptr<MenuItem> item) {
  if (!item) return;
  item->parent_ = this;
  // A menu bar's children are the menus; their own Qt menus are made as they get items.
  if (kind_ == Kind::Normal && dynamic_cast<MenuBar*>(this) == nullptr) {
    EnsureMenu();
    // About and Quit show in the application menu only.
    if (item->GetKind() == Kind::Normal) menu_->addAction(item->Action());
  } else if (dynamic_cast<MenuBar*>(this) != nullptr) {
    item->EnsureMenu();
  }
  // About and Quit items are kept here even when no menu shows them, which is how FindItem and
  // FillApplicationMenu reach them.
  children_.push_back(std::move(item));
}

MenuItem* MenuItem::Item(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return children_[static_cast<std::size_t>(index)].get();
}

MenuItem* MenuItem::Child(const std::string& name) const {
  for (const auto& child : children_) {
    if (child->Name() == name) return child.get();
  }
  return nullptr;
}

// Searches depth first, so of several items with one name the first in tree order wins.
MenuItem* MenuItem::FindItem(const std::string& name) {
  if (name_ == name) return this;
  for (const auto& child : children_) {
    if (MenuItem* found = child->FindItem(name)) return found;
  }
  return nullptr;
}

void MenuItem::Trigger() {
  Window* window = FrontWindow();
  if (window != nullptr) window->Event_EnableMenuItems();
  // Checked after the enabling pass, which may just have changed it; a shortcut gets here without
  // a menu having been shown.
  if (!enabled_) return;
  if (window != nullptr && window->HandleMenuCommand(name_)) return;
  if (kind_ == Kind::QuitMenuItem) {
    if (Application* app = CurrentApplication()) {
      app->Quit(0);
    } else if (window != nullptr) {
      window->Close();
    }
    return;
  }
  StandardEdit(name_);
}

AppleMenuItem::AppleMenuItem() : MenuItem(Kind::AppleMenuItem) {}

QuitMenuItem::QuitMenuItem() : MenuItem(Kind::QuitMenuItem) {}

MenuBar::MenuBar() = default;

// The menu goes while the base still holds the items whose actions it lists.
MenuBar::~MenuBar() { appMenu_.reset(); }

void MenuBar::FillApplicationMenu() {
  appMenu_ = std::make_unique<QMenu>(ToQString(ApplicationName()));
  QObject::connect(appMenu_.get(), &QMenu::aboutToShow, appMenu_.get(), RunEnablingPass);
  std::vector<MenuItem*> about, quit;
  std::vector<MenuItem*> pending{this};
  while (!pending.empty()) {
    MenuItem* item = pending.back();
    pending.pop_back();
    // Pushed last to first, so that the stack gives them back in order: children A and B go in as
    // B, A and come out as A, B.
    for (int32_t i = item->Count() - 1; i >= 0; --i) pending.push_back(item->Item(i));
    if (item->GetKind() == Kind::AppleMenuItem) about.push_back(item);
    if (item->GetKind() == Kind::QuitMenuItem) quit.push_back(item);
  }
  for (MenuItem* item : about) appMenu_->addAction(item->Action());
  if (!about.empty() && !quit.empty()) appMenu_->addSeparator();
  for (MenuItem* item : quit) appMenu_->addAction(item->Action());
}

QMenuBar* MenuBar::MakeQMenuBar(Window& window) {
  // Filled once: About and Quit items appended after the first call do not join it.
  if (!appMenu_) FillApplicationMenu();
  auto* bar = new QMenuBar(&window);
  // Keeps the bar inside the window on desktops that would show it in a global bar.
  bar->setNativeMenuBar(false);
  if (!appMenu_->isEmpty()) bar->addMenu(appMenu_.get());
  for (int32_t i = 0; i < Count(); ++i) bar->addAction(Item(i)->Action());
  return bar;
}

}  // namespace platform
