#include <memory>

#include "platform/core/Text.h"
#include "platform/media/Movie.h"
#include "platform/ui/Application.h"
#include "platform/ui/YieldPoint.h"
#include "window/FileTypes.h"
#include "window/FrameCount.h"
#include "window/Window1.h"

namespace {

// Loads every movie of a drop and makes its sheet, one after the other in drop order.
// A drop whose first item is no file is left alone; later items without a file are passed over.
void LoadDroppedMovies(class Window1& window, platform::DragItem& obj) {
  if (!obj.FolderItemAvailable()) return;
  do {
    std::shared_ptr<platform::FolderItem> file = obj.FolderItem();
    if (obj.FolderItemAvailable() && platform::IsMovieFileMBS(*file)) {
      window.LoadMovie(file, true);
    }
  } while (obj.NextItem());
}

}  // namespace

void Window1::PagePanel1_Open() {
  Control<platform::PagePanel>("PagePanel1").AcceptFileDrop(FileTypes::VideoQuicktime().Name);
}

void Window1::PagePanel1_DropObject(platform::DragItem& obj, int32_t action) {
  (void)action;
  LoadDroppedMovies(*this, obj);
}

void Window1::SelectMovie_Action() {
  Control<platform::PushButton>("MakeSheet").SetEnabled(false);
  MovieFile = platform::GetOpenFolderItem(FileTypes::VideoQuicktime().Name);
  if (MovieFile) LoadMovie(MovieFile, false);
}

void Window1::SelectMovie_Open() {
  Control<platform::PushButton>("SelectMovie").AcceptFileDrop(FileTypes::VideoQuicktime().Name);
}

void Window1::SelectMovie_DropObject(platform::DragItem& obj, int32_t action) {
  (void)action;
  LoadDroppedMovies(*this, obj);
}

void Window1::List_Open() {
  Control<platform::Listbox>("List").AcceptFileDrop(FileTypes::VideoQuicktime().Name);
}

void Window1::List_DropObject(platform::DragItem& obj, int32_t action) {
  (void)action;
  LoadDroppedMovies(*this, obj);
}

void Window1::MakeSheet_Action() {
  // A number typed into a field that still has the focus belongs to this sheet.
  CommitPendingEdit();
  TheApplication().SetMouseCursor(platform::Cursor::Wait);
  GetFramesFromMovie();
  TheApplication().SetMouseCursor(platform::Cursor::StandardPointer);
}

void Window1::LoadMovie(std::shared_ptr<platform::FolderItem> f, bool makeNow) {
  if (!f) return;
  TheApplication().SetMouseCursor(platform::Cursor::Wait);
  // Released before the next one opens, so two movies' decoders never live at once.
  SelectedMovie.reset();
  SelectedMovie = platform::OpenEditableMovie(*f);
  if (SelectedMovie) {
    Control<platform::PushButton>("MakeSheet").SetEnabled(true);
    auto& list = Control<platform::Listbox>("List");
    list.DeleteAllRows();
    list.AddRow("");
    const int32_t r = list.LastIndex();
    list.SetCell(r, 0, f->DisplayName());
    list.SetCell(r, 1,
                 platform::Str(SelectedMovie->BaseMovieWidth()) + " x " +
                     platform::Str(SelectedMovie->BaseMovieHeight()));
    const double megabytes =
        static_cast<double>(platform::PhysicalFileTotalLengthMBS(*f)) / 1024.0 / 1024.0;
    list.SetCell(r, 2, platform::Format(megabytes, "0.0") + " MB");
    list.SetCell(r, 3, platform::Format(static_cast<double>(Countframes(*SelectedMovie)), "0"));
  }
  if (makeNow) {
    MovieFile = f;
    CommitPendingEdit();
    GetFramesFromMovie();
  }
  TheApplication().SetMouseCursor(platform::Cursor::StandardPointer);
}

int32_t Window1::Countframes(platform::Movie& m) {
  return CountVideoFrames(m, platform::YieldPoint);
}
