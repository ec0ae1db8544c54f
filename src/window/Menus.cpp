#include <string>

#include "window/MenuBar1.h"
#include "window/Window1.h"

namespace {

// The item of that name anywhere in the window's menu bar, or none.
platform::MenuItem* ItemNamed(const platform::Window& window, const std::string& name) {
  platform::MenuBar* bar = window.MenuBar();
  return bar != nullptr ? bar->FindItem(name) : nullptr;
}

}  // namespace

platform::MenuItem* Window1::EditMenu() { return ItemNamed(*this, "EditMenu"); }
platform::MenuItem* Window1::EditSelectAll() { return ItemNamed(*this, "EditSelectAll"); }
platform::MenuItem* Window1::UntitledMenu0() { return ItemNamed(*this, "UntitledMenu0"); }
platform::MenuItem* Window1::EditClear() { return ItemNamed(*this, "EditClear"); }
platform::MenuItem* Window1::EditPaste() { return ItemNamed(*this, "EditPaste"); }
platform::MenuItem* Window1::EditCopy() { return ItemNamed(*this, "EditCopy"); }
platform::MenuItem* Window1::EditCut() { return ItemNamed(*this, "EditCut"); }
platform::MenuItem* Window1::UntitledMenu1() { return ItemNamed(*this, "UntitledMenu1"); }
platform::MenuItem* Window1::EditUndo() { return ItemNamed(*this, "EditUndo"); }
platform::MenuItem* Window1::FileMenu() { return ItemNamed(*this, "FileMenu"); }

platform::AppleMenuItem* Window1::FileAbout() {
  return dynamic_cast<platform::AppleMenuItem*>(ItemNamed(*this, "FileAbout"));
}

platform::QuitMenuItem* Window1::FileQuit() {
  return dynamic_cast<platform::QuitMenuItem*>(ItemNamed(*this, "FileQuit"));
}

// The About and Quit items show in the application menu; the File menu that holds them stays
// hidden. Runs before every menu shows and before every command.
void Window1::Event_EnableMenuItems() {
  const std::shared_ptr<class MenuBar1> bar = ::MenuBar1();
  if (platform::MenuItem* fileMenu = bar->Child("FileMenu")) {
    if (platform::MenuItem* about = fileMenu->Child("FileAbout")) about->SetEnabled(true);
    fileMenu->SetVisible(false);
  }
}
