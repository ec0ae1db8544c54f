/*
 * Checks file items, which pair an absolute path with questions and actions on the disk.
 * GetFolderItem makes one from text, Child and Parent walk the tree, and the remaining calls read,
 * copy, delete, open or launch what the path names at that moment. Failure is reported as null or
 * false, so the tests look at both the answer and the state left on disk. The later tests cover
 * the preferences, executable and resources folders, which depend on the environment or the
 * program's location.
 */
#include "platform/core/FolderItem.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/core/Desktop.h"
#include "platform/core/TextStream.h"
#include "support/RecordingDesktop.h"

namespace {

using namespace platform;
using coretest::Entries;
using quorvel_test::ReadBytes;
using coretest::ScopedEnv;
using quorvel_test::TempFolder;
using quorvel_test::WriteBytes;
namespace fs = std::filesystem;

TEST(CoreGetFolderItem, TakesOnlyAbsolutePaths) {
  EXPECT_EQ(GetFolderItem(""), nullptr);
  EXPECT_EQ(GetFolderItem("relative/file.mov"), nullptr);
  EXPECT_EQ(GetFolderItem("~/file.mov"), nullptr);

  // "movies/.." cancels out and "." drops away, which leaves "/sheets/My Movie.mov".
  auto item = GetFolderItem("/movies/../sheets/./My Movie.mov");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->ShellPath(), "/sheets/My Movie.mov");
  EXPECT_EQ(item->AbsolutePath(), "/sheets/My Movie.mov");
  EXPECT_EQ(item->Name(), "My Movie.mov");
  EXPECT_EQ(item->DisplayName(), "My Movie.mov");

  // A trailing slash is dropped; kept, it would leave the item with an empty file name.
  EXPECT_EQ(GetFolderItem("/sheets/")->ShellPath(), "/sheets");
}

TEST(CoreFolderItem, ChildAndParentStayInsideTheTree) {
  auto folder = GetFolderItem("/home/user");
  auto child = folder->Child("Quorvel.plist");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->ShellPath(), "/home/user/Quorvel.plist");
  EXPECT_EQ(child->Parent()->ShellPath(), "/home/user");
  EXPECT_EQ(GetFolderItem("/home")->Parent()->ShellPath(), "/");
  // Root ends the walk: it has no parent, so a loop over Parent() stops at null.
  EXPECT_EQ(GetFolderItem("/")->Parent(), nullptr);

  // A child must be one plain name. Separators, "." and "..", an empty name or an absolute path
  // could lead out of the folder, so each gives null.
  for (const char* name : {"", ".", "..", "../etc", "a/b", "/etc/passwd"}) {
    EXPECT_EQ(folder->Child(name), nullptr) << name;
  }
}

TEST(CoreFolderItem, DescribesFilesOnDisk) {
  TempFolder dir;
  auto folder = std::make_shared<FolderItem>(dir.Path());
  EXPECT_TRUE(folder->Exists());
  EXPECT_TRUE(folder->Directory());
  EXPECT_EQ(folder->Length(), 0);

  // Child does not need the file to exist. The same item is asked again after the write and must
  // see it, so nothing about the disk may be cached.
  auto file = folder->Child("movie.mov");
  EXPECT_FALSE(file->Exists());
  EXPECT_EQ(file->Length(), 0);
  WriteBytes(file->Path(), "12345");
  EXPECT_TRUE(file->Exists());
  EXPECT_FALSE(file->Directory());
  EXPECT_EQ(file->Length(), 5);
}

TEST(CoreFolderItem, DeleteRemovesFilesAndEmptyFoldersOnly) {
  TempFolder dir;
  auto folder = std::make_shared<FolderItem>(dir.Path());
  auto file = folder->Child("a.txt");
  WriteBytes(file->Path(), "x");
  EXPECT_TRUE(file->Delete());
  EXPECT_FALSE(file->Exists());
  // Deleting something that is already gone reports false.
  EXPECT_FALSE(file->Delete());

  auto sub = folder->Child("sub");
  fs::create_directory(sub->Path());
  WriteBytes(sub->Child("keep.txt")->Path(), "keep");
  // A folder with contents is refused, never emptied; the file inside must survive.
  EXPECT_FALSE(sub->Delete());
  EXPECT_EQ(ReadBytes(sub->Child("keep.txt")->Path()), "keep");
}

