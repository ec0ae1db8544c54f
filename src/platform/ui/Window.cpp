#include "platform/ui/Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/graphics/QtText.h"

namespace platform {

Window::Window() : QWidget(nullptr, Qt::Window) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMinimizeButtonHint);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  // The window takes the size its parts ask for and cannot be resized.
  layout_->setSizeConstraint(QLayout::SetFixedSize);
  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("content"));
  layout_->addWidget(content_);
}

Window::~Window() { DestroyControls(); }

void Window::DestroyControls() {
  // The widgets go first: while they are deleted they may still report to their controls.
  delete content_;
  content_ = nullptr;
  controls_.clear();
}

void Window::SetContentSize(int32_t width, int32_t height) {
  content_->setFixedSize(width, height);
  layout_->activate();
}

int32_t Window::Width() const { return content_->width(); }
int32_t Window::Height() const { return content_->height(); }

namespace {

// Qt refuses negative sizes and caps them at QWIDGETSIZE_MAX; a stored size may be either.
int32_t WidgetSize(int32_t size) { return std::clamp<int32_t>(size, 0, QWIDGETSIZE_MAX); }

// Qt keeps a rectangle's far edge in an int too: a position near the limits of int would
// overflow it. Positions are clamped to the range Qt gives widget sizes.
int WindowPosition(int32_t position) { return std::clamp<int32_t>(position, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); }

}  // namespace

void Window::SetWidth(int32_t width) { SetContentSize(WidgetSize(width), Height()); }
void Window::SetHeight(int32_t height) { SetContentSize(Width(), WidgetSize(height)); }

std::string Window::Title() const { return detail::ToStdString(windowTitle()); }
void Window::SetTitle(const std::string& title) { setWindowTitle(detail::ToQString(title)); }

void Window::SetZoomable(bool zoomable) {
  setWindowFlag(Qt::WindowMaximizeButtonHint, zoomable);
}

int32_t Window::Left() const { return geometry().x(); }
int32_t Window::Top() const { return geometry().y(); }

void Window::SetLeft(int32_t left) {
  QRect rect = geometry();
  rect.moveLeft(WindowPosition(left));
  setGeometry(rect);
}

void Window::SetTop(int32_t top) {
  QRect rect = geometry();
  rect.moveTop(WindowPosition(top));
  setGeometry(rect);
}

void Window::Close() {
  RunCloseEvents();
  hide();
  if (auto* app = CurrentApplication()) app->WindowClosed(*this);
}

void Window::RunCloseEvents() {
  if (closed_) return;
  closed_ = true;
  CommitPendingEdit();
  if (opened_) Event_Close();
}

void Window::closeEvent(QCloseEvent* event) {
  const bool wasClosed = closed_;
  RunCloseEvents();
  event->accept();
  if (!wasClosed) {
    if (auto* app = CurrentApplication()) app->WindowClosed(*this);
  }
}

void Window::Refresh(bool eraseBackground) {
  (void)eraseBackground;  // a Qt repaint always draws the background first
  update();
  content_->update();
}

bool Window::IsOnScreen() const {
  if (!isVisible() || windowHandle() == nullptr) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void Window::SetMenuBar(std::shared_ptr<platform::MenuBar> menuBar) {
  if (qtMenuBar_ != nullptr) {
    layout_->setMenuBar(nullptr);
    delete qtMenuBar_;
    qtMenuBar_ = nullptr;
  }
  menuBar_ = std::move(menuBar);
  if (menuBar_) {
    qtMenuBar_ = menuBar_->MakeQMenuBar(*this);
    layout_->setMenuBar(qtMenuBar_);
  }
}

void Window::AddMenuHandler(const std::string& itemName, std::function<bool()> handler) {
  menuHandlers_[itemName] = std::move(handler);
}

bool Window::HandleMenuCommand(const std::string& itemName) {
  auto it = menuHandlers_.find(itemName);
  if (it == menuHandlers_.end() || !it->second) return false;
  // A copy, so that a handler that binds again does not destroy itself while it runs.
  const std::function<bool()> handler = it->second;
  return handler();
}

void Window::CommitPendingEdit() {
  QWidget* focused = focusWidget();
  if (focused == nullptr) return;
  for (const auto& control : controls_) {
    auto* field = dynamic_cast<TextField*>(control.get());
    if (field != nullptr && field->Widget() == focused) {
      field->CommitPendingEdit();
      return;
    }
  }
}

void Window::AddMenuHandlers(Window& window) { (void)window; }

void Window::OpenWindow() {
  if (opened_ || closed_) return;
  opened_ = true;
  AddMenuHandlers(*this);
  // By index: an Open handler may add controls.
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    platform::Control* control = controls_[i].get();
    if (control->Open) control->Open();
  }
  Event_Open();
  // The menus start in the state the window gives them.
  Event_EnableMenuItems();
  if (!closed_) show();
}

void Window::NoteLookBeforeChange() {
  if (IsOnScreen()) {
    lookBeforeChange_ = content_->grab();
  } else {
    lookBeforeChange_ = QPixmap();
  }
}

Window* FrontWindow() {
  if (auto* active = dynamic_cast<Window*>(QApplication::activeWindow())) {
    if (!active->IsClosed()) return active;
  }
  for (Window* window : Windows()) {
    if (window->IsOpened() && !window->IsClosed()) return window;
  }
  return nullptr;
}

}  // namespace platform
