#pragma once

// Controls of a window, each found by name (and index for a control array). Every handled
// event is a std::function slot, set once when the window is built.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/FolderItem.h"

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
  explicit DragItem(std::vector<std::shared_ptr<FolderItem>> items);
  bool FolderItemAvailable() const;           // the current item is a local file
  std::shared_ptr<FolderItem> FolderItem() const;  // the current item's file, or none
  bool NextItem();                            // false when there is no further item
 private:
  std::vector<std::shared_ptr<platform::FolderItem>> items_;
  std::size_t current_ = 0;
};

class Control {
 public:
  virtual ~Control();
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

// A control with a rectangle; positions are in window content coordinates.
class RectControl : public Control {
 public:
  QWidget* Widget() const { return widget_; }

  bool Enabled() const;
  void SetEnabled(bool enabled);
  bool Visible() const;
  void SetVisible(bool visible);
  int32_t Left() const;
  int32_t Top() const;
  int32_t Width() const;
  int32_t Height() const;
  void Refresh();
  void SetFocus();
  bool HasFocus() const;

  // From now on dropped local files raise DropObject.
  void AcceptFileDrop(const std::string& fileTypeName);
  std::function<void(DragItem& item, int32_t action)> DropObject;

 protected:
  RectControl(Window& window, std::string name, int32_t index, QWidget* widget);

 private:
  QWidget* widget_;
};

class PagePanel : public RectControl {
 public:
  int32_t Value() const;          // the page shown
  void SetValue(int32_t page);    // raises Change when the page differs
  int32_t PanelCount() const;
  QWidget* Page(int32_t page) const;
  std::function<void()> Change;
};

class PushButton : public RectControl {
 public:
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  void Push();  // as a click: raises Action
  std::function<void()> Action;
};

class BevelButton : public PushButton {};

class CheckBox : public RectControl {
 public:
  std::string Caption() const;
  bool Value() const;
  void SetValue(bool checked);  // raises Action when the value changes, as a click would
  std::function<void()> Action;
};

class PopupMenu : public RectControl {
 public:
  void AddRow(const std::string& text);
  void DeleteAllRows();
  int32_t ListCount() const;
  std::string List(int32_t row) const;
  int32_t ListIndex() const;           // -1 when no row is selected
  void SetListIndex(int32_t row);      // raises Change when it changes; outside rows: none selected
  std::string Text() const;            // text of the selected row, empty when none
  std::function<void()> Change;
};

class TextField : public RectControl {
 public:
  std::string Text() const;
  void SetText(const std::string& text);
  std::function<void()> LostFocus;
  // Raises LostFocus now when this field holds the keyboard focus with an edit not yet written.
  void CommitPendingEdit();
};

class StaticText : public RectControl {
 public:
  std::string Text() const;
  void SetText(const std::string& text);
};

class Canvas : public RectControl {
 public:
  void SetBackdrop(std::shared_ptr<Picture> picture);
  std::shared_ptr<Picture> Backdrop() const;
  std::function<void(Graphics& g)> Paint;
  std::function<bool(int32_t x, int32_t y)> MouseDown;  // true: MouseUp follows
  std::function<void(int32_t x, int32_t y)> MouseUp;
};

class Listbox : public RectControl {
 public:
  int32_t ColumnCount() const;
  std::string Heading(int32_t column) const;
  void DeleteAllRows();
  void AddRow(const std::string& cell0);
  int32_t LastIndex() const;  // the row added last, -1 before any
  int32_t ListCount() const;
  std::string Cell(int32_t row, int32_t column) const;  // empty outside the rows
  void SetCell(int32_t row, int32_t column, const std::string& text);
};

class GroupBox : public RectControl {};

class Timer : public Control {
 public:
  enum class Mode { Off, Single, Multiple };
  void SetMode(Mode mode);   // Single or Multiple starts it
  Mode GetMode() const;
  void SetPeriod(int32_t milliseconds);
  int32_t Period() const;
  void Reset();              // starts the period again
  std::function<void()> Action;
};

}  // namespace platform
