// Makes a movie's contact sheet through the program's own window, as a drop or the desktop
// does (Window1.LoadMovie with the flag), with the default settings except that the sheet is
// not opened: a TIFF of 1536 x 2048, 4 x 6 unless a grid is given. Run it under
// QT_QPA_PLATFORM=offscreen. Prints the timings and the peak memory of the process.

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/App.h"
#include "platform/core/Desktop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "settings/MainModule.h"
#include "window/FileTypes.h"
#include "window/MenuBar1.h"
#include "window/Window1.h"

#include "PeakMemory.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A fresh folder, removed with its contents at the end.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Messages go to stderr and count as failures; the rest is the desktop of a process without one.
class MessageCounter final : public platform::HeadlessDesktop {
 public:
  void ShowMessage(const std::string& text) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    ++failures;
  }
  int failures = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_window_sheet MOVIE [COLUMNS ROWS]\n");
    return 2;
  }
  const std::filesystem::path source = std::filesystem::absolute(argv[1]);
  Scratch scratch;
  if (scratch.Path().empty()) return 1;
  // The sheet is written beside the movie: a link keeps it out of the movie's own folder.
  const std::filesystem::path movie = scratch.Path() / source.filename();
  std::filesystem::create_symlink(source, movie);
  const std::filesystem::path config = scratch.Path() / "config";
  std::filesystem::create_directories(config);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);

  platform::Framework framework(argc, argv);
  MessageCounter desktop;
  const platform::ScopedDesktop installed(desktop);
  FileTypes::_Initialize();
  platform::SetApplicationObject(std::make_unique<class App>());
  ::App().SetMenuBar(::MenuBar1());
  ::App().Event_Open();
  class Window1& window = ::Window1();
  window.OpenWindow();
  MainModule::Preferences->DoOpen = false;
  MainModule::Preferences->PicType = 1;
  if (argc >= 4) {
    MainModule::Preferences->PicsWidth = std::atoi(argv[2]);
    MainModule::Preferences->PicsHeight = std::atoi(argv[3]);
  }
  window.Control<platform::PopupMenu>("PicType").SetListIndex(1);

  const auto file = std::make_shared<platform::FolderItem>(movie);
  const auto start = Clock::now();
  window.LoadMovie(file, false);
  const auto loaded = Clock::now();
  window.LoadMovie(file, true);
  const auto done = Clock::now();

  const std::filesystem::path sheet = scratch.Path() / (movie.stem().string() + ".tiff");
  std::error_code error;
  const auto sheetBytes = std::filesystem::file_size(sheet, error);
  std::printf("frames %s\n", window.Control<platform::Listbox>("List").Cell(0, 3).c_str());
  std::printf("load_seconds %.6f\n", Seconds(start, loaded));
  std::printf("load_and_sheet_seconds %.6f\n", Seconds(loaded, done));
  std::printf("sheet_seconds %.6f\n", Seconds(loaded, done) - Seconds(start, loaded));
  std::printf("sheet_bytes %lld\n", error ? -1LL : static_cast<long long>(sheetBytes));
  std::printf("peak_kb %ld\n", PeakResidentKiB());
  platform::ReleaseWindows();
  return desktop.failures == 0 && !error ? 0 : 1;
}
