#include "platform/ui/Application.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QTimer>

#include <stdexcept>
#include <utility>

#include "platform/ui/Display.h"
#include "platform/ui/FirstLook.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "platform/ui/YieldPoint.h"

namespace platform {

namespace {

Application* gApplication = nullptr;

std::vector<std::unique_ptr<Window>>& WindowList() {
  static std::vector<std::unique_ptr<Window>> windows;
  return windows;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Application

Application::Application() {
  if (gApplication != nullptr) throw std::logic_error("there is already an application object");
  gApplication = this;
  context_ = std::make_unique<QObject>();
}

Application::~Application() {
  if (cursor_ == Cursor::Wait && QGuiApplication::instance() != nullptr) {
    QGuiApplication::restoreOverrideCursor();
  }
  if (gApplication == this) gApplication = nullptr;
}

Application* CurrentApplication() { return gApplication; }

void Application::Event_OpenDocument(std::shared_ptr<FolderItem> item) { (void)item; }

int Application::Run(std::vector<std::shared_ptr<FolderItem>> documents) {
  if (opened_) throw std::logic_error("the application runs already");
  opened_ = true;
  Event_Open();
  // By index: an Open handler may make another window.
  for (std::size_t i = 0; i < WindowList().size() && !quitting_; ++i) {
    WindowList()[i]->OpenWindow();
  }
  // The documents of the start wait until each window on the screen has its first picture:
  // a sheet made at once keeps the window busy for a while.
  for (Window* window : Windows()) {
    if (!window->IsOnScreen()) continue;
    auto held = std::make_shared<DocumentsHeld>(*this);
    AfterFirstPaint(*window, [held]() mutable { held.reset(); });
  }
  OpenDocuments(std::move(documents));
  if (!quitting_) {
    // Registered last of all that ends with the process, so that it runs before any of it goes.
    QuitWhenDisplayLost();
    loopRunning_ = true;
    QApplication::exec();
    loopRunning_ = false;
  }
  // The loop ended without Quit (QCoreApplication::quit from elsewhere): close as Quit would.
  if (!quitting_) {
    quitting_ = true;
    RunClosePath();
  }
  return exitCode_;
}

void Application::Quit(int32_t code) {
  if (quitting_) return;
  quitting_ = true;
  exitCode_ = code;
  RunClosePath();
  if (loopRunning_) QCoreApplication::exit(code);
}

int32_t Application::QuitWithoutDisplay() {
  displayLost_ = true;
  if (!quitting_) {
    quitting_ = true;
    exitCode_ = 0;
  }
  RunClosePath();
  return exitCode_;
}

void Application::RunClosePath() {
  if (closedEventsRun_) return;
  closedEventsRun_ = true;
  for (std::size_t i = 0; i < WindowList().size(); ++i) {
    Window* window = WindowList()[i].get();
    if (window->IsOpened() && !window->IsClosed()) {
      window->RunCloseEvents();
      if (!displayLost_) window->hide();
    }
  }
  Event_Close();
}

void Application::WindowClosed(Window& window) {
  (void)window;
  if (quitting_ || !autoQuit_) return;
  for (Window* other : Windows()) {
    if (other->IsOpened() && !other->IsClosed()) return;
  }
  Quit(0);
}

void Application::SetMouseCursor(Cursor cursor) {
  if (cursor == cursor_) return;
  if (cursor == Cursor::Wait) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
  cursor_ = cursor;
}

void Application::DoEvents(int32_t milliseconds) {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (milliseconds <= 0) return;
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                    static_cast<int>(milliseconds - elapsed.elapsed()));
  }
}

int32_t Application::MajorVersion() const { return QUORVEL_VERSION_MAJOR; }
int32_t Application::MinorVersion() const { return QUORVEL_VERSION_MINOR; }
int32_t Application::BugVersion() const { return QUORVEL_VERSION_PATCH; }
int32_t Application::NonReleaseVersion() const { return QUORVEL_VERSION_TWEAK; }

void Application::SetMenuBar(std::shared_ptr<platform::MenuBar> menuBar) {
  menuBar_ = std::move(menuBar);
}

void Application::OpenDocuments(std::vector<std::shared_ptr<FolderItem>> items, std::function<void()> taken) {
  for (auto& item : items) {
    if (item) documents_.push_back({std::move(item), taken});
  }
  PostDelivery();
}

void Application::PostDelivery() {
  if (deliveryPosted_ || delivering_ || documentHolds_ > 0 || documents_.empty() || quitting_) {
    return;
  }
  deliveryPosted_ = true;
  QTimer::singleShot(0, context_.get(), [this] {
    // Posted events reach the yield point too; a document waits for the work under way.
    WhenIdle([this] {
      deliveryPosted_ = false;
      DeliverNextDocument();
    });
  });
}

Application::DocumentsHeld::DocumentsHeld(Application& app) : app_(app) {
  ++app_.documentHolds_;
}

Application::DocumentsHeld::~DocumentsHeld() {
  --app_.documentHolds_;
  app_.PostDelivery();
}

void Application::DeliverNextDocument() {
  if (quitting_ || delivering_ || documentHolds_ > 0 || documents_.empty()) return;
  QueuedDocument document = std::move(documents_.front());
  documents_.pop_front();
  // One document is handled to its end before the next is posted, even when its handler runs
  // an event loop of its own (a message box).
  delivering_ = true;
  struct Done {
    Application* app;
    ~Done() {
      app->delivering_ = false;
      app->PostDelivery();
    }
  } done{this};
  if (document.taken) document.taken();
  Event_OpenDocument(std::move(document.item));
}

// ---------------------------------------------------------------------------------------------
// Windows owned by the framework

Window& AdoptWindow(std::unique_ptr<Window> window) {
  Window& adopted = *window;
  WindowList().push_back(std::move(window));
  return adopted;
}

std::vector<Window*> Windows() {
  std::vector<Window*> windows;
  for (const auto& window : WindowList()) windows.push_back(window.get());
  return windows;
}

void ReleaseWindows() {
  // Latest first; each is taken out of the list before it goes.
  while (!WindowList().empty()) {
    std::unique_ptr<Window> window = std::move(WindowList().back());
    WindowList().pop_back();
    window.reset();
  }
}

}  // namespace platform
