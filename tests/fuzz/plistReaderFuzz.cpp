// libFuzzer target for the property-list body reader: any bytes are read into a node tree,
// which is then written, searched and dumped. Built and run by tests/fuzz/run.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/FolderItem.h"
#include "platform/core/TextStream.h"
#include "store/plist.h"
#include "store/plistDict.h"
#include "FuzzFiles.h"

namespace {

using quorvel_fuzz::Put;
using quorvel_fuzz::WorkFolder;

std::shared_ptr<plistDict> Read(const std::filesystem::path& path, plist* document) {
  std::unique_ptr<platform::TextInputStream> in = platform::TextInputStream::Open(path);
  if (!in) std::abort();
  auto node = std::make_shared<plistDict>();
  node->Load(in.get(), "root", false, nullptr, document, true);
  return node;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path input = WorkFolder() / "input";
  const std::filesystem::path output = WorkFolder() / "output";
  Put(input, data, size);

  // A document for a missing file gives the nodes somewhere to report to.
  plist doc(std::make_shared<platform::FolderItem>(WorkFolder() / "none.plist"));
  doc.root = Read(input, &doc);

  std::unique_ptr<platform::TextOutputStream> out = platform::TextOutputStream::Create(output);
  if (!out) std::abort();
  doc.root->Write(*out, 1);
  out->WriteLine("</dict>");
  if (!out->Close()) std::abort();
  const std::shared_ptr<plistDict> again = Read(output, &doc);

  if (doc.Find("a")) {
    while (doc.FindNext("a")) {
    }
  }
  doc.Dump();
  if (again->count() > 0) {
    again->MoveFirst();
    const std::string key = again->CurrentKey();
    again->Copy(key, doc.root);
    again->Rename(key, key + "x");
    again->Remove(key + "x");
  }
  return 0;
}
