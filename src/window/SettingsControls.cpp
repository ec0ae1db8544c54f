#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Text.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Fonts.h"
#include "settings/MainModule.h"
#include "window/FileTypes.h"
#include "window/Window1.h"

// Every setting control is bound to one field of the settings record: it shows the field when it
// opens and writes its own value back on one event of its own. Nothing checks a value on its way.

namespace {

MyPrefs& Prefs() { return *MainModule::Preferences; }

// Check boxes.

void ShowBox(class Window1& w, const char* name, bool value) {
  w.Control<platform::CheckBox>(name).SetValue(value);
}

bool BoxValue(class Window1& w, const char* name) {
  return w.Control<platform::CheckBox>(name).Value();
}

// Number fields: the decimal text of the field, and back through the one real-to-integer rule.
// The text is left as typed.

void ShowNumber(class Window1& w, const char* name, int32_t value) {
  w.Control<platform::TextField>(name).SetText(platform::Str(value));
}

int32_t TypedNumber(class Window1& w, const char* name) {
  return platform::ToInt32(platform::CDbl(w.Control<platform::TextField>(name).Text()));
}

// Colour swatches: the colour inside a one-pixel black frame; a click opens the colour picker.

void PaintSwatch(class Window1& w, const char* name, platform::Graphics& g, platform::Color color) {
  const auto& swatch = w.Control<platform::Canvas>(name);
  const int32_t width = swatch.Width();
  const int32_t height = swatch.Height();
  g.SetForeColor(platform::RGB(0, 0, 0));
  g.FillRect(0, 0, width, height);
  g.SetForeColor(color);
  g.FillRect(1, 1, width - 2, height - 2);
}

void PickSwatchColor(class Window1& w, const char* name, platform::Color& field) {
  platform::Color c = field;
  if (!platform::SelectColor(c, "Select a Color")) return;
  field = c;
  w.Control<platform::Canvas>(name).Refresh();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Check boxes. Setting a box's value from code raises its Action when the value changes, so an
// Open handler that changes a box also writes the same value back.

void Window1::ImageBorder_Open() { ShowBox(*this, "ImageBorder", Prefs().FramePic); }
void Window1::ImageBorder_Action() { Prefs().FramePic = BoxValue(*this, "ImageBorder"); }

void Window1::AddTimestamp_Open() { ShowBox(*this, "AddTimestamp", Prefs().AddTimestamp); }
void Window1::AddTimestamp_Action() { Prefs().AddTimestamp = BoxValue(*this, "AddTimestamp"); }

void Window1::AddFilename_Open() { ShowBox(*this, "AddFilename", Prefs().AddFilename); }
void Window1::AddFilename_Action() { Prefs().AddFilename = BoxValue(*this, "AddFilename"); }

void Window1::DoOpen_Open() { ShowBox(*this, "DoOpen", Prefs().DoOpen); }
void Window1::DoOpen_Action() { Prefs().DoOpen = BoxValue(*this, "DoOpen"); }

void Window1::UseBackground_Open() {
  auto& box = Control<platform::CheckBox>("UseBackground");
  const bool before = box.Value();
  box.SetValue(Prefs().UseBackground);
  // An unchanged value raises no Action; the enabled states follow the stored value all the same.
  if (box.Value() == before) UseBackground_Action();
}

void Window1::UseBackground_Action() {
  const bool value = BoxValue(*this, "UseBackground");
  Prefs().UseBackground = value;
  Control<platform::TextField>("SheetWidth").SetEnabled(!value);
  Control<platform::TextField>("SheetHeight").SetEnabled(!value);
  Control<platform::BevelButton>("SelectBackground").SetEnabled(value);
}

// ---------------------------------------------------------------------------------------------
// Popup menus. A stored value outside the rows (only an edited preferences file holds one)
// selects no row; with no row selected a menu writes nothing, so the stored value is kept until
// the user picks a row.

void Window1::BorderThickness_Open() {
  // Wrapping 32-bit arithmetic: a stored minimum gives the maximum, which is no row either.
  const auto row = static_cast<int32_t>(static_cast<uint32_t>(Prefs().FramePicSize) - 1u);
  Control<platform::PopupMenu>("BorderThickness").SetListIndex(row);
}

void Window1::BorderThickness_Change() {
  const int32_t row = Control<platform::PopupMenu>("BorderThickness").ListIndex();
  if (row >= 0) Prefs().FramePicSize = row + 1;
}

void Window1::PicType_Open() {
  Control<platform::PopupMenu>("PicType").SetListIndex(Prefs().PicType);
}

void Window1::PicType_Change() {
  const int32_t row = Control<platform::PopupMenu>("PicType").ListIndex();
  if (row >= 0) Prefs().PicType = row;
}

void Window1::TimestampFont_Change() {
  const auto& menu = Control<platform::PopupMenu>("TimestampFont");
  if (menu.ListIndex() >= 0) Prefs().TimestampFont = menu.Text();
}

void Window1::FileNameFont_Change() {
  const auto& menu = Control<platform::PopupMenu>("FileNameFont");
  if (menu.ListIndex() >= 0) Prefs().FileNameFont = menu.Text();
}

// ---------------------------------------------------------------------------------------------
// Number fields: written only when the field loses the keyboard focus.

void Window1::TimestampSize_Open() { ShowNumber(*this, "TimestampSize", Prefs().TimestampSize); }
void Window1::TimestampSize_LostFocus() {
  Prefs().TimestampSize = TypedNumber(*this, "TimestampSize");
}

void Window1::FileNameSize_Open() { ShowNumber(*this, "FileNameSize", Prefs().FileNameSize); }
void Window1::FileNameSize_LostFocus() {
  Prefs().FileNameSize = TypedNumber(*this, "FileNameSize");
}

void Window1::GapSizeH_Open() { ShowNumber(*this, "GapSizeH", Prefs().GapSizeHorzontal); }
void Window1::GapSizeH_LostFocus() { Prefs().GapSizeHorzontal = TypedNumber(*this, "GapSizeH"); }

void Window1::GapSizeV_Open() { ShowNumber(*this, "GapSizeV", Prefs().GapSizeVertical); }
void Window1::GapSizeV_LostFocus() { Prefs().GapSizeVertical = TypedNumber(*this, "GapSizeV"); }

void Window1::PageBorderTop_Open() { ShowNumber(*this, "PageBorderTop", Prefs().PageBorderTop); }
void Window1::PageBorderTop_LostFocus() {
  Prefs().PageBorderTop = TypedNumber(*this, "PageBorderTop");
}

void Window1::PageBorderBottom_Open() {
  ShowNumber(*this, "PageBorderBottom", Prefs().PageBorderBottom);
}
void Window1::PageBorderBottom_LostFocus() {
  Prefs().PageBorderBottom = TypedNumber(*this, "PageBorderBottom");
}

void Window1::PageBorderLeft_Open() { ShowNumber(*this, "PageBorderLeft", Prefs().PageBorderLeft); }
void Window1::PageBorderLeft_LostFocus() {
  Prefs().PageBorderLeft = TypedNumber(*this, "PageBorderLeft");
}

void Window1::PageBorderRight_Open() {
  ShowNumber(*this, "PageBorderRight", Prefs().PageBorderRight);
}
void Window1::PageBorderRight_LostFocus() {
  Prefs().PageBorderRight = TypedNumber(*this, "PageBorderRight");
}

void Window1::SheetWidth_Open() { ShowNumber(*this, "SheetWidth", Prefs().SheetWidth); }
void Window1::SheetWidth_LostFocus() { Prefs().SheetWidth = TypedNumber(*this, "SheetWidth"); }

void Window1::SheetHeight_Open() { ShowNumber(*this, "SheetHeight", Prefs().SheetHeight); }
void Window1::SheetHeight_LostFocus() { Prefs().SheetHeight = TypedNumber(*this, "SheetHeight"); }

void Window1::PicsHeight_Open() { ShowNumber(*this, "PicsHeight", Prefs().PicsHeight); }
void Window1::PicsHeight_LostFocus() { Prefs().PicsHeight = TypedNumber(*this, "PicsHeight"); }

void Window1::PicsWidth_Open() { ShowNumber(*this, "PicsWidth", Prefs().PicsWidth); }
void Window1::PicsWidth_LostFocus() { Prefs().PicsWidth = TypedNumber(*this, "PicsWidth"); }

// ---------------------------------------------------------------------------------------------
// Colour swatches. MouseDown claims the press so that the MouseUp comes here, wherever the
// button is released.

void Window1::Canvas1_Paint(platform::Graphics& g) {
  PaintSwatch(*this, "Canvas1", g, Prefs().FrameColor);
}
bool Window1::Canvas1_MouseDown(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  return true;
}
void Window1::Canvas1_MouseUp(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  PickSwatchColor(*this, "Canvas1", Prefs().FrameColor);
}

void Window1::Canvas3_Paint(platform::Graphics& g) {
  PaintSwatch(*this, "Canvas3", g, Prefs().TimestampFontColor);
}
bool Window1::Canvas3_MouseDown(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  return true;
}
void Window1::Canvas3_MouseUp(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  PickSwatchColor(*this, "Canvas3", Prefs().TimestampFontColor);
}

void Window1::Canvas2_Paint(platform::Graphics& g) {
  PaintSwatch(*this, "Canvas2", g, Prefs().FileNameFontColor);
}
bool Window1::Canvas2_MouseDown(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  return true;
}
void Window1::Canvas2_MouseUp(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  PickSwatchColor(*this, "Canvas2", Prefs().FileNameFontColor);
}

// ---------------------------------------------------------------------------------------------
// Background chooser. A cancelled dialog leaves no background file; a chosen file is kept even
// when it is no picture, the label then staying empty.

void Window1::SelectBackground_Action() {
  auto& label = Control<platform::StaticText>("BackgroundFileName");
  label.SetCaption("");
  const std::string filter = FileTypes::Jpeg() + FileTypes::Png();
  Prefs().BackgroundFile = platform::GetOpenFolderItem(filter);
  const std::shared_ptr<platform::FolderItem>& file = Prefs().BackgroundFile;
  if (file && file->Exists() && platform::IsPictureFileMBS(*file)) {
    label.SetCaption(file->DisplayName());
  }
}

void Window1::BackgroundFileName_Open() {
  const std::shared_ptr<platform::FolderItem>& file = Prefs().BackgroundFile;
  Control<platform::StaticText>("BackgroundFileName").SetCaption(file ? file->DisplayName() : "");
}

// ---------------------------------------------------------------------------------------------
// The window: its stored place, and the font menus.

void Window1::Event_Open() {
  SetLeft(Prefs().WinLeft);
  SetTop(Prefs().WinTop);
  ListFonts();
}

void Window1::Event_Close() {
  Prefs().WinLeft = Left();
  Prefs().WinTop = Top();
}

namespace {

// Font names in a menu read best without regard to letter case; names that differ only in case
// keep a fixed order among themselves.
bool FontNameBefore(const std::string& a, const std::string& b) {
  const std::string la = platform::Lowercase(a);
  const std::string lb = platform::Lowercase(b);
  return la != lb ? la < lb : a < b;
}

}  // namespace

void Window1::ListFonts() {
  platform::ATSFontIteratorMBS fonts;
  std::vector<std::string> names;
  while (std::shared_ptr<platform::ATSFontMBS> font = fonts.NextFont()) {
    if (platform::Left(font->Name(), 1) != ".") names.push_back(font->Name());
  }
  std::sort(names.begin(), names.end(), FontNameBefore);

  auto& timestampFont = Control<platform::PopupMenu>("TimestampFont");
  auto& fileNameFont = Control<platform::PopupMenu>("FileNameFont");
  timestampFont.DeleteAllRows();
  timestampFont.AddRows(names);
  fileNameFont.DeleteAllRows();
  fileNameFont.AddRows(names);

  // Compared with the names stored before the fill; selecting a row writes back its own text,
  // which equals the stored name letter for letter.
  const std::string storedTimestampFont = Prefs().TimestampFont;
  const std::string storedFileNameFont = Prefs().FileNameFont;
  for (int32_t i = 0; i <= timestampFont.ListCount() - 1; ++i) {
    if (timestampFont.List(i) == storedTimestampFont) timestampFont.SetListIndex(i);
    if (fileNameFont.List(i) == storedFileNameFont) fileNameFont.SetListIndex(i);
  }
}
