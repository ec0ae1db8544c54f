/*
 * Builds the constant table that ties each preference key to a member of MyPrefs, a storage type,
 * a default and a rank for writing. The small builders each set only the member pointer that
 * matches their type, so code that switches on the type can follow that pointer without a null
 * check. A row's position decides when it is read, and its last number when it is written.
 */
#include "settings/SettingsTable.h"

namespace MainModule {

namespace {

constexpr Setting Integer(const char* key, int32_t MyPrefs::*field, int32_t byDefault, int32_t writtenAt) {
  Setting s{key, SettingType::kInteger, writtenAt};
  s.integer = field;
  s.integerDefault = byDefault;
  return s;
}

constexpr Setting Boolean(const char* key, bool MyPrefs::*field, bool byDefault, int32_t writtenAt) {
  Setting s{key, SettingType::kBoolean, writtenAt};
  s.boolean = field;
  s.booleanDefault = byDefault;
  return s;
}

constexpr Setting Text(const char* key, std::string MyPrefs::*field, const char* byDefault,
                       int32_t writtenAt) {
  Setting s{key, SettingType::kText, writtenAt};
  s.text = field;
  s.textDefault = byDefault;
  return s;
}

// Takes no default: each colour starts as black, held as text because a missing key is read
// through the same parser as a stored one, two digits each from positions 3, 5 and 7.
constexpr Setting Colour(const char* key, platform::Color MyPrefs::*field, int32_t writtenAt) {
  Setting s{key, SettingType::kColor, writtenAt};
  s.color = field;
  s.textDefault = "&H000000";
  return s;
}

constexpr Setting File(const char* key, std::shared_ptr<platform::FolderItem> MyPrefs::*field,
                       int32_t writtenAt) {
  Setting s{key, SettingType::kFile, writtenAt};
  s.file = field;
  return s;
}

}  // namespace

// The size must match the rows: a missing row would leave a last entry with a null key and null
// member pointers. Write ranks must stay distinct, since the sort on them is not stable.
// AddFilename, for instance, is read sixteenth but written first.
constexpr std::array<Setting, 27> kSettings = {
    Integer("GapSizeVertical", &MyPrefs::GapSizeVertical, 50, 4),
    Integer("GapSizeHorzontal", &MyPrefs::GapSizeHorzontal, 50, 3),
    Integer("PicsHeight", &MyPrefs::PicsHeight, 6, 5),
    Integer("PicsWidth", &MyPrefs::PicsWidth, 4, 6),
    Integer("SheetHeight", &MyPrefs::SheetHeight, 2048, 7),
    Integer("SheetWidth", &MyPrefs::SheetWidth, 1536, 8),
    Integer("PicType", &MyPrefs::PicType, 1, 9),
    Boolean("DoOpen", &MyPrefs::DoOpen, true, 10),
    Boolean("FramePic", &MyPrefs::FramePic, true, 11),
    Colour("FrameColor", &MyPrefs::FrameColor, 12),
    Integer("FramePicSize", &MyPrefs::FramePicSize, 1, 13),
    Integer("PageBorderBottom", &MyPrefs::PageBorderBottom, 50, 17),
    Integer("PageBorderLeft", &MyPrefs::PageBorderLeft, 50, 18),
    Integer("PageBorderRight", &MyPrefs::PageBorderRight, 50, 19),
    Integer("PageBorderTop", &MyPrefs::PageBorderTop, 150, 20),
    Boolean("AddFilename", &MyPrefs::AddFilename, true, 1),
    Text("FileNameFont", &MyPrefs::FileNameFont, "Arial", 14),
    Colour("FileNameFontColor", &MyPrefs::FileNameFontColor, 15),
    Integer("FileNameSize", &MyPrefs::FileNameSize, 48, 16),
    Boolean("AddTimestamp", &MyPrefs::AddTimestamp, true, 2),
    Text("TimestampFont", &MyPrefs::TimestampFont, "Arial", 21),
    Colour("TimestampFontColor", &MyPrefs::TimestampFontColor, 22),
    Integer("TimestampSize", &MyPrefs::TimestampSize, 24, 23),
    // Read after UseBackground, which a background file that is gone switches off.
    Boolean("UseBackground", &MyPrefs::UseBackground, false, 24),
    File("BackgroundFile", &MyPrefs::BackgroundFile, 25),
    Integer("WinTop", &MyPrefs::WinTop, 100, 26),
    Integer("WinLeft", &MyPrefs::WinLeft, 100, 27),
};

}  // namespace MainModule
