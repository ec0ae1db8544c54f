#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/FolderItem.h"
#include "store/plistDict.h"

class BodyReader;

// One property-list document bound to a file: the header lines kept verbatim, the tree of
// nodes under root, and the error state that the document and its nodes report into.
// A binary file is read and written through an XML copy beside it ("<name> temp"), converted
// by the plutil tool.
class plist {
 public:
  // Loads first, or second when first does not exist; saving goes to first.
  plist(std::shared_ptr<platform::FolderItem> first, std::shared_ptr<platform::FolderItem> second);
  explicit plist(std::shared_ptr<platform::FolderItem> file);
  ~plist();
  plist(const plist&) = delete;
  plist& operator=(const plist&) = delete;

  // Run once, by a constructor.
  void Load(std::shared_ptr<platform::FolderItem> first, std::shared_ptr<platform::FolderItem> second);
  void Save(bool cleanup);
  void Save();
  // Deletes the temporary copy of a binary document.
  void Cleanup();

  // Value search over the whole tree (plistSearch.cpp).
  bool Find(const std::string& text);
  bool FindNext(const std::string& text);
  void ClearSearch(const std::shared_ptr<plistDict>& node);
  // Puts the document's text, with a search mark after every key line, on the clipboard.
  void Dump();

  std::shared_ptr<plistDict> root;
  bool error = false;
  std::string errorMessage;

 protected:
  std::shared_ptr<platform::FolderItem> savePath;
  std::vector<std::string> headers;  // element 0 unused

 public:
  bool isBinary = false;
  std::shared_ptr<platform::FolderItem> org;
  // The copy of an unreadable file that the last save kept aside, or none.
  std::shared_ptr<platform::FolderItem> KeptAside() const { return keptAside_; }
  bool debug = false;
  std::shared_ptr<plistDict> foundDict;
  std::string foundKey;
  std::string foundValue;
  std::string foundType;
  bool brk = false;
  bool findingNext = false;
  int32_t untitled = 0;

 private:
  friend class plistDict;

  bool ReadStructure(const std::shared_ptr<plistDict>& node, const std::string& text, const std::string& mode);
  void AddDefaultHeaders();
  // The markup before the root's opening tag, kept as the header lines, and after the root's
  // closing tag; false (with body.failure set) when it is not that of a property list of settings.
  bool ReadHead(BodyReader& body, bool& emptyRoot);
  bool ReadTail(BodyReader& body);
  // Converts file in place to format ("xml1" or "binary1"); false when the tool failed.
  bool Convert(const platform::FolderItem& file, const std::string& format);
  // The load failed on file, which exists: the root is empty and the file is kept aside at
  // the next save.
  void Unreadable(const std::shared_ptr<platform::FolderItem>& file, const std::string& why);
  // Copies file to a new name beside it; false when no copy could be made.
  bool KeepAside(const platform::FolderItem& file);

  std::string lastSearch;
  // The file exists but could not be read whole: it is kept aside before a save replaces it.
  std::shared_ptr<platform::FolderItem> unreadable_;
  // The last copy kept aside.
  std::shared_ptr<platform::FolderItem> keptAside_;
  // The conversion tool could not be started on a binary file: nothing of it was read, and no
  // save replaces it.
  bool binaryUnread_ = false;
  bool toolStarted_ = false;
  // The head opened the plist element and its closing tag has not come yet.
  bool plistOpen_ = false;
  // The header lines open the plist element, so a save can write them as they stand.
  bool headOpensPlist_ = false;
  // The path holds no regular file (a FIFO, a device): it is neither read nor replaced.
  std::shared_ptr<platform::FolderItem> notAFile_;
  // Nodes hold a weak reference to this document through the anchor, so one that outlives
  // the document stops reporting instead of reaching freed memory.
  std::shared_ptr<plist> self_;
};
