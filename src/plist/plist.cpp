// The document: header lines, loading, saving, and binary files through a converted copy.

#include "plist/plist.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "platform/core/Runner.h"
#include "platform/core/TextStream.h"

namespace {

const char* const kDefaultHeaders[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    ("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"),
    "<plist version=\"1.0\">",
    "<dict>",
};

bool ReadBytes(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  bytes = std::move(buffer).str();
  return !in.bad();
}

}  // namespace

plist::plist(std::shared_ptr<platform::FolderItem> first, std::shared_ptr<platform::FolderItem> second)
    : self_(std::make_shared<char>(), this) {
  headers.emplace_back();
  Load(std::move(first), std::move(second));
}

plist::plist(std::shared_ptr<platform::FolderItem> file) : self_(std::make_shared<char>(), this) {
  headers.emplace_back();
  Load(file, file);
}

plist::~plist() = default;

void plist::AddDefaultHeaders() {
  for (const char* line : kDefaultHeaders) headers.emplace_back(line);
}

bool plist::Convert(const platform::FolderItem& file, const std::string& format) {
  const platform::RunResult result = platform::RunProgram("plutil", {"-convert", format, file.ShellPath()});
  if (result.started && result.exitCode == 0) return true;
  error = true;
  errorMessage = "Could not convert " + file.AbsolutePath() + " to " + format;
  return false;
}

void plist::Load(std::shared_ptr<platform::FolderItem> first, std::shared_ptr<platform::FolderItem> second) {
  root = std::make_shared<plistDict>();
  savePath = first;
  std::shared_ptr<platform::FolderItem> source = first && first->Exists() ? first : second;

  if (!source || !source->Exists()) {
    error = true;
    errorMessage = (source ? source->AbsolutePath() : std::string()) + " does not exist";
    AddDefaultHeaders();
    root->Load(nullptr, "root", false, nullptr, this, false);
    return;
  }

  std::unique_ptr<platform::TextInputStream> stream = source->OpenAsTextFile();
  if (!stream) {
    error = true;
    errorMessage = "Could not read " + source->AbsolutePath();
    unreadable_ = source;
    root->Load(nullptr, "root", false, nullptr, this, false);
    return;
  }
  std::string last = stream->ReadLine();
  stream->Close();

  if (last.compare(0, 6, "bplist") == 0) {
    isBinary = true;
    std::shared_ptr<platform::FolderItem> folder = source->Parent();
    std::shared_ptr<platform::FolderItem> temporary = folder ? folder->Child(source->Name() + " temp") : nullptr;
    if (!temporary) {
      error = true;
      errorMessage = "Could not read " + source->AbsolutePath();
      root->Load(nullptr, "root", false, nullptr, this, false);
      return;
    }
    if (temporary->Exists()) temporary->Delete();
    org = source;
    savePath = temporary;
    if (!source->CopyFileTo(*temporary) || !Convert(*temporary, "xml1")) {
      // Nothing of the file was read, so no save may replace it.
      binaryUnread_ = true;
      if (!error) {
        error = true;
        errorMessage = "Could not copy " + source->AbsolutePath();
      }
      root->Load(nullptr, "root", false, nullptr, this, false);
      return;
    }
    source = temporary;
  }

  stream = source->OpenAsTextFile();
  if (!stream) {
    error = true;
    errorMessage = "Could not read " + source->AbsolutePath();
    root->Load(nullptr, "root", false, nullptr, this, false);
    return;
  }
  // The loop reads from the first line on, so a file that begins with the root's opening
  // line keeps it as its head and its entries stay at the root.
  last.clear();
  while (!stream->Eof() && last != "<dict>") {
    last = stream->ReadLine();
    headers.push_back(last);
  }
  if (last != "<dict>") {
    error = true;
    errorMessage = "Not a plist file";
    if (!isBinary) unreadable_ = source;
  } else {
    root->Load(stream.get(), "root", false, nullptr, this, true);
  }
  stream->Close();
}

void plist::Save(bool cleanup) {
  // A file that exists but could not be read is someone's data: it goes aside, as NAME
  // ".unreadable", before anything replaces it, and nothing replaces it when that fails.
  if (unreadable_ && savePath && unreadable_->Path() == savePath->Path() && unreadable_->Exists()) {
    std::shared_ptr<platform::FolderItem> folder = unreadable_->Parent();
    std::shared_ptr<platform::FolderItem> aside =
        folder ? folder->Child(unreadable_->Name() + ".unreadable") : nullptr;
    if (!aside || !unreadable_->CopyFileTo(*aside)) {
      error = true;
      errorMessage = "Not saved: " + unreadable_->AbsolutePath() + " could not be kept aside";
      return;
    }
    unreadable_.reset();
  }
  std::unique_ptr<platform::TextOutputStream> out = savePath ? savePath->CreateTextFile() : nullptr;
  if (!out) {
    error = true;
    errorMessage = "Could not open file for saving";
    return;
  }
  // Header lines that do not end in the root's opening line (those of a file that was no
  // property list) would make the saved file unreadable.
  if (headers.size() > 1 && headers.back() == "<dict>") {
    for (std::size_t i = 1; i < headers.size(); ++i) out->WriteLine(headers[i]);
  } else {
    for (const char* line : kDefaultHeaders) out->WriteLine(line);
  }
  root->Write(*out, 1);
  out->WriteLine("</dict>");
  out->WriteLine("</plist>");
  if (!out->Close()) {
    error = true;
    errorMessage = "Could not write " + savePath->AbsolutePath();
    return;
  }

  if (isBinary && org && binaryUnread_) {
    error = true;
    errorMessage = "Not saved: " + org->AbsolutePath() + " could not be read";
    return;
  }
  if (isBinary && org) {
    // When the tool fails the copy is still XML, which this class reads as well: the file
    // then changes form but keeps the new content.
    Convert(*savePath, "binary1");
    // The file that was read is replaced only by a complete copy (written beside, renamed).
    std::string bytes;
    if (!ReadBytes(savePath->Path(), bytes) || !platform::WriteFileAtomically(org->Path(), bytes)) {
      error = true;
      errorMessage = "Could not replace " + org->AbsolutePath();
      return;
    }
  }
  if (cleanup) Cleanup();
}

void plist::Save() { Save(false); }

void plist::Cleanup() {
  if (isBinary && savePath) savePath->Delete();
}
