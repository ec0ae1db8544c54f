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
#include "plist/plist.h"
#include "plist/plistDict.h"

namespace {

// One folder per fuzzing process, in memory where the system offers it (every save syncs).
const std::filesystem::path& WorkFolder();

const std::filesystem::path* MakeWorkFolder() {
  const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/quorvel-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  // Never destroyed, so the exit handler can still use it.
  const auto* folder = new std::filesystem::path(pattern);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(WorkFolder(), ignored);
  });
  return folder;
}

const std::filesystem::path& WorkFolder() {
  static const std::filesystem::path* folder = MakeWorkFolder();
  return *folder;
}

void Put(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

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
