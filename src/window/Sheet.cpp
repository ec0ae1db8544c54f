/*
 * Draws grabbed movie frames as a grid on one picture and saves that picture beside the movie.
 * NewSheet supplies the picture, LayOutSheet derives one frame size from it and the settings, and
 * MakeSheetFromFrames draws the cells row by row before handing the result to SaveSheet. The
 * layout is computed after the sheet exists, because a background picture brings its own size.
 * PicFrames and FrameTime are read with the same cell index. The file is launched only after a
 * successful write.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/FileReplacement.h"
#include "platform/core/Desktop.h"
#include "platform/core/Text.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/TiffPicture.h"
#include "platform/media/Movie.h"
#include "platform/ui/YieldPoint.h"
#include "settings/MainModule.h"
#include "window/SheetLayout.h"
#include "window/Window1.h"

namespace {

// 32-bit integer arithmetic wraps (the sheet's layout of an absurd setting is absurd, not
// undefined).
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// A pixel position from integer parts, made 32-bit by the one real-to-integer rule.
int32_t Position(int64_t value) { return platform::ToInt32(static_cast<double>(value)); }

}  // namespace

// Takes gaps and borders off the sheet, divides the rest by the picture counts, then fits the
// movie into that cell in proportion. A 1000 x 800 sheet with gaps of 20, 4 x 3 pictures, side
// borders of 10 and top and bottom borders of 20 gives cells of (1000 - 60 - 20) / 4 = 230 by (800
// - 40 - 40) / 3 = 240. A movie of 1840 x 1080 has ratios 8 and 4.5, so it is drawn at 230 x 135.
SheetLayout LayOutSheet(const MyPrefs& prefs, int32_t sheetWidth, int32_t sheetHeight,
                        double naturalWidth, double naturalHeight) {
  SheetLayout layout;
  // Each step is computed in double and stored in single precision, in this order.
  float cellWidth = static_cast<float>(
      Wrap(int64_t{sheetWidth} - int64_t{prefs.GapSizeHorzontal} * Wrap(int64_t{prefs.PicsWidth} - 1)));
  cellWidth = static_cast<float>(static_cast<double>(cellWidth) -
                                 (static_cast<double>(prefs.PageBorderLeft) +
                                  static_cast<double>(prefs.PageBorderRight)));
  cellWidth = static_cast<float>(static_cast<double>(cellWidth) /
                                 static_cast<double>(prefs.PicsWidth));
  float cellHeight = static_cast<float>(
      Wrap(int64_t{sheetHeight} - int64_t{prefs.GapSizeVertical} * Wrap(int64_t{prefs.PicsHeight} - 1)));
  cellHeight = static_cast<float>(static_cast<double>(cellHeight) -
                                  (static_cast<double>(prefs.PageBorderTop) +
                                   static_cast<double>(prefs.PageBorderBottom)));
  cellHeight = static_cast<float>(static_cast<double>(cellHeight) /
                                  static_cast<double>(prefs.PicsHeight));

  const auto rW = static_cast<float>(naturalWidth / static_cast<double>(cellWidth));
  const auto rH = static_cast<float>(naturalHeight / static_cast<double>(cellHeight));
  // The larger ratio belongs to the tighter direction, so dividing both sides by it fills the cell
  // that way and leaves room the other way. A ratio below 1 enlarges a small movie.
  const float scale = std::max(rH, rW);
  layout.fw = static_cast<float>(naturalWidth / static_cast<double>(scale));
  layout.fh = static_cast<float>(naturalHeight / static_cast<double>(scale));

  // Cell positions use the unrounded fw and fh, so rounding does not add up across the grid. With
  // fw 230.5 and a gap of 20, column 4 starts 4 * 250.5 = 1002 past the border; a width of 230
  // would give 1000.
  layout.w = platform::ToInt32(layout.fw);
  layout.h = platform::ToInt32(layout.fh);
  return layout;
}

std::shared_ptr<platform::Picture> NewSheet(const MyPrefs& prefs) {
  if (prefs.UseBackground && prefs.BackgroundFile) {
    // A background that does not open falls through to a blank page. SheetWidth and SheetHeight
    // apply only to that page.
    if (auto background = platform::OpenAsPicture(*prefs.BackgroundFile)) return background;
  }
  return platform::NewPicture(prefs.SheetWidth, prefs.SheetHeight, 24);
}

void Window1::MakeSheetFromFrames() {
  const MyPrefs& prefs = *MainModule::Preferences;
  std::shared_ptr<platform::Picture> sheet = NewSheet(prefs);
  if (!sheet) {
    platform::MsgBox("Cannot make a sheet of " + platform::Str(prefs.SheetWidth) + " x " +
                     platform::Str(prefs.SheetHeight) + " pixels");
    return;
  }
  const SheetLayout layout =
      LayOutSheet(prefs, sheet->Width(), sheet->Height(),
                  SelectedMovie ? SelectedMovie->BaseMovieWidth() : 0,
                  SelectedMovie ? SelectedMovie->BaseMovieHeight() : 0);
  const float fw = layout.fw;
  const float fh = layout.fh;

  platform::Graphics& g = sheet->Graphics();
  if (prefs.AddFilename) {
    g.SetForeColor(prefs.FileNameFontColor);
    g.SetTextFont(prefs.FileNameFont);
    g.SetTextSize(static_cast<float>(prefs.FileNameSize));
    // The text is placed its own size above the top border: border 30 and size 12 give y = 18.
    g.DrawString(MovieFile ? MovieFile->DisplayName() : std::string(), prefs.PageBorderLeft,
                 Position(int64_t{prefs.PageBorderTop} - prefs.FileNameSize), 0, false);
  }

  // The frames grabbed for this sheet: cells 1 to n of the arrays, n + 2 elements long.
  const std::size_t cells = PicFrames.size() >= 2 ? PicFrames.size() - 2 : 0;
  // Fourteen elements give cells 1 to 12. The index runs on across rows, so with 4 columns, row 1
  // and column 2 (both from 0) show frame 7. Both loops stop when the frames run out.
  std::size_t i = 1;
  for (int32_t r = 0; r < prefs.PicsHeight && i <= cells; ++r) {
    for (int32_t c = 0; c < prefs.PicsWidth && i <= cells; ++c) {
      platform::YieldPoint();
      const int32_t x = platform::ToInt32((static_cast<double>(fw) + prefs.GapSizeHorzontal) * c +
                                          prefs.PageBorderLeft);
      const int32_t y = platform::ToInt32((static_cast<double>(fh) + prefs.GapSizeVertical) * r +
                                          prefs.PageBorderTop);
      const int32_t w = layout.w;
      const int32_t h = layout.h;
      // An empty frame still gets its outline and timestamp and still uses up its cell, so later
      // frames keep their places.
      if (const auto& frame = PicFrames[i]) {
        g.DrawPicture(*frame, x, y, w, h, 0, 0, frame->Width(), frame->Height());
      }
      if (prefs.FramePic) {
        g.SetPenHeight(prefs.FramePicSize);
        g.SetPenWidth(prefs.FramePicSize);
        g.SetForeColor(prefs.FrameColor);
        g.DrawRect(x, y, w, h);
      }
      if (prefs.AddTimestamp) {
        g.SetForeColor(prefs.TimestampFontColor);
        g.SetTextFont(prefs.TimestampFont);
        g.SetTextSize(static_cast<float>(prefs.TimestampSize));
        g.DrawString(i < FrameTime.size() ? FrameTime[i] : std::string(), Position(int64_t{x} + 5),
                     Position(int64_t{y} + prefs.TimestampSize + 5), 0, false);
      }
      i = i + 1;
    }
  }
  SaveSheet(sheet);
}

void Window1::SaveSheet(std::shared_ptr<platform::Picture> sheet) {
  if (!sheet || !MovieFile) return;
  const std::shared_ptr<platform::FolderItem> folder = MovieFile->Parent();
  if (!folder) return;

  // Drop an extension of one to five characters with its ".".
  std::string name = MovieFile->DisplayName();
  const auto length = static_cast<int64_t>(platform::Len(name));
  // The "." nearest the end wins. For "clip.mov", length 8, i = 3 finds it at position 5 and keeps
  // the first 8 - 4 = 4 characters, "clip".
  for (int64_t i = 1; i <= 5; ++i) {
    const int64_t position = length - i;
    if (position >= 1 && platform::Mid(name, static_cast<std::size_t>(position), 1) == ".") {
      name = platform::Left(name, static_cast<std::size_t>(length - (i + 1)));
      break;
    }
  }
  // The extension comes from the popup's text but the format from the PicType setting, so the case
  // numbers below must follow the popup's row order.
  name = name + "." + platform::Lowercase(Control<platform::PopupMenu>("PicType").Text());
  const std::shared_ptr<platform::FolderItem> f = folder->Child(name);

  // A movie may carry the sheet's own name (an MP4 called "clip.tiff"): it is never replaced.
  if (platform::NamesTheSameFile(f->Path(), MovieFile->Path())) {
    platform::MsgBox("Cannot write the sheet " + f->Name() + ": it is the movie itself");
    return;
  }
  // The reason, when the file's place stood in the way, follows the message.
  auto because = [](const std::string& why) { return why.empty() ? std::string() : ": " + why; };

  // Every failure is reported, and only a file that was written is opened.
  bool written = false;
  std::string why;
  switch (MainModule::Preferences->PicType) {
    case 0:
      written = platform::SaveAsPicture(*f, *sheet, platform::kSaveAsPNG, why);
      if (!written) platform::MsgBox("Failed to write png file " + f->Name() + because(why));
      break;
    case 1: {
      platform::TiffPictureMBS tiff;
      if (!tiff.Create(*f)) {
        platform::MsgBox("Failed to create tiff file " + f->Name() + because(tiff.Error()));
        break;
      }
      tiff.SetPict(sheet);
      const bool encoded = tiff.WriteRGB();
      if (!encoded) platform::MsgBox("Failed to write tiff file " + f->Name() + because(tiff.Error()));
      // Close puts the finished file in place of the old one; that too can fail.
      const bool closed = tiff.Close();
      // A failed encode was already reported, so a failing Close is reported only after a good
      // one, giving one message per save.
      if (encoded && !closed) platform::MsgBox("Failed to write tiff file " + f->Name() + because(tiff.Error()));
      written = encoded && closed;
      break;
    }
    case 2:
      written = platform::SaveAsPicture(*f, *sheet, platform::kSaveAsJPEG, why);
      if (!written) platform::MsgBox("Failed to write jpeg file " + f->Name() + because(why));
      break;
    case 3:
      written = platform::SaveAsPicture(*f, *sheet, platform::kSaveAsBMP, why);
      if (!written) platform::MsgBox("Failed to write bmp file " + f->Name() + because(why));
      break;
    default:
      break;
  }
  if (MainModule::Preferences->DoOpen && written) f->Launch();
}
