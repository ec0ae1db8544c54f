#pragma once

// The window as the program builds it, opened on the settings of a first start (no preferences
// file), which a test may change before Open() as if the file had held other values. The open
// dialog, the colour picker, the font list and message boxes are answered by the test.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/core/Desktop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ProcessSupport.h"
#include "platform/ui/UiTestSupport.h"
#include "settings/MainModule.h"
#include "window/FileTypes.h"
#include "window/MenuBar1.h"
#include "window/Window1.h"
#include "program_support.h"

namespace controls_test {

inline class Window1& W() { return ::Window1(); }

class WindowTest : public quorvel_test::ProgramTest {
 protected:
  void SetUp() override {
    PrepareProgram();
    desktop.whileDialogShown = [this] {
      labelWhileDialogShown.push_back(
          W().Control<platform::StaticText>("BackgroundFileName").Text());
    };
    StartApplication();
  }

  void TearDown() override {
    StopProgram();
  }

  // Builds and opens the window on the settings as they are now (run the Open handlers).
  void Open() { W().OpenWindow(); }

  // Opens the window, shows the main page and gives the window the keyboard, as a user finds it
  // after the splash.
  void OpenOnMainPage() {
    Open();
    W().Control<platform::PagePanel>("PagePanel1").SetValue(1);
    QApplication::setActiveWindow(&W());
    ASSERT_TRUE(quorvel_test::ProcessEventsUntil([] { return W().isActiveWindow(); }));
  }

  // User input.
  static void Click(const char* name) {
    static_cast<QAbstractButton*>(W().Control<platform::RectControl>(name).Widget())->click();
  }
  static void Pick(const char* name, int row) {
    static_cast<QComboBox*>(W().Control<platform::PopupMenu>(name).Widget())->setCurrentIndex(row);
  }
  static void Focus(const char* name) {
    auto& control = W().Control<platform::RectControl>(name);
    control.SetFocus();
    ASSERT_TRUE(quorvel_test::ProcessEventsUntil([&] { return control.HasFocus(); })) << name;
  }
  // Focuses the field, selects its text and types over it; the field keeps the focus.
  static void TypeInto(const char* name, const std::string& text) {
    Focus(name);
    auto& field = W().Control<platform::TextField>(name);
    static_cast<QLineEdit*>(field.Widget())->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(field.Widget(), &erase);
    for (QChar c : QString::fromStdString(text)) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(field.Widget(), &press);
    }
  }
  // A press on the swatch and a release at a point of its own coordinates.
  static void ClickSwatch(const char* name, QPoint release = QPoint(5, 5)) {
    QWidget* widget = W().Control<platform::Canvas>(name).Widget();
    const QPoint down(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, down, widget->mapToGlobal(down), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent up(QEvent::MouseButtonRelease, release, widget->mapToGlobal(release),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &up);
  }

  static std::string Text(const char* name) {
    return W().Control<platform::TextField>(name).Text();
  }
  static platform::PopupMenu& Popup(const char* name) {
    return W().Control<platform::PopupMenu>(name);
  }
  static bool Enabled(const char* name) {
    return W().Control<platform::RectControl>(name).Enabled();
  }

  std::filesystem::path PreferencesFile() const { return Config() / "org.quorvel.Quorvel.plist"; }
  std::string PreferencesText() const {
    std::ifstream in(PreferencesFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The stored value of an integer key, as its file line shows it; "" when the key is missing.
  std::string StoredInteger(const std::string& key) const {
    const std::string text = PreferencesText();
    const std::string keyLine = "<key>" + key + "</key>";
    const auto at = text.find(keyLine);
    if (at == std::string::npos) return "";
    const auto open = text.find("<integer>", at);
    const auto close = text.find("</integer>", open);
    if (open == std::string::npos || close == std::string::npos) return "";
    return text.substr(open + 9, close - open - 9);
  }

  std::vector<std::string> labelWhileDialogShown;
};

}  // namespace controls_test
