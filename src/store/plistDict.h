#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Date.h"
#include "platform/core/Dictionary.h"

namespace platform {
class TextInputStream;
class TextOutputStream;
// Controls of the window layer (platform/ui/Controls.h); the records that take them are
// built in quorvel_plist_controls, the one library where the store meets the user interface,
// so this library needs no toolkit.
class Window;
class Listbox;
class PopupMenu;
class TextField;
using EditField = TextField;
class StaticText;
class CheckBox;
class RadioButton;
}  // namespace platform

class plist;
class BodyReader;

// One dictionary or array node of a property-list document: scalar entries are value texts
// with a type name ("string", "integer", "real", "boolean", "date", "data"), child nodes are
// entries of type "dict" or "array". Nodes live in std::shared_ptr (make them with
// std::make_shared): children know their holder and document only weakly, so the tree has no
// ownership cycle and a node kept after its document is gone simply stops reporting.
//
// No operation throws; failures go to the owning document's error state (plist::error,
// plist::errorMessage) through SetError.
class plistDict : public std::enable_shared_from_this<plistDict> {
  friend class plist;

 public:
  plistDict();
  ~plistDict();
  plistDict(const plistDict&) = delete;
  plistDict& operator=(const plistDict&) = delete;

  // --- Values (plistDictValues.cpp) ---
  bool Exists(const std::string& key) const;
  // The key's type name; the empty text for a key the node does not hold.
  std::string GetType(const std::string& key) const;

  // Every two-argument getter adds a missing key with the default first.
  std::string GetValue(const std::string& key, const std::string& defaultValue);
  std::string GetValue(const std::string& key);
  std::string GetString(const std::string& key, const std::string& defaultValue);
  std::string GetString(const std::string& key);
  std::string GetData(const std::string& key, const std::string& defaultValue);
  std::string GetData(const std::string& key);
  int32_t GetInteger(const std::string& key, int32_t defaultValue);
  int32_t GetInteger(const std::string& key);
  double GetDouble(const std::string& key, double defaultValue);
  double GetDouble(const std::string& key);
  double GetReal(const std::string& key, double defaultValue);
  double GetReal(const std::string& key);
  bool GetBoolean(const std::string& key, bool defaultValue);
  bool GetBoolean(const std::string& key);  // default true
  // None when the entry is a child node.
  std::shared_ptr<platform::Date> GetDate(const std::string& key, const platform::Date& defaultValue);
  std::shared_ptr<platform::Date> GetDate(const std::string& key);  // default: now

  // Type-checked: a key of another type is left alone and reported.
  void SetString(const std::string& key, const std::string& value);
  void SetInteger(const std::string& key, double value);
  void SetDouble(const std::string& key, double value);
  void SetReal(const std::string& key, double value);
  void SetBoolean(const std::string& key, bool value);
  void SetDate(const std::string& key, const platform::Date& value);
  // Not type-checked: replaces any scalar entry. A key that holds a child node is refused
  // (reported as an illegal type), so the child list never holds a node without its entry.
  void SetData(const std::string& key, const std::string& value);

  // Writes the owning document's error state; with the document's debug switch on, a report
  // is also shown in a message box.
  void SetError(bool flag, const std::string& message);

  // --- Children, arrays and iteration (plistDictChildren.cpp) ---
  // The child node of the entry name; a missing entry is created as an empty dict first.
  // None when name holds a scalar.
  std::shared_ptr<plistDict> child(const std::string& name);
  // The child node keyed Str(i), or none; never creates anything.
  std::shared_ptr<plistDict> index(int32_t i) const;
  void AddChild(const std::string& name);
  bool AddArray(const std::string& name);
  void AppendInteger(int32_t value);
  void AppendDouble(double value);
  void AppendBoolean(bool value);
  void AppendString(const std::string& value);
  void AppendData(const std::string& value);
  void AppendDate(const platform::Date& value);
  void AppendDict();
  void AppendArray();
  bool CheckArray();
  // Removes array item i, renumbering the items after it.
  void Remove(int32_t i);
  // A text that is a whole decimal number (optional sign, digits only) is an index; any other
  // text is a key.
  void Remove(const std::string& which);
  int32_t count() const;
  void MoveFirst();
  void MoveNext();
  void MoveLast();
  std::string CurrentKey();

  // --- Element reader and writer (plistDictReadWrite.cpp) ---
  // Resets the node; with read, reads its elements from stream up to its closing line.
  // document may be null (a node outside any document).
  void Load(platform::TextInputStream* stream, const std::string& nodeName, bool arrayFlag,
            const std::shared_ptr<plistDict>& parentNode, plist* document, bool read);
  void Write(platform::TextOutputStream& stream, int32_t level) const;
  static std::string BracketsToCode(const std::string& text);
  static std::string CodeToBrackets(const std::string& text);

  // --- Debug dump (plistDictDump.cpp) ---
  // Appends the node's entries, with search marks, to the clipboard text.
  void Dump(int32_t level);

