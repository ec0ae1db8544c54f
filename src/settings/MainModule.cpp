#include "settings/MainModule.h"

#include <filesystem>
#include <iostream>
#include <string>

#include "platform/core/FileReplacement.h"
#include "platform/core/Seams.h"
#include "platform/core/Text.h"
#include "plist/plist.h"

namespace MainModule {

std::shared_ptr<MyPrefs> Preferences;
std::shared_ptr<plist> Prefs;

namespace {

const std::string kIdentifierPrefix = "org.quorvel.";

// "&H" and two upper-case hexadecimal digits each for red, green and blue.
std::string ColorText(const platform::Color& color) { return "&H" + platform::HexDigits(color); }

int32_t HexPart(const std::string& text, std::size_t start) {
  return platform::ToInt32(platform::CDbl("&H" + platform::Mid(text, start, 2)));
}

platform::Color ColorFromText(const std::string& text) {
  return platform::RGB(HexPart(text, 3), HexPart(text, 5), HexPart(text, 7));
}

}  // namespace

void ReadPreferences() {
  if (!Preferences) return;
  std::shared_ptr<platform::FolderItem> folder = platform::SpecialFolderPreferences();
  std::shared_ptr<platform::FolderItem> file =
      folder ? folder->Child(kIdentifierPrefix + platform::ApplicationName() + ".plist") : nullptr;
  // What a save cut short by a crash left beside the file.
  if (file) platform::RemoveStaleTemporaries(file->Path(), platform::LinkAtTarget::kFollow);
  Prefs = std::make_shared<plist>(file);
  // The node operations below clear the document's error state, so it is looked at first.
  if (Prefs->error && file && (file->Exists() || std::filesystem::is_symlink(file->Path()))) {
    std::cerr << "Quorvel: the preferences file " << file->AbsolutePath() << " was not read ("
              << Prefs->errorMessage << "); the settings start from their defaults\n";
  }

  plistDict& root = *Prefs->root;
  MyPrefs& p = *Preferences;
  p.GapSizeVertical = root.GetInteger("GapSizeVertical", 50);
  p.GapSizeHorzontal = root.GetInteger("GapSizeHorzontal", 50);
  p.PicsHeight = root.GetInteger("PicsHeight", 6);
  p.PicsWidth = root.GetInteger("PicsWidth", 4);
  p.SheetHeight = root.GetInteger("SheetHeight", 2048);
  p.SheetWidth = root.GetInteger("SheetWidth", 1536);
  p.PicType = root.GetInteger("PicType", 1);
  p.DoOpen = root.GetBoolean("DoOpen", true);
  p.FramePic = root.GetBoolean("FramePic", true);
  p.FrameColor = ColorFromText(root.GetString("FrameColor", "&H000000"));
  p.FramePicSize = root.GetInteger("FramePicSize", 1);
  p.PageBorderBottom = root.GetInteger("PageBorderBottom", 50);
  p.PageBorderLeft = root.GetInteger("PageBorderLeft", 50);
  p.PageBorderRight = root.GetInteger("PageBorderRight", 50);
  p.PageBorderTop = root.GetInteger("PageBorderTop", 150);
  p.AddFilename = root.GetBoolean("AddFilename", true);
  p.FileNameFont = root.GetString("FileNameFont", "Arial");
  p.FileNameFontColor = ColorFromText(root.GetString("FileNameFontColor", "&H000000"));
  p.FileNameSize = root.GetInteger("FileNameSize", 48);
  p.AddTimestamp = root.GetBoolean("AddTimestamp", true);
  p.TimestampFont = root.GetString("TimestampFont", "Arial");
  p.TimestampFontColor = ColorFromText(root.GetString("TimestampFontColor", "&H000000"));
  p.TimestampSize = root.GetInteger("TimestampSize", 24);
  p.UseBackground = root.GetBoolean("UseBackground", false);

  const std::string background = root.GetString("BackgroundFile", "");
  if (platform::Len(background) > 10) {
    p.BackgroundFile = platform::GetFolderItem(background);
    if (!p.BackgroundFile) {
      p.UseBackground = false;
    } else if (!p.BackgroundFile->Exists()) {
      p.UseBackground = false;
      p.BackgroundFile = nullptr;
    }
  }

  p.WinTop = root.GetInteger("WinTop", 100);
  p.WinLeft = root.GetInteger("WinLeft", 100);
}

void WritePreferences() {
  if (!Preferences || !Prefs) return;
  plistDict& root = *Prefs->root;
  const MyPrefs& p = *Preferences;
  root.SetBoolean("AddFilename", p.AddFilename);
  root.SetBoolean("AddTimestamp", p.AddTimestamp);
  root.SetInteger("GapSizeHorzontal", p.GapSizeHorzontal);
  root.SetInteger("GapSizeVertical", p.GapSizeVertical);
  root.SetInteger("PicsHeight", p.PicsHeight);
  root.SetInteger("PicsWidth", p.PicsWidth);
  root.SetInteger("SheetHeight", p.SheetHeight);
  root.SetInteger("SheetWidth", p.SheetWidth);
  root.SetInteger("PicType", p.PicType);
  root.SetBoolean("DoOpen", p.DoOpen);
  root.SetBoolean("FramePic", p.FramePic);
  root.SetString("FrameColor", ColorText(p.FrameColor));
  root.SetInteger("FramePicSize", p.FramePicSize);
  root.SetString("FileNameFont", p.FileNameFont);
  root.SetString("FileNameFontColor", ColorText(p.FileNameFontColor));
  root.SetInteger("FileNameSize", p.FileNameSize);
  root.SetInteger("PageBorderBottom", p.PageBorderBottom);
  root.SetInteger("PageBorderLeft", p.PageBorderLeft);
  root.SetInteger("PageBorderRight", p.PageBorderRight);
  root.SetInteger("PageBorderTop", p.PageBorderTop);
  root.SetString("TimestampFont", p.TimestampFont);
  root.SetString("TimestampFontColor", ColorText(p.TimestampFontColor));
  root.SetInteger("TimestampSize", p.TimestampSize);
  root.SetBoolean("UseBackground", p.UseBackground);
  if (p.BackgroundFile) root.SetString("BackgroundFile", p.BackgroundFile->ShellPath());
  root.SetInteger("WinTop", p.WinTop);
  root.SetInteger("WinLeft", p.WinLeft);
  Prefs->error = false;
  Prefs->errorMessage.clear();
  Prefs->Save();
  if (Prefs->KeptAside()) {
    std::cerr << "Quorvel: the unreadable preferences file was kept as " << Prefs->KeptAside()->AbsolutePath()
              << "\n";
  }
  if (Prefs->error) std::cerr << "Quorvel: the settings were not saved (" << Prefs->errorMessage << ")\n";
}

}  // namespace MainModule
