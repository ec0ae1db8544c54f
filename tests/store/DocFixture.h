#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "store/TestSupport.h"
#include "store/plist.h"

// A file the store refuses (written here with the bytes given): opening it reports the message
// and reads nothing, and saving a fresh value keeps the file aside byte for byte first.
inline void ExpectRefusedAndKeptAside(const std::filesystem::path& file, const std::string& bytes,
                                      const std::string& message) {
  testsupport::WriteFile(file, bytes);
  plist doc(std::make_shared<platform::FolderItem>(file));
  EXPECT_TRUE(doc.error);
  EXPECT_EQ(doc.errorMessage, message);
  EXPECT_EQ(doc.root->count(), 0);
  doc.root->SetInteger("fresh", 1);
  doc.Save();
  EXPECT_FALSE(doc.error) << doc.errorMessage;
  ASSERT_NE(doc.KeptAside(), nullptr);
  EXPECT_EQ(testsupport::ReadFile(doc.KeptAside()->Path()), bytes);
}

// A document for a file that does not exist: its root is an empty node that reports into it.
class DocTest : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    doc = std::make_unique<plist>(Item("doc.plist"));
    root = doc->root;
    ASSERT_TRUE(doc->error);  // the missing file
    root->SetError(false, "");
  }
  void Entry(const std::string& key, const std::string& type, const std::string& text) {
    root->types.Set(key, type);
    root->values.Set(key, text);
  }
  std::string Text(const std::string& key) const { return root->values.Value(key); }
  void ExpectError(const std::string& message) const {
    EXPECT_TRUE(doc->error);
    EXPECT_EQ(doc->errorMessage, message);
  }
  void ExpectClear() const {
    EXPECT_FALSE(doc->error);
    EXPECT_EQ(doc->errorMessage, "");
  }

  std::unique_ptr<plist> doc;
  std::shared_ptr<plistDict> root;
};
