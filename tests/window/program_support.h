#pragma once

// The program as it starts, for window tests: a first start (no preferences file, in the test's
// own configuration folder), the application object with its menu bar, and a desktop with
// nobody at it (messages, launches, dialogs, pickers, fonts and clock answered by the test).

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/core/Desktop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProcessSupport.h"
#include "platform/ui/UiTestSupport.h"
#include "settings/MainModule.h"
#include "support/RecordingDesktop.h"
#include "window/FileTypes.h"
#include "window/MenuBar1.h"

namespace quorvel_test {

class ProgramTest : public ::testing::Test, private WithFramework {
 protected:
  // Points the preferences at the test's folder; call first in SetUp.
  void PrepareProgram() {
    std::filesystem::create_directories(Config());
    setenv("XDG_CONFIG_HOME", Config().c_str(), 1);
  }

  // Makes the application object and runs its Open event: every setting has its default.
  void StartApplication() {
    FileTypes::_Initialize();
    app_ = std::make_unique<class App>();
    app_->SetMenuBar(::MenuBar1());
    app_->Event_Open();
    prefs = MainModule::Preferences.get();
  }

  // Releases the window and the application object.
  void StopProgram() {
    platform::ReleaseWindows();
    app_.reset();
  }

  std::filesystem::path Config() const { return temp.Path() / "config"; }
  class App& TheApp() { return *app_; }

  // After the framework, so that it stands in front of the framework's desktop.
  RecordingDesktop desktop;
  TempFolder temp;
  MyPrefs* prefs = nullptr;

 private:
  std::unique_ptr<class App> app_;
};

}  // namespace quorvel_test
