#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One running program per user. The running program (the instance) holds a lock on a file
// beside its socket for as long as it runs and listens on the socket; a later start hands its
// documents over the socket and ends. The lock, not a time limit, tells a live instance from a
// stale socket: a socket is removed only by the process that holds the lock.
//
// Protocol: the start sends the documents' paths, each ended by a NUL byte, then one more NUL
// byte. The instance answers '+' for each document as it takes it (its OpenDocument event
// begins), in order, and '\n' once it has taken them all (at once for an empty list). An
// instance that is quitting closes the connection instead; what it has not answered for stays
// the start's to open.
class SingleInstance {
 public:
  explicit SingleInstance(std::string socketPath);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Returns true once a running instance has taken every document; this start should then
  // end. Returns false when this process is to run: it has become the instance and listens
  // (or no single-instance place can be used safely and it runs on its own); `documents` then
  // holds those still to open, in order. While an instance runs but cannot be reached (busy,
  // its queue of connections full, or quitting), keeps trying. `stop` is asked between tries;
  // when it returns true, gives up and returns true.
  bool HandOver(std::vector<std::filesystem::path>& documents, const std::function<bool()>& stop);

  // True while this process is the instance and listens.
  bool Listening() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
