#include "platform/ui/Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/graphics/Picture.h"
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

bool DragItem::FolderItemAvailable() const {
  return current_ < items_.size() && items_[current_] != nullptr;
}

std::shared_ptr<platform::FolderItem> DragItem::FolderItem() const {
  return current_ < items_.size() ? items_[current_] : nullptr;
}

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
        const auto action = static_cast<int32_t>(drop->dropAction());
        drop->acceptProposedAction();
        RectControl* control = &control_;
        QMetaObject::invokeMethod(
            watched,
            [control, items = std::move(items), action]() mutable {
              WhenIdle([control, items = std::move(items), action]() mutable {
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

Qt::Alignment ToQt(TextAlign align) {
  switch (align) {
    case TextAlign::Left: return Qt::AlignLeft | Qt::AlignVCenter;
    case TextAlign::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case TextAlign::Right: return Qt::AlignRight | Qt::AlignVCenter;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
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
    font.setPixelSize(kSystemFontPixels);
  }
  widget_->setFont(font);
}

void RectControl::SetBold(bool bold) {
  QFont font = widget_->font();
  font.setBold(bold);
  widget_->setFont(font);
}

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
  if (dropFilter_ != nullptr) return;
  QWidget* target = DropTarget();
  target->setAcceptDrops(true);
  widget_->setAcceptDrops(true);
  dropFilter_ = new DropFilter(*this, target);
  target->installEventFilter(dropFilter_);
}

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
// Buttons and check boxes

PushButton::PushButton(Window& window, std::string name, int32_t index, QWidget* parent)
    : RectControl(window, std::move(name), index, new QPushButton(parent)) {
  auto* button = static_cast<QPushButton*>(Widget());
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, button, [this] {
    if (Action) Action();
  });
}

std::string PushButton::Caption() const {
  return ToStdString(static_cast<QPushButton*>(Widget())->text());
}

void PushButton::SetCaption(const std::string& caption) {
  static_cast<QPushButton*>(Widget())->setText(ToQString(caption));
}

void PushButton::Push() { static_cast<QPushButton*>(Widget())->click(); }

BevelButton::BevelButton(Window& window, std::string name, int32_t index, QWidget* parent)
    : PushButton(window, std::move(name), index, parent) {
  Widget()->setFocusPolicy(Qt::NoFocus);
}

CheckBox::CheckBox(Window& window, std::string name, int32_t index, QWidget* parent)
    : RectControl(window, std::move(name), index, new QCheckBox(parent)) {
  auto* box = static_cast<QCheckBox*>(Widget());
  QObject::connect(box, &QCheckBox::toggled, box, [this] {
    if (Action) Action();
  });
}

std::string CheckBox::Caption() const {
  return ToStdString(static_cast<QCheckBox*>(Widget())->text());
}

void CheckBox::SetCaption(const std::string& caption) {
  static_cast<QCheckBox*>(Widget())->setText(ToQString(caption));
}

bool CheckBox::Value() const { return static_cast<QCheckBox*>(Widget())->isChecked(); }

void CheckBox::SetValue(bool checked) { static_cast<QCheckBox*>(Widget())->setChecked(checked); }

RadioButton::RadioButton(Window& window, std::string name, int32_t index, QWidget* parent)
    : RectControl(window, std::move(name), index, new QRadioButton(parent)) {}

std::string RadioButton::Caption() const {
  return ToStdString(static_cast<QRadioButton*>(Widget())->text());
}

void RadioButton::SetCaption(const std::string& caption) {
  static_cast<QRadioButton*>(Widget())->setText(ToQString(caption));
}

bool RadioButton::Value() const { return static_cast<QRadioButton*>(Widget())->isChecked(); }

void RadioButton::SetValue(bool on) {
  auto* button = static_cast<QRadioButton*>(Widget());
  if (on) {
    button->setChecked(true);
    return;
  }
  // Qt keeps the checked button of an exclusive group checked; turning it off from code
  // means leaving the group for that moment.
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(true);
}

// ---------------------------------------------------------------------------------------------
// PopupMenu

PopupMenu::PopupMenu(Window& window, std::string name, int32_t index, QWidget* parent)
    : RectControl(window, std::move(name), index, new QComboBox(parent)) {
  auto* combo = static_cast<QComboBox*>(Widget());
  QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this] {
    if (Change) Change();
  });
}

