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
#include "settings/MyPrefs.h"
#include "window/FileTypes.h"
#include "window/Window1.h"

// Every setting control is bound to one field of the settings record, named by a member pointer:
// it shows the field when it opens and writes its own value back on one event of its own.
// Nothing checks a value on its way.

namespace {

MyPrefs& Prefs() { return *MainModule::Preferences; }

// A check box: its Value is the Boolean field.
struct CheckBoxSetting {
  const char* control;
  bool MyPrefs::*field;
};

// A number field: its Text is the integer field's decimal text, written back when the focus leaves.
struct NumberFieldSetting {
  const char* control;
  int32_t MyPrefs::*field;
};

// A menu of rows: the selected row is the integer field minus the first row's value.
struct RowMenuSetting {
  const char* control;
  int32_t MyPrefs::*field;
  int32_t firstRowValue;
};

// A font menu: the selected row's text is the text field; rows and selection come from ListFonts.
struct FontMenuSetting {
  const char* control;
  std::string MyPrefs::*field;
};

// A swatch: paints the colour field; a click opens the colour picker.
struct SwatchSetting {
  const char* control;
  platform::Color MyPrefs::*field;
};

constexpr CheckBoxSetting kImageBorder{"ImageBorder", &MyPrefs::FramePic};
constexpr CheckBoxSetting kAddTimestamp{"AddTimestamp", &MyPrefs::AddTimestamp};
constexpr CheckBoxSetting kAddFilename{"AddFilename", &MyPrefs::AddFilename};
constexpr CheckBoxSetting kDoOpen{"DoOpen", &MyPrefs::DoOpen};
constexpr CheckBoxSetting kUseBackground{"UseBackground", &MyPrefs::UseBackground};
constexpr RowMenuSetting kBorderThickness{"BorderThickness", &MyPrefs::FramePicSize, 1};
constexpr RowMenuSetting kPicType{"PicType", &MyPrefs::PicType, 0};
constexpr FontMenuSetting kTimestampFont{"TimestampFont", &MyPrefs::TimestampFont};
constexpr FontMenuSetting kFileNameFont{"FileNameFont", &MyPrefs::FileNameFont};
constexpr NumberFieldSetting kSheetWidth{"SheetWidth", &MyPrefs::SheetWidth};
constexpr NumberFieldSetting kSheetHeight{"SheetHeight", &MyPrefs::SheetHeight};
constexpr NumberFieldSetting kPicsWidth{"PicsWidth", &MyPrefs::PicsWidth};
constexpr NumberFieldSetting kPicsHeight{"PicsHeight", &MyPrefs::PicsHeight};
constexpr NumberFieldSetting kPageBorderTop{"PageBorderTop", &MyPrefs::PageBorderTop};
constexpr NumberFieldSetting kPageBorderBottom{"PageBorderBottom", &MyPrefs::PageBorderBottom};
constexpr NumberFieldSetting kPageBorderLeft{"PageBorderLeft", &MyPrefs::PageBorderLeft};
constexpr NumberFieldSetting kPageBorderRight{"PageBorderRight", &MyPrefs::PageBorderRight};
constexpr NumberFieldSetting kGapSizeH{"GapSizeH", &MyPrefs::GapSizeHorzontal};
constexpr NumberFieldSetting kGapSizeV{"GapSizeV", &MyPrefs::GapSizeVertical};
constexpr NumberFieldSetting kTimestampSize{"TimestampSize", &MyPrefs::TimestampSize};
constexpr NumberFieldSetting kFileNameSize{"FileNameSize", &MyPrefs::FileNameSize};
constexpr SwatchSetting kCanvas1{"Canvas1", &MyPrefs::FrameColor};
constexpr SwatchSetting kCanvas3{"Canvas3", &MyPrefs::TimestampFontColor};
constexpr SwatchSetting kCanvas2{"Canvas2", &MyPrefs::FileNameFontColor};

// ShowSetting puts the field into its control; StoreSetting writes the control's value into the
// field.

void ShowSetting(class Window1& w, const CheckBoxSetting& s) {
  w.Control<platform::CheckBox>(s.control).SetValue(Prefs().*s.field);
}

void StoreSetting(class Window1& w, const CheckBoxSetting& s) {
  Prefs().*s.field = w.Control<platform::CheckBox>(s.control).Value();
}

void ShowSetting(class Window1& w, const NumberFieldSetting& s) {
  w.Control<platform::TextField>(s.control).SetText(platform::Str(Prefs().*s.field));
}

// The text goes through the one real-to-integer rule and is left as typed.
void StoreSetting(class Window1& w, const NumberFieldSetting& s) {
  Prefs().*s.field = platform::ToInt32(platform::CDbl(w.Control<platform::TextField>(s.control).Text()));
}

void ShowSetting(class Window1& w, const RowMenuSetting& s) {
  // Wrapping 32-bit arithmetic: a stored minimum gives the maximum, which is no row either.
  const auto row = static_cast<int32_t>(static_cast<uint32_t>(Prefs().*s.field) -
                                        static_cast<uint32_t>(s.firstRowValue));
  w.Control<platform::PopupMenu>(s.control).SetListIndex(row);
}

// A menu with no row selected writes nothing.
void StoreSetting(class Window1& w, const RowMenuSetting& s) {
  const int32_t row = w.Control<platform::PopupMenu>(s.control).ListIndex();
  if (row >= 0) Prefs().*s.field = row + s.firstRowValue;
}

void StoreSetting(class Window1& w, const FontMenuSetting& s) {
  const auto& menu = w.Control<platform::PopupMenu>(s.control);
  if (menu.ListIndex() >= 0) Prefs().*s.field = menu.Text();
}

// A swatch shows its colour inside a one-pixel black frame.
void PaintSwatch(class Window1& w, const SwatchSetting& s, platform::Graphics& g) {
  const auto& swatch = w.Control<platform::Canvas>(s.control);
  const int32_t width = swatch.Width();
  const int32_t height = swatch.Height();
  g.SetForeColor(platform::RGB(0, 0, 0));
  g.FillRect(0, 0, width, height);
  g.SetForeColor(Prefs().*s.field);
  g.FillRect(1, 1, width - 2, height - 2);
}

void PickSwatchColor(class Window1& w, const SwatchSetting& s) {
  platform::Color& field = Prefs().*s.field;
  platform::Color c = field;
  if (!platform::SelectColor(c, "Select a Color")) return;
  field = c;
  w.Control<platform::Canvas>(s.control).Refresh();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Check boxes. Setting a box's value from code raises its Action when the value changes, so an
// Open handler that changes a box also writes the same value back.

void Window1::ImageBorder_Open() { ShowSetting(*this, kImageBorder); }
void Window1::ImageBorder_Action() { StoreSetting(*this, kImageBorder); }

void Window1::AddTimestamp_Open() { ShowSetting(*this, kAddTimestamp); }
void Window1::AddTimestamp_Action() { StoreSetting(*this, kAddTimestamp); }

void Window1::AddFilename_Open() { ShowSetting(*this, kAddFilename); }
void Window1::AddFilename_Action() { StoreSetting(*this, kAddFilename); }

void Window1::DoOpen_Open() { ShowSetting(*this, kDoOpen); }
void Window1::DoOpen_Action() { StoreSetting(*this, kDoOpen); }

void Window1::UseBackground_Open() {
  const bool before = Control<platform::CheckBox>(kUseBackground.control).Value();
  ShowSetting(*this, kUseBackground);
  // An unchanged value raises no Action; the enabled states follow the stored value all the same.
  if (Control<platform::CheckBox>(kUseBackground.control).Value() == before) UseBackground_Action();
}

void Window1::UseBackground_Action() {
  StoreSetting(*this, kUseBackground);
  const bool value = Prefs().UseBackground;
  Control<platform::TextField>("SheetWidth").SetEnabled(!value);
  Control<platform::TextField>("SheetHeight").SetEnabled(!value);
  Control<platform::BevelButton>("SelectBackground").SetEnabled(value);
}

// ---------------------------------------------------------------------------------------------
// Popup menus. A stored value outside the rows (only an edited preferences file holds one)
// selects no row; with no row selected a menu writes nothing, so the stored value is kept until
// the user picks a row.

void Window1::BorderThickness_Open() { ShowSetting(*this, kBorderThickness); }
void Window1::BorderThickness_Change() { StoreSetting(*this, kBorderThickness); }

void Window1::PicType_Open() { ShowSetting(*this, kPicType); }
void Window1::PicType_Change() { StoreSetting(*this, kPicType); }

void Window1::TimestampFont_Change() { StoreSetting(*this, kTimestampFont); }
void Window1::FileNameFont_Change() { StoreSetting(*this, kFileNameFont); }

// ---------------------------------------------------------------------------------------------
// Number fields: written only when the field loses the keyboard focus.

void Window1::TimestampSize_Open() { ShowSetting(*this, kTimestampSize); }
void Window1::TimestampSize_LostFocus() { StoreSetting(*this, kTimestampSize); }

void Window1::FileNameSize_Open() { ShowSetting(*this, kFileNameSize); }
void Window1::FileNameSize_LostFocus() { StoreSetting(*this, kFileNameSize); }

void Window1::GapSizeH_Open() { ShowSetting(*this, kGapSizeH); }
void Window1::GapSizeH_LostFocus() { StoreSetting(*this, kGapSizeH); }

void Window1::GapSizeV_Open() { ShowSetting(*this, kGapSizeV); }
void Window1::GapSizeV_LostFocus() { StoreSetting(*this, kGapSizeV); }

void Window1::PageBorderTop_Open() { ShowSetting(*this, kPageBorderTop); }
void Window1::PageBorderTop_LostFocus() { StoreSetting(*this, kPageBorderTop); }

void Window1::PageBorderBottom_Open() { ShowSetting(*this, kPageBorderBottom); }
void Window1::PageBorderBottom_LostFocus() { StoreSetting(*this, kPageBorderBottom); }

void Window1::PageBorderLeft_Open() { ShowSetting(*this, kPageBorderLeft); }
void Window1::PageBorderLeft_LostFocus() { StoreSetting(*this, kPageBorderLeft); }

void Window1::PageBorderRight_Open() { ShowSetting(*this, kPageBorderRight); }
void Window1::PageBorderRight_LostFocus() { StoreSetting(*this, kPageBorderRight); }

void Window1::SheetWidth_Open() { ShowSetting(*this, kSheetWidth); }
void Window1::SheetWidth_LostFocus() { StoreSetting(*this, kSheetWidth); }

void Window1::SheetHeight_Open() { ShowSetting(*this, kSheetHeight); }
void Window1::SheetHeight_LostFocus() { StoreSetting(*this, kSheetHeight); }

void Window1::PicsHeight_Open() { ShowSetting(*this, kPicsHeight); }
void Window1::PicsHeight_LostFocus() { StoreSetting(*this, kPicsHeight); }

void Window1::PicsWidth_Open() { ShowSetting(*this, kPicsWidth); }
void Window1::PicsWidth_LostFocus() { StoreSetting(*this, kPicsWidth); }

// ---------------------------------------------------------------------------------------------
// Colour swatches. MouseDown claims the press so that the MouseUp comes here, wherever the
// button is released.

void Window1::Canvas1_Paint(platform::Graphics& g) { PaintSwatch(*this, kCanvas1, g); }
bool Window1::Canvas1_MouseDown(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  return true;
}
void Window1::Canvas1_MouseUp(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  PickSwatchColor(*this, kCanvas1);
}

void Window1::Canvas3_Paint(platform::Graphics& g) { PaintSwatch(*this, kCanvas3, g); }
bool Window1::Canvas3_MouseDown(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  return true;
}
void Window1::Canvas3_MouseUp(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  PickSwatchColor(*this, kCanvas3);
}

void Window1::Canvas2_Paint(platform::Graphics& g) { PaintSwatch(*this, kCanvas2, g); }
bool Window1::Canvas2_MouseDown(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  return true;
}
void Window1::Canvas2_MouseUp(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  PickSwatchColor(*this, kCanvas2);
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
