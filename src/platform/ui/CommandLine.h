#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// A start's command line, split between the toolkit and the program. Every argument that names
// an existing file is a document, whatever it looks like ("-style", "-reverse"); so is every
// argument after "--" and every other one that does not start with "-". What is left are the
// toolkit's options, with the value that follows an option that takes one (unless that value
// names an existing file). Names stay the file system's bytes.
struct CommandLine {
  std::vector<std::string> toolkitArguments;  // the program's name first
  std::vector<std::filesystem::path> documents;  // absolute, in order
};

CommandLine SplitCommandLine(int argc, const char* const* argv);

}  // namespace platform
