#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Color.h"
#include "platform/core/FolderItem.h"

// Every user setting. A new record holds zeros, false, empty texts, black and no file; the
// defaults come from the settings table (SettingsTable.h). Field names are the preference keys.
struct MyPrefs {
  int32_t SheetWidth = 0;
  bool AddTimestamp = false;
  int32_t WinTop = 0;
  int32_t WinLeft = 0;
  bool AddFilename = false;
  int32_t PicsHeight = 0;
  int32_t PicsWidth = 0;
  int32_t SheetHeight = 0;
  int32_t PageBorderTop = 0;
  int32_t GapSizeHorzontal = 0;
  int32_t PicType = 0;
  bool DoOpen = false;
  platform::Color FrameColor{};
  int32_t PageBorderBottom = 0;
  int32_t PageBorderLeft = 0;
  int32_t PageBorderRight = 0;
  int32_t GapSizeVertical = 0;
  bool FramePic = false;
  std::string FileNameFont;
  int32_t FileNameSize = 0;
  platform::Color FileNameFontColor{};
  std::string TimestampFont;
  platform::Color TimestampFontColor{};
  int32_t TimestampSize = 0;
  int32_t FramePicSize = 0;
  std::shared_ptr<platform::FolderItem> BackgroundFile;
  bool UseBackground = false;
};
