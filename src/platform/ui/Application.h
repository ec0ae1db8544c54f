#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/FolderItem.h"

class QObject;

namespace platform {

class MenuBar;
class Window;

enum class Cursor { StandardPointer, Wait };

// The one application object. Its events: Open before any window's controls open, Close after
// every window's Close, OpenDocument once per file handed over (command line or a later start),
// each handled to its end before the next.
class Application {
 public:
  // Registers this object as the application; a second one throws std::logic_error.
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  virtual void Event_Open() {}
  virtual void Event_Close() {}
  virtual void Event_OpenDocument(std::shared_ptr<FolderItem> item);

  // Raises Open, opens every window (their controls' Open, then theirs) and shows them, hands the
  // documents over as OpenDocument events once the loop runs, and runs the event loop until Quit.
  // Returns the code given to Quit.
  int Run(std::vector<std::shared_ptr<FolderItem>> documents = {});

  // Ends the application: every open window closes (its pending edit written, its Close event
  // run), then Close runs, then the event loop ends with the code. Later calls do nothing.
  void Quit(int32_t code = 0);
  bool Quitting() const { return quitting_; }
  // The display has gone: Quit's Close events run (once), leaving the windows as they are, since
  // nothing can be shown any more. Returns the exit code.
  int32_t QuitWithoutDisplay();
  // True while Run runs the event loop.
  bool LoopRunning() const { return loopRunning_; }

  // When true, closing the last open window quits.
  bool AutoQuit() const { return autoQuit_; }
  void SetAutoQuit(bool autoQuit) { autoQuit_ = autoQuit; }

  void SetMouseCursor(Cursor cursor);
  Cursor MouseCursor() const { return cursor_; }

  // Runs the pending events; with a positive time, keeps running them for that many ms.
  void DoEvents(int32_t milliseconds = -1);

  // The program's version, from the build.
  int32_t MajorVersion() const;
  int32_t MinorVersion() const;
  int32_t BugVersion() const;
  int32_t NonReleaseVersion() const;

  void SetMenuBar(std::shared_ptr<platform::MenuBar> menuBar);
  platform::MenuBar* MenuBar() const { return menuBar_.get(); }

  // Queues files to be handed over as OpenDocument events, in order. taken, when given, is
  // called as each of them is taken, just before its event; files still queued when the
  // application quits are never taken.
  void OpenDocuments(std::vector<std::shared_ptr<FolderItem>> items, std::function<void()> taken = {});

  // While one of these lives, queued documents wait; they are handed over once the last one
  // goes (a page transition runs its course before a movie's sheet is made).
  class DocumentsHeld {
   public:
    explicit DocumentsHeld(Application& app);
    ~DocumentsHeld();
    DocumentsHeld(const DocumentsHeld&) = delete;
    DocumentsHeld& operator=(const DocumentsHeld&) = delete;

   private:
    Application& app_;
  };

  // A window closed: with AutoQuit and no other window open, the application quits.
  void WindowClosed(Window& window);

 private:
  void PostDelivery();
  void DeliverNextDocument();
  void RunClosePath();

  std::unique_ptr<QObject> context_;  // owns the queued calls to this object

  std::shared_ptr<platform::MenuBar> menuBar_;
  struct QueuedDocument {
    std::shared_ptr<FolderItem> item;
    std::function<void()> taken;
  };
  std::deque<QueuedDocument> documents_;
  bool delivering_ = false;
  int32_t documentHolds_ = 0;
  bool deliveryPosted_ = false;
  bool opened_ = false;
  bool closedEventsRun_ = false;
  bool quitting_ = false;
  bool displayLost_ = false;
  bool loopRunning_ = false;
  int32_t exitCode_ = 0;
  bool autoQuit_ = false;
  Cursor cursor_ = Cursor::StandardPointer;
};

// The application object, or nullptr before one is made.
Application* CurrentApplication();

// The framework's start-up service for one process. It makes the QApplication, installs the
// Qt desktop (QtDesktop.h) for as long as it runs, and turns SIGTERM, SIGINT and the end of the
// desktop session into the application's Quit. It owns the application object and every window
// handed to it, and releases, when it ends, the windows, then the application object, then what
// was registered with AtExit, then the QApplication.
class Framework {
 public:
  Framework(int& argc, char** argv);
  ~Framework();
  Framework(const Framework&) = delete;
  Framework& operator=(const Framework&) = delete;

  // The files named on the command line, as absolute paths in the file system's bytes, in
  // order; an argument that names an existing file is one even when it looks like an option.
  std::vector<std::shared_ptr<FolderItem>> Documents() const;

  // One running program per user (SingleInstance.h): when one runs already, hands it the
  // documents and returns true once it has taken them all (this start should then end);
  // otherwise becomes the running program, taking over a stale socket, and returns false, with
  // Documents() holding what the running program did not take. Waits while the running program
  // is busy or quitting; a quit signal meanwhile ends the wait (and, as usual, the process).
  // Files handed over later reach the application object as OpenDocument events.
  bool HandOffToRunningInstance(const std::string& socketPath = DefaultSocketPath());
  // $XDG_RUNTIME_DIR/quorvel-<uid>, or the temporary folder when that variable is not set.
  static std::string DefaultSocketPath();

  // Calls startup once (it makes the application object, its windows and menu bar), then runs
  // the application object with the command line's documents; returns its exit code.
  int Run(const std::function<void()>& startup);

  static Framework* Current();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Hands the application object to the framework, which owns it from then on.
void SetApplicationObject(std::unique_ptr<Application> application);

// Hands a window to the framework, which owns it from then on; returns it.
Window& AdoptWindow(std::unique_ptr<Window> window);
// Every window handed over and not yet released, in the order made.
std::vector<Window*> Windows();
// The first window of that class, or nullptr.
template <class W>
W* ExistingWindow() {
  for (Window* window : Windows()) {
    if (auto* typed = dynamic_cast<W*>(window)) return typed;
  }
  return nullptr;
}
// Destroys every window handed over (the framework does this when it ends; tests between runs).
void ReleaseWindows();

// Runs release when the framework ends, before the QApplication goes (latest registered first):
// for module-level objects that hold Qt objects.
void AtExit(std::function<void()> release);

}  // namespace platform
