// The markup of a property-list document: tags, text, and what XML lets stand between them.

#include "store/BodyReader.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "store/plistDict.h"

namespace {

// Near the end of the text the comparison covers fewer characters and fails, so callers need no
// length check, but a position past the end would throw.
bool StartsAt(const std::string& text, std::size_t at, std::string_view what) {
  return text.compare(at, what.size(), what) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes from 0x80 up count as letters, so UTF-8 names pass undecoded; the cast is needed because
// char may be signed. Digits, "-" and "." may not come first.
bool IsNameCharacter(char c, bool first) {
  const auto u = static_cast<unsigned char>(c);
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x80;
  return letter || (!first && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
}

}  // namespace

// An empty text counts as blank too.
bool IsXmlBlank(const std::string& text) {
  for (char c : text) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

// Line breaks are folded before references are decoded, so a character that comes out of a
// reference is not folded. "a", CR, LF, "b", CR, "c" becomes three lines parted by single LFs.
void BodyReader::AppendText(std::size_t from, std::size_t to, bool decode, std::string& out) const {
  std::string raw;
  raw.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) {
    if (text_[i] == '\r' && i + 1 < to && text_[i + 1] == '\n') continue;
    raw += text_[i] == '\r' ? '\n' : text_[i];
  }
  out += decode ? plistDict::CodeToBrackets(raw) : raw;
}

// When other markup stands at pos_, this returns true with skipped false and pos_ unmoved; false
// means an unclosed construct.
bool BodyReader::SkipMarkup(bool& skipped) {
  skipped = false;
  std::size_t end = std::string::npos;
  if (StartsAt(text_, pos_, "<!--")) {
    // The search starts behind the opening mark, so the dashes of "<!-->" cannot also close it.
    end = text_.find("-->", pos_ + 4);
    if (end == std::string::npos) return Fail("A comment is not closed");
    end += 3;
  } else if (StartsAt(text_, pos_, "<?")) {
    end = text_.find("?>", pos_ + 2);
    if (end == std::string::npos) return Fail("A processing instruction is not closed");
    end += 2;
  } else if (StartsAt(text_, pos_, "<!DOCTYPE")) {
    // The declaration may carry an internal subset in brackets, and quoted texts with ">".
    int32_t brackets = 0;
    char quote = 0;
    for (std::size_t i = pos_ + 9; i < text_.size(); ++i) {
      const char c = text_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        // In <!DOCTYPE a [<!ENTITY b ">">]> the first ">" is quoted and the second lies inside the
        // brackets, so only the third ends the declaration.
        --brackets;
      } else if (c == '>' && brackets <= 0) {
        end = i + 1;
        break;
      }
    }
    if (end == std::string::npos) return Fail("The document type declaration is not closed");
  } else {
    return true;
  }
  pos_ = end;
  skipped = true;
  return true;
}

// The end of the text is a success: the token keeps its initial kind, kEndOfInput. The start is
// set again after each skipped construct, so it points at the token itself, which plist::ReadHead
// relies on to cut off the head.
bool BodyReader::Next(XmlToken& token) {
  token = XmlToken();
  for (;;) {
    token.start = pos_;
    if (pos_ >= text_.size()) return true;
    if (text_[pos_] != '<' || StartsAt(text_, pos_, "<![CDATA[")) break;
    bool skipped = false;
    if (!SkipMarkup(skipped)) return false;
    if (!skipped) return ReadTag(token);
  }
  // Text runs on across CDATA sections, comments and processing instructions.
  token.kind = XmlToken::Kind::kText;
  // ab<!-- x -->c<![CDATA[<d>]]> gives one token, "abc<d>". A tag ends the run and stays unread
  // for the next call.
  while (pos_ < text_.size()) {
    if (text_[pos_] != '<') {
      std::size_t lt = text_.find('<', pos_);
      if (lt == std::string::npos) lt = text_.size();
      AppendText(pos_, lt, true, token.text);
      pos_ = lt;
    } else if (StartsAt(text_, pos_, "<![CDATA[")) {
      const std::size_t end = text_.find("]]>", pos_ + 9);
      if (end == std::string::npos) return Fail("A CDATA section is not closed");
      // CDATA content is taken literally, so "&amp;" inside it stays five characters.
      AppendText(pos_ + 9, end, false, token.text);
      pos_ = end + 3;
    } else {
      bool skipped = false;
      if (!SkipMarkup(skipped)) return false;
      if (!skipped) break;
    }
  }
  return true;
}

// pos_ moves only once the whole tag is accepted. The failure message quotes the tag up to its
// first ">", at most 40 characters.
bool BodyReader::ReadTag(XmlToken& token) {
  const std::size_t start = pos_;
  auto refuse = [&] {
    const std::size_t gt = text_.find('>', start);
    return Fail("Markup the reader does not take: " +
                text_.substr(start, gt == std::string::npos ? 40 : std::min<std::size_t>(gt + 1 - start, 40)));
  };
  std::size_t i = pos_ + 1;
  const bool end = i < text_.size() && text_[i] == '/';
  if (end) ++i;
  const std::size_t nameStart = i;
  while (i < text_.size() && IsNameCharacter(text_[i], i == nameStart)) ++i;
  // Refuses "<1>", "</>" and "< a>", and also any "<!" construct that SkipMarkup does not know.
  if (i == nameStart) return refuse();
  token.name = text_.substr(nameStart, i - nameStart);
  token.kind = end ? XmlToken::Kind::kEnd : XmlToken::Kind::kStart;
  for (;;) {
    // Remembers where the blanks began, so that a="1"b="2", with nothing between the attributes,
    // is refused.
    const std::size_t blanks = i;
    while (i < text_.size() && IsBlank(text_[i])) ++i;
    if (i >= text_.size()) return refuse();
    if (text_[i] == '>') break;
    if (!end && StartsAt(text_, i, "/>")) {
      token.selfClosing = true;
      // Steps onto the ">", so that both kinds of ending leave i there for the final move of pos_.
      ++i;
      break;
    }
    // An attribute: name = "value", after at least one blank. Its value means nothing here.
    if (end || i == blanks || !IsNameCharacter(text_[i], true)) return refuse();
    while (i < text_.size() && IsNameCharacter(text_[i], false)) ++i;
    while (i < text_.size() && IsBlank(text_[i])) ++i;
    if (i >= text_.size() || text_[i] != '=') return refuse();
    ++i;
    while (i < text_.size() && IsBlank(text_[i])) ++i;
    if (i >= text_.size() || (text_[i] != '"' && text_[i] != '\'')) return refuse();
    const std::size_t close = text_.find(text_[i], i + 1);
    // A ">" inside the quotes is accepted, but a "<" is not. With no "<" ahead, find gives npos,
    // which is greater than any position.
    if (close == std::string::npos || text_.find('<', i + 1) < close) return refuse();
    i = close + 1;
  }
  pos_ = i + 1;
  return true;
}

// Appends to text without clearing it, so the caller passes an empty string for a fresh value, and
// may find part of the content there after a failure. It must not be called after a self-closing
// tag, which has no end tag to find. An element with no content leaves text unchanged.
bool BodyReader::ReadContent(const std::string& element, std::string& text) {
  XmlToken token;
  for (;;) {
    if (!Next(token)) return false;
    switch (token.kind) {
      case XmlToken::Kind::kText:
        text += token.text;
        break;
      case XmlToken::Kind::kStart:
        return Fail("Markup inside a <" + element + "> value: <" + token.name + ">");
      case XmlToken::Kind::kEnd:
        if (token.name == element) return true;
        return Fail("</" + token.name + "> closes a <" + element + "> value");
      case XmlToken::Kind::kEndOfInput:
        return Fail("A <" + element + "> value is not closed");
    }
  }
}
