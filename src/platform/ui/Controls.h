#pragma once

// Controls of a window, each found by name (and index for a control array). Every handled
// event is a std::function slot, set once when the window is built.
//
// A control is made with its window, its name, its index (kNoIndex outside an array) and the
// QWidget it sits in: the window's Content(), a page of a PagePanel (PagePanel::Page) or a
// group box's Widget(). The window takes the control over (Window::Add). Places are given and
// read in window content coordinates, whatever the parent.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/FolderItem.h"

class QObject;
class QTimer;
class QWidget;

namespace platform {

class Graphics;
class Picture;
class Window;

// Index of a control that is not a member of a control array.
inline constexpr int32_t kNoIndex = INT32_MIN;

// The files of one drop, walked in drop order.
class DragItem {
 public:
  explicit DragItem(std::vector<std::shared_ptr<platform::FolderItem>> items);
  bool FolderItemAvailable() const;           // the current item is a local file
  std::shared_ptr<platform::FolderItem> FolderItem() const;  // the current item's file, or none
  bool NextItem();                            // false when there is no further item
 private:
  std::vector<std::shared_ptr<platform::FolderItem>> items_;
  std::size_t current_ = 0;
};

class Control {
 public:
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return name_; }
  int32_t Index() const { return index_; }
  Window* OwnerWindow() const { return window_; }

  std::function<void()> Open;  // raised once, after the application's Open

 protected:
  Control(Window& window, std::string name, int32_t index);

 private:
  Window* window_;
  std::string name_;
  int32_t index_;
};

// Text alignment of a label or a text field.
enum class TextAlign { Left, Center, Right };

// A control with a rectangle; positions are in window content coordinates.
class RectControl : public Control {
 public:
  ~RectControl() override;
  QWidget* Widget() const { return widget_; }

  bool Enabled() const;
  void SetEnabled(bool enabled);
  bool Visible() const;
  void SetVisible(bool visible);
  int32_t Left() const;
  int32_t Top() const;
  int32_t Width() const;
  int32_t Height() const;
  // Places the control; left and top in window content coordinates.
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  // Repaints the control soon (erasing its background first, as every Qt repaint does).
  void Refresh();
  void SetFocus();
  bool HasFocus() const;

  // Text style of the control: a font family, or a system font name, "System" (or empty) and
  // "SmallSystem" (platform/graphics/SystemFonts.h).
  void SetTextFont(const std::string& family);
  void SetTextSize(int32_t points);  // 0: the system font's size
  void SetBold(bool bold);
  void SetTextColor(Color color);

  // From now on dropped local files raise DropObject. Every file is taken whatever its type:
  // the handler decides what to do with it.
  void AcceptFileDrop(const std::string& fileTypeName);
  std::function<void(DragItem& item, int32_t action)> DropObject;

 protected:
  // widget may be none when the subclass makes it later with SetWidget.
  RectControl(Window& window, std::string name, int32_t index, QWidget* widget);
  void SetWidget(QWidget* widget);

  // The widget that receives drops (a list's viewport, else the widget itself).
  virtual QWidget* DropTarget() const;
  // Called after SetBounds placed the widget.
  virtual void Placed();

 private:
  QWidget* widget_ = nullptr;
  QObject* dropFilter_ = nullptr;
};

class PagePanel : public RectControl {
 public:
  PagePanel(Window& window, std::string name, int32_t index, QWidget* parent, int32_t pageCount);
  int32_t Value() const;          // the page shown
  void SetValue(int32_t page);    // raises Change when the page differs; pages outside are ignored
  int32_t PanelCount() const;
  QWidget* Page(int32_t page) const;
  std::function<void()> Change;

 protected:
  void Placed() override;

 private:
  std::vector<QWidget*> pages_;
  int32_t value_ = 0;
};

class PushButton : public RectControl {
 public:
  PushButton(Window& window, std::string name, int32_t index, QWidget* parent);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  void Push();  // as a click: raises Action (nothing when the button is disabled)
  std::function<void()> Action;
};

// A small push button that takes no keyboard focus.
class BevelButton : public PushButton {
 public:
  BevelButton(Window& window, std::string name, int32_t index, QWidget* parent);
};

// A radio button; the radio buttons of one parent widget form a group with at most one on.
class RadioButton : public RectControl {
 public:
  RadioButton(Window& window, std::string name, int32_t index, QWidget* parent);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Value() const;
  // True turns the group's other buttons off; false turns this one off, even when it is the
  // group's only button that is on.
  void SetValue(bool on);
};