void PopupMenu::AddRow(const std::string& text) { AddRows({text}); }

void PopupMenu::AddRows(const std::vector<std::string>& texts) {
  auto* combo = static_cast<QComboBox*>(Widget());
  // QComboBox selects the first row it gets; a popup here selects nothing until told to.
  const int selected = combo->currentIndex();
  const QSignalBlocker blocker(combo);
  for (const std::string& text : texts) combo->addItem(ToQString(text));
  combo->setCurrentIndex(selected);
}

void PopupMenu::DeleteAllRows() {
  auto* combo = static_cast<QComboBox*>(Widget());
  const QSignalBlocker blocker(combo);
  combo->clear();
}

int32_t PopupMenu::ListCount() const { return static_cast<QComboBox*>(Widget())->count(); }

std::string PopupMenu::List(int32_t row) const {
  auto* combo = static_cast<QComboBox*>(Widget());
  if (row < 0 || row >= combo->count()) return {};
  return ToStdString(combo->itemText(row));
}

int32_t PopupMenu::ListIndex() const { return static_cast<QComboBox*>(Widget())->currentIndex(); }

void PopupMenu::SetListIndex(int32_t row) {
  auto* combo = static_cast<QComboBox*>(Widget());
  combo->setCurrentIndex(row >= 0 && row < combo->count() ? row : -1);
}

std::string PopupMenu::Text() const {
  auto* combo = static_cast<QComboBox*>(Widget());
  return combo->currentIndex() < 0 ? std::string() : ToStdString(combo->currentText());
}

// ---------------------------------------------------------------------------------------------
// TextField

class TextFieldWidget final : public QLineEdit {
 public:
  TextFieldWidget(TextField& field, QWidget* parent) : QLineEdit(parent), field_(field) {
    connect(this, &QLineEdit::textEdited, this, [this] { field_.edited_ = true; });
  }

 protected:
  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    field_.edited_ = false;
    // The window losing the focus to another reaches a busy window too; its handler waits.
    WhenIdle([field = &field_] {
      if (field->LostFocus) field->LostFocus();
    });
  }

 private:
  TextField& field_;
};

TextField::TextField(Window& window, std::string name, int32_t index, QWidget* parent)
    : RectControl(window, std::move(name), index, nullptr) {
  // The widget needs this control, so it is made after the base is set up.
  SetWidget(new TextFieldWidget(*this, parent));
  static_cast<QLineEdit*>(Widget())->setAlignment(ToQt(TextAlign::Center));
  // A field takes no drops of its own: a dropped file goes on to the control below it rather
  // than landing in the field as the text of its address.
  Widget()->setAcceptDrops(false);
}

std::string TextField::Text() const {
  return ToStdString(static_cast<QLineEdit*>(Widget())->text());
}

void TextField::SetText(const std::string& text) {
  static_cast<QLineEdit*>(Widget())->setText(ToQString(text));
}

void TextField::SetAlignment(TextAlign align) {
  static_cast<QLineEdit*>(Widget())->setAlignment(ToQt(align));
}

void TextField::CommitPendingEdit() {
  if (!edited_) return;
  if (Widget()->window()->focusWidget() != Widget()) return;
  edited_ = false;
  if (LostFocus) LostFocus();
}

// ---------------------------------------------------------------------------------------------
// StaticText, GroupBox

StaticText::StaticText(Window& window, std::string name, int32_t index, QWidget* parent)
    : RectControl(window, std::move(name), index, new QLabel(parent)) {
  auto* label = static_cast<QLabel*>(Widget());
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  label->setAlignment(ToQt(TextAlign::Left));
}

std::string StaticText::Text() const { return ToStdString(static_cast<QLabel*>(Widget())->text()); }

void StaticText::SetText(const std::string& text) {
  static_cast<QLabel*>(Widget())->setText(ToQString(text));
}

