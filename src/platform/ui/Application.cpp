#include "platform/ui/Application.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "platform/core/Desktop.h"
#include "platform/ui/CommandLine.h"
#include "platform/ui/Display.h"
#include "platform/ui/FirstLook.h"
#include "platform/ui/Menu.h"
#include "platform/ui/QtDesktop.h"
#include "platform/ui/SingleInstance.h"
#include "platform/graphics/QtText.h"
#include "platform/ui/Window.h"
#include "platform/ui/YieldPoint.h"

namespace platform {

using detail::ToQString;
using detail::ToStdString;

namespace {

Application* gApplication = nullptr;
Framework* gFramework = nullptr;

std::unique_ptr<Application>& OwnedApplication() {
  static std::unique_ptr<Application> application;
  return application;
}

std::vector<std::unique_ptr<Window>>& WindowList() {
  static std::vector<std::unique_ptr<Window>> windows;
  return windows;
}

std::vector<std::function<void()>>& ExitList() {
  static std::vector<std::function<void()>> releases;
  return releases;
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

void SetApplicationObject(std::unique_ptr<Application> application) {
  OwnedApplication() = std::move(application);
}

void AtExit(std::function<void()> release) { ExitList().push_back(std::move(release)); }

// ---------------------------------------------------------------------------------------------
// Framework

namespace {

// SIGTERM, SIGINT and SIGHUP reach the event loop through this pipe.
int gSignalPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int signal) {
  const int saved = errno;
  const auto byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

// True when path is a folder that only this user can enter.
bool PrivateFolder(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
  return info.st_uid == ::getuid() && S_ISDIR(info.st_mode) && (info.st_mode & 077) == 0;
}

}  // namespace

struct Framework::Impl {
  CommandLine commandLine;
  // What QApplication is given: it keeps (and may change) the count and the pointers.
  int toolkitArgc = 0;
  std::vector<char*> toolkitArgv;
  std::unique_ptr<QApplication> application;
  QtDesktop desktop;
  std::unique_ptr<ScopedDesktop> desktopInstalled;
  std::unique_ptr<QSocketNotifier> signalNotifier;
  struct sigaction previousTerm {};
  struct sigaction previousInt {};
  struct sigaction previousHup {};
  std::unique_ptr<SingleInstance> instance;

  void InstallSignals();
  void RemoveSignals();
  // The quit signal that has come and not yet been handled, or 0; taken from the pipe.
  int TakeQuitSignal();
};

void Framework::Impl::InstallSignals() {
  if (::pipe2(gSignalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  signalNotifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
  QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, signalNotifier.get(), [] {
    char bytes[16];
    while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (Application* app = CurrentApplication()) {
      app->Quit(0);
    } else {
      QCoreApplication::exit(0);
    }
  });
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &previousTerm);
  ::sigaction(SIGINT, &action, &previousInt);
  ::sigaction(SIGHUP, &action, &previousHup);
}

void Framework::Impl::RemoveSignals() {
  if (gSignalPipe[0] < 0) return;
  ::sigaction(SIGTERM, &previousTerm, nullptr);
  ::sigaction(SIGINT, &previousInt, nullptr);
  ::sigaction(SIGHUP, &previousHup, nullptr);
  signalNotifier.reset();
  ::close(gSignalPipe[0]);
  ::close(gSignalPipe[1]);
  gSignalPipe[0] = gSignalPipe[1] = -1;
}

int Framework::Impl::TakeQuitSignal() {
  if (gSignalPipe[0] < 0) return 0;
  char byte = 0;
  return ::read(gSignalPipe[0], &byte, 1) == 1 ? static_cast<unsigned char>(byte) : 0;
}

Framework::Framework(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
  if (gFramework != nullptr) throw std::logic_error("the framework runs already");
  gFramework = this;
  // The toolkit sees only its own options, so that it takes no file name for one.
  impl_->commandLine = SplitCommandLine(argc, argv);
  for (std::string& argument : impl_->commandLine.toolkitArguments) impl_->toolkitArgv.push_back(argument.data());
  impl_->toolkitArgc = static_cast<int>(impl_->toolkitArgv.size());
  impl_->toolkitArgv.push_back(nullptr);
  if (QApplication::instance() == nullptr) {
    BeginDisplayOpening();
    impl_->application = std::make_unique<QApplication>(impl_->toolkitArgc, impl_->toolkitArgv.data());
    EndDisplayOpening();
  }
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(ToQString(ApplicationName()));
  impl_->desktopInstalled = std::make_unique<ScopedDesktop>(impl_->desktop);
  impl_->InstallSignals();
  // The end of the desktop session is a quit like any other: the settings are saved.
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager&) {
    if (Application* app = CurrentApplication()) app->Quit(0);
  });
}

Framework::~Framework() {
  impl_->instance.reset();
  ReleaseWindows();
  OwnedApplication().reset();
  while (!ExitList().empty()) {
    std::function<void()> release = std::move(ExitList().back());
    ExitList().pop_back();
    if (release) release();
  }
  impl_->RemoveSignals();
  impl_->desktopInstalled.reset();
  impl_->application.reset();
  gFramework = nullptr;
}

Framework* Framework::Current() { return gFramework; }

std::vector<std::shared_ptr<FolderItem>> Framework::Documents() const {
  std::vector<std::shared_ptr<FolderItem>> documents;
  for (const std::filesystem::path& path : impl_->commandLine.documents) {
    documents.push_back(std::make_shared<FolderItem>(path));
  }
  return documents;
}

std::string Framework::DefaultSocketPath() {
  const QString name = QStringLiteral("quorvel-") + QString::number(::getuid());
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  QString folder = QString::fromLocal8Bit(runtime);
  if (runtime.isEmpty()) {
    // The shared temporary folder: the socket goes into a folder of our own that no one else
    // can enter, so no other user can stand in for the running program.
    folder = QDir::tempPath() + QLatin1Char('/') + name;
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    if (!PrivateFolder(folder)) return std::string();
  }
  return ToStdString(folder + QLatin1Char('/') + name);
}

bool Framework::HandOffToRunningInstance(const std::string& socketPath) {
  if (socketPath.empty()) return false;  // no safe place: run on our own
  impl_->instance = std::make_unique<SingleInstance>(socketPath);
  int signal = 0;
  const bool handedOver = impl_->instance->HandOver(impl_->commandLine.documents, [this, &signal] {
    signal = impl_->TakeQuitSignal();
    return signal != 0;
  });
  if (signal != 0) {
    // Stopped while waiting for the running program: the signal does what it does by default.
    impl_->RemoveSignals();
    ::raise(signal);
  }
  return handedOver;
}

int Framework::Run(const std::function<void()>& startup) {
  if (startup) startup();
  Application* app = CurrentApplication();
  if (app == nullptr) throw std::logic_error("start-up made no application object");
  return app->Run(Documents());
}

}  // namespace platform