class CheckBox : public RectControl {
 public:
  CheckBox(Window& window, std::string name, int32_t index, QWidget* parent);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Value() const;
  void SetValue(bool checked);  // raises Action when the value changes, as a click would
  std::function<void()> Action;
};

class PopupMenu : public RectControl {
 public:
  PopupMenu(Window& window, std::string name, int32_t index, QWidget* parent);
  void AddRow(const std::string& text);  // selects nothing and raises no event
  void AddRows(const std::vector<std::string>& texts);
  void DeleteAllRows();                  // none selected afterwards; raises no event
  int32_t ListCount() const;
  std::string List(int32_t row) const;   // empty outside the rows
  int32_t ListIndex() const;           // -1 when no row is selected
  void SetListIndex(int32_t row);      // raises Change when it changes; outside rows: none selected
  std::string Text() const;            // text of the selected row, empty when none
  std::function<void()> Change;
};

class TextField : public RectControl {
 public:
  TextField(Window& window, std::string name, int32_t index, QWidget* parent);
  std::string Text() const;
  void SetText(const std::string& text);
  void SetAlignment(TextAlign align);
  // Raised whenever the field loses the keyboard focus.
  std::function<void()> LostFocus;
  // Raises LostFocus now when this field holds the window's focus with an edit not yet written.
  void CommitPendingEdit();

 private:
  friend class TextFieldWidget;
  bool edited_ = false;  // typed into since LostFocus was last raised
};

// The edit field is the single-line text field: the program has no multi-line field, and a
// text without line breaks keeps one element per line in a property-list file.
using EditField = TextField;

class StaticText : public RectControl {
 public:
  StaticText(Window& window, std::string name, int32_t index, QWidget* parent);
  std::string Text() const;
  void SetText(const std::string& text);
  std::string Caption() const { return Text(); }
  void SetCaption(const std::string& caption) { SetText(caption); }
  void SetAlignment(TextAlign align);
};

class Canvas : public RectControl {
 public:
  Canvas(Window& window, std::string name, int32_t index, QWidget* parent);
  // Drawn at the top left, at its own size, before Paint.
  void SetBackdrop(std::shared_ptr<Picture> picture);
  std::shared_ptr<Picture> Backdrop() const;
  std::function<void(Graphics& g)> Paint;
  std::function<bool(int32_t x, int32_t y)> MouseDown;  // true: MouseUp follows
  std::function<void(int32_t x, int32_t y)> MouseUp;

 private:
  friend class CanvasWidget;
  std::shared_ptr<Picture> backdrop_;
};

class Listbox : public RectControl {
 public:
  Listbox(Window& window, std::string name, int32_t index, QWidget* parent);
  // Headings, one per column; the column count follows.
  void SetHeadings(const std::vector<std::string>& headings);
  // Widths separated by ",": a number of points, or "*" for what the others leave.
  void SetColumnWidths(const std::string& widths);
  // Columns without headings; at least one.
  void SetColumnCount(int32_t count);
  int32_t ColumnCount() const;
  std::string Heading(int32_t column) const;
  int32_t ColumnWidth(int32_t column) const;  // in points, as laid out now
  void DeleteAllRows();
  void AddRow(const std::string& cell0);
  int32_t LastIndex() const;  // the row added last, -1 before any
  int32_t ListCount() const;
  std::string Cell(int32_t row, int32_t column) const;  // empty outside the rows
  void SetCell(int32_t row, int32_t column, const std::string& text);
  std::string List(int32_t row) const;  // the row's first cell; empty outside the rows
  int32_t ListIndex() const;            // the selected row, -1 when none
  void SetListIndex(int32_t row);       // outside the rows: none selected
  std::string Text() const;             // the selected row's first cell, empty when none

 protected:
  QWidget* DropTarget() const override;

 private:
  void ApplyColumnWidths();
  std::string columnWidths_;
  int32_t lastIndex_ = -1;
};

// A frame around other controls, without a caption.
class GroupBox : public RectControl {
 public:
  GroupBox(Window& window, std::string name, int32_t index, QWidget* parent);
};

class Timer : public Control {
 public:
  Timer(Window& window, std::string name, int32_t index);
  ~Timer() override;
  enum class Mode { Off, Single, Multiple };
  void SetMode(Mode mode);   // Single or Multiple starts it
  Mode GetMode() const;      // a single-shot timer keeps Single after it fired
  void SetPeriod(int32_t milliseconds);
  int32_t Period() const;
  void Reset();              // starts the period again (when the mode is not Off)
  bool Running() const;      // a period is under way
  std::function<void()> Action;

 private:
  std::unique_ptr<QTimer> timer_;
  Mode mode_ = Mode::Off;
};

}  // namespace platform
