#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/Picture.h"
#include "settings/MainModule.h"

// The sheet's geometry, shared by the frame grabbing (which keeps each frame at the size it
// will be drawn at) and the sheet drawing, so that both always agree to the pixel.
struct SheetLayout {
  float fw = 0;   // the drawn frame's width and height before they are made integer
  float fh = 0;
  int32_t w = 0;  // the size every frame and its outline are drawn at
  int32_t h = 0;
};

SheetLayout LayOutSheet(const MyPrefs& prefs, int32_t sheetWidth, int32_t sheetHeight,
                        double naturalWidth, double naturalHeight);

// The picture the sheet is drawn on: the background when one is set and still opens, else a
// new page of the configured size; none when that size cannot be made.
std::shared_ptr<platform::Picture> NewSheet(const MyPrefs& prefs);
