#pragma once

#include <cstddef>
#include <string>

// One piece of a property-list document's markup.
struct XmlToken {
  enum class Kind { kText, kStart, kEnd, kEndOfInput };
  Kind kind = Kind::kEndOfInput;
  std::string name;  // the element's name (start and end tags)
  // Character data as XML reads it: references and CDATA sections decoded, every line break of
  // the file (LF, CR LF, CR) one LF. Comments and processing instructions inside it are gone.
  std::string text;
  bool selfClosing = false;
  std::size_t start = 0;  // where the token begins in the document's text
};

// Splits a whole document (or the part after its head) into tags and text, skipping comments,
// processing instructions and the document type declaration wherever they stand. Whitespace
// between elements comes as text like any other, so the callers decide where it means nothing.
// Markup that is not well-formed XML stops the reader with a failure; it never guesses.
class BodyReader {
 public:
  explicit BodyReader(std::string text) : text_(std::move(text)) {}

  // False (with failure set) when the markup cannot be taken.
  bool Next(XmlToken& token);
  // Reads the content of the element whose start tag was just taken, up to and including its
  // end tag: its text, which must hold no element. False (with failure set) otherwise.
  bool ReadContent(const std::string& element, std::string& text);

  bool Fail(const std::string& why) {
    if (failure.empty()) failure = why;
    return false;
  }
  const std::string& Text() const { return text_; }

  std::string failure;

 private:
  bool ReadTag(XmlToken& token);
  // Skips a comment, processing instruction or declaration at pos_; false when it is none or
  // not closed (failure set for the latter).
  bool SkipMarkup(bool& skipped);
  void AppendText(std::size_t from, std::size_t to, bool decode, std::string& out) const;

  std::string text_;
  std::size_t pos_ = 0;
};

// Whitespace as XML counts it: blank, TAB, LF and CR.
bool IsXmlBlank(const std::string& text);
