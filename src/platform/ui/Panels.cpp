#include "platform/ui/Controls.h"

#include <QGroupBox>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

#include "platform/graphics/QtText.h"
#include "platform/ui/Window.h"

namespace platform {

using detail::ToQString;

// ---------------------------------------------------------------------------------------------
// PagePanel

PagePanel::PagePanel(Window& window, std::string name, int32_t index, QWidget* parent,
                     int32_t pageCount)
    : RectControl(window, std::move(name), index, new QWidget(parent)) {
  for (int32_t i = 0; i < std::max(pageCount, 1); ++i) {
    auto* page = new QWidget(Widget());
    page->setObjectName(QStringLiteral("%1.page%2").arg(ToQString(Name())).arg(i));
    page->setVisible(i == 0);
    pages_.push_back(page);
  }
}

void PagePanel::Placed() {
  for (QWidget* page : pages_) page->setGeometry(0, 0, Width(), Height());
}

int32_t PagePanel::Value() const { return value_; }

void PagePanel::SetValue(int32_t page) {
  if (page < 0 || page >= PanelCount() || page == value_) return;
  OwnerWindow()->NoteLookBeforeChange();
  pages_[static_cast<std::size_t>(value_)]->setVisible(false);
  value_ = page;
  pages_[static_cast<std::size_t>(value_)]->setVisible(true);
  if (Change) Change();
}

int32_t PagePanel::PanelCount() const { return static_cast<int32_t>(pages_.size()); }

QWidget* PagePanel::Page(int32_t page) const {
  if (page < 0 || page >= PanelCount()) return nullptr;
  return pages_[static_cast<std::size_t>(page)];
}

// ---------------------------------------------------------------------------------------------
// GroupBox

// The style draws a group's frame below room for a title and inside a margin, even without a
// title; the frame of a control belongs at the control's own rectangle. Drawn here in the
// colours the style uses: the window's ground a shade darker inside, a darker line around it.
class GroupBoxWidget final : public QGroupBox {
 public:
  explicit GroupBoxWidget(QWidget* parent) : QGroupBox(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    (void)event;
    const QColor ground = palette().color(QPalette::Window);
    QPainter painter(this);
    painter.fillRect(rect(), ground.darker(101));
    painter.setPen(ground.darker(111));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

GroupBox::GroupBox(Window& window, std::string name, int32_t index, QWidget* parent)
    : RectControl(window, std::move(name), index, new GroupBoxWidget(parent)) {
  Widget()->setFocusPolicy(Qt::NoFocus);
}

}  // namespace platform
