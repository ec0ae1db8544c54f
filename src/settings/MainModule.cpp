#include "settings/MainModule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/FileReplacement.h"
#include "platform/core/Desktop.h"
#include "platform/core/Text.h"
#include "store/plist.h"
#include "settings/SettingsTable.h"

namespace MainModule {

std::shared_ptr<MyPrefs> Preferences;
std::shared_ptr<plist> Prefs;

namespace {

const std::string kIdentifierPrefix = "org.quorvel.";

// "&H" and two upper-case hexadecimal digits each for red, green and blue.
std::string ColorText(const platform::Color& color) { return "&H" + platform::HexDigits(color); }

platform::Color ColorFromText(const std::string& text) {
  return platform::RGB(platform::HexChannel(platform::Mid(text, 3, 2)),
                       platform::HexChannel(platform::Mid(text, 5, 2)),
                       platform::HexChannel(platform::Mid(text, 7, 2)));
}

void ReadSetting(plistDict& root, const Setting& s, MyPrefs& p) {
  switch (s.type) {
    case SettingType::kInteger:
      p.*s.integer = root.GetInteger(s.key, s.integerDefault);
      break;
    case SettingType::kBoolean:
      p.*s.boolean = root.GetBoolean(s.key, s.booleanDefault);
      break;
    case SettingType::kText:
      p.*s.text = root.GetString(s.key, s.textDefault);
      break;
    case SettingType::kColor:
      p.*s.color = ColorFromText(root.GetString(s.key, s.textDefault));
      break;
    case SettingType::kFile: {
      // The one file is the background picture: a shorter text names no file, and a file that
      // is gone switches the background off.
      const std::string path = root.GetString(s.key, s.textDefault);
      if (platform::Len(path) > 10) {
        std::shared_ptr<platform::FolderItem>& file = p.*s.file;
        file = platform::GetFolderItem(path);
        if (!file) {
          p.UseBackground = false;
        } else if (!file->Exists()) {
          p.UseBackground = false;
          file = nullptr;
        }
      }
      break;
    }
  }
}

void WriteSetting(plistDict& root, const Setting& s, const MyPrefs& p) {
  switch (s.type) {
    case SettingType::kInteger:
      root.SetInteger(s.key, p.*s.integer);
      break;
    case SettingType::kBoolean:
      root.SetBoolean(s.key, p.*s.boolean);
      break;
    case SettingType::kText:
      root.SetString(s.key, p.*s.text);
      break;
    case SettingType::kColor:
      root.SetString(s.key, ColorText(p.*s.color));
      break;
    case SettingType::kFile:
      // With no file the key keeps the text it had.
      if (p.*s.file) root.SetString(s.key, (p.*s.file)->ShellPath());
      break;
  }
}

// Whether the file begins as a binary property list does.
bool HoldsBinary(const platform::FolderItem& file) {
  std::ifstream in(file.Path(), std::ios::binary);
  char head[6] = {};
  return in.read(head, sizeof head) && std::string(head, sizeof head) == "bplist";
}

// Empty when the settings file can be read and saved in folder; else what stands in the way, in
// words that name the folder. Checked with the system calls, which report rather than throw: a
// folder that cannot be entered (left to root by a start with sudo, a mode of 000) must not
// stop the program.
std::string FolderProblem(const std::filesystem::path& folder, const std::filesystem::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 && errno != ENOENT) {
    return "the settings cannot be read or saved: the folder " + folder.native() + " cannot be entered (" +
           std::strerror(errno) + "); the program starts with the default settings";
  }
  if (::stat(folder.c_str(), &info) != 0) {
    return "the settings cannot be saved: the folder " + folder.native() + " cannot be made (" +
           std::strerror(errno) + ")";
  }
  if (!S_ISDIR(info.st_mode)) {
    return "the settings cannot be saved: " + folder.native() + " is not a folder";
  }
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return "the settings cannot be saved: the folder " + folder.native() + " cannot be written (" +
           std::strerror(errno) + ")";
  }
  return {};
}

}  // namespace

void ReadPreferences() {
  if (!Preferences) return;
  std::shared_ptr<platform::FolderItem> folder = platform::SpecialFolderPreferences();
  std::shared_ptr<platform::FolderItem> file =
      folder ? folder->Child(kIdentifierPrefix + platform::ApplicationName() + ".plist") : nullptr;
  const std::string problem = file ? FolderProblem(folder->Path(), file->Path()) : std::string();
  if (!problem.empty()) std::cerr << "Quorvel: " << problem << "\n";
  // What a save cut short by a crash left beside the file.
  if (file) platform::RemoveStaleTemporaries(file->Path(), platform::LinkAtTarget::kFollow);
  Prefs = std::make_shared<plist>(file);
  // The node operations below clear the document's error state, so it is looked at first.
  struct stat info {};
  if (Prefs->error && file && ::lstat(file->Path().c_str(), &info) == 0) {
    std::cerr << "Quorvel: the preferences file " << file->AbsolutePath() << " was not read ("
              << Prefs->errorMessage << "); the settings start from their defaults\n";
  }

  plistDict& root = *Prefs->root;
  for (const Setting& setting : kSettings) ReadSetting(root, setting, *Preferences);
}

void WritePreferences() {
  if (!Preferences || !Prefs) return;
  std::vector<const Setting*> written;
  for (const Setting& setting : kSettings) written.push_back(&setting);
  std::sort(written.begin(), written.end(),
            [](const Setting* a, const Setting* b) { return a->writtenAt < b->writtenAt; });
  for (const Setting* setting : written) WriteSetting(*Prefs->root, *setting, *Preferences);
  Prefs->error = false;
  Prefs->errorMessage.clear();
  Prefs->Save();
  if (Prefs->KeptAside()) {
    std::cerr << "Quorvel: the unreadable preferences file was kept as " << Prefs->KeptAside()->AbsolutePath()
              << "\n";
  }
  if (!Prefs->error) return;
  // When a binary file could not be converted back, its place holds the new settings in XML.
  if (Prefs->isBinary && Prefs->org && Prefs->org->Exists() && !HoldsBinary(*Prefs->org)) {
    std::cerr << "Quorvel: the settings were saved in XML form, not binary (" << Prefs->errorMessage << ")\n";
    return;
  }
  std::cerr << "Quorvel: the settings were not saved (" << Prefs->errorMessage << ")\n";
}

}  // namespace MainModule
