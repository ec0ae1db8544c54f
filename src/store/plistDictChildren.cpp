// Child nodes, array items, removal and the cursor of a node.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/core/Text.h"
#include "store/plistDict.h"

// Adds, finds, removes and steps through the entries of a node. An entry's type name sits in
// types, which also gives the order and the count; a scalar has its text in values, while a dict
// or array has its node in children, at the same position as its key in childrenNames. Adding and
// removing must therefore change these containers together. Array items are entries keyed "0", "1"
// and so on, so appending takes the count as the next key and removal renumbers. Refusals are
// reported through SetError, not thrown.
std::shared_ptr<plistDict> plistDict::FindChild(const std::string& key) const {
  for (std::size_t p = 1; p < childrenNames.size(); ++p) {
    if (childrenNames[p] == key) return children[p];
  }
  return nullptr;
}

// Fills only the parallel child lists; the caller sets the types entry. The parent link comes from
// weak_from_this, so this node must already be owned by a shared_ptr, or the child would see no
// holder.
std::shared_ptr<plistDict> plistDict::AttachChild(const std::string& key, bool array) {
  auto node = std::make_shared<plistDict>();
  node->name = key;
  node->isArray = array;
  node->parent = weak_from_this();
  node->rootClass = rootClass;
  childrenNames.push_back(key);
  children.push_back(node);
  return node;
}

int32_t plistDict::Depth() const {
  int32_t depth = 0;
  for (std::shared_ptr<plistDict> node = parent.lock(); node; node = node->parent.lock()) ++depth;
  return depth;
}

int32_t plistDict::Height() const {
  int32_t height = 0;
  for (std::size_t p = 1; p < children.size(); ++p) {
    if (children[p]) height = std::max(height, children[p]->Height() + 1);
  }
  return height;
}

// levels is how many levels the addition brings: 1 for an empty node, its Height() + 1 for a whole
// subtree. A node at depth 999 can still take an empty child, one at depth 1000 cannot.
bool plistDict::RoomForChild(int32_t levels) {
  if (Depth() + levels <= kMaxDepth) return true;
  SetError(true, DepthMessage());
  return false;
}

std::shared_ptr<plistDict> plistDict::child(const std::string& childName) {
  if (auto found = FindChild(childName)) return found;
  // When the name holds a scalar or the tree is too deep, AddChild reports it and adds nothing, so
  // the second lookup returns null.
  AddChild(childName);
  return FindChild(childName);
}

std::shared_ptr<plistDict> plistDict::index(int32_t i) const { return FindChild(platform::Str(i)); }

void plistDict::AddChild(const std::string& childName) {
  SetError(false, "");
  if (types.HasKey(childName)) {
    SetError(true, "Child exists: " + childName + " already exists");
    return;
  }
  if (!RoomForChild(1)) return;
  types.Set(childName, "dict");
  AttachChild(childName, false);
  searched.Set(childName, false);
}

bool plistDict::AddArray(const std::string& arrayName) {
  SetError(false, "");
  if (types.HasKey(arrayName)) {
    SetError(true, "Array exists: " + arrayName + " already exists");
    return false;
  }
  if (!RoomForChild(1)) return false;
  types.Set(arrayName, "array");
  AttachChild(arrayName, true);
  searched.Set(arrayName, false);
  return true;
}

// Clears the previous error before testing, so a caller that goes on to RoomForChild starts from a
// clean error state.
bool plistDict::CheckArray() {
  SetError(false, "");
  if (isArray) return true;
  SetError(true, name + " is not an array");
  return false;
}

void plistDict::AppendScalar(const std::string& typeName, const std::string& text) {
  if (!CheckArray()) return;
  // The count is read before the entry is set, so an array holding "0" to "2" gets its new item
  // under "3".
  indexOf = count();
  const std::string key = platform::Str(indexOf);
  types.Set(key, typeName);
  values.Set(key, text);
}

void plistDict::AppendNode(bool array) {
  if (!CheckArray() || !RoomForChild(1)) return;
  indexOf = count();
  const std::string key = platform::Str(indexOf);
  types.Set(key, array ? "array" : "dict");
  AttachChild(key, array);
}

void plistDict::AppendInteger(int32_t value) { AppendScalar("integer", platform::Str(value)); }
void plistDict::AppendDouble(double value) { AppendScalar("real", platform::Str(value)); }
void plistDict::AppendBoolean(bool value) { AppendScalar("boolean", value ? "true" : "false"); }
void plistDict::AppendString(const std::string& value) { AppendScalar("string", value); }
void plistDict::AppendData(const std::string& value) { AppendScalar("data", value); }
void plistDict::AppendDate(const platform::Date& value) { AppendScalar("date", DateText(value)); }
void plistDict::AppendDict() { AppendNode(false); }
void plistDict::AppendArray() { AppendNode(true); }

