// The document: header lines, loading, saving, and binary files through a converted copy.

#include "plist/plist.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <utility>

#include "platform/core/Runner.h"
#include "platform/core/TextStream.h"
#include "plist/BodyReader.h"

namespace {

const char* const kDefaultHeaders[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    ("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"),
    "<plist version=\"1.0\">",
    "<dict>",
};

// What one document reads at most; a larger file is refused as unreadable (and kept aside).
constexpr std::size_t kMaxFileBytes = 64u << 20;

// How long the conversion tool may run. It bounds its own work; this is the backstop that
// keeps the program from waiting on it for ever.
constexpr std::chrono::seconds kConversionTimeLimit{20};

bool ReadBytes(const std::filesystem::path& path, std::string& bytes) {
  std::unique_ptr<platform::TextInputStream> in = platform::TextInputStream::Open(path, kMaxFileBytes);
  if (!in) return false;
  bytes = in->ReadAll();
  return true;
}

// Where the header lines open the plist element: the position of that line, or 0 for none.
std::size_t PlistLine(const std::vector<std::string>& headers) {
  for (std::size_t i = headers.size(); i-- > 1;) {
    const std::size_t at = headers[i].find("<plist");
    if (at != std::string::npos && at + 6 < headers[i].size() &&
        (headers[i][at + 6] == ' ' || headers[i][at + 6] == '>' || headers[i][at + 6] == '\t')) {
      return i;
    }
  }
  return 0;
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
  const platform::RunResult result =
      platform::RunProgram("plutil", {"-convert", format, file.ShellPath()}, kConversionTimeLimit);
  toolStarted_ = result.started;
  if (result.started && result.exitCode == 0) return true;
  error = true;
  errorMessage = "Could not convert " + file.AbsolutePath() + " to " + format;
  if (result.timedOut) {
    errorMessage += ": the conversion took too long";
  } else if (const std::size_t end = result.output.find('\n'); !result.output.empty()) {
    errorMessage += ": " + result.output.substr(0, end);
  }
  return false;
}

void plist::Unreadable(const std::shared_ptr<platform::FolderItem>& file, const std::string& why) {
  error = true;
  errorMessage = why;
  unreadable_ = file;
  root = std::make_shared<plistDict>();
  root->Load(nullptr, "root", false, nullptr, this, false);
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

  // A FIFO would block the open, a device would never end: only a regular file (or a link to
  // one) is read, and anything else is left alone, never replaced.
  struct stat info {};
  if (::stat(source->Path().c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    error = true;
    errorMessage = source->AbsolutePath() + " is not a regular file";
    notAFile_ = source;
    root->Load(nullptr, "root", false, nullptr, this, false);
    return;
  }

  std::unique_ptr<platform::TextInputStream> stream = platform::TextInputStream::Open(source->Path(), kMaxFileBytes);
  if (!stream) {
    Unreadable(source, "Could not read " + source->AbsolutePath());
    return;
  }
  std::string last = stream->ReadLine();
  stream->Close();

  if (last.compare(0, 6, "bplist") == 0) {
    isBinary = true;
    std::shared_ptr<platform::FolderItem> folder = source->Parent();
    std::shared_ptr<platform::FolderItem> temporary = folder ? folder->Child(source->Name() + " temp") : nullptr;
    if (!temporary) {
      Unreadable(source, "Could not read " + source->AbsolutePath());
      return;
    }
    if (temporary->Exists()) temporary->Delete();
    org = source;
    savePath = temporary;
    if (!source->CopyFileTo(*temporary)) {
      Unreadable(source, "Could not copy " + source->AbsolutePath());
      return;
    }
    if (!Convert(*temporary, "xml1")) {
      // The tool refused the file (or ran too long on it): a damaged file, kept aside at the
      // next save, which then writes the settings anew. The copy is of no use to anyone.
      temporary->Delete();
      if (toolStarted_) {
        Unreadable(source, errorMessage);
      } else {
        binaryUnread_ = true;
        root->Load(nullptr, "root", false, nullptr, this, false);
      }
      return;
    }
    source = temporary;
  }

  stream = platform::TextInputStream::Open(source->Path(), kMaxFileBytes);
  if (!stream) {
    Unreadable(isBinary ? org : source, "Could not read " + source->AbsolutePath());
    return;
  }
  // The loop reads from the first line on, so a file that begins with the root's opening
  // line keeps it as its head and its entries stay at the root.
  last.clear();
  while (!stream->Eof() && last != "<dict>") {
    last = stream->ReadLine();
    headers.push_back(last);
  }
  const std::shared_ptr<platform::FolderItem> read = isBinary ? org : source;
  if (last != "<dict>") {
    Unreadable(read, "Not a plist file");
  } else {
    BodyReader body(*stream);
    if (!root->LoadNode(body, "root", false, nullptr, self_, 0)) Unreadable(read, body.failure);
  }
  stream->Close();
}

bool plist::KeepAside(const platform::FolderItem& file) {
  // A free name beside the file: NAME.unreadable, then NAME.unreadable-2, -3, ...; the copy
  // is made only where nothing exists, so an earlier copy is never overwritten.
  std::shared_ptr<platform::FolderItem> folder = file.Parent();
  if (!folder) return false;
  for (int n = 1; n <= 1000; ++n) {
    const std::string name = file.Name() + ".unreadable" + (n == 1 ? std::string() : "-" + std::to_string(n));
    std::error_code failed;
    if (std::filesystem::copy_file(file.Path(), folder->Child(name)->Path(), std::filesystem::copy_options::none,
                                   failed)) {
      keptAside_ = folder->Child(name);
      return true;
    }
    if (failed != std::errc::file_exists) return false;
  }
  return false;
}

void plist::Save(bool cleanup) {
  if (notAFile_) {
    error = true;
    errorMessage = "Not saved: " + notAFile_->AbsolutePath() + " is not a regular file";
    return;
  }
  if (isBinary && org && binaryUnread_) {
    error = true;
    errorMessage = "Not saved: " + org->AbsolutePath() + " could not be read";
    return;
  }
  // A file that exists but could not be read is someone's data: it goes aside before anything
  // replaces it, and nothing replaces it when that fails.
  const std::shared_ptr<platform::FolderItem> target = isBinary && org ? org : savePath;
  if (unreadable_ && target && unreadable_->Path() == target->Path() && unreadable_->Exists()) {
    if (!KeepAside(*unreadable_)) {
      error = true;
      errorMessage = "Not saved: " + unreadable_->AbsolutePath() + " could not be kept aside";
      return;
    }
  }
  unreadable_.reset();
  // The binary file's temporary copy is this program's own: a link at its name is replaced,
  // never written through.
  const platform::LinkAtTarget links = isBinary && org ? platform::LinkAtTarget::kReplace : platform::LinkAtTarget::kFollow;
  std::unique_ptr<platform::TextOutputStream> out = savePath ? savePath->CreateTextFile(links) : nullptr;
  if (!out) {
    error = true;
    errorMessage = "Could not open file for saving";
    return;
  }
  // Header lines that do not end in the root's opening line (those of a file that was no
  // property list), or that never open the plist element (a file that began with "<dict>"),
  // would make the saved file unreadable.
  if (headers.size() > 1 && headers.back() == "<dict>" && PlistLine(headers) != 0) {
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
