#include "platform/ui/Application.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSessionManager>

#include <stdexcept>
#include <utility>

#include "platform/core/Desktop.h"
#include "platform/graphics/QtText.h"
#include "platform/ui/CommandLine.h"
#include "platform/ui/Display.h"
#include "platform/ui/QtDesktop.h"
#include "platform/ui/QuitSignals.h"
#include "platform/ui/SingleInstance.h"

namespace platform {

using detail::ToQString;
using detail::ToStdString;

namespace {

Framework* gFramework = nullptr;

std::unique_ptr<Application>& OwnedApplication() {
  static std::unique_ptr<Application> application;
  return application;
}

std::vector<std::function<void()>>& ExitList() {
  static std::vector<std::function<void()>> releases;
  return releases;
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
  QuitSignals quitSignals;
  std::unique_ptr<SingleInstance> instance;
};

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
  impl_->quitSignals.Install();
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
  impl_->quitSignals.Remove();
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
    signal = impl_->quitSignals.Take();
    return signal != 0;
  });
  if (signal != 0) {
    // Stopped while waiting for the running program: the signal does what it does by default.
    impl_->quitSignals.Remove();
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

void SetApplicationObject(std::unique_ptr<Application> application) {
  OwnedApplication() = std::move(application);
}

void AtExit(std::function<void()> release) { ExitList().push_back(std::move(release)); }

}  // namespace platform