TEST(CoreFolderItem, CopyFileToReplacesTheDestinationWhole) {
  TempFolder dir;
  auto folder = std::make_shared<FolderItem>(dir.Path());
  auto source = folder->Child("source.plist");
  auto destination = folder->Child("copy.plist");
  // The length is given because the text holds a NUL: 8 characters, then \0, \x01, \r, \n and \xFF
  // make 13. Without it the string would stop after "bplist00".
  const std::string bytes("bplist00\0\x01\r\n\xFF", 13);
  WriteBytes(source->Path(), bytes);
  // Longer than the source, so a copy written over it in place without truncation would show a
  // leftover tail.
  WriteBytes(destination->Path(), "older and longer contents");

  EXPECT_TRUE(source->CopyFileTo(*destination));
  EXPECT_EQ(ReadBytes(destination->Path()), bytes);
  EXPECT_EQ(ReadBytes(source->Path()), bytes);

  auto missing = folder->Child("missing.plist");
  EXPECT_FALSE(missing->CopyFileTo(*destination));
  // A failed copy must not have emptied or removed the existing destination.
  EXPECT_EQ(ReadBytes(destination->Path()), bytes);
  EXPECT_FALSE(source->CopyFileTo(*folder->Child("nowhere")->Child("copy.plist")));
  EXPECT_FALSE(folder->CopyFileTo(*destination));
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"copy.plist", "source.plist"}));
}

TEST(CoreFolderItem, TextFilesRoundTrip) {
  TempFolder dir;
  auto file = std::make_shared<FolderItem>(dir / "Quorvel.plist");
  EXPECT_EQ(file->OpenAsTextFile(), nullptr);
  auto out = file->CreateTextFile();
  ASSERT_NE(out, nullptr);
  out->WriteLine("\t<key>PicsWidth</key>");
  out->WriteLine("\xC3\xA4");
  // Closing comes before reopening, because the text appears under its final name just when the
  // stream is closed.
  ASSERT_TRUE(out->Close());
  auto in = file->OpenAsTextFile();
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->ReadLine(), "\t<key>PicsWidth</key>");
  EXPECT_EQ(in->ReadLine(), "\xC3\xA4");
  EXPECT_TRUE(in->Eof());
  EXPECT_EQ(std::make_shared<FolderItem>(dir / "no" / "x.txt")->CreateTextFile(), nullptr);
}

TEST(CoreFolderItem, LaunchGoesThroughTheSeam) {
  quorvel_test::RecordingDesktop desktop;
  auto sheet = GetFolderItem("/sheets/My Movie.png");
  EXPECT_TRUE(sheet->Launch());
  desktop.launchAnswer = false;
  EXPECT_FALSE(sheet->Launch());
  // Two entries: the desktop is asked both times, and its refusal comes back as Launch's result.
  EXPECT_EQ(desktop.launched, (std::vector<fs::path>{"/sheets/My Movie.png", "/sheets/My Movie.png"}));
}

TEST(CoreSpecialFolderPreferences, UsesXdgConfigHomeElseDotConfigAndCreatesIt) {
  TempFolder dir;
  {
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "xdg" / "config").string());
    ScopedEnv home("HOME", (dir / "home").string());
    auto folder = SpecialFolderPreferences();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->Path(), dir / "xdg" / "config");
    EXPECT_TRUE(folder->Directory());
    // The newly created folder is private to its owner, mode 0700.
    EXPECT_EQ(fs::status(folder->Path()).permissions(), fs::perms::owner_all);
  }
  // Unset, empty and relative values all count as no setting and fall back to .config under HOME.
  for (const std::optional<std::string>& config :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("relative")}) {
    ScopedEnv xdg("XDG_CONFIG_HOME", config);
    ScopedEnv home("HOME", (dir / "home").string());
    auto folder = SpecialFolderPreferences();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->Path(), dir / "home" / ".config");
    EXPECT_TRUE(folder->Directory());
  }
}

TEST(CoreExecutableFolder, IsTheFolderOfTheRunningProgram) {
  // The path this test program was started by, "./" or not.
  const fs::path started = fs::absolute(program_invocation_name).lexically_normal();
  // Both sides are made canonical, so a symbolic link in the start path does not cause a false
  // mismatch.
  EXPECT_EQ(fs::canonical(ExecutableFolder()), fs::canonical(started.parent_path()));

  // Resources live in share/quorvel beside the executable's folder (build/share/quorvel here).
  const fs::path resources = started.parent_path().parent_path() / "share" / "quorvel";
  auto folder = ResourcesFolder();
  // Whether the resources were built decides the expectation: the folder itself if it is there,
  // otherwise null.
  if (fs::is_directory(resources)) {
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(fs::canonical(folder->Path()), fs::canonical(resources));
  } else {
    EXPECT_EQ(folder, nullptr);
  }
}

}  // namespace
