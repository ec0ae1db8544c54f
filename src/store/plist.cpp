// The document: header lines, loading, saving, and binary files through a converted copy.

#include "store/plist.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <utility>

#include "platform/core/Runner.h"
#include "platform/core/TextStream.h"
#include "store/BodyReader.h"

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
  headOpensPlist_ = true;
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
  const std::shared_ptr<platform::FolderItem> read = isBinary ? org : source;
  if (!stream) {
    Unreadable(read, "Could not read " + source->AbsolutePath());
    return;
  }
  BodyReader body(stream->ReadAll());
  stream->Close();
  bool emptyRoot = false;
  if (!ReadHead(body, emptyRoot)) {
    Unreadable(read, body.failure);
    return;
  }
  if (emptyRoot) {
    root->Load(nullptr, "root", false, nullptr, this, false);
  } else if (!root->LoadNode(body, "root", false, nullptr, self_, 0)) {
    Unreadable(read, body.failure);
    return;
  }
  if (!ReadTail(body)) Unreadable(read, body.failure);
}

bool plist::ReadHead(BodyReader& body, bool& emptyRoot) {
  // Before the root: the declaration, comments, the document type, the plist element. Any of
  // them may share a line with the root's opening tag, or stand on several lines.
  XmlToken token;
  for (;;) {
    if (!body.Next(token)) return false;
    if (token.kind == XmlToken::Kind::kText && IsXmlBlank(token.text)) continue;
    if (token.kind == XmlToken::Kind::kStart && token.name == "plist" && !plistOpen_ && !token.selfClosing) {
      plistOpen_ = true;
      headOpensPlist_ = true;
      continue;
    }
    break;
  }
  if (token.kind != XmlToken::Kind::kStart || token.name != "dict") {
    // A document whose root is an array or a value is a property list, but not of settings.
    return body.Fail(token.kind == XmlToken::Kind::kStart && (token.name == "array" || plistOpen_)
                         ? "The root of the file is <" + token.name + ">, not <dict>"
                         : "Not a plist file");
  }
  // The head is kept as its lines stand, up to the root's opening tag, which gets a line of its own.
  std::string head = body.Text().substr(0, token.start);
  while (!head.empty() && (head.back() == ' ' || head.back() == '\t')) head.pop_back();
  for (std::size_t at = 0; at < head.size();) {
    std::size_t end = head.find_first_of("\r\n", at);
    if (end == std::string::npos) end = head.size();
    headers.push_back(head.substr(at, end - at));
    at = end + (head.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  headers.emplace_back("<dict>");
  emptyRoot = token.selfClosing;
  return true;
}

bool plist::ReadTail(BodyReader& body) {
  // After the root only its closing plist tag, and what may stand anywhere.
  XmlToken token;
  bool plistClosed = false;
  for (;;) {
    if (!body.Next(token)) return false;
    if (token.kind == XmlToken::Kind::kText && IsXmlBlank(token.text)) continue;
    // A file that begins with its root has no plist element to close, and yet some end so.
    if (token.kind == XmlToken::Kind::kEnd && token.name == "plist" && !plistClosed) {
      plistOpen_ = false;
      plistClosed = true;
      continue;
    }
    if (token.kind != XmlToken::Kind::kEndOfInput) return body.Fail("More after the root <dict>");
    return plistOpen_ ? body.Fail("The file ends before </plist>") : true;
  }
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
  // The whole text first: what the next start could not read is not written at all, and the
  // file stays as it was.
  std::string text;
  // Header lines that do not end in the root's opening line (those of a file that was no
  // property list), or that never open the plist element (a file that began with "<dict>"),
  // would make the saved file unreadable.
  if (headers.size() > 1 && headers.back() == "<dict>" && headOpensPlist_) {
    for (std::size_t i = 1; i < headers.size(); ++i) text += headers[i] + "\n";
  } else {
    for (const char* line : kDefaultHeaders) text += std::string(line) + "\n";
  }
  const bool whole = root->WriteEntries(text, 1, kMaxFileBytes);
  text += "</dict>\n</plist>\n";
  if (!whole || text.size() > kMaxFileBytes) {
    error = true;
    errorMessage = "Not saved: the settings would take more than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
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
  out->Write(text);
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
