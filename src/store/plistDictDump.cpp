// The node's debug dump: its body lines with a search mark after every key line.

#include <cstddef>
#include <string>

#include "platform/core/Desktop.h"
#include "store/plistDict.h"

void plistDict::Dump(int32_t level) {
  const std::string cr = "\r";
  const std::string indent(level > 0 ? static_cast<std::size_t>(level) : 0, '\t');
  std::string text;
  // A child's lines must land between its entry's opening and closing lines.
  auto flush = [&text] {
    platform::Clipboard& clipboard = platform::CurrentClipboard();
    clipboard.SetText(clipboard.Text() + text);
    text.clear();
  };

  for (std::size_t i = 0; i < types.Count(); ++i) {
    const std::string& k = types.Key(i);
    const std::string t = types.Value(k);
    const bool node = t == "dict" || t == "array";
    const std::string v = !node && values.HasKey(k) ? BracketsToCode(values.Value(k)) : std::string();
    if (!isArray) {
      text += indent + "<key>" + k + "</key>" + cr;
      text += indent + (searched.HasKey(k) ? "<search/>" : "<nosearch/>") + cr;
    }
    if (t == "data") {
      text += indent + "<data>" + cr + indent + v + cr + indent + "</data>" + cr;
    } else if (node) {
      for (std::size_t j = 1; j < childrenNames.size(); ++j) {
        if (childrenNames[j] != k) continue;
        // Keep the child alive even if the clipboard handler were to touch the tree.
        const std::shared_ptr<plistDict> c = children[j];
        if (c->count() > 0) {
          text += indent + "<" + t + ">" + cr;
          flush();
          c->Dump(level + 1);
          text += indent + "</" + t + ">" + cr;
        } else {
          text += indent + "<" + t + "/>" + cr;
        }
      }
    } else if (t == "boolean") {
      text += indent + (v == "true" ? "<true/>" : "<false/>") + cr;
    } else {
      text += indent + "<" + t + ">" + v + "</" + t + ">" + cr;
    }
  }
  flush();
}
