// A small program on the application layer for the tests that need a separate process: it logs
// its events, one line each, to the file named by QUORVEL_PROBE_LOG.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPalette>
#include <QTimer>
#include <QWindow>

#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Transition.h"
#include "platform/ui/Window.h"

namespace {

void Log(const std::string& line) {
  const char* path = std::getenv("QUORVEL_PROBE_LOG");
  if (path == nullptr) return;
  if (std::FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

class ProbeApp : public platform::Application {
 public:
  void Event_Open() override {
    SetAutoQuit(true);
    Log("app open");
  }
  void Event_Close() override { Log("app close"); }
  void Event_OpenDocument(std::shared_ptr<platform::FolderItem> item) override {
    Log("document " + item->ShellPath());
    // A document named *.hold keeps the program busy, as a long sheet does, without running
    // the event loop, until a file of its name with ".go" added appears.
    const std::string path = item->ShellPath();
    if (path.size() > 5 && path.compare(path.size() - 5, 5, ".hold") == 0) {
      Log("holding");
      while (::access((path + ".go").c_str(), F_OK) != 0) ::usleep(10000);
      Log("released");
    }
  }
};

class ProbeWindow : public platform::Window {
 public:
  ProbeWindow() { SetContentSize(100, 50); }
  void Event_Open() override { Log("window open"); }
  void Event_Close() override { Log("window close"); }
};

// A window whose two pages are flat red and flat blue.
class PagesWindow : public platform::Window {
 public:
  PagesWindow() {
    SetContentSize(300, 200);
    panel = &Add(std::make_unique<platform::PagePanel>(*this, "Panel", platform::kNoIndex,
                                                       Content(), 2));
    panel->SetBounds(0, 0, 300, 200);
    Paint(0, Qt::red);
    Paint(1, Qt::blue);
  }
  ~PagesWindow() override { DestroyControls(); }
  void Paint(int32_t page, QColor colour) {
    QWidget* widget = panel->Page(page);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
  }
  platform::PagePanel* panel = nullptr;
};

std::string Name(QRgb pixel) {
  const QColor c(pixel);
  if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return "red";
  if (c.blue() > 200 && c.red() < 60 && c.green() < 60) return "blue";
  return "other";
}

// Turns the pages with the transition and logs what the window showed: every distinct pair of
// colours at the top and the bottom of the content while the turn ran, then the end.
int TransitionProbe(const char* option) {
  PagesWindow window;
  window.show();
  QElapsedTimer clock;
  clock.start();
  while (!(window.windowHandle() && window.windowHandle()->isExposed()) && clock.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  platform::CGSConnectionMBS connection;
  auto handle = connection.CGSWindow(window);
  Log(handle ? "handle" : "no handle");
  if (!handle) return 1;
  const int32_t target = std::string(option) == "8" ? 0 : 1;
  if (target == 0) window.panel->SetValue(1);
  window.panel->SetValue(target);
  platform::CGSTransitionRequestMBS request;
  request.TransitionType = 7;
  request.TransitionOption = std::atoi(option);
  request.Win = handle;
  auto transition = connection.NewTransition(request);
  Log(transition ? "transition" : "no transition");
  if (!transition) return 1;
  window.Refresh(true);
  window.Refresh(true);
  QCoreApplication::processEvents();
  std::string last;
  auto sample = [&] {
    const QImage look = window.grab().toImage();
    const QPoint top = window.Content()->geometry().topLeft() + QPoint(150, 4);
    const QPoint bottom = window.Content()->geometry().topLeft() + QPoint(150, 195);
    const std::string seen = "top " + Name(look.pixel(top)) + " bottom " + Name(look.pixel(bottom));
    if (seen != last) Log(seen);
    last = seen;
  };
  // What the window shows once the page has changed beneath the transition and before the turn
  // starts; a timer's first sample could come when the turn is well under way on a busy machine.
  sample();
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, sample);
  sampler.start(10);
  transition->Invoke(1.0f);
  transition->Wait(1.0f);
  sampler.stop();
  transition->Release();
  const QImage end = window.grab().toImage();
  Log("end " + Name(end.pixel(window.Content()->geometry().center())));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::Framework framework(argc, argv);
  if (const char* option = std::getenv("QUORVEL_PROBE_TRANSITION")) return TransitionProbe(option);
  if (framework.HandOffToRunningInstance()) {
    Log("handed off");
    return 0;
  }
  return framework.Run([] {
    platform::SetApplicationObject(std::make_unique<ProbeApp>());
    platform::AdoptWindow(std::make_unique<ProbeWindow>());
  });
}
