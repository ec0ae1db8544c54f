/*
 * Wraps Qt's push button, check box and radio button as controls of a window. Each constructor
 * makes its Qt widget and hands it to RectControl; the methods then fetch it through Widget() and
 * cast it back without a check, so the type made and the type cast to must stay the same. Push
 * buttons and check boxes pass Qt's signals on to Action, while the radio button connects no
 * signal here.
 */
#include "platform/ui/Controls.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include <utility>

#include "platform/graphics/QtText.h"

namespace platform {

using detail::ToQString;
using detail::ToStdString;

// ---------------------------------------------------------------------------------------------
// Buttons and check boxes

PushButton::PushButton(Window& window, std::string name, int32_t index, QWidget* parent)
    : RectControl(window, std::move(name), index, new QPushButton(parent)) {
  auto* button = static_cast<QPushButton*>(Widget());
  // In a dialog, Qt would otherwise let the Enter key press a button that merely has the focus.
  button->setAutoDefault(false);
  // Action is looked up at each click, so it may be set or replaced after construction; an empty
  // one is passed over.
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

// Goes through Qt's click, so Action runs as for a mouse click, and a disabled button does
// nothing.
void PushButton::Push() { static_cast<QPushButton*>(Widget())->click(); }

BevelButton::BevelButton(Window& window, std::string name, int32_t index, QWidget* parent)
    : PushButton(window, std::move(name), index, parent) {
  // A click leaves the keyboard focus where it was, such as in a text field.
  Widget()->setFocusPolicy(Qt::NoFocus);
}

CheckBox::CheckBox(Window& window, std::string name, int32_t index, QWidget* parent)
    : RectControl(window, std::move(name), index, new QCheckBox(parent)) {
  auto* box = static_cast<QCheckBox*>(Widget());
  // toggled also fires for changes made from code, so SetValue runs Action too, but only when the
  // state really changes.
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
    // Qt unchecks the other radio buttons of the same parent by itself.
    button->setChecked(true);
    return;
  }
  // Qt keeps the checked button of an exclusive group checked; turning it off from code
  // means leaving the group for that moment.
  button->setAutoExclusive(false);
  button->setChecked(false);
  // Back in the group, which may now have no button checked.
  button->setAutoExclusive(true);
}

}  // namespace platform
