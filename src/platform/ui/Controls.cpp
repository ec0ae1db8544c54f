/*
 * Carries what the controls share: a QWidget addressed in window content coordinates, its text
 * style, and file drops. Enabled state, place, font and colours are kept in the widget itself, so
 * getters read them back from Qt. The widget must be set, by the constructor or SetWidget, before
 * those methods run, since they use widget_ untested. After AcceptFileDrop, a filter on the drop
 * target turns dropped URLs into a DragItem and raises DropObject later, from the event loop.
 */
#include "platform/ui/Controls.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFont>
#include <QMimeData>
#include <QPalette>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/graphics/QtText.h"
#include "platform/graphics/SystemFonts.h"
#include "platform/ui/Window.h"
#include "platform/ui/YieldPoint.h"

namespace platform {

using detail::ToQString;
using detail::ToStdString;

// ---------------------------------------------------------------------------------------------
// DragItem

DragItem::DragItem(std::vector<std::shared_ptr<platform::FolderItem>> items)
    : items_(std::move(items)) {}

// False for a URL that is not a local file, and for a drop without items.
bool DragItem::FolderItemAvailable() const {
  return current_ < items_.size() && items_[current_] != nullptr;
}

std::shared_ptr<platform::FolderItem> DragItem::FolderItem() const {
  return current_ < items_.size() ? items_[current_] : nullptr;
}

// The first item is current from the start, so three items give true twice, then false with the
// last still current. Adding 1 to current_, rather than taking 1 from size(), keeps an empty list
// from wrapping round.
bool DragItem::NextItem() {
  if (current_ + 1 >= items_.size()) return false;
  ++current_;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Control, RectControl

Control::Control(Window& window, std::string name, int32_t index)
    : window_(&window), name_(std::move(name)), index_(index) {}

Control::~Control() = default;

namespace {

// Takes drops of URLs for a control: local files become items with a file, other URLs items
// without one. DropObject runs after the drop has been acknowledged, so the program that started
// the drag does not wait for the handler (which may make sheets for a long time).
class DropFilter final : public QObject {
 public:
  DropFilter(RectControl& control, QObject* parent) : QObject(parent), control_(control) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both. Returning false
      // leaves drags without URLs, such as plain text, to the widget's own handling.
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData()->hasUrls()) return false;
        drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasUrls()) return false;
        std::vector<std::shared_ptr<FolderItem>> items;
        for (const QUrl& url : drop->mimeData()->urls()) {
          items.push_back(url.isLocalFile()
                              ? std::make_shared<FolderItem>(ToStdString(url.toLocalFile()))
                              : nullptr);
        }
        // Qt's DropAction as a number: 1 copy, 2 move, 4 link.
        const auto action = static_cast<int32_t>(drop->dropAction());
        drop->acceptProposedAction();
        RectControl* control = &control_;
        QMetaObject::invokeMethod(
            watched,
            [control, items = std::move(items), action]() mutable {
              WhenIdle([control, items = std::move(items), action]() mutable {
                // Tested when the call arrives, so the handler may be set after AcceptFileDrop.
                if (!control->DropObject) return;
                DragItem item(std::move(items));
                control->DropObject(item, action);
              });
            },
            Qt::QueuedConnection);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  RectControl& control_;
};

// A system font replaces the whole font, size included, while any other family keeps the current
// size; bold survives both. Call SetTextSize after SetTextFont, or a system name discards the
// size.
QFont FontNamed(const std::string& family, const QFont& current) {
  QFont font = current;
  if (const std::optional<QFont> system = SystemFont(family)) {
    font = *system;
  } else {
    font.setFamilies({ToQString(family)});
  }
  font.setBold(current.bold());
  return font;
}

}  // namespace

RectControl::RectControl(Window& window, std::string name, int32_t index, QWidget* widget)
    : Control(window, std::move(name), index) {
  if (widget != nullptr) SetWidget(widget);
}

void RectControl::SetWidget(QWidget* widget) {
  widget_ = widget;
  widget_->setObjectName(ToQString(Name()));
}

RectControl::~RectControl() = default;

bool RectControl::Enabled() const { return widget_->isEnabled(); }
void RectControl::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }
// Asks for the control's own setting: one on a page that is not showing still counts as visible,
// which isVisible() would deny.
bool RectControl::Visible() const { return !widget_->isHidden(); }
void RectControl::SetVisible(bool visible) { widget_->setVisible(visible); }

int32_t RectControl::Left() const {
  return widget_->mapTo(OwnerWindow()->Content(), QPoint(0, 0)).x();
}

int32_t RectControl::Top() const {
  return widget_->mapTo(OwnerWindow()->Content(), QPoint(0, 0)).y();
}

int32_t RectControl::Width() const { return widget_->width(); }
int32_t RectControl::Height() const { return widget_->height(); }

// Undoes the mapping of Left and Top: for left 60 in a group box whose origin is at 50, the widget
// goes to x 10 in its parent. Negative sizes become 0. Placed comes last, so that overrides see
// the new size.
void RectControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  QWidget* parent = widget_->parentWidget();
  QWidget* content = OwnerWindow()->Content();
  const QPoint origin = parent == content ? QPoint(0, 0) : parent->mapTo(content, QPoint(0, 0));
  widget_->setGeometry(left - origin.x(), top - origin.y(), std::max(width, 0),
                       std::max(height, 0));
  Placed();
}

void RectControl::Placed() {}

void RectControl::Refresh() { widget_->update(); }
void RectControl::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }

// A window remembers its focus widget while inactive; hasFocus() makes the answer false then.
bool RectControl::HasFocus() const {
  return widget_->window()->focusWidget() == widget_ && widget_->hasFocus();
}

void RectControl::SetTextFont(const std::string& family) {
  widget_->setFont(FontNamed(family, widget_->font()));
}

void RectControl::SetTextSize(int32_t points) {
  QFont font = widget_->font();
  if (points > 0) {
    // The layout's points are device-independent pixels, like every place and size in it.
    font.setPixelSize(points);
  } else {
    // Negative sizes come here too, as Qt refuses a pixel size that is not above 0.
    font.setPixelSize(kSystemFontPixels);
  }
  widget_->setFont(font);
}

void RectControl::SetBold(bool bold) {
  QFont font = widget_->font();
  font.setBold(bold);
  widget_->setFont(font);
}

// Labels, fields and buttons draw their text with different palette roles, so all three are set.
// No colour group is named, so the colour also applies while the control is disabled.
void RectControl::SetTextColor(Color color) {
  QPalette palette = widget_->palette();
  const QColor qcolor(color.red, color.green, color.blue);
  palette.setColor(QPalette::WindowText, qcolor);
  palette.setColor(QPalette::Text, qcolor);
  palette.setColor(QPalette::ButtonText, qcolor);
  widget_->setPalette(palette);
}

QWidget* RectControl::DropTarget() const { return widget_; }

void RectControl::AcceptFileDrop(const std::string& fileTypeName) {
  (void)fileTypeName;  // every file is taken; the handler tests what it got
  // A second filter would raise DropObject twice for one drop.
  if (dropFilter_ != nullptr) return;
  QWidget* target = DropTarget();
  target->setAcceptDrops(true);
  widget_->setAcceptDrops(true);
  // The target owns the filter as its QObject parent.
  dropFilter_ = new DropFilter(*this, target);
  target->installEventFilter(dropFilter_);
}

}  // namespace platform
