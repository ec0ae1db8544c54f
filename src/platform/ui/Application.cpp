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
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "platform/core/Seams.h"
#include "platform/ui/CommandLine.h"
#include "platform/ui/Display.h"
#include "platform/ui/FirstLook.h"
#include "platform/ui/Menu.h"
#include "platform/ui/QtDesktop.h"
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

void Application::OpenDocuments(std::vector<std::shared_ptr<FolderItem>> items) {
  for (auto& item : items) {
    if (item) documents_.push_back(std::move(item));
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
  std::shared_ptr<FolderItem> item = std::move(documents_.front());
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
  Event_OpenDocument(std::move(item));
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

extern "C" void OnQuitSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

// Protocol of the local socket: the documents' absolute paths, each ended by a NUL byte, then
// one more NUL byte; the running program answers "OK\n".
constexpr char kReply[] = "OK\n";
// More than any list of paths a start hands over: a peer that sends more is dropped.
constexpr qsizetype kMaxMessageBytes = 4 << 20;
// How long a second start waits, in milliseconds, for the running program to accept the
// connection, to take the paths, and for each part of its reply.
constexpr int kConnectMs = 2000;
constexpr int kSendMs = 5000;
constexpr int kReplyMs = 5000;

// True when path is a folder that only this user can enter, or a socket of this user's.
bool OwnedByUs(const QString& path, bool folder) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
  if (info.st_uid != ::getuid()) return false;
  return folder ? S_ISDIR(info.st_mode) && (info.st_mode & 077) == 0 : S_ISSOCK(info.st_mode);
}

QByteArray EncodeDocuments(const std::vector<std::shared_ptr<FolderItem>>& documents) {
  QByteArray payload;
  for (const auto& document : documents) {
    const std::string& bytes = document->Path().native();  // any bytes but NUL, as they are
    payload += QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    payload += '\0';
  }
  payload += '\0';
  return payload;
}

// The paths of a complete message, or false while more bytes are to come.
bool DecodeDocuments(const QByteArray& buffer, std::vector<std::shared_ptr<FolderItem>>& out) {
  qsizetype start = 0;
  std::vector<std::shared_ptr<FolderItem>> documents;
  while (start < buffer.size()) {
    const qsizetype end = buffer.indexOf('\0', start);
    if (end < 0) return false;
    if (end == start) {
      out = std::move(documents);
      return true;
    }
    documents.push_back(
        std::make_shared<FolderItem>(std::string(buffer.constData() + start, static_cast<std::size_t>(end - start))));
    start = end + 1;
  }
  return false;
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
  std::unique_ptr<QLocalServer> server;

  void InstallSignals();
  void RemoveSignals();
  void Listen(const QString& path);
  void TakeConnection(QLocalSocket* socket);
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

void Framework::Impl::Listen(const QString& path) {
  server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(path)) {
    server.reset();  // the program runs all the same, only without taking later starts' files
    return;
  }
  QLocalServer* listening = server.get();
  QObject::connect(listening, &QLocalServer::newConnection, listening, [this, listening] {
    while (QLocalSocket* socket = listening->nextPendingConnection()) TakeConnection(socket);
  });
}

void Framework::Impl::TakeConnection(QLocalSocket* socket) {
  QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  auto buffer = std::make_shared<QByteArray>();
  auto taken = std::make_shared<bool>(false);
  auto read = [socket, buffer, taken] {
    if (*taken) return;
    *buffer += socket->readAll();
    if (buffer->size() > kMaxMessageBytes) {
      *taken = true;
      socket->abort();
      return;
    }
    std::vector<std::shared_ptr<FolderItem>> documents;
    if (!DecodeDocuments(*buffer, documents)) return;
    *taken = true;
    socket->write(kReply);
    socket->flush();
    socket->disconnectFromServer();
    if (Window* front = FrontWindow(); front != nullptr && front->IsOnScreen()) {
      front->raise();
      front->activateWindow();
    }
    if (Application* app = CurrentApplication()) app->OpenDocuments(std::move(documents));
  };
  QObject::connect(socket, &QLocalSocket::readyRead, socket, read);
  read();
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
  impl_->server.reset();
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
    if (!OwnedByUs(folder, true)) return std::string();
  }
  return ToStdString(folder + QLatin1Char('/') + name);
}

bool Framework::HandOffToRunningInstance(const std::string& socketPath) {
  if (socketPath.empty()) return false;  // no safe place: run on our own
  const QString path = ToQString(socketPath);
  // Files are handed only to a socket of this user's; another's is neither used nor removed.
  if (QFileInfo::exists(path) && !OwnedByUs(path, false)) return false;
  QLocalSocket socket;
  socket.connectToServer(path);
  if (socket.waitForConnected(kConnectMs)) {
    socket.write(EncodeDocuments(Documents()));
    if (socket.waitForBytesWritten(kSendMs)) {
      // The files are in the socket: the running program takes them when its loop gets to
      // them, even if it is busy past this wait.
      QByteArray reply;
      while (!reply.contains('\n') && socket.waitForReadyRead(kReplyMs)) reply += socket.readAll();
      return true;
    }
    return false;  // a program that does not read: run on our own, without taking its socket
  }
  // Nobody listens: the socket file, if any, is stale.
  QLocalServer::removeServer(path);
  impl_->Listen(path);
  return false;
}

int Framework::Run(const std::function<void()>& startup) {
  if (startup) startup();
  Application* app = CurrentApplication();
  if (app == nullptr) throw std::logic_error("start-up made no application object");
  return app->Run(Documents());
}

}  // namespace platform
