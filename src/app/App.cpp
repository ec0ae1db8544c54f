/*
 * Reads the settings when the program opens, writes them when it closes, and passes a document to
 * the window only if it is a movie file.
 */
#include "app/App.h"

#include <stdexcept>

#include "platform/media/Movie.h"
#include "settings/MainModule.h"
#include "window/Window1.h"

void App::Event_Open() {
  ::App().SetAutoQuit(true);
  MainModule::Preferences = std::make_shared<MyPrefs>();
  MainModule::ReadPreferences();
}

void App::Event_Close() { MainModule::WritePreferences(); }

void App::Event_OpenDocument(std::shared_ptr<platform::FolderItem> item) {
  if (item && platform::IsMovieFileMBS(*item)) ::Window1().LoadMovie(item, true);
}

class App& App() {
  auto* app = dynamic_cast<class App*>(platform::CurrentApplication());
  // The cast also gives null for an application object of another class.
  if (app == nullptr) throw std::logic_error("the application object has not been made");
  return *app;
}
