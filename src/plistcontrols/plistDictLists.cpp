// List box and popup menu records: the rows and the selected row's text.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Text.h"
#include "platform/ui/Controls.h"
#include "store/plistDict.h"

namespace {

// A control outside a control array has the index kNoIndex, so its key ends in ".-2147483648".
std::string ListKey(const platform::Control& control) {
  return control.Name() + "." + platform::Str(control.Index());
}

// Replaces the entry key of node with a new record holding "default"; its empty "elements"
// node, or none when it could not be made.
std::shared_ptr<plistDict> NewListRecord(plistDict& node, const std::string& key, const std::string& text) {
  if (node.Exists(key)) node.Remove(key);
  node.AddChild(key);
  node.searched.Set(key, false);
  const std::shared_ptr<plistDict> record = node.child(key);
  if (!record) return nullptr;
  record->SetString("default", text);
  if (!record->AddArray("elements")) return nullptr;
  return record->child("elements");
}

// The stored "default" and "elements" of the record key; false when there is no such record.
bool ReadListRecord(plistDict& node, const std::string& key, std::string& defaultText,
                    std::shared_ptr<plistDict>& elements) {
  const std::shared_ptr<plistDict> record = node.child(key);
  if (!record) return false;
  defaultText = record->GetString("default");
  elements = record->child("elements");
  return elements != nullptr;
}

// Row item that holds cells of its own (a row of a list with several columns), or none.
std::shared_ptr<plistDict> CellsOf(const plistDict& elements, int32_t row) {
  const std::string type = elements.GetType(platform::Str(row));
  return type == "dict" || type == "array" ? elements.index(row) : nullptr;
}

// The text of a row for a one-column control: the stored string, or the first cell of a row
// that was stored with several.
std::string RowText(plistDict& elements, int32_t row) {
  if (const auto cells = CellsOf(elements, row)) return cells->Exists("0") ? cells->GetString("0") : std::string();
  return elements.GetString(platform::Str(row));
}

}  // namespace

void plistDict::SetListbox(const platform::Listbox& list) {
  const std::shared_ptr<plistDict> elements = NewListRecord(*this, ListKey(list), list.Text());
  if (!elements) return;
  for (int32_t row = 0; row < list.ListCount(); ++row) {
    if (list.ColumnCount() > 1) {
      elements->AppendArray();
      const std::shared_ptr<plistDict> cells = elements->index(row);
      if (!cells) continue;
      for (int32_t column = 0; column < list.ColumnCount(); ++column) cells->AppendString(list.Cell(row, column));
    } else {
      elements->AppendString(list.List(row));
    }
  }
}

void plistDict::SetPopup(const platform::PopupMenu& menu) {
  const std::shared_ptr<plistDict> elements = NewListRecord(*this, ListKey(menu), menu.Text());
  if (!elements) return;
  for (int32_t row = 0; row < menu.ListCount(); ++row) elements->AppendString(menu.List(row));
}

// The rows are added after the control's own, and the selection goes to the added row whose
// text is the stored default (the last such row): the stored row number would name another row
// of a control that was not empty. The row count is taken once, because reading a missing item
// adds it and a bound read anew could grow without end.
void plistDict::GetListbox(platform::Listbox& list, bool select) {
  const std::string key = ListKey(list);
  if (!Exists(key)) SetListbox(list);
  std::string defaultText;
  std::shared_ptr<plistDict> elements;
  if (!ReadListRecord(*this, key, defaultText, elements)) return;
  const int32_t rows = elements->count();
  for (int32_t row = 0; row < rows; ++row) {
    if (list.ColumnCount() < 2) {
      list.AddRow(RowText(*elements, row));
    } else {
      list.AddRow("");
      const int32_t added = list.LastIndex();
      if (const auto cells = CellsOf(*elements, row)) {
        const int32_t stored = cells->count();
        for (int32_t column = 0; column < stored && column < list.ColumnCount(); ++column) {
          list.SetCell(added, column, cells->GetString(platform::Str(column)));
        }
      } else {
        // A row stored as one string fills the first column.
        list.SetCell(added, 0, elements->GetString(platform::Str(row)));
      }
    }
    // A list with several columns is selected by its first column, the text that Text gives.
    if (select && list.List(list.LastIndex()) == defaultText) list.SetListIndex(list.LastIndex());
  }
}

void plistDict::GetPopup(platform::PopupMenu& menu, bool select) {
  const std::string key = ListKey(menu);
  if (!Exists(key)) SetPopup(menu);
  std::string defaultText;
  std::shared_ptr<plistDict> elements;
  if (!ReadListRecord(*this, key, defaultText, elements)) return;
  const int32_t rows = elements->count();
  for (int32_t row = 0; row < rows; ++row) {
    const std::string text = RowText(*elements, row);
    menu.AddRow(text);
    if (select && text == defaultText) menu.SetListIndex(menu.ListCount() - 1);
  }
}

void plistDict::AppendListbox(const platform::Listbox& list) {
  if (CheckArray()) SetListbox(list);
}

void plistDict::AppendPopup(const platform::PopupMenu& menu) {
  if (CheckArray()) SetPopup(menu);
}