void StaticText::SetAlignment(TextAlign align) {
  static_cast<QLabel*>(Widget())->setAlignment(ToQt(align));
}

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

// ---------------------------------------------------------------------------------------------
// Canvas

class CanvasWidget final : public QWidget {
 public:
  CanvasWidget(Canvas& canvas, QWidget* parent) : QWidget(parent), canvas_(canvas) {
    // Not filled with the window's colour: a canvas is drawn on its parent's own ground (a
    // group box is darker than the window).
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  // Drawn through a picture of its own, which stands in for the Paint handler when the window
  // system asks for the canvas inside the yield point.
  void paintEvent(QPaintEvent* event) override {
    (void)event;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (!InYieldPoint() || look_.size() != pixels) {
      look_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      look_.setDevicePixelRatio(ratio);
      look_.fill(Qt::transparent);
      if (canvas_.backdrop_) {
        QPainter painter(&look_);
        painter.drawImage(QPoint(0, 0), canvas_.backdrop_->Image());
      }
      if (canvas_.Paint) {
        Graphics g(&look_);
        canvas_.Paint(g);
      }
    }
    QPainter(this).drawImage(QPoint(0, 0), look_);
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    tracking_ = canvas_.MouseDown && canvas_.MouseDown(at.x(), at.y());
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !tracking_) return QWidget::mouseReleaseEvent(event);
    tracking_ = false;
    const QPoint at = event->position().toPoint();
    if (canvas_.MouseUp) canvas_.MouseUp(at.x(), at.y());
  }

 private:
  Canvas& canvas_;
  QImage look_;
  bool tracking_ = false;
};

Canvas::Canvas(Window& window, std::string name, int32_t index, QWidget* parent)
    : RectControl(window, std::move(name), index, nullptr) {
  SetWidget(new CanvasWidget(*this, parent));
}

void Canvas::SetBackdrop(std::shared_ptr<Picture> picture) {
  backdrop_ = std::move(picture);
  Refresh();
}

std::shared_ptr<Picture> Canvas::Backdrop() const { return backdrop_; }

// ---------------------------------------------------------------------------------------------
// Listbox

Listbox::Listbox(Window& window, std::string name, int32_t index, QWidget* parent)
    : RectControl(window, std::move(name), index, new QTreeWidget(parent)) {
  auto* tree = static_cast<QTreeWidget*>(Widget());
  tree->setRootIsDecorated(false);
  tree->setItemsExpandable(false);
  tree->setUniformRowHeights(false);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setSortingEnabled(false);
  tree->setDragEnabled(false);
  tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree->header()->setStretchLastSection(false);
  tree->header()->setSectionsMovable(false);
  tree->header()->setSectionsClickable(false);
  tree->setColumnCount(1);
}

QWidget* Listbox::DropTarget() const { return static_cast<QTreeWidget*>(Widget())->viewport(); }

void Listbox::SetHeadings(const std::vector<std::string>& headings) {
  auto* tree = static_cast<QTreeWidget*>(Widget());
  QStringList labels;
  for (const std::string& heading : headings) labels << ToQString(heading);
  tree->setColumnCount(std::max<int>(1, static_cast<int>(labels.size())));
  tree->setHeaderLabels(labels);
  ApplyColumnWidths();
}

void Listbox::SetColumnWidths(const std::string& widths) {
  columnWidths_ = widths;
  ApplyColumnWidths();
}

void Listbox::ApplyColumnWidths() {
  auto* tree = static_cast<QTreeWidget*>(Widget());
  QHeaderView* header = tree->header();
  const QStringList parts = ToQString(columnWidths_).split(',');
  for (int column = 0; column < tree->columnCount(); ++column) {
    const QString part = column < parts.size() ? parts[column].trimmed() : QString();
    bool isNumber = false;
    const int points = part.toInt(&isNumber);
    if (isNumber && points >= 0) {
      header->setSectionResizeMode(column, QHeaderView::Fixed);
      header->resizeSection(column, points);
    } else {
      header->setSectionResizeMode(column, QHeaderView::Stretch);
    }
  }
}

