#pragma once

// The program as it starts, for window tests: a first start (no preferences file, in the test's
// own configuration folder), the application object with its menu bar, and message boxes
// recorded instead of shown. Fixtures built on it answer their other seams themselves.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/FileTypes.h"
#include "app/MenuBar1.h"
#include "platform/core/Seams.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProcessSupport.h"
#include "platform/ui/UiTestSupport.h"
#include "settings/MainModule.h"

namespace quorvel_test {

class ProgramTest : public ::testing::Test {
 protected:
  // Records messages and points the preferences at the test's folder; call first in SetUp.
  void PrepareProgram() {
    TestFramework();
    std::filesystem::create_directories(Config());
    setenv("XDG_CONFIG_HOME", Config().c_str(), 1);
    previousMessage_ = platform::SetMessageBoxHandler(
        [this](const std::string& text) { messages.push_back(text); });
  }

  // Makes the application object and runs its Open event: every setting has its default.
  void StartApplication() {
    FileTypes::_Initialize();
    app_ = std::make_unique<class App>();
    app_->SetMenuBar(::MenuBar1());
    app_->Event_Open();
    prefs = MainModule::Preferences.get();
  }

  // Releases the window and the application object and gives message boxes back.
  void StopProgram() {
    platform::ReleaseWindows();
    app_.reset();
    platform::SetMessageBoxHandler(previousMessage_);
  }

  std::filesystem::path Config() const { return temp.Path() / "config"; }
  class App& TheApp() { return *app_; }

  TempFolder temp;
  MyPrefs* prefs = nullptr;
  std::vector<std::string> messages;

 private:
  std::unique_ptr<class App> app_;
  platform::MessageBoxHandler previousMessage_;
};

}  // namespace quorvel_test