int32_t plistDict::count() const { return static_cast<int32_t>(types.Count()); }

namespace {

// A whole decimal number: an optional sign and at least one digit, nothing else.
bool IsIndexText(const std::string& text) {
  // A lone sign or an empty text leaves pos at the end and counts as a key, while "-3" counts as
  // an index and is then refused by RemoveIndex as out of range.
  std::size_t pos = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  if (pos == text.size()) return false;
  for (; pos < text.size(); ++pos) {
    if (text[pos] < '0' || text[pos] > '9') return false;
  }
  return true;
}

// Rebuilds dict with every key passed through rekey, keeping the order of the keys.
template <class V, class F>
void RekeyInOrder(platform::Dictionary<V>& dict, F rekey) {
  // rekey must give different keys different results, or a later entry would overwrite an earlier
  // one.
  platform::Dictionary<V> result;
  for (const std::string& key : dict.Keys()) result.Set(rekey(key), dict.Value(key));
  dict = std::move(result);
}

}  // namespace

void plistDict::Remove(const std::string& which) {
  if (IsIndexText(which)) {
    RemoveIndex(platform::ToInt32(platform::CDbl(which)));
  } else {
    RemoveKey(which);
  }
}

void plistDict::Remove(int32_t i) { RemoveIndex(i); }

void plistDict::RemoveKey(const std::string& key) {
  values.Remove(key);
  types.Remove(key);
  // p runs from the last position down to 1, so the placeholder at 0 is never erased. A scalar key
  // matches nothing here.
  for (std::size_t p = childrenNames.size(); p-- > 1;) {
    if (childrenNames[p] == key) {
      childrenNames.erase(childrenNames.begin() + static_cast<std::ptrdiff_t>(p));
      children.erase(children.begin() + static_cast<std::ptrdiff_t>(p));
      return;
    }
  }
}

void plistDict::RemoveIndex(int32_t i) {
  if (!CheckArray()) return;
  // Taken before the removal, because rekey needs the old upper bound to recognise the last item.
  const int32_t n = count();
  if (i < 0 || i > n - 1) {
    SetError(true, "Subscript out of range");
    return;
  }
  const std::string removed = platform::Str(i);
  const std::string type = GetType(removed);
  if (type == "dict" || type == "array") {
    for (std::size_t p = 1; p < childrenNames.size(); ++p) {
      if (childrenNames[p] == removed) {
        childrenNames.erase(childrenNames.begin() + static_cast<std::ptrdiff_t>(p));
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(p));
        break;
      }
    }
  }
  // The removed key has to be gone before the renumbering, since item i+1 takes over its name.
  values.Remove(removed);
  types.Remove(removed);

  // Items i+1 .. n-1 move down by one; other keys stay as they are.
  auto rekey = [i, n](const std::string& key) {
    // Str never yields a leading zero or more than 10 digits for an item number, so such keys are
    // left alone; the length limit also keeps j from overflowing.
    if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) return key;
    int64_t j = 0;
    for (char c : key) {
      if (c < '0' || c > '9') return key;
      j = j * 10 + (c - '0');
    }
    // With n = 4 and i = 1, "2" becomes "1" and "3" becomes "2", while "0" stays.
    return j > i && j < n ? platform::Str(j - 1) : key;
  };
  RekeyInOrder(types, rekey);
  RekeyInOrder(values, rekey);
  for (std::size_t p = 1; p < childrenNames.size(); ++p) {
    const std::string renamed = rekey(childrenNames[p]);
    if (renamed != childrenNames[p]) {
      childrenNames[p] = renamed;
      // The node's own name follows its key, because AbsolutePath builds paths from it.
      children[p]->name = renamed;
    }
  }
}

void plistDict::MoveFirst() {
  currentIndex = 0;
  eof = count() == 0;
}

void plistDict::MoveNext() {
  ++currentIndex;
  // Stepping past the last entry wraps to 0 and sets eof, so a loop must test eof and not the
  // index.
  if (currentIndex > count() - 1) {
    currentIndex = 0;
    eof = true;
  }
}

void plistDict::MoveLast() { currentIndex = count() - 1; }

std::string plistDict::CurrentKey() {
  // Catches a cursor left outside the entries, such as the -1 that MoveLast sets on an empty node,
  // or one stranded by a removal.
  if (currentIndex < 0 || currentIndex > count() - 1) {
    eof = true;
    currentIndex = 0;
    return {};
  }
  return types.Key(static_cast<std::size_t>(currentIndex));
}
