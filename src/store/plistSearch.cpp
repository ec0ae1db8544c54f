// The document's value search and debug dump.

#include <cstddef>

#include "platform/core/Desktop.h"
#include "platform/core/Text.h"
#include "store/plist.h"

// Searches the scalar entries of the tree, depth first in entry order, and leaves the match in
// foundDict, foundKey, foundType and foundValue. Progress is kept as a searched mark on each
// reported entry, not as a position: Find clears the marks, and FindNext walks from the root again
// and skips marked entries. With two matches, Find gives the first, FindNext the second, and
// another FindNext returns false.
bool plist::Find(const std::string& text) {
  foundDict = nullptr;
  foundKey.clear();
  foundValue.clear();
  foundType.clear();
  ClearSearch(root);
  lastSearch = text;
  return ReadStructure(root, text, "valueSearch");
}

// A new text clears the marks and so starts over. When nothing more is found, the found fields
// keep the previous match.
bool plist::FindNext(const std::string& text) {
  if (text != lastSearch) {
    ClearSearch(root);
    lastSearch = text;
  }
  return ReadStructure(root, text, "valueSearch");
}

void plist::ClearSearch(const std::shared_ptr<plistDict>& node) {
  if (!node) return;
  node->MoveFirst();
  while (!node->eof) {
    const std::string k = node->CurrentKey();
    const std::string t = node->GetType(k);
    if (t == "dict" || t == "array") {
      ClearSearch(node->child(k));
    } else {
      node->searched.Set(k, false);
    }
    node->MoveNext();
  }
}

// Moves each visited node's own cursor and stops it at a match, so a caller must not be stepping
// through the same nodes. Keys of dicts and arrays are not compared in either mode.
bool plist::ReadStructure(const std::shared_ptr<plistDict>& node, const std::string& text, const std::string& mode) {
  if (!node) return false;
  node->MoveFirst();
  while (!node->eof) {
    const std::string k = node->CurrentKey();
    const std::string t = node->GetType(k);
    if (t == "dict" || t == "array") {
      if (ReadStructure(node->child(k), text, mode)) return true;
    } else {
      const std::string v = node->GetValue(k);
      const bool match = (mode == "valueSearch" && platform::InStr(v, text) > 0) ||
                         (mode == "keySearch" && platform::InStr(k, text) > 0);
      if (match) {
        // An entry without a mark counts as not yet reported.
        if (!node->searched.HasKey(k)) node->searched.Set(k, false);
        if (!node->searched.Value(k)) {
          foundDict = node;
          foundKey = k;
          foundType = t;
          foundValue = v;
          node->searched.Set(k, true);
          return true;
        }
      }
    }
    node->MoveNext();
  }
  return false;
}

void plist::Dump() {
  platform::Clipboard& clipboard = platform::CurrentClipboard();
  clipboard.SetText("");
  std::string text;
  for (std::size_t i = 1; i < headers.size(); ++i) text += headers[i] + "\r";
  clipboard.SetText(text);
  root->Dump(1);
  // The clipboard is read back after the root's dump so that the closing tags are added to its
  // present text instead of replacing it.
  platform::Clipboard& after = platform::CurrentClipboard();
  after.SetText(after.Text() + "</dict>\r</plist>\r");
}
