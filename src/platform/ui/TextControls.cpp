#include "platform/ui/Controls.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>

#include <utility>

#include "platform/graphics/QtText.h"
#include "platform/ui/YieldPoint.h"

namespace platform {

using detail::ToQString;
using detail::ToStdString;

namespace {

Qt::Alignment ToQt(TextAlign align) {
  switch (align) {
    case TextAlign::Left: return Qt::AlignLeft | Qt::AlignVCenter;
    case TextAlign::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case TextAlign::Right: return Qt::AlignRight | Qt::AlignVCenter;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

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
// StaticText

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

}  // namespace platform
