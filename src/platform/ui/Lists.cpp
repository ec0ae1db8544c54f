/*
 * Puts a popup menu and a list box on top of QComboBox and QTreeWidget, with rows and columns
 * counted from 0. The Qt widget holds the rows and the selection, so readers ask it each time; the
 * list box itself keeps just the width text and the number of the row added last. Cells out of
 * range read as empty and are ignored on writing, and -1 stands for no selection. Setting headings
 * or a column count lays the widths out again from the kept text.
 */
#include "platform/ui/Controls.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

#include "platform/graphics/QtText.h"

namespace platform {

using detail::ToQString;
using detail::ToStdString;

// ---------------------------------------------------------------------------------------------
// PopupMenu

PopupMenu::PopupMenu(Window& window, std::string name, int32_t index, QWidget* parent)
    : RectControl(window, std::move(name), index, new QComboBox(parent)) {
  auto* combo = static_cast<QComboBox*>(Widget());
  // Change is looked up when the signal comes, so it may be set or replaced after construction.
  // The signal comes for a new index only: choosing the current row again does not call Change.
  QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this] {
    if (Change) Change();
  });
}

void PopupMenu::AddRow(const std::string& text) { AddRows({text}); }

void PopupMenu::AddRows(const std::vector<std::string>& texts) {
  auto* combo = static_cast<QComboBox*>(Widget());
  // QComboBox selects the first row it gets; a popup here selects nothing until told to.
  const int selected = combo->currentIndex();
  // Adding to an empty popup moves the index from -1 to 0, and the last line moves it back;
  // unblocked, each move would call Change.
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
  // Nothing is blocked here, so a move to another row calls Change as a user's choice does. With 3
  // rows, 2 selects the last one, and 3 or -5 clears the selection.
  combo->setCurrentIndex(row >= 0 && row < combo->count() ? row : -1);
}

std::string PopupMenu::Text() const {
  auto* combo = static_cast<QComboBox*>(Widget());
  return combo->currentIndex() < 0 ? std::string() : ToStdString(combo->currentText());
}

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
  // A stretched last section would take the leftover width in place of the one ApplyColumnWidths
  // gives it.
  tree->header()->setStretchLastSection(false);
  tree->header()->setSectionsMovable(false);
  tree->header()->setSectionsClickable(false);
  tree->setColumnCount(1);
}

// An item view gets its drag and drop events on the viewport, not on its outer frame.
QWidget* Listbox::DropTarget() const { return static_cast<QTreeWidget*>(Widget())->viewport(); }

void Listbox::SetHeadings(const std::vector<std::string>& headings) {
  auto* tree = static_cast<QTreeWidget*>(Widget());
  QStringList labels;
  for (const std::string& heading : headings) labels << ToQString(heading);
  // At least one column stays even without headings, since AddRow writes to column 0.
  tree->setColumnCount(std::max<int>(1, static_cast<int>(labels.size())));
  tree->setHeaderLabels(labels);
  ApplyColumnWidths();
}

void Listbox::SetColumnWidths(const std::string& widths) {
  columnWidths_ = widths;
  ApplyColumnWidths();
}

// Reads the widths by position: with "80, 60" and three columns, the first two are fixed at 80 and
// 60 and the third takes the space left. A part that is missing, negative or no whole number, such
// as "*", makes its column stretch too; parts beyond the last column are ignored until the count
// grows.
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

// The headings and column widths stay, as clear() removes the items only.
void Listbox::DeleteAllRows() {
  static_cast<QTreeWidget*>(Widget())->clear();
  lastIndex_ = -1;
}

void Listbox::AddRow(const std::string& cell0) {
  auto* tree = static_cast<QTreeWidget*>(Widget());
  auto* item = new QTreeWidgetItem(tree);
  item->setText(0, ToQString(cell0));
  // A new row goes to the end, so the third one added gets 2; SetCell can then fill its other
  // columns through LastIndex.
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

// Goes by the selection, not the current item, because Qt can keep a current item that is not
// selected.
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

// Without a selection the row is -1, which Cell turns into an empty string.
std::string Listbox::Text() const { return List(ListIndex()); }

}  // namespace platform
