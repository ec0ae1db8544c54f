#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Text.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Fonts.h"
#include "settings/MainModule.h"
#include "settings/SettingsTable.h"
#include "window/FileTypes.h"
#include "window/Window1.h"

// Every setting control is bound to one field of the settings record: it shows the field when it
// opens and writes its own value back on one event of its own. Nothing checks a value on its way.

namespace {

MyPrefs& Prefs() { return *MainModule::Preferences; }

enum class ControlKind {
  kCheckBox,     // Value is the Boolean field
  kNumberField,  // Text is the integer field's decimal text, written back when the focus leaves
  kRowMenu,      // the selected row is the integer field minus the first row's value
  kFontMenu,     // the selected row's text is the text field; rows and selection come from ListFonts
  kSwatch,       // paints the colour field; a click opens the colour picker
};

struct Binding {
  const char* control;
  const char* key;
  ControlKind kind;
  int32_t firstRowValue = 0;  // for a row menu
};

const Binding kBindings[] = {
    {"ImageBorder", "FramePic", ControlKind::kCheckBox},
    {"AddTimestamp", "AddTimestamp", ControlKind::kCheckBox},
    {"AddFilename", "AddFilename", ControlKind::kCheckBox},
    {"DoOpen", "DoOpen", ControlKind::kCheckBox},
    {"UseBackground", "UseBackground", ControlKind::kCheckBox},
    {"BorderThickness", "FramePicSize", ControlKind::kRowMenu, 1},
    {"PicType", "PicType", ControlKind::kRowMenu, 0},
    {"TimestampFont", "TimestampFont", ControlKind::kFontMenu},
    {"FileNameFont", "FileNameFont", ControlKind::kFontMenu},
    {"SheetWidth", "SheetWidth", ControlKind::kNumberField},
    {"SheetHeight", "SheetHeight", ControlKind::kNumberField},
    {"PicsWidth", "PicsWidth", ControlKind::kNumberField},
    {"PicsHeight", "PicsHeight", ControlKind::kNumberField},
    {"PageBorderTop", "PageBorderTop", ControlKind::kNumberField},
    {"PageBorderBottom", "PageBorderBottom", ControlKind::kNumberField},
    {"PageBorderLeft", "PageBorderLeft", ControlKind::kNumberField},
    {"PageBorderRight", "PageBorderRight", ControlKind::kNumberField},
    {"GapSizeH", "GapSizeHorzontal", ControlKind::kNumberField},
    {"GapSizeV", "GapSizeVertical", ControlKind::kNumberField},
    {"TimestampSize", "TimestampSize", ControlKind::kNumberField},
    {"FileNameSize", "FileNameSize", ControlKind::kNumberField},
    {"Canvas1", "FrameColor", ControlKind::kSwatch},
    {"Canvas3", "TimestampFontColor", ControlKind::kSwatch},
    {"Canvas2", "FileNameFontColor", ControlKind::kSwatch},
};

const Binding& BindingOf(const char* control) {
  for (const Binding& b : kBindings) {
    if (std::string_view(control) == b.control) return b;
  }
  std::abort();  // every caller names a control of the table
}

const Setting& SettingOf(const Binding& b) {
  const Setting* setting = MainModule::FindSetting(b.key);
  if (!setting) std::abort();  // every key of the bindings is in the settings table
  return *setting;
}

// Puts the field into its control.
void ShowSetting(class Window1& w, const char* control) {
  const Binding& b = BindingOf(control);
  const Setting& s = SettingOf(b);
  switch (b.kind) {
    case ControlKind::kCheckBox:
      w.Control<platform::CheckBox>(b.control).SetValue(Prefs().*s.boolean);
      break;
    case ControlKind::kNumberField:
      w.Control<platform::TextField>(b.control).SetText(platform::Str(Prefs().*s.integer));
      break;
    case ControlKind::kRowMenu: {
      // Wrapping 32-bit arithmetic: a stored minimum gives the maximum, which is no row either.
      const auto row = static_cast<int32_t>(static_cast<uint32_t>(Prefs().*s.integer) -
                                            static_cast<uint32_t>(b.firstRowValue));
      w.Control<platform::PopupMenu>(b.control).SetListIndex(row);
      break;
    }
    case ControlKind::kFontMenu:
    case ControlKind::kSwatch:
      break;
  }
}

// Writes the control's value into the field. A number field's text goes through the one
// real-to-integer rule and is left as typed. A menu with no row selected writes nothing.
void StoreSetting(class Window1& w, const char* control) {
  const Binding& b = BindingOf(control);
  const Setting& s = SettingOf(b);
  switch (b.kind) {
    case ControlKind::kCheckBox:
      Prefs().*s.boolean = w.Control<platform::CheckBox>(b.control).Value();
      break;
    case ControlKind::kNumberField:
      Prefs().*s.integer =
          platform::ToInt32(platform::CDbl(w.Control<platform::TextField>(b.control).Text()));
      break;
    case ControlKind::kRowMenu: {
      const int32_t row = w.Control<platform::PopupMenu>(b.control).ListIndex();
      if (row >= 0) Prefs().*s.integer = row + b.firstRowValue;
      break;
    }
    case ControlKind::kFontMenu: {
      const auto& menu = w.Control<platform::PopupMenu>(b.control);
      if (menu.ListIndex() >= 0) Prefs().*s.text = menu.Text();
      break;
    }
    case ControlKind::kSwatch:
      break;
  }
}

// A swatch shows its colour inside a one-pixel black frame.
void PaintSwatch(class Window1& w, const char* control, platform::Graphics& g) {
  const Binding& b = BindingOf(control);
  const auto& swatch = w.Control<platform::Canvas>(b.control);
  const int32_t width = swatch.Width();
  const int32_t height = swatch.Height();
  g.SetForeColor(platform::RGB(0, 0, 0));
  g.FillRect(0, 0, width, height);
  g.SetForeColor(Prefs().*SettingOf(b).color);
  g.FillRect(1, 1, width - 2, height - 2);
}

void PickSwatchColor(class Window1& w, const char* control) {
  const Binding& b = BindingOf(control);
  platform::Color& field = Prefs().*SettingOf(b).color;
  platform::Color c = field;
  if (!platform::SelectColor(c, "Select a Color")) return;
  field = c;
  w.Control<platform::Canvas>(b.control).Refresh();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Check boxes. Setting a box's value from code raises its Action when the value changes, so an
// Open handler that changes a box also writes the same value back.

void Window1::ImageBorder_Open() { ShowSetting(*this, "ImageBorder"); }
void Window1::ImageBorder_Action() { StoreSetting(*this, "ImageBorder"); }

void Window1::AddTimestamp_Open() { ShowSetting(*this, "AddTimestamp"); }
void Window1::AddTimestamp_Action() { StoreSetting(*this, "AddTimestamp"); }

void Window1::AddFilename_Open() { ShowSetting(*this, "AddFilename"); }
void Window1::AddFilename_Action() { StoreSetting(*this, "AddFilename"); }

void Window1::DoOpen_Open() { ShowSetting(*this, "DoOpen"); }
void Window1::DoOpen_Action() { StoreSetting(*this, "DoOpen"); }

void Window1::UseBackground_Open() {
  const bool before = Control<platform::CheckBox>("UseBackground").Value();
  ShowSetting(*this, "UseBackground");
  // An unchanged value raises no Action; the enabled states follow the stored value all the same.
  if (Control<platform::CheckBox>("UseBackground").Value() == before) UseBackground_Action();
}

void Window1::UseBackground_Action() {
  StoreSetting(*this, "UseBackground");
  const bool value = Prefs().UseBackground;
  Control<platform::TextField>("SheetWidth").SetEnabled(!value);
  Control<platform::TextField>("SheetHeight").SetEnabled(!value);
  Control<platform::BevelButton>("SelectBackground").SetEnabled(value);
}

// ---------------------------------------------------------------------------------------------
// Popup menus. A stored value outside the rows (only an edited preferences file holds one)
// selects no row; with no row selected a menu writes nothing, so the stored value is kept until
// the user picks a row.

void Window1::BorderThickness_Open() { ShowSetting(*this, "BorderThickness"); }
void Window1::BorderThickness_Change() { StoreSetting(*this, "BorderThickness"); }

void Window1::PicType_Open() { ShowSetting(*this, "PicType"); }
void Window1::PicType_Change() { StoreSetting(*this, "PicType"); }

void Window1::TimestampFont_Change() { StoreSetting(*this, "TimestampFont"); }
void Window1::FileNameFont_Change() { StoreSetting(*this, "FileNameFont"); }

// ---------------------------------------------------------------------------------------------
// Number fields: written only when the field loses the keyboard focus.

void Window1::TimestampSize_Open() { ShowSetting(*this, "TimestampSize"); }
void Window1::TimestampSize_LostFocus() { StoreSetting(*this, "TimestampSize"); }

void Window1::FileNameSize_Open() { ShowSetting(*this, "FileNameSize"); }
void Window1::FileNameSize_LostFocus() { StoreSetting(*this, "FileNameSize"); }

void Window1::GapSizeH_Open() { ShowSetting(*this, "GapSizeH"); }
void Window1::GapSizeH_LostFocus() { StoreSetting(*this, "GapSizeH"); }

void Window1::GapSizeV_Open() { ShowSetting(*this, "GapSizeV"); }
void Window1::GapSizeV_LostFocus() { StoreSetting(*this, "GapSizeV"); }

void Window1::PageBorderTop_Open() { ShowSetting(*this, "PageBorderTop"); }
void Window1::PageBorderTop_LostFocus() { StoreSetting(*this, "PageBorderTop"); }

void Window1::PageBorderBottom_Open() { ShowSetting(*this, "PageBorderBottom"); }
void Window1::PageBorderBottom_LostFocus() { StoreSetting(*this, "PageBorderBottom"); }

void Window1::PageBorderLeft_Open() { ShowSetting(*this, "PageBorderLeft"); }
void Window1::PageBorderLeft_LostFocus() { StoreSetting(*this, "PageBorderLeft"); }

void Window1::PageBorderRight_Open() { ShowSetting(*this, "PageBorderRight"); }
void Window1::PageBorderRight_LostFocus() { StoreSetting(*this, "PageBorderRight"); }

void Window1::SheetWidth_Open() { ShowSetting(*this, "SheetWidth"); }
void Window1::SheetWidth_LostFocus() { StoreSetting(*this, "SheetWidth"); }

void Window1::SheetHeight_Open() { ShowSetting(*this, "SheetHeight"); }
void Window1::SheetHeight_LostFocus() { StoreSetting(*this, "SheetHeight"); }

void Window1::PicsHeight_Open() { ShowSetting(*this, "PicsHeight"); }
void Window1::PicsHeight_LostFocus() { StoreSetting(*this, "PicsHeight"); }

void Window1::PicsWidth_Open() { ShowSetting(*this, "PicsWidth"); }
void Window1::PicsWidth_LostFocus() { StoreSetting(*this, "PicsWidth"); }

// ---------------------------------------------------------------------------------------------
// Colour swatches. MouseDown claims the press so that the MouseUp comes here, wherever the
// button is released.

void Window1::Canvas1_Paint(platform::Graphics& g) { PaintSwatch(*this, "Canvas1", g); }
bool Window1::Canvas1_MouseDown(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  return true;
}
void Window1::Canvas1_MouseUp(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  PickSwatchColor(*this, "Canvas1");
}

void Window1::Canvas3_Paint(platform::Graphics& g) { PaintSwatch(*this, "Canvas3", g); }
bool Window1::Canvas3_MouseDown(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  return true;
}
void Window1::Canvas3_MouseUp(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  PickSwatchColor(*this, "Canvas3");
}

void Window1::Canvas2_Paint(platform::Graphics& g) { PaintSwatch(*this, "Canvas2", g); }
bool Window1::Canvas2_MouseDown(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  return true;
}
void Window1::Canvas2_MouseUp(int32_t x, int32_t y) {
  (void)x;
  (void)y;
  PickSwatchColor(*this, "Canvas2");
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
