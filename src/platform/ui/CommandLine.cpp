/*
 * Splits the program's arguments into documents, made absolute, and arguments for the toolkit,
 * whose list always begins with a program name. Both keep their command-line order, and empty
 * arguments are dropped.
 */
#include "platform/ui/CommandLine.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

namespace platform {

namespace {

// Folders count too, since any successful stat will do.
bool NamesExistingFile(const std::string& argument) {
  struct stat info {};
  return !argument.empty() && ::stat(argument.c_str(), &info) == 0;
}

// The toolkit's options that take the next argument as their value ("-style fusion").
bool TakesValue(std::string_view option) {
  static constexpr std::array<std::string_view, 14> kOptions{
      "-style",     "-stylesheet", "-platform",        "-platformpluginpath", "-platformtheme",
      "-plugin",    "-qwindowgeometry", "-qwindowicon", "-qwindowtitle",    "-display",
      "-geometry",  "-title",       "-session",         "-name"};
  // Qt takes one dash or two, so "--style" is looked up as "-style"; "-style=fusion" matches
  // nothing and so claims no further argument.
  if (option.rfind("--", 0) == 0) option.remove_prefix(1);
  return std::find(kOptions.begin(), kOptions.end(), option) != kOptions.end();
}

// The path need not exist; if no absolute path can be formed, the name is kept as given.
std::filesystem::path Absolute(const std::string& name) {
  std::error_code ignored;
  std::filesystem::path path = std::filesystem::absolute(name, ignored);
  return path.empty() ? std::filesystem::path(name) : path;
}

}  // namespace

CommandLine SplitCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  if (argc < 1 || argv == nullptr) {
    line.toolkitArguments.emplace_back("quorvel");
    return line;
  }
  line.toolkitArguments.emplace_back(argv[0] != nullptr ? argv[0] : "quorvel");
  bool optionsEnded = false;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string argument = argv[i];
    if (argument.empty()) continue;
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    // The file test comes before any option handling, so an existing file called "-title" is a
    // document even without "--" ahead of it.
    if (optionsEnded || argument[0] != '-' || NamesExistingFile(argument)) {
      line.documents.push_back(Absolute(argument));
      continue;
    }
    line.toolkitArguments.push_back(argument);
    // With "-style fusion a.png", "fusion" goes along with its option and a.png becomes a
    // document; were a file named "fusion" there, it would be a document as well.
    if (TakesValue(argument) && i + 1 < argc && argv[i + 1] != nullptr &&
        std::string_view(argv[i + 1]) != "--" && !NamesExistingFile(argv[i + 1])) {
      line.toolkitArguments.emplace_back(argv[++i]);
    }
  }
  return line;
}

}  // namespace platform
