#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/FolderItem.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Transition.h"
#include "platform/ui/Window.h"

namespace platform {
class Application;
class Movie;
}

// The program's one window: an About page and a main page with the settings, the movie list and
// the buttons. Every control comes from the layout table in Window1.cpp; handlers reach other
// controls by name: Control<platform::TextField>("SheetWidth"), Control<platform::StaticText>(
// "StaticText1", 13).
class Window1 : public platform::Window {
 public:
  // Only the accessor builds the window; the key keeps an unqualified Window1() inside the class
  // from building a second one.
  class Key {
    friend class Window1& BuildWindow1();
    Key() = default;
  };
  explicit Window1(Key);
  ~Window1() override;

  // A label of the array StaticText1.
  class StaticText1 : public platform::StaticText {
   public:
    StaticText1(platform::Window& window, int32_t index, QWidget* parent);
  };
  // The splash timer.
  class Timer1 : public platform::Timer {
   public:
    explicit Timer1(platform::Window& window);
  };

  // State of the contact-sheet engine.
  std::shared_ptr<platform::Movie> SelectedMovie;
  std::vector<std::shared_ptr<platform::Picture>> PicFrames;
  std::vector<std::string> FrameTime;
  int32_t Untitled = 0;
  std::shared_ptr<platform::FolderItem> MovieFile;

  // Build hooks.
  void Layout();
  void CreateControls();
  void _CreateControls0();
  void _CreateControls1();

  // Control event handlers.
  void PagePanel1_Change();
  void PagePanel1_Open();
  void PagePanel1_DropObject(platform::DragItem& obj, int32_t action);
  void SelectMovie1_Action();
  void MakeSheet_Action();
  void SelectMovie_Action();
  void SelectMovie_Open();
  void SelectMovie_DropObject(platform::DragItem& obj, int32_t action);
  void List_Open();
  void List_DropObject(platform::DragItem& obj, int32_t action);
  void ImageBorder_Open();
  void ImageBorder_Action();
  void BorderThickness_Change();
  void BorderThickness_Open();
  void Canvas1_Paint(platform::Graphics& g);
  bool Canvas1_MouseDown(int32_t x, int32_t y);
  void Canvas1_MouseUp(int32_t x, int32_t y);
  void AddTimestamp_Open();
  void AddTimestamp_Action();
  void TimestampFont_Change();
  void TimestampSize_Open();
  void TimestampSize_LostFocus();
  void Canvas3_Paint(platform::Graphics& g);
  bool Canvas3_MouseDown(int32_t x, int32_t y);
  void Canvas3_MouseUp(int32_t x, int32_t y);
  void AddFilename_Open();
  void AddFilename_Action();
  void FileNameFont_Change();
  void FileNameSize_Open();
  void FileNameSize_LostFocus();
  void Canvas2_Paint(platform::Graphics& g);
  bool Canvas2_MouseDown(int32_t x, int32_t y);
  void Canvas2_MouseUp(int32_t x, int32_t y);
  void GapSizeH_Open();
  void GapSizeH_LostFocus();
  void GapSizeV_Open();
  void GapSizeV_LostFocus();
  void PageBorderTop_Open();
  void PageBorderTop_LostFocus();
  void PageBorderBottom_Open();
  void PageBorderBottom_LostFocus();
  void PageBorderLeft_Open();
  void PageBorderLeft_LostFocus();
  void PageBorderRight_Open();
  void PageBorderRight_LostFocus();
  void SheetWidth_Open();
  void SheetWidth_LostFocus();
  void SheetHeight_Open();
  void SheetHeight_LostFocus();
  void PicsHeight_Open();
  void PicsHeight_LostFocus();
  void PicsWidth_Open();
  void PicsWidth_LostFocus();
  void PicType_Change();
  void PicType_Open();
  void DoOpen_Open();
  void DoOpen_Action();
  void VersieText_Open();
  void CompileText_Open();
  void CompileText2_Open();
  void CompileText1_Open();
  void UseBackground_Open();
  void UseBackground_Action();
  void SelectBackground_Action();
  void BackgroundFileName_Open();
  void Timer1_Action();

  // Menu items of the window's menu bar, by name.
  platform::MenuItem* EditMenu();
  platform::MenuItem* EditSelectAll();
  platform::MenuItem* UntitledMenu0();
  platform::MenuItem* EditClear();
  platform::MenuItem* EditPaste();
  platform::MenuItem* EditCopy();
  platform::MenuItem* EditCut();
  platform::MenuItem* UntitledMenu1();
  platform::MenuItem* EditUndo();
  platform::MenuItem* FileMenu();
  platform::AppleMenuItem* FileAbout();
  platform::QuitMenuItem* FileQuit();

  // Window events.
  void AddMenuHandlers(platform::Window& w) override;
  void Event_Open() override;
  void Event_Close() override;
  void Event_EnableMenuItems() override;

  bool _FileAbout_Action();

  // The contact-sheet engine.
  int32_t Countframes(platform::Movie& m);
  void GetFramesFromMovie();
  std::string GetTime(int32_t s);
  void MakeSheetFromFrames();
  void SaveSheet(std::shared_ptr<platform::Picture> sheet);
  void ListFonts();
  void LoadMovie(std::shared_ptr<platform::FolderItem> f, bool makeNow);
  std::string GetTime1(int32_t u);

 private:
  // The page transition under way.
  std::shared_ptr<platform::CGSConnectionMBS> co;
  std::shared_ptr<platform::CGSTransitionMBS> ct;
  // The page read at the end of the last page change that got a window handle. Kept by the
  // window rather than as a static of PagePanel1_Change, so that every window built starts from
  // its About page (the program builds one; tests build many).
  int32_t OldTab = 0;
};

// The one window, built on the first call. The function hides the class name: name the type as
// `class Window1`; inside Window1's members use *this.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"  // the accessor is named after its class on purpose
class Window1& Window1();
#pragma GCC diagnostic pop

// The application object the window works for: its cursor, its event pump, its version and its
// quit are the framework's, so the window needs no more of the program's application class.
// Throws std::logic_error before one is made.
platform::Application& TheApplication();
