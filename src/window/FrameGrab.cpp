#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Date.h"
#include "platform/core/Desktop.h"
#include "platform/core/Text.h"
#include "platform/graphics/Picture.h"
#include "platform/media/Movie.h"
#include "platform/ui/YieldPoint.h"
#include "settings/MainModule.h"
#include "window/SheetLayout.h"
#include "window/Window1.h"

namespace {

// The grid's cells: the 32-bit product of its rows and columns. A product that is negative or
// does not fit 32 bits names no grid, so it counts as no cells.
int32_t CellCount(int32_t rows, int32_t columns) {
  const int64_t product = int64_t{rows} * columns;
  if (product < 0 || product > std::numeric_limits<int32_t>::max() - 1) return 0;
  return static_cast<int32_t>(product);
}

// The size the sheet will draw every frame at, from the same layout the drawing uses; none
// when no sheet can be made (the drawing then reports it).
std::optional<SheetLayout> DrawnFrameSize(const MyPrefs& prefs, const platform::Movie& movie) {
  const std::shared_ptr<platform::Picture> sheet = NewSheet(prefs);
  if (!sheet) return std::nullopt;
  return LayOutSheet(prefs, sheet->Width(), sheet->Height(), movie.BaseMovieWidth(),
                     movie.BaseMovieHeight());
}

// The copy of a grabbed frame that the run keeps. A frame is only ever drawn at the sheet's
// frame size, so it is kept at that size when that is smaller, scaled by the drawing's own
// rule: memory then grows with the sheet, not with the movie, and the sheet's pixels are those
// of the whole frame drawn there. A frame the sheet draws larger is kept whole, and one it
// does not draw at all (no room in the cell) as a single pixel.
std::shared_ptr<platform::Picture> KeptFrame(const platform::Picture& frame,
                                             const std::optional<SheetLayout>& drawn) {
  if (!drawn) return frame.BitmapMBS();
  if (drawn->w <= 0 || drawn->h <= 0) return frame.BitmapMBS(1, 1);
  if (int64_t{drawn->w} * drawn->h >= int64_t{frame.Width()} * frame.Height()) {
    return frame.BitmapMBS();
  }
  if (auto scaled = frame.BitmapMBS(drawn->w, drawn->h)) return scaled;
  return frame.BitmapMBS();
}

}  // namespace

void Window1::GetFramesFromMovie() {
  if (!SelectedMovie) return;
  platform::Movie& movie = *SelectedMovie;
  const MyPrefs& prefs = *MainModule::Preferences;

  const int32_t n = CellCount(prefs.PicsHeight, prefs.PicsWidth);
  const auto size = static_cast<std::size_t>(n) + 2;
  std::vector<int32_t> target;
  try {
    FrameTime.resize(size);  // the largest first, so a grid that cannot be had touches nothing
    PicFrames.resize(size);
    target.assign(size, 0);
  } catch (const std::bad_alloc&) {
    // A grid typed far beyond what memory holds ends here, not in the program's end.
    PicFrames.clear();
    FrameTime.clear();
    platform::MsgBox("Not enough memory for a sheet of " + platform::Str(n) + " pictures");
    return;
  }

  target[1] = 0;
  auto& list = Control<platform::Listbox>("List");
  for (int32_t i = 2; i <= n; ++i) {
    const double c = platform::CDbl(list.Cell(0, 3));
    target[static_cast<std::size_t>(i)] =
        platform::ToInt32(c / static_cast<double>(n) * static_cast<double>(i - 1));
  }

  const std::optional<SheetLayout> drawn = DrawnFrameSize(prefs, movie);
  if (drawn) movie.SetDrawnSize(drawn->w, drawn->h);

  // The walk is cumulative: t and k carry from one cell to the next, forward only.
  int32_t t = 1;
  int32_t d = 0;
  int32_t k = 0;
  for (int32_t i = 1; i <= n; ++i) {
    const auto cell = static_cast<std::size_t>(i);
    while (k < target[cell]) {
      platform::YieldPoint();
      if (!platform::NextInterestingVideoTimeMBS(movie, t, d)) {
        platform::MsgBox("NextInterestingVideoTime failed!");
        return;
      }
      k = k + 1;
      if (t < 0) {
        platform::MsgBox("NextInterestingVideoTime finished too early!");
        return;
      }
    }
    platform::YieldPoint();
    movie.TimeMBS(t);
    std::shared_ptr<platform::Picture> p =
        platform::MoviePictureFramesMBS(movie, static_cast<double>(t));
    if (!p) {
      platform::MsgBox("Failed to get a movie picture!");
      return;
    }
    PicFrames[cell] = KeptFrame(*p, drawn);
    const int32_t s = platform::ToInt32(static_cast<double>(movie.TimeValue()) /
                                        static_cast<double>(movie.TimeScale()));
    FrameTime[cell] = GetTime(s);
  }
  MakeSheetFromFrames();
}

std::string Window1::GetTime(int32_t s) {
  platform::Date date;
  date.SetHour(0);
  date.SetMinute(0);
  date.SetSecond(0);
  date.SetSecond(date.Second() + s);
  return platform::Format(date.Hour(), "00") + ":" + platform::Format(date.Minute(), "00") + ":" +
         platform::Format(date.Second(), "00");
}

std::string Window1::GetTime1(int32_t u) {
  platform::Date date;
  date.SetHour(0);
  date.SetMinute(0);
  date.SetSecond(0);
  date.SetSecond(platform::ToInt32(static_cast<double>(date.Second()) + u / 600.0));
  return platform::Format(date.Hour(), "00") + ":" + platform::Format(date.Minute(), "00") + ":" +
         platform::Format(date.Second(), "00");
}
