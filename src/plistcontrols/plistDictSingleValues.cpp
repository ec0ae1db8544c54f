// Records of one value, keyed by the control's name: texts of edit fields and labels, states
// of check boxes and radio buttons. A Get keeps the control's present value as the default.

#include "platform/ui/Controls.h"
#include "store/plistDict.h"

void plistDict::SetEditField(const platform::EditField& field) { SetString(field.Name(), field.Text()); }

void plistDict::GetEditField(platform::EditField& field) { field.SetText(GetString(field.Name(), field.Text())); }

void plistDict::GetCheckbox(platform::CheckBox& box) { box.SetValue(GetBoolean(box.Name(), box.Value())); }

void plistDict::SetCheckbox(const platform::CheckBox& box) { SetBoolean(box.Name(), box.Value()); }

void plistDict::SetStaticText(const platform::StaticText& label) { SetString(label.Name(), label.Caption()); }

void plistDict::GetStaticText(platform::StaticText& label) {
  label.SetCaption(GetString(label.Name(), label.Caption()));
}

void plistDict::SetRadio(const platform::RadioButton& button) { SetBoolean(button.Name(), button.Value()); }

void plistDict::GetRadio(platform::RadioButton& button) { button.SetValue(GetBoolean(button.Name(), button.Value())); }
