// Window records: a window's title and its content position and size.

#include <memory>
#include <string>

#include "platform/ui/Window.h"
#include "store/plistDict.h"

namespace {

void WritePosition(plistDict& pos, const platform::Window& window) {
  pos.SetInteger("left", window.Left());
  pos.SetInteger("top", window.Top());
  pos.SetInteger("width", window.Width());
  pos.SetInteger("height", window.Height());
}

}  // namespace

// A name or "WindowPos" that holds a scalar has no node: child has reported it, and the
// record is left as it is.
void plistDict::SetWindow(const std::string& windowName, const platform::Window& window) {
  if (!Exists(windowName)) AddChild(windowName);
  searched.Set(windowName, false);
  const std::shared_ptr<plistDict> record = child(windowName);
  if (!record) return;
  record->SetString("windowName", window.Title());
  if (!record->Exists("WindowPos")) record->AddChild("WindowPos");
  if (const auto pos = record->child("WindowPos")) WritePosition(*pos, window);
}

void plistDict::GetWindow(const std::string& windowName, platform::Window& window) {
  if (!Exists(windowName)) SetWindow(windowName, window);
  const std::shared_ptr<plistDict> record = child(windowName);
  if (!record) return;
  window.SetTitle(record->GetString("windowName"));
  const std::shared_ptr<plistDict> pos = record->child("WindowPos");
  if (!pos) return;
  window.SetLeft(pos->GetInteger("left"));
  window.SetTop(pos->GetInteger("top"));
  window.SetWidth(pos->GetInteger("width"));
  window.SetHeight(pos->GetInteger("height"));
}

void plistDict::AppendWindow(const platform::Window& window) {
  if (!CheckArray()) return;
  AppendDict();
  const std::shared_ptr<plistDict> item = index(count() - 1);
  if (!item) return;
  item->SetString("windowName", window.Title());
  item->AddChild("WindowPos");
  if (const auto pos = item->child("WindowPos")) WritePosition(*pos, window);
}
