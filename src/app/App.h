#pragma once

#include <memory>

#include "platform/core/FolderItem.h"
#include "platform/ui/Application.h"

// The application object: reads the settings at start, writes them at quit, and opens the movies
// the desktop hands over.
class App : public platform::Application {
 public:
  void Event_Open() override;
  void Event_Close() override;
  void Event_OpenDocument(std::shared_ptr<platform::FolderItem> item) override;
};

// The one application object. Throws std::logic_error when none was made.
// The function hides the class name: name the type as `class App`. Inside App's own members an
// unqualified App() would name the class, so write ::App() there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"  // the accessor is named after its class on purpose
class App& App();
#pragma GCC diagnostic pop
