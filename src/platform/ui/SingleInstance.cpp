#include "platform/ui/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/core/UniqueFd.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// More than any list of paths a start hands over: a peer that sends more is dropped.
constexpr qsizetype kMaxMessageBytes = 4 << 20;
// How long one wait of a start lasts, in milliseconds, before it asks whether to stop.
constexpr int kWaitMs = 200;
// The pause before a start tries again to reach an instance it could not connect to.
constexpr std::chrono::milliseconds kRetryPause{50};

// A socket of this user's: another's is neither used nor removed.
bool IsOurSocket(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid();
}

// The lock file, opened without following a link; none when the name holds anything but a
// plain file of this user's.
detail::UniqueFd OpenLock(const std::string& path) {
  detail::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
    return detail::UniqueFd();
  }
  return fd;
}

std::string Encode(const std::vector<fs::path>& documents) {
  std::string message;
  for (const fs::path& document : documents) {
    message += document.native();  // any bytes but NUL, as they are
    message += '\0';
  }
  message += '\0';
  return message;
}

// The paths of a complete message, or false while more bytes are to come.
bool Decode(const QByteArray& buffer, std::vector<std::shared_ptr<FolderItem>>& out) {
  qsizetype start = 0;
  std::vector<std::shared_ptr<FolderItem>> documents;
  while (start < buffer.size()) {
    const qsizetype end = buffer.indexOf('\0', start);
    if (end < 0) return false;
    if (end == start) {
      out = std::move(documents);
      return true;
    }
    documents.push_back(std::make_shared<FolderItem>(
        std::string(buffer.constData() + start, static_cast<std::size_t>(end - start))));
    start = end + 1;
  }
  return false;
}

// What an instance answered to one hand-over.
struct Answer {
  bool connected = false;  // false: no connection could be made (the instance is not reachable)
  std::size_t taken = 0;   // the documents it took, from the first on
  bool all = false;        // it took every one
};

// Connects to the socket, sends the message and reads the answer to its end.
Answer Send(const std::string& path, const std::string& message, const std::function<bool()>& stop) {
  Answer answer;
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return answer;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  detail::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return answer;
  // A connection waits for room in the instance's queue, and a send for room in the socket, a
  // little at a time, so that `stop` is heard.
  const timeval wait{0, kWaitMs * 1000};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return answer;
  answer.connected = true;

  std::string_view rest(message);
  while (!rest.empty()) {
    const ssize_t n = ::send(fd.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (stop()) return answer;
    } else {
      return answer;  // the instance went away
    }
  }
  for (;;) {
    pollfd readable{fd.get(), POLLIN, 0};
    const int ready = ::poll(&readable, 1, kWaitMs);
    if (ready <= 0) {
      if ((ready == 0 || errno == EINTR) && !stop()) continue;
      return answer;
    }
    char bytes[256];
    const ssize_t n = ::recv(fd.get(), bytes, sizeof bytes, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return answer;  // closed before it took them all: it is quitting, or died
    for (ssize_t i = 0; i < n; ++i) {
      if (bytes[i] == '+') ++answer.taken;
      if (bytes[i] == '\n') {
        answer.all = true;
        return answer;
      }
    }
  }
}

// The running program's window comes to the front, restored when it was minimised.
void BringToFront() {
  Window* front = FrontWindow();
  if (front == nullptr || !front->IsOnScreen()) return;
  if (front->isMinimized()) front->setWindowState((front->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  front->raise();
  front->activateWindow();
}

}  // namespace

struct SingleInstance::Impl {
  std::string socketPath;
  detail::UniqueFd lock;  // held while this process is the instance
  std::unique_ptr<QLocalServer> server;

  void Listen();
  void TakeConnection(QLocalSocket* socket);
};

void SingleInstance::Impl::Listen() {
  // The lock is ours, so no instance lives behind a socket at the name.
  if (IsOurSocket(socketPath)) ::unlink(socketPath.c_str());
  server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(QFile::decodeName(QByteArray::fromStdString(socketPath)))) {
    // The program runs all the same, only without taking later starts' files; the lock goes,
    // so that they do not wait for an instance they cannot reach.
    server.reset();
    lock = detail::UniqueFd();
    return;
  }
  QLocalServer* listening = server.get();
  QObject::connect(listening, &QLocalServer::newConnection, listening, [this, listening] {
    while (QLocalSocket* socket = listening->nextPendingConnection()) TakeConnection(socket);
  });
}

void SingleInstance::Impl::TakeConnection(QLocalSocket* socket) {
  QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  auto buffer = std::make_shared<QByteArray>();
  auto done = std::make_shared<bool>(false);
  auto read = [socket, buffer, done] {
    if (*done) return;
    *buffer += socket->readAll();
    if (buffer->size() > kMaxMessageBytes) {
      *done = true;
      socket->abort();
      return;
    }
    std::vector<std::shared_ptr<FolderItem>> documents;
    if (!Decode(*buffer, documents)) return;
    *done = true;
    Application* app = CurrentApplication();
    if (app == nullptr || app->Quitting()) {
      socket->abort();  // refused: the start opens its files itself
      return;
    }
    BringToFront();
    if (documents.empty()) {
      socket->write("\n");
      socket->flush();
      socket->disconnectFromServer();
      return;
    }
    // Each answer is sent as the document's OpenDocument event begins, before its handler
    // keeps the loop busy.
    QPointer<QLocalSocket> peer(socket);
    auto left = std::make_shared<std::size_t>(documents.size());
    app->OpenDocuments(std::move(documents), [peer, left] {
      if (!peer) return;
      const bool last = --*left == 0;
      peer->write(last ? "+\n" : "+");
      peer->flush();
      if (last) peer->disconnectFromServer();
    });
  };
  QObject::connect(socket, &QLocalSocket::readyRead, socket, read);
  read();
}

SingleInstance::SingleInstance(std::string socketPath) : impl_(std::make_unique<Impl>()) {
  impl_->socketPath = std::move(socketPath);
}

SingleInstance::~SingleInstance() {
  impl_->server.reset();  // removes the socket while the lock is still held
  impl_->lock = detail::UniqueFd();
}

bool SingleInstance::Listening() const { return impl_->server != nullptr; }

bool SingleInstance::HandOver(std::vector<fs::path>& documents, const std::function<bool()>& stop) {
  detail::UniqueFd lock = OpenLock(impl_->socketPath + ".lock");
  if (!lock) return false;  // no safe place: run on our own
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      impl_->lock = std::move(lock);
      impl_->Listen();
      return false;
    }
    // An instance lives: it takes the documents, or some of them before it quits.
    const Answer answer = Send(impl_->socketPath, Encode(documents), stop);
    if (answer.all) return true;
    documents.erase(documents.begin(),
                    documents.begin() + static_cast<std::ptrdiff_t>(std::min(answer.taken, documents.size())));
    if (stop()) return true;
    if (!answer.connected) std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace platform
