#pragma once

#include <memory>

#include "platform/ui/Menu.h"

// The program's menu bar: File (Quit, About) and Edit (Undo, Cut, Copy, Paste, Delete,
// Select All). One instance serves the application and its window.
class MenuBar1 : public platform::MenuBar {
 public:
  // Only the accessor makes the bar; the key keeps an unqualified MenuBar1() inside the class
  // from making a second one.
  class Key {
    friend std::shared_ptr<MenuBar1> MakeMenuBar1();
    Key() = default;
  };
  explicit MenuBar1(Key);

  void Constructor();
  void Untitled0();  // the File menu
  void Untitled1();  // the Edit menu
};

// The one menu bar, made on the first call. The function hides the class name: name the type
// as `class MenuBar1`.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"  // the accessor is named after its class on purpose
std::shared_ptr<class MenuBar1> MenuBar1();
#pragma GCC diagnostic pop
