/*
 * Checks how a command line is divided into documents and arguments for the toolkit. The outcome
 * depends on which names exist as files, so SetUp creates a few in a temporary folder and makes
 * that the current one. Each row of the table goes through Split, and Documents shortens the
 * resulting paths for the comparison.
 */
#include "platform/ui/CommandLine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProcessSupport.h"

namespace {

using Strings = std::vector<std::string>;

// Relative names are taken in the current folder, so each case runs in a folder of its own.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(temp_.Path());
    // Three of the names look like options, and the byte e9 followed by a dot is not valid UTF-8.
    for (const char* name : {"-style", "-reverse", "after.mp4", "caf\xe9.mp4", "--x"}) std::ofstream(name) << "movie";
  }
  // The process leaves the folder before temp_ is destroyed along with the fixture.
  void TearDown() override { std::filesystem::current_path(previous_); }

  platform::CommandLine Split(const Strings& arguments) {
    // The program's name takes the first place, as in main. The other pointers borrow from the
    // strings in arguments, which outlive the call.
    std::vector<const char*> argv{"quorvel"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    return platform::SplitCommandLine(static_cast<int>(argv.size()), argv.data());
  }
  Strings Documents(const platform::CommandLine& line) {
    Strings names;
    for (const auto& path : line.documents) {
      EXPECT_TRUE(path.is_absolute()) << path;
      // A path in the current folder is cut to its name, so gone.mov compares as given while
      // /x/late.mpg stays whole. The native form keeps bytes that are not UTF-8 as they are.
      names.push_back(path.parent_path() == std::filesystem::current_path() ? path.filename().native() : path.native());
    }
    return names;
  }

  quorvel_test::TempFolder temp_;
  std::filesystem::path previous_;
};

TEST_F(CommandLineTest, FilesAreDocumentsWhateverTheyLookLike) {
  struct Case {
    const char* name;
    Strings arguments;
    Strings documents;
    Strings toolkit;  // after the program's name
  };
  // Existence decides for names like options: -style is a file here and becomes a document,
  // -nograb is none and goes to the toolkit. After the first -- even the absent -missing is a
  // document, and so is a second --.
  const std::vector<Case> cases{
      {"option-like names of files", {"-style", "after.mp4", "-reverse"}, {"-style", "after.mp4", "-reverse"}, {}},
      {"a name that is no UTF-8", {"caf\xe9.mp4"}, {"caf\xe9.mp4"}, {}},
      {"a missing plain name is still a document", {"gone.mov", "/x/late.mpg"}, {"gone.mov", "/x/late.mpg"}, {}},
      {"toolkit options stay the toolkit's", {"-platform", "offscreen", "after.mp4", "-nograb"},
       {"after.mp4"}, {"-platform", "offscreen", "-nograb"}},
      {"an option's value that names a file is a document", {"-title", "after.mp4"}, {"after.mp4"}, {"-title"}},
      {"-- ends the options", {"--", "-missing", "--", "-reverse"}, {"-missing", "--", "-reverse"}, {}},
      {"an existing --x is a file too", {"--x", "-geometry", "10x10"}, {"--x"}, {"-geometry", "10x10"}},
      {"empty arguments are dropped", {"", "after.mp4"}, {"after.mp4"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::CommandLine line = Split(c.arguments);
    EXPECT_EQ(Documents(line), c.documents);
    // The toolkit's list keeps the program's name in front, even when no option follows.
    Strings toolkit{"quorvel"};
    toolkit.insert(toolkit.end(), c.toolkit.begin(), c.toolkit.end());
    EXPECT_EQ(line.toolkitArguments, toolkit);
  }
}

}  // namespace
