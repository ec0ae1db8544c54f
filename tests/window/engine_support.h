#pragma once

// The window as the program builds it, with every seam answered by the test: messages and
// launched files are recorded, the open dialog is scripted. Sheets are written beside the
// movies, in the test's own temporary folder.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <QImage>
#include <QImageReader>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/core/Desktop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ProcessSupport.h"
#include "platform/ui/UiTestSupport.h"
#include "settings/MainModule.h"
#include "support/MovieFixtures.h"
#include "window/FileTypes.h"
#include "window/MenuBar1.h"
#include "window/Window1.h"
#include "program_support.h"

namespace engine_test {

using quorvel_test::Fixture;

inline class Window1& W() { return ::Window1(); }

// A sheet file read back by its content; a null image when it is missing or unreadable.
inline QImage ReadSheet(const std::filesystem::path& file) {
  QImageReader reader(QString::fromStdString(file.string()));
  reader.setDecideFormatFromContent(true);
  return reader.read();
}

inline std::string FormatOfFile(const std::filesystem::path& file) {
  QImageReader reader(QString::fromStdString(file.string()));
  reader.setDecideFormatFromContent(true);
  return reader.format().toStdString();
}

inline platform::Color Pixel(const QImage& image, int x, int y) {
  const QRgb rgb = image.pixel(x, y);
  return platform::RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// The frame shown at a point of a sheet, -1 when the point shows no frame colour.
inline int FrameAt(const QImage& image, int x, int y) {
  return quorvel_test::FrameOfColor(Pixel(image, x, y));
}

class EngineTest : public quorvel_test::ProgramTest {
 protected:
  void SetUp() override {
    PrepareProgram();
    // As at start: the settings with their defaults (no preferences file), then the window.
    StartApplication();
    W().OpenWindow();
  }

  void TearDown() override {
    StopProgram();
  }

  std::filesystem::path Movies() const {
    std::filesystem::create_directories(temp.Path() / "movies");
    return temp.Path() / "movies";
  }
  std::shared_ptr<platform::FolderItem> Item(const std::filesystem::path& path) const {
    return std::make_shared<platform::FolderItem>(path);
  }
  // A fixture copied into the movies folder.
  std::shared_ptr<platform::FolderItem> Movie(Fixture fixture, const std::string& name = "") {
    return Item(quorvel_test::CopyFixture(fixture, Movies(), name));
  }

  // The sheet format, in the menu (which names the file) and in the settings (which pick the
  // encoder), as choosing it in the menu does.
  void SetFormat(int32_t picType) {
    W().Control<platform::PopupMenu>("PicType").SetListIndex(picType);
    prefs->PicType = picType;
  }

  // A small sheet whose frames land on round places: 3 columns and 2 rows of 128 x 96 frames
  // (a 64 x 48 movie scaled by 2) from (10, 10), 10 apart; PNG; no caption, outline or time.
  void UseSmallSheet() {
    prefs->SheetWidth = 424;
    prefs->SheetHeight = 222;
    prefs->PicsWidth = 3;
    prefs->PicsHeight = 2;
    prefs->PageBorderLeft = prefs->PageBorderRight = 10;
    prefs->PageBorderTop = prefs->PageBorderBottom = 10;
    prefs->GapSizeHorzontal = prefs->GapSizeVertical = 10;
    prefs->AddFilename = prefs->AddTimestamp = prefs->FramePic = false;
    prefs->DoOpen = false;
    prefs->UseBackground = false;
    SetFormat(0);
  }
  // The frame in each cell of the small sheet, read at the cell's centre, in grid order.
  static std::vector<int> SmallSheetFrames(const QImage& sheet) {
    std::vector<int> frames;
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 3; ++c) frames.push_back(FrameAt(sheet, 10 + 138 * c + 64, 10 + 106 * r + 48));
    }
    return frames;
  }

  platform::Listbox& List() { return W().Control<platform::Listbox>("List"); }
  std::vector<std::string> Row0() {
    std::vector<std::string> cells;
    for (int32_t c = 0; c < 4; ++c) cells.push_back(List().Cell(0, c));
    return cells;
  }
  bool MakeSheetEnabled() { return W().Control<platform::PushButton>("MakeSheet").Enabled(); }
};

}  // namespace engine_test
