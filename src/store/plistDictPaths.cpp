// Node paths, and moving, copying and renaming whole entries.

#include <cstddef>
#include <string>

#include "platform/core/Text.h"
#include "store/plistDict.h"

// Builds a node's path by climbing its parent links, and transfers entries between nodes. Move,
// Copy and Rename all end in CopyEntry, which re-reads an entry by its type, stores it in the
// destination and recurses through dicts. The source is removed only after everything has arrived,
// so a refused or partial transfer leaves it in place. The public calls return nothing; failures
// show only in the document's error state.
std::string plistDict::AbsolutePath() {
  path = ":" + name;
  BuildPath(parent.lock(), path);
  return path;
}

// Prepends one name per ancestor: for b inside a under the root, ":b" grows to ":a:b" and then
// ":root:a:b". Without an ancestor named "root" it ends at the topmost node.
void plistDict::BuildPath(const std::shared_ptr<plistDict>& ancestor, const std::string& pathSoFar) {
  path = pathSoFar;
  for (std::shared_ptr<plistDict> node = ancestor; node; node = node->parent.lock()) {
    if (node->name == "root") {
      path = ":root" + path;
      return;
    }
    path = ":" + node->name + path;
  }
}

// Searches the whole subtree by pointer identity. The node itself is not counted, so CopyEntry
// compares source and dest separately.
bool plistDict::Holds(const plistDict* node) const {
  for (std::size_t p = 1; p < children.size(); ++p) {
    if (children[p].get() == node || children[p]->Holds(node)) return true;
  }
  return false;
}

void plistDict::Move(const std::string& key, const std::shared_ptr<plistDict>& dest, bool removeSource,
                     const std::string& newName) {
  CopyEntry(key, dest.get(), removeSource, newName);
}

void plistDict::Move(const std::string& key, const std::shared_ptr<plistDict>& dest) {
  CopyEntry(key, dest.get(), true, "");
}

void plistDict::Copy(const std::string& key, const std::shared_ptr<plistDict>& dest) {
  CopyEntry(key, dest.get(), false, "");
}

void plistDict::Rename(const std::string& oldKey, const std::string& newKey) {
  SetError(false, "");
  // Also refuses a new name equal to the old one, since that key exists.
  if (Exists(newKey)) {
    SetError(true, "Key " + newKey + " already exists.");
    return;
  }
  CopyEntry(oldKey, this, true, newKey);
}

bool plistDict::CopyEntry(const std::string& key, plistDict* dest, bool removeSource, const std::string& newName) {
  SetError(false, "");
  if (dest == nullptr) {
    SetError(true, "Destination is nil");
    return false;
  }
  if (!Exists(key)) {
    SetError(true, "Source does not exist.");
    return false;
  }
  const std::string target = newName.empty() ? key : newName;
  const std::string type = GetType(key);
  // Storing an entry over itself succeeds, and removing the source afterwards would then delete
  // the only copy. An array destination is exempt because it appends under a new index.
  const bool ontoItself = dest == this && target == key && !dest->isArray;
  bool stored = false;

  if (type == "string" || type == "data") {
    const std::string v = GetString(key);
    if (dest->isArray) {
      if (type == "string") {
        dest->AppendString(v);
      } else {
        dest->AppendData(v);
      }
      stored = true;
    } else if (type == "string") {
      stored = dest->StoreChecked(target, "string", v);
    } else {
      stored = dest->StoreData(target, v);
    }
  } else if (type == "boolean") {
    const bool v = GetBoolean(key);
    if (dest->isArray) {
      dest->AppendBoolean(v);
      stored = true;
    } else {
      stored = dest->StoreChecked(target, "boolean", v ? "true" : "false");
    }
  } else if (type == "real") {
    const double v = GetDouble(key);
    if (dest->isArray) {
      dest->AppendDouble(v);
      stored = true;
    } else {
      stored = dest->StoreChecked(target, "real", platform::Str(v));
    }
  } else if (type == "integer") {
    const int32_t v = GetInteger(key);
    if (dest->isArray) {
      dest->AppendInteger(v);
      stored = true;
    } else {
      stored = dest->StoreChecked(target, "integer", platform::Format(static_cast<double>(v), "-#"));
    }
  } else if (type == "date") {
    bool parsed = false;
    const std::shared_ptr<platform::Date> d = ReadDate(key, platform::Date(), parsed);
    // A date that did not parse leaves stored false, so the source is kept and the default passed
    // to ReadDate is not written in its place.
    if (parsed && d) {
      if (dest->isArray) {
        dest->AppendDate(*d);
        stored = true;
      } else {
        stored = dest->StoreChecked(target, "date", DateText(*d));
      }
    }
  } else if (type == "dict") {
    // FindChild only looks, whereas child() would create a missing node.
    const std::shared_ptr<plistDict> source = FindChild(key);
    // Copying a dict into itself or below itself would walk its own copies without end.
    if (source && (source.get() == dest || source->Holds(dest))) {
      SetError(true, "Cannot move " + key + " into itself");
      return false;
    }
    // The copy is refused whole where it would nest deeper than any reader takes.
    if (source && !dest->RoomForChild(source->Height() + 1)) return false;
    std::shared_ptr<plistDict> destination;
    if (dest->isArray) {
      dest->AppendDict();
      destination = dest->index(dest->count() - 1);
    } else {
      dest->AddChild(target);
      // If target already holds a node, AddChild adds nothing and child() returns that node, so
      // the entries are merged into it. If it holds a scalar, the result is null and nothing is
      // copied.
      destination = dest->child(target);
    }
    if (source && destination) {
      stored = true;
      // The loop uses the source's own cursor, so a caller stepping through that same node loses
      // its position.
      source->MoveFirst();
      while (!source->eof) {
        const std::string ck = source->CurrentKey();
        // One entry that fails does not stop the others, but it keeps the source from being
        // removed. A dict with a string and an array passes on the string and stays where it was.
        if (!source->CopyEntry(ck, destination.get(), false, "")) stored = false;
        source->MoveNext();
      }
    }
  }
  // "array" entries and unknown type names are not copied.

  const bool whole = stored && !ontoItself;
  // Removal comes last, as it may renumber: moving item "0" of a three-item array into the same
  // array first appends it as "3", which then becomes "2".
  if (removeSource && whole) Remove(key);
  return whole;
}
