#include "app/Startup.h"

#include <memory>

#include "app/App.h"
#include "platform/ui/Application.h"
#include "window/FileTypes.h"
#include "window/MenuBar1.h"
#include "window/Window1.h"

int _Main(int argc, char** argv) {
  platform::Framework framework(argc, argv);
  if (framework.HandOffToRunningInstance()) return 0;
  return framework.Run(_Startup);
}

void _Startup() {
  // The movie and picture services are linked in; there is nothing to declare at run time.
  _InitFileTypes();
  _NewAppInstance();
  _ApplicationAddMenuHandlers();
  _MakeDefaultView();
}

void _InitFileTypes() { FileTypes::_Initialize(); }

void _NewAppInstance() {
  auto app = std::make_unique<class App>();
  app->SetMenuBar(::MenuBar1());
  platform::SetApplicationObject(std::move(app));
}

void _ApplicationAddMenuHandlers() {}

void _MakeDefaultView() { ::Window1(); }