void Listbox::SetColumnCount(int32_t count) {
  static_cast<QTreeWidget*>(Widget())->setColumnCount(std::max<int32_t>(1, count));
  ApplyColumnWidths();
}

int32_t Listbox::ColumnCount() const { return static_cast<QTreeWidget*>(Widget())->columnCount(); }

std::string Listbox::Heading(int32_t column) const {
  auto* tree = static_cast<QTreeWidget*>(Widget());
  if (column < 0 || column >= tree->columnCount()) return {};
  return ToStdString(tree->headerItem()->text(column));
}

int32_t Listbox::ColumnWidth(int32_t column) const {
  auto* tree = static_cast<QTreeWidget*>(Widget());
  if (column < 0 || column >= tree->columnCount()) return 0;
  return tree->header()->sectionSize(column);
}

void Listbox::DeleteAllRows() {
  static_cast<QTreeWidget*>(Widget())->clear();
  lastIndex_ = -1;
}

void Listbox::AddRow(const std::string& cell0) {
  auto* tree = static_cast<QTreeWidget*>(Widget());
  auto* item = new QTreeWidgetItem(tree);
  item->setText(0, ToQString(cell0));
  lastIndex_ = tree->topLevelItemCount() - 1;
}

int32_t Listbox::LastIndex() const { return lastIndex_; }

int32_t Listbox::ListCount() const {
  return static_cast<QTreeWidget*>(Widget())->topLevelItemCount();
}

std::string Listbox::Cell(int32_t row, int32_t column) const {
  auto* tree = static_cast<QTreeWidget*>(Widget());
  QTreeWidgetItem* item = row >= 0 ? tree->topLevelItem(row) : nullptr;
  if (item == nullptr || column < 0 || column >= tree->columnCount()) return {};
  return ToStdString(item->text(column));
}

void Listbox::SetCell(int32_t row, int32_t column, const std::string& text) {
  auto* tree = static_cast<QTreeWidget*>(Widget());
  QTreeWidgetItem* item = row >= 0 ? tree->topLevelItem(row) : nullptr;
  if (item == nullptr || column < 0 || column >= tree->columnCount()) return;
  item->setText(column, ToQString(text));
}

std::string Listbox::List(int32_t row) const { return Cell(row, 0); }

int32_t Listbox::ListIndex() const {
  auto* tree = static_cast<QTreeWidget*>(Widget());
  const QList<QTreeWidgetItem*> selected = tree->selectedItems();
  return selected.isEmpty() ? -1 : tree->indexOfTopLevelItem(selected.front());
}

void Listbox::SetListIndex(int32_t row) {
  auto* tree = static_cast<QTreeWidget*>(Widget());
  QTreeWidgetItem* item = row >= 0 ? tree->topLevelItem(row) : nullptr;
  if (item == nullptr) {
    tree->clearSelection();
    tree->setCurrentItem(nullptr);
    return;
  }
  tree->setCurrentItem(item);
  item->setSelected(true);
}

std::string Listbox::Text() const { return List(ListIndex()); }

// ---------------------------------------------------------------------------------------------
// Timer

Timer::Timer(Window& window, std::string name, int32_t index)
    : Control(window, std::move(name), index), timer_(std::make_unique<QTimer>()) {
  QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] {
    if (Action) Action();
  });
}

Timer::~Timer() = default;

void Timer::SetMode(Mode mode) {
  mode_ = mode;
  switch (mode) {
    case Mode::Off:
      timer_->stop();
      break;
    case Mode::Single:
    case Mode::Multiple:
      timer_->setSingleShot(mode == Mode::Single);
      timer_->start();
      break;
  }
}

Timer::Mode Timer::GetMode() const { return mode_; }

void Timer::SetPeriod(int32_t milliseconds) { timer_->setInterval(std::max(milliseconds, 0)); }

int32_t Timer::Period() const { return timer_->interval(); }

void Timer::Reset() {
  if (mode_ != Mode::Off) timer_->start();
}

bool Timer::Running() const { return timer_->isActive(); }

}  // namespace platform
