#include <memory>
#include <string>

#include "platform/core/Date.h"
#include "platform/core/Text.h"
#include "platform/ui/Application.h"
#include "window/BuildInfo.h"
#include "window/Window1.h"

// Every page change to another page than the one of the last animated change turns the content
// like a cube for one second: downward toward a later page, upward toward an earlier one.

namespace {

constexpr int32_t kCubeTransition = 7;
constexpr int32_t kTowardLaterPage = 0;
constexpr int32_t kTowardEarlierPage = 8;
constexpr float kTransitionSeconds = 1.0f;

}  // namespace

void Window1::PagePanel1_Change() {
  auto& panel = Control<platform::PagePanel>("PagePanel1");
  if (panel.Value() == OldTab) return;
  co = std::make_shared<platform::CGSConnectionMBS>();
  std::shared_ptr<platform::CGSWindowMBS> win = co->CGSWindow(*this);
  // Without a window handle the page changes plainly, and OldTab keeps the older page.
  if (!win) return;

  // A movie handed over meanwhile waits: its sheet would freeze the turn halfway.
  const platform::Application::DocumentsHeld documentsWait(TheApplication());
  platform::CGSTransitionRequestMBS request;
  request.TransitionType = kCubeTransition;
  request.TransitionOption = panel.Value() > OldTab ? kTowardLaterPage : kTowardEarlierPage;
  request.HasBackGround = false;
  request.HasBackColor = false;
  request.Win = win;
  ct = co->NewTransition(request);

  // Held here: a page change that the event pump lets run inside this one replaces ct.
  if (const std::shared_ptr<platform::CGSTransitionMBS> transition = ct) {
    Refresh(true);
    Refresh(true);
    TheApplication().DoEvents(-1);
    transition->Invoke(kTransitionSeconds);
    transition->Wait(kTransitionSeconds);
    transition->Release();
  }
  OldTab = panel.Value();
}

void Window1::VersieText_Open() {
  const platform::Application& app = TheApplication();
  Control<platform::StaticText>("VersieText")
      .SetText("Version " + platform::Str(app.MajorVersion()) + "." +
               platform::Str(app.MinorVersion()) + "." + platform::Str(app.BugVersion()) + "." +
               platform::Str(app.NonReleaseVersion()));
}

void Window1::CompileText_Open() {
  Control<platform::StaticText>("CompileText").SetText("Compiled on " + BuildDate()->LongDate());
}

void Window1::CompileText2_Open() {
  Control<platform::StaticText>("CompileText2").SetText("Made with Qt, FFmpeg and libtiff");
}

void Window1::CompileText1_Open() {
  const platform::Date now;
  Control<platform::StaticText>("CompileText1")
      .SetText("Copyright \u00A9 " + platform::Str(now.Year()) + " the Quorvel developers");
}

void Window1::Timer1_Action() {
  // The splash is over: show the main page.
  Control<platform::PagePanel>("PagePanel1").SetValue(1);
}

void Window1::AddMenuHandlers(platform::Window& w) {
  auto* target = dynamic_cast<class Window1*>(&w);
  AddMenuHandler("FileAbout",
                 [target] { return target != nullptr && target->_FileAbout_Action(); });
}

bool Window1::_FileAbout_Action() {
  Control<platform::PagePanel>("PagePanel1").SetValue(0);
  Control<platform::Timer>("Timer1").Reset();
  return true;
}
