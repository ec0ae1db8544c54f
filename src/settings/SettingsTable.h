#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "settings/MyPrefs.h"

// How a setting is kept under its key in the preferences file.
enum class SettingType {
  kInteger,  // an integer node
  kBoolean,  // a boolean node
  kText,     // a string node
  kColor,    // a string node holding "&H" and six hexadecimal digits
  kFile,     // a string node holding the file's shell path; written only while a file is set
};

// One field of the settings record: its key, how it is stored, its default and its place in the
// order of writing. Only the member pointer of `type` is set.
struct Setting {
  const char* key;
  SettingType type;
  int32_t writtenAt;  // 1 for the first key written
  int32_t MyPrefs::*integer = nullptr;
  bool MyPrefs::*boolean = nullptr;
  std::string MyPrefs::*text = nullptr;
  platform::Color MyPrefs::*color = nullptr;
  std::shared_ptr<platform::FolderItem> MyPrefs::*file = nullptr;
  int32_t integerDefault = 0;
  bool booleanDefault = false;
  const char* textDefault = "";  // for a text, and for a colour as its stored text
};

namespace MainModule {

// Every setting in the order of reading. The getters add missing keys in this order, so it is
// also the order of the keys in a new preferences file.
extern const std::array<Setting, 27> kSettings;

}  // namespace MainModule
