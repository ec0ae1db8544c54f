/*
 * Builds the File and Edit menus and hands out the one bar that holds them. The first MenuBar1()
 * call makes the bar, fills it and registers its release at exit; later calls return the same
 * pointer.
 */
#include "window/MenuBar1.h"

#include "platform/ui/Application.h"

namespace {

std::shared_ptr<class MenuBar1> instance;

// Makes an item of the kind, names and labels it; an empty shortcut text is set, none is not.
template <class Item>
std::shared_ptr<platform::MenuItem> NewItem(const char* name, const char* text,
                                            const char* shortcut) {
  // The concrete type stays behind the returned base pointer; Window1::FileAbout and FileQuit cast
  // back to it.
  auto item = std::make_shared<Item>();
  item->SetName(name);
  item->SetAutoEnable(true);
  item->SetText(text);
  if (shortcut != nullptr) item->SetKeyboardShortcut(shortcut);
  return item;
}

}  // namespace

// Leaves the bar without menus; MakeMenuBar1 calls Constructor next to add them.
MenuBar1::MenuBar1(Key) {}

void MenuBar1::Constructor() {
  Untitled0();
  Untitled1();
}

// Item names are lookup keys: Window1's accessors and its About handler find items by them, so a
// rename must be made there too.
void MenuBar1::Untitled0() {
  Append(NewItem<platform::MenuItem>("FileMenu", "&File", ""));
  // Child finds the menu by name, so FileMenu has to be appended first.
  Child("FileMenu")->Append(NewItem<platform::QuitMenuItem>("FileQuit", "&Quit", "Cmd+Q"));
  Child("FileMenu")->Append(NewItem<platform::AppleMenuItem>("FileAbout", "About Quorvel", ""));
}

void MenuBar1::Untitled1() {
  Append(NewItem<platform::MenuItem>("EditMenu", "&Edit", ""));
  MenuItem* edit = Child("EditMenu");
  edit->Append(NewItem<platform::MenuItem>("EditUndo", "&Undo", "Cmd+Z"));
  // Null keeps NewItem from calling SetKeyboardShortcut on this row.
  edit->Append(NewItem<platform::MenuItem>("UntitledMenu1", "-", nullptr));
  edit->Append(NewItem<platform::MenuItem>("EditCut", "Cu&t", "Cmd+X"));
  edit->Append(NewItem<platform::MenuItem>("EditCopy", "&Copy", "Cmd+C"));
  edit->Append(NewItem<platform::MenuItem>("EditPaste", "&Paste", "Cmd+V"));
  edit->Append(NewItem<platform::MenuItem>("EditClear", "&Delete", ""));
  edit->Append(NewItem<platform::MenuItem>("UntitledMenu0", "-", nullptr));
  edit->Append(NewItem<platform::MenuItem>("EditSelectAll", "Select &All", "Cmd+A"));
}

std::shared_ptr<class MenuBar1> MakeMenuBar1() {
  auto bar = std::make_shared<class MenuBar1>(MenuBar1::Key());
  bar->Constructor();
  return bar;
}

std::shared_ptr<class MenuBar1> MenuBar1() {
  if (!instance) {
    instance = MakeMenuBar1();
    // The bar holds Qt menus: it goes before the QApplication does.
    platform::AtExit([] { instance.reset(); });
  }
  return instance;
}