  // --- Window and control state records ---
  // Set* write a record under a key of this node, Get* restore from it (writing it from the
  // window or control first when it is missing), Append* add it as a new item of an array node.
  // Colours are stored as six upper-case hexadecimal digits RRGGBB (plistDictRecords.cpp).
  void SetColor(const std::string& key, platform::Color color);
  platform::Color GetColor(const std::string& key);  // default black
  platform::Color GetColor(const std::string& key, platform::Color defaultColor);
  // Title and content position and size (controls/plistDictWindow.cpp).
  void SetWindow(const std::string& windowName, const platform::Window& window);
  void GetWindow(const std::string& windowName, platform::Window& window);
  void AppendColor(platform::Color color);
  void AppendWindow(const platform::Window& window);
  // Lists are keyed Name + "." + Index (controls/plistDictLists.cpp). Get* add the stored rows
  // after the control's own; with select, the row equal to the stored default is selected.
  void SetListbox(const platform::Listbox& list);
  void SetPopup(const platform::PopupMenu& menu);
  void GetListbox(platform::Listbox& list, bool select);
  void GetPopup(platform::PopupMenu& menu, bool select);
  void AppendListbox(const platform::Listbox& list);
  void AppendPopup(const platform::PopupMenu& menu);
  // Elements first to last of strings (first beyond the end starts at 0, last beyond the end
  // stops at the end) (plistDictRecords.cpp).
  void SetList(const std::string& key, const std::vector<std::string>& strings, int32_t first, int32_t last);
  // Replaces strings with the stored ones; with skipZero other than 0 they start at 1, behind
  // an empty element 0.
  void GetList(const std::string& key, std::vector<std::string>& strings, int32_t skipZero);
  void AppendList(const std::vector<std::string>& strings, int32_t first, int32_t last);
  // Single values keyed by the control's Name (controls/plistDictSingleValues.cpp).
  void SetEditField(const platform::EditField& field);
  void GetEditField(platform::EditField& field);
  void GetCheckbox(platform::CheckBox& box);
  void SetCheckbox(const platform::CheckBox& box);
  void SetStaticText(const platform::StaticText& label);
  void GetStaticText(platform::StaticText& label);
  void SetRadio(const platform::RadioButton& button);
  void GetRadio(platform::RadioButton& button);

  // --- Paths, move, copy and rename (plistDictPaths.cpp) ---
  // ":root:a:b": the names from the nearest ancestor named "root" (or the topmost node) down.
  std::string AbsolutePath();
  // Copies the entry key into dest under newName (key when empty); with removeSource, removes
  // it here once all of it arrived. "array" entries are not copied. A dict is not copied into
  // itself or below itself ("Cannot move " + key + " into itself").
  void Move(const std::string& key, const std::shared_ptr<plistDict>& dest, bool removeSource,
            const std::string& newName);
  void Move(const std::string& key, const std::shared_ptr<plistDict>& dest);
  void Copy(const std::string& key, const std::shared_ptr<plistDict>& dest);
  void Rename(const std::string& oldKey, const std::string& newKey);

  // How deep a tree may nest: the reader refuses a deeper file and the store refuses to build
  // one, so every walk over a tree stays well within the stack.
  static constexpr int32_t kMaxDepth = 1000;
  static std::string DepthMessage() { return "Nested more than 1000 levels deep"; }

  // --- Fields ---
  platform::Dictionary<std::string> values;  // value text of every scalar entry
  platform::Dictionary<std::string> types;   // type name of every entry; its order is the node's order

 protected:
  // Element 0 of both lists is a placeholder; children start at 1.
  std::vector<std::shared_ptr<plistDict>> children;

 public:
  std::string name;  // key in the holder; "root" for a document's root

 protected:
  std::vector<std::string> childrenNames;

 public:
  int32_t indexOf = -1;  // array nodes: the index given to the last numbered item
  bool isArray = false;
  std::weak_ptr<plistDict> parent;

 protected:
  std::weak_ptr<plist> rootClass;

 public:
  int32_t currentIndex = 0;
  bool eof = false;
  // Keys reported by the document's value search (true) or cleared (false).
  platform::Dictionary<bool> searched;

 protected:
  bool TypeOK(const std::string& key);
  // 0: the key holds another type (reported), 1: same type, 2: a new key.
  int32_t CheckType(const std::string& key, const std::string& typeName);
  static std::string MakeTwo(int32_t n);
  static std::string StripAll(const std::string& text);

 private:
  // The type-checking setter shared by all Set* and by Move; true when stored.
  bool StoreChecked(const std::string& key, const std::string& typeName, const std::string& text);
  std::shared_ptr<platform::Date> ReadDate(const std::string& key, const platform::Date& defaultValue,
                                           bool& parsed);
  static std::string DateText(const platform::Date& date);
  void AppendScalar(const std::string& typeName, const std::string& text);
  void AppendNode(bool array);
  // Adds a child node under key at the end of the child list.
  std::shared_ptr<plistDict> AttachChild(const std::string& key, bool array);
  // The first child-list node under key, or none.
  std::shared_ptr<plistDict> FindChild(const std::string& key) const;
  void RemoveIndex(int32_t i);
  void RemoveKey(const std::string& key);
  // Reads the node's elements from body; false (with body.failure set) when the body is not
  // one the reader can take whole.
  bool LoadNode(BodyReader& body, const std::string& nodeName, bool arrayFlag,
                const std::shared_ptr<plistDict>& parentNode, std::weak_ptr<plist> document, int32_t depth);
  void Reset(const std::string& nodeName, bool arrayFlag, const std::shared_ptr<plistDict>& parentNode,
             std::weak_ptr<plist> document);
  // Appends the node's body lines to out; false once out holds more than limit bytes.
  bool WriteEntries(std::string& out, int32_t level, std::size_t limit) const;
  // Removes the value and the child node of key, leaving its place in the order.
  void DropEntry(const std::string& key);
  // Levels above this node (0 for a node that no node holds) and below it (0 for no children).
  int32_t Depth() const;
  int32_t Height() const;
  // Whether a child may be added here; reports the depth error when not.
  bool RoomForChild(int32_t levels);
  // Move's work; true when the whole entry arrived in dest.
  bool CopyEntry(const std::string& key, plistDict* dest, bool removeSource, const std::string& newName);
  bool StoreData(const std::string& key, const std::string& text);
  bool Holds(const plistDict* node) const;
  void BuildPath(const std::shared_ptr<plistDict>& ancestor, const std::string& pathSoFar);

  std::string path;
};
