/*
 * Reads XML from bytes or text into a tree of elements, attributes and text, lets callers search
 * and edit the tree, and writes it back. Bytes are decoded to UTF-16 by their byte-order mark or
 * declaration, then checked, given LF line ends and parsed into a new root, which replaces the old
 * one once the whole text has been accepted. Writing sorts the root's children into instructions
 * and one element, formats UTF-16 text and encodes it last. Elements own their children and
 * attributes, so a pointer into the tree dies with its owner or at the next successful parse.
 */
#include "OXParser.h"

#include <algorithm>
#include <memory>

#include "FileSave.h"

namespace {

// Deeper documents are refused: the tree is freed and written recursively.
constexpr size_t kMaxDepth = 1000;

// Takes whole code points. Surrogates fall in the gap between 0xD7FF and 0xE000, so callers must
// join a pair before asking.
bool IsXmlChar(unsigned c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Writes one UTF-16 unit, or a surrogate pair from 0x10000 up: 0x1F600 less 0x10000 is 0xF600,
// whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
void AppendCodePoint(std::wstring& out, unsigned c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (c >> 10));
    out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<wchar_t>(c);
  }
}

// UTF-8 to UTF-16; false for an invalid sequence or a character XML forbids.
bool DecodeUtf8(const unsigned char* p, size_t n, std::wstring& out) {
  size_t i = 0;
  while (i < n) {
    unsigned c = p[i];
    size_t len;
    unsigned min;
    if (c < 0x80) { len = 1; min = 0; }
    else if ((c & 0xE0) == 0xC0) { len = 2; c &= 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { len = 3; c &= 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { len = 4; c &= 0x07; min = 0x10000; }
    else return false;
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the
    // input fails instead of reading past it.
    if (i + len > n) return false;
    // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
    // 0x20AC.
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    // The minimum refuses a character written with more bytes than it needs: C1 BF decodes to
    // 0x7F, below the 0x80 that two bytes require.
    if (c < min || (c >= 0xD800 && c <= 0xDFFF) || !IsXmlChar(c)) return false;
    AppendCodePoint(out, c);
    i += len;
  }
  return true;
}

bool DecodeUtf16(const unsigned char* p, size_t n, bool bigEndian, std::wstring& out) {
  if (n % 2) return false;
  for (size_t i = 0; i < n; i += 2) {
    unsigned c = bigEndian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 3 >= n) return false;
      unsigned d = bigEndian ? (p[i + 2] << 8 | p[i + 3]) : (p[i + 3] << 8 | p[i + 2]);
      if (d < 0xDC00 || d > 0xDFFF) return false;
      // The reverse of AppendCodePoint: 0xD83D with 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
      // The loop adds two more, so a pair advances by four bytes.
      i += 2;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (!IsXmlChar(c)) return false;
    AppendCodePoint(out, c);
  }
  return true;
}

// windows-1252: bytes 0x80 to 0x9F stand for these characters; the five it
// leaves undefined read as the code point of their own value, as the system
// reads them, and are written as references.
constexpr wchar_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool DecodeCp1252(const unsigned char* p, size_t n, std::wstring& out) {
  for (size_t i = 0; i < n; ++i) {
    // Outside 0x80 to 0x9F a byte equals its code point. Every result is below 0x10000, so one
    // UTF-16 unit holds it.
    const unsigned c = p[i] >= 0x80 && p[i] < 0xA0 ? kCp1252High[p[i] - 0x80] : p[i];
    if (!IsXmlChar(c)) return false;
    out += static_cast<wchar_t>(c);
  }
  return true;
}

// The byte of a character in windows-1252; -1 when it has none.
int Cp1252Byte(unsigned c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  // The test for 0x100 keeps the undefined entries from matching themselves: 0x20AC gives 0x80,
  // while 0x81 gives -1 and is written as "&#129;".
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == c && c >= 0x100) return 0x80 + i;
  return -1;
}

// The encodings a file can declare, as the writer writes them and the
// reader takes them.
enum class Encoding { Utf8, Cp1252 };

// The value of a pseudo-attribute of an XML declaration's text ("version",
// "encoding"); empty when absent.
std::wstring DeclarationValue(const std::wstring& text, const wchar_t* name) {
  const std::wstring key = std::wstring(name);
  for (size_t at = text.find(key); at != std::wstring::npos; at = text.find(key, at + 1)) {
    // White space must stand in front, so that the key is not taken from the tail of a longer
    // name. A match at position 0 does not count either; callers pass text that starts with the
    // target or with the space after it.
    if (at == 0 || !(text[at - 1] == L' ' || text[at - 1] == L'\t' || text[at - 1] == L'\r' || text[at - 1] == L'\n'))
      continue;
    size_t i = at + key.size();
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    if (i >= text.size() || text[i] != L'=') continue;
    ++i;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    if (i >= text.size() || (text[i] != L'"' && text[i] != L'\'')) return std::wstring();
    // The value ends at the same kind of quote that opened it, so the other kind may stand inside.
    const size_t end = text.find(text[i], i + 1);
    return end == std::wstring::npos ? std::wstring() : text.substr(i + 1, end - i - 1);
  }
  return std::wstring();
}

// Everything from 0xC0 up counts, surrogate halves included, so a name character stored as a pair
// is accepted unit by unit.
bool IsNameStart(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c == L':' || c >= 0xC0;
}
bool IsNameChar(wchar_t c) {
  return IsNameStart(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.' || c == 0xB7;
}
bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

bool IsName(const std::wstring& s) {
  if (s.empty() || !IsNameStart(s[0])) return false;
  return std::all_of(s.begin(), s.end(), IsNameChar);
}

// Recursive-descent reader over the decoded, line-end-normalised text.
class Reader {
 public:
  // The declared encodings it takes: those the bytes were decoded by.
  enum Declared { kUnicode = 1, kCp1252 = 2 };
  Reader(std::wstring text, int declared) : s_(std::move(text)), declared_(declared) {}

  // The order is fixed: declaration, prolog, one top element, trailing comments and instructions,
  // end of text. Anything left over fails the read.
  bool Read(COXParserElement& root) {
    // The white space after the target matters: "<?xml-stylesheet" begins the same way but is an
    // ordinary instruction, which Misc skips.
    if (Starts(L"<?xml") && pos_ + 5 < s_.size() && IsSpace(s_[pos_ + 5])) {
      if (!Declaration()) return false;
    }
    if (!Misc(true)) return false;
    // A CDATA section in place of the top element also begins with "<"; Content then ends after
    // one turn with nothing added, and the object count catches it.
    if (!Starts(L"<") || !Content(root) || root.NumObjects() != 1 ||
        root.Object(0)->GetType() != COXParserObject::ELEMENT) {
      return false;
    }
    if (!Misc(false)) return false;
    return pos_ == s_.size();
  }

 private:
  // At the end of the text compare simply finds no match, but it throws for a position beyond it,
  // so pos_ must not run past the size.
  bool Starts(const wchar_t* t) const { return s_.compare(pos_, wcslen(t), t) == 0; }
  bool AtEnd() const { return pos_ >= s_.size(); }
  void SkipSpace() { while (!AtEnd() && IsSpace(s_[pos_])) ++pos_; }
  bool SkipPast(const wchar_t* t) {
    size_t at = s_.find(t, pos_);
    if (at == std::wstring::npos) return false;
    pos_ = at + wcslen(t);
    return true;
  }

  // A colon is an ordinary name character, so "a:b" is one name and no prefix is resolved.
  bool Name(std::wstring& name) {
    size_t start = pos_;
    if (AtEnd() || !IsNameStart(s_[pos_])) return false;
    while (!AtEnd() && IsNameChar(s_[pos_])) ++pos_;
    name.assign(s_, start, pos_ - start);
    return true;
  }

  // Resolves the reference at pos_ ('&') and appends its character.
  bool Reference(std::wstring& out) {
    size_t semi = s_.find(L';', pos_);
    // The longest plain forms, "&#x10FFFF;" and "&#1114111;", have their semicolon 9 places on, so
    // the limit leaves room for three leading zeros.
    if (semi == std::wstring::npos || semi - pos_ > 12) return false;
    std::wstring ref = s_.substr(pos_ + 1, semi - pos_ - 1);
    pos_ = semi + 1;
    static const struct { const wchar_t* name; wchar_t c; } kEntities[] = {
        {L"lt", L'<'}, {L"gt", L'>'}, {L"amp", L'&'}, {L"quot", L'"'}, {L"apos", L'\''}};
    for (const auto& e : kEntities) {
      // The character goes to the output and is not scanned again: "&amp;lt;" yields the text
      // "&lt;" and opens no tag.
      if (ref == e.name) { out += e.c; return true; }
    }
    if (ref.size() < 2 || ref[0] != L'#') return false;
    bool hex = ref[1] == L'x';
    size_t first = hex ? 2 : 1;
    if (first >= ref.size()) return false;
    unsigned long long c = 0;
    for (size_t i = first; i < ref.size(); ++i) {
      wchar_t d = ref[i];
      unsigned v;
      if (d >= L'0' && d <= L'9') v = d - L'0';
      else if (hex && d >= L'a' && d <= L'f') v = d - L'a' + 10;
      else if (hex && d >= L'A' && d <= L'F') v = d - L'A' + 10;
      else return false;
      // "&#x41;" runs through 4 and 4 * 16 + 1 = 65, the letter A. Testing the range after every
      // digit keeps the sum from overflowing.
      c = c * (hex ? 16 : 10) + v;
      if (c > 0x10FFFF) return false;
    }
    if (!IsXmlChar(static_cast<unsigned>(c)) || (c >= 0xD800 && c <= 0xDFFF)) return false;
    AppendCodePoint(out, static_cast<unsigned>(c));
    return true;
  }

  bool QuotedValue(std::wstring& value, bool normalise) {
    if (AtEnd() || (s_[pos_] != L'"' && s_[pos_] != L'\'')) return false;
    wchar_t quote = s_[pos_++];
    value.clear();
    for (;;) {
      if (AtEnd()) return false;
      wchar_t c = s_[pos_];
      if (c == quote) { ++pos_; return true; }
      if (c == L'<') return false;
      if (c == L'&') {
        if (!Reference(value)) return false;
        continue;
      }
      // Raw tabs and line feeds become spaces in attributes, but characters from references were
      // appended above and stay. The writer relies on this when it writes a tab as "&#9;".
      value += (normalise && (c == L'\t' || c == L'\n')) ? L' ' : c;
      ++pos_;
    }
  }

  bool Declaration() {
    pos_ += 5;
    bool sawVersion = false;
    for (;;) {
      SkipSpace();
      // The version is required; a declaration without one is refused.
      if (Starts(L"?>")) { pos_ += 2; return sawVersion; }
      std::wstring name, value;
      if (!Name(name)) return false;
      SkipSpace();
      if (AtEnd() || s_[pos_++] != L'=') return false;
      SkipSpace();
      if (!QuotedValue(value, false)) return false;
      if (name == L"version") {
        sawVersion = true;
      } else if (name == L"encoding") {
        // The bytes were decoded by their byte-order mark, their declared
        // windows-1252, or as UTF-8; a file that declares anything else
        // would be misread.
        const bool unicode = _wcsicmp(value.c_str(), L"UTF-8") == 0 || _wcsicmp(value.c_str(), L"UTF-16") == 0;
        const bool latin = _wcsicmp(value.c_str(), L"windows-1252") == 0;
        // A file with a UTF-8 mark that declares windows-1252 fails here, because its bytes were
        // decoded as Unicode and declared_ holds kUnicode alone.
        if (!(unicode && (declared_ & kUnicode)) && !(latin && (declared_ & kCp1252))) return false;
      } else if (name != L"standalone") {
        return false;
      }
    }
  }

  // Comments, processing instructions, white space and (before the top
  // element) a DOCTYPE without internal subset.
  bool Misc(bool prolog) {
    for (;;) {
      SkipSpace();
      if (Starts(L"<!--")) {
        if (!Comment()) return false;
      } else if (Starts(L"<?")) {
        if (!Pi()) return false;
      } else if (prolog && Starts(L"<!DOCTYPE")) {
        size_t end = s_.find(L'>', pos_);
        // A '[' before the '>' opens an internal subset. Without any '[' find returns npos, the
        // largest value, and the comparison is false.
        if (end == std::wstring::npos || s_.find(L'[', pos_) < end) return false;
        pos_ = end + 1;
        // A second DOCTYPE is then left unread, and Content refuses it because "!" cannot start a
        // name.
        prolog = false;
      } else {
        return true;
      }
    }
  }

  bool Comment() {
    pos_ += 4;
    size_t end = s_.find(L"--", pos_);
    // The first "--" must already be the end, so "<!-- a -- b -->" is refused.
    if (end == std::wstring::npos || s_.compare(end, 3, L"-->") != 0) return false;
    pos_ = end + 3;
    return true;
  }

  bool Pi() {
    pos_ += 2;
    std::wstring target;
    // The target "xml" is reserved in any case, which refuses a declaration that is not at the
    // start of the text.
    if (!Name(target) || _wcsicmp(target.c_str(), L"xml") == 0) return false;
    return SkipPast(L"?>");
  }

  // The top element and everything inside it, with an explicit stack.
  bool Content(COXParserElement& root) {
    // The unnamed root lies at the bottom of the stack, so the loop ends when the top element has
    // been closed and the root alone remains.
    std::vector<COXParserElement*> open{&root};
    std::wstring text;
    // Text gathers across comments, references and CDATA until the next tag: "a<!--x-->b" becomes
    // one object "ab". Text of white space alone is dropped, so the indentation of a file does not
    // enter the tree.
    auto flushText = [&]() {
      bool blank = std::all_of(text.begin(), text.end(), IsSpace);
      if (!blank) open.back()->AddObject(new COXParserObject(COXParserObject::PLAIN_TEXT, text.c_str()));
      text.clear();
    };
    do {
      if (AtEnd()) return false;
      wchar_t c = s_[pos_];
      if (c == L'&') {
        if (!Reference(text)) return false;
      } else if (c != L'<') {
        if (Starts(L"]]>")) return false;
        text += c;
        ++pos_;
      } else if (Starts(L"<![CDATA[")) {
        size_t end = s_.find(L"]]>", pos_ + 9);
        if (end == std::wstring::npos) return false;
        text.append(s_, pos_ + 9, end - pos_ - 9);
        pos_ = end + 3;
      } else if (Starts(L"<!--")) {
        if (!Comment()) return false;
      } else if (Starts(L"<?")) {
        if (!Pi()) return false;
      } else if (Starts(L"</")) {
        flushText();
        pos_ += 2;
        std::wstring name;
        // End tags must match the open element exactly, case included. With only the root open its
        // empty name matches nothing, so a stray end tag fails.
        if (!Name(name) || name != open.back()->GetName()) return false;
        SkipSpace();
        if (AtEnd() || s_[pos_++] != L'>') return false;
        open.pop_back();
      } else {
        flushText();
        ++pos_;
        std::wstring name;
        if (!Name(name) || open.size() > kMaxDepth) return false;
        // The element joins the tree at once, so when the read fails later it is freed together
        // with the root.
        COXParserElement* element = open.back()->AddElement(name.c_str());
        bool closed = false;
        for (;;) {
          bool spaced = !AtEnd() && IsSpace(s_[pos_]);
          SkipSpace();
          if (Starts(L"/>")) { pos_ += 2; closed = true; break; }
          if (Starts(L">")) { ++pos_; break; }
          std::wstring attrName, value;
          // Attributes need white space in front: <a b="1"c="2"> is refused at c.
          if (!spaced || !Name(attrName)) return false;
          SkipSpace();
          if (AtEnd() || s_[pos_++] != L'=') return false;
          SkipSpace();
          // A duplicate must be caught before AddAttribute, which would quietly replace the first
          // value.
          if (!QuotedValue(value, true) || element->FindAttribute(attrName.c_str())) return false;
          element->AddAttribute(attrName.c_str(), value.c_str());
        }
        // An element closed by "/>" is not pushed; if it is the top element, the loop ends here.
        if (!closed) open.push_back(element);
      }
    } while (open.size() > 1);
    return true;
  }

  std::wstring s_;
  size_t pos_ = 0;
  int declared_;
};

// Callers can put any units into the tree, so they are checked before writing: characters XML
// forbids cannot be written even as references. AppendEscaped and ToUtf8 read the second half of a
// pair unchecked and depend on this test.
bool IsWritableText(const std::wstring& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      ++i;
    } else if ((c >= 0xDC00 && c <= 0xDFFF) || !IsXmlChar(c)) {
      return false;
    }
  }
  return true;
}

// Whether every character of the text has a byte in the encoding.
bool Encodable(const std::wstring& s, Encoding encoding) {
  if (encoding == Encoding::Utf8) return true;
  // Meant for names and instructions, which cannot hold references. Surrogate halves have no byte,
  // so characters beyond 0xFFFF fail too.
  return std::all_of(s.begin(), s.end(), [](wchar_t c) { return Cp1252Byte(c) >= 0; });
}

void AppendEscaped(std::wstring& out, const std::wstring& s, bool attribute, Encoding encoding) {
  for (size_t i = 0; i < s.size(); ++i) {
    const wchar_t c = s[i];
    if (encoding == Encoding::Cp1252 && Cp1252Byte(c) < 0) {
      unsigned code = c;
      // A pair becomes one reference to the whole code point, and the increment skips its second
      // half.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) code = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
      out += L"&#" + std::to_wstring(code) + L";";
      continue;
    }
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      // Escaping this too keeps "]]>" out of written text, where the reader would refuse it.
      case L'>': out += L"&gt;"; break;
      // A raw CR would come back as LF, since line ends are normalised on reading; a reference
      // survives.
      case L'\r': out += L"&#13;"; break;
      case L'"': if (attribute) out += L"&quot;"; else out += c; break;
      case L'\t': if (attribute) out += L"&#9;"; else out += c; break;
      case L'\n': if (attribute) out += L"&#10;"; else out += c; break;
      default: out += c;
    }
  }
}

bool HoldsText(const COXParserElement& e) {
  for (int i = 0; i < e.NumObjects(); ++i) {
    const COXParserObject* o = e.Object(i);
    if (o->GetType() == COXParserObject::PLAIN_TEXT && *o->GetText()) return true;
  }
  return false;
}

// Appends as it goes, so after a failure the output holds a partial element; FormatText therefore
// passes a string of its own.
bool WriteElement(const COXParserElement& e, size_t depth, bool inlined, size_t indent, Encoding encoding,
                  std::wstring& out) {
  if (depth > kMaxDepth || !IsName(e.GetName()) || !Encodable(e.GetName(), encoding)) return false;
  if (!inlined) out.append(depth * indent, L' ');
  out += L'<';
  out += e.GetName();
  for (int i = 0; i < e.NumAttributes(); ++i) {
    const COXAttribute* a = e.Attribute(i);
    std::wstring value = a->GetStringValue();
    if (!IsName(a->GetName()) || !Encodable(a->GetName(), encoding) || !IsWritableText(value)) return false;
    out += L' ';
    out += a->GetName();
    out += L"=\"";
    AppendEscaped(out, value, true, encoding);
    out += L'"';
  }
  const wchar_t* lineEnd = inlined ? L"" : L"\r\n";
  if (e.NumObjects() == 0) {
    out += L"/>";
    out += lineEnd;
    return true;
  }
  // Once an element holds text, everything below it stays on one line, because added line breaks
  // and indentation would become part of that text at the next read.
  bool inner = inlined || HoldsText(e);
  out += L'>';
  if (!inner) out += L"\r\n";
  for (int i = 0; i < e.NumObjects(); ++i) {
    const COXParserObject* o = e.Object(i);
    if (o->GetType() == COXParserObject::ELEMENT) {
      if (!WriteElement(static_cast<const COXParserElement&>(*o), depth + 1, inner, indent, encoding, out))
        return false;
    } else if (o->GetType() == COXParserObject::PLAIN_TEXT) {
      std::wstring text = o->GetText();
      if (!IsWritableText(text)) return false;
      AppendEscaped(out, text, false, encoding);
    } else {
      // Instructions are written from the root's list alone; one below an element fails the save.
      return false;
    }
  }
  if (!inner) out.append(depth * indent, L' ');
  out += L"</";
  out += e.GetName();
  out += L'>';
  out += lineEnd;
  return true;
}

// Expects complete surrogate pairs. 0x20AC takes the three-byte form: 0xE0 with 0x2, 0x80 with
// 0x02 and 0x80 with 0x2C give E2 82 AC.
std::string ToUtf8(const std::wstring& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Needs text in which every character has a byte; AppendEscaped and the Encodable checks see to
// that. A -1 would turn into the byte 0xFF.
std::string ToCp1252(const std::wstring& s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t c : s) out += static_cast<char>(Cp1252Byte(c));
  return out;
}

// The root's processing instructions before its one element: their lines,
// the element, and the encoding a declaration among them names. False for
// anything else at the root, a declaration not first or of an encoding not
// written here, and an instruction that cannot be written.
bool SplitRoot(const COXParserElement& root, std::vector<std::wstring>& instructions, bool& declared,
               Encoding& encoding, const COXParserElement*& top) {
  declared = false;
  encoding = Encoding::Utf8;
  top = nullptr;
  for (int i = 0; i < root.NumObjects(); ++i) {
    const COXParserObject* o = root.Object(i);
    if (o->GetType() == COXParserObject::ELEMENT) {
      if (top) return false;
      top = static_cast<const COXParserElement*>(o);
      continue;
    }
    // Instructions must come before the element, and text at the root is refused.
    if (o->GetType() != COXParserObject::PROCESSING_INSTRUCTION || top) return false;
    const std::wstring text = o->GetText();
    size_t end = 0;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    const std::wstring target = text.substr(0, end);
    // The text starts with a target name followed by white space or nothing. A "?>" inside it
    // would end the instruction early.
    if (!IsName(target) || (end < text.size() && !IsSpace(text[end])) || text.find(L"?>") != std::wstring::npos ||
        !IsWritableText(text))
      return false;
    if (_wcsicmp(target.c_str(), L"xml") == 0) {
      if (i != 0 || target != L"xml" || DeclarationValue(text, L"version").empty()) return false;
      const std::wstring name = DeclarationValue(text, L"encoding");
      // Without a declared encoding the output stays UTF-8; UTF-16, which the reader takes, is
      // refused here.
      if (_wcsicmp(name.c_str(), L"windows-1252") == 0) encoding = Encoding::Cp1252;
      else if (!name.empty() && _wcsicmp(name.c_str(), L"UTF-8") != 0) return false;
      declared = true;
    }
    instructions.push_back(L"<?" + text + L"?>\r\n");
  }
  for (const std::wstring& line : instructions)
    if (!Encodable(line, encoding)) return false;
  return top != nullptr;
}

}  // namespace

COXParserObject::COXParserObject(int type, const wchar_t* text) : type_(type), text_(text ? std::wstring(text) : std::wstring()) {}
COXParserObject::~COXParserObject() = default;

COXAttribute::COXAttribute(const wchar_t* name, const wchar_t* value)
    : name_(name ? std::wstring(name) : std::wstring()), value_(value ? std::wstring(value) : std::wstring()) {}

COXParserElement::COXParserElement(const wchar_t* name) : COXParserObject(ELEMENT, name) {}

// Deletes the whole subtree, each child element running this destructor in turn, which is why
// depth is limited.
COXParserElement::~COXParserElement() {
  ClearObjects();
  for (COXAttribute* a : attributes_) delete a;
}

COXParserObject* COXParserElement::Object(int index) const {
  return index >= 0 && index < NumObjects() ? objects_[index] : nullptr;
}

bool COXParserElement::AddObject(COXParserObject* object) { return InsertObject(-1, object); }

bool COXParserElement::InsertObject(int index, COXParserObject* object) {
  // An object with a parent already has an owner, and a second one would delete it again. On
  // success this element owns the object; on false it stays the caller's.
  if (!object || object->parent_) return false;
  // A root has no parent; adding it below itself would make a cycle.
  for (const COXParserElement* up = this; up; up = up->parent_) {
    if (up == object) return false;
  }
  // Any index outside the list appends, -1 included: with two children, 0 and 1 insert in front of
  // a child and 2 goes to the end.
  const bool inside = index >= 0 && index < NumObjects();
  objects_.insert(inside ? objects_.begin() + index : objects_.end(), object);
  object->parent_ = this;
  return true;
}

COXParserElement* COXParserElement::AddElement(const wchar_t* name) { return InsertElement(-1, name); }

COXParserElement* COXParserElement::InsertElement(int index, const wchar_t* name) {
  if (!name || !*name) return nullptr;
  auto element = std::make_unique<COXParserElement>(name);
  // Until release the pointer is still held here, so the element is freed if growing the list
  // throws.
  InsertObject(index, element.get());
  return element.release();
}

// Deletes the object as well as unlinking it, so pointers to it and to anything below it become
// invalid.
bool COXParserElement::RemoveObject(int index) {
  if (index < 0 || index >= NumObjects()) return false;
  delete objects_[index];
  objects_.erase(objects_.begin() + index);
  return true;
}

void COXParserElement::ClearObjects() {
  for (COXParserObject* o : objects_) delete o;
  objects_.clear();
}

// Searches below this element, not the element itself, in document order: a match precedes its own
// descendants. Names, kept in text_, compare with case. For firstOnly the list must start empty,
// since a non-empty list ends the search.
void COXParserElement::Collect(const wchar_t* name, bool deep, COXParserElementList& list, bool firstOnly) const {
  for (COXParserObject* o : objects_) {
    if (o->GetType() != ELEMENT) continue;
    auto* e = static_cast<COXParserElement*>(o);
    if (e->text_ == name) {
      list.push_back(e);
      if (firstOnly) return;
    }
    if (deep) {
      e->Collect(name, true, list, firstOnly);
      if (firstOnly && !list.empty()) return;
    }
  }
}

COXParserElement* COXParserElement::FindElement(const wchar_t* name, BOOL deep) const {
  COXParserElementList found;
  if (name) Collect(name, deep != FALSE, found, true);
  return found.empty() ? nullptr : found.front();
}

int COXParserElement::FindElements(const wchar_t* name, BOOL deep, COXParserElementList& list) const {
  // Cleared before the name is looked at, so a null name gives an empty list and 0.
  list.clear();
  if (name) Collect(name, deep != FALSE, list, false);
  return static_cast<int>(list.size());
}

COXAttribute* COXParserElement::Attribute(int index) const {
  return index >= 0 && index < NumAttributes() ? attributes_[index] : nullptr;
}

COXAttribute* COXParserElement::FindAttribute(const wchar_t* name) const {
  if (!name) return nullptr;
  for (COXAttribute* a : attributes_) {
    if (wcscmp(a->GetName(), name) == 0) return a;
  }
  return nullptr;
}

COXAttribute* COXParserElement::AddAttribute(const wchar_t* name, const wchar_t* value) {
  if (!name || !*name) return nullptr;
  // Names stay unique within an element: adding an existing one changes its value in place and
  // returns the same attribute.
  if (COXAttribute* existing = FindAttribute(name)) {
    existing->SetValue(value);
    return existing;
  }
  attributes_.push_back(new COXAttribute(name, value));
  return attributes_.back();
}

bool COXParserElement::DelAttribute(const wchar_t* name) {
  COXAttribute* a = FindAttribute(name);
  if (!a) return false;
  // The pointer leaves the list before it is deleted, so the list does not hold a dangling entry.
  attributes_.erase(std::find(attributes_.begin(), attributes_.end(), a));
  delete a;
  return true;
}

COXParser::COXParser() : root_(new COXParserElement()) {}

COXParser::~COXParser() { delete root_; }

// Empties the root but keeps it, so a pointer to the root stays valid here, unlike after a
// successful parse.
void COXParser::Clear() { root_->ClearObjects(); }

bool COXParser::AddObjectToElement(COXParserObject* object, COXParserElement* parent) {
  // Null means the root. Nothing checks here what may stand there; SplitRoot does so when the tree
  // is written.
  return (parent ? parent : root_)->AddObject(object);
}

namespace {

// The encoding a file without a byte-order mark declares in its first line:
// windows-1252 or, for anything else, UTF-8.
bool DeclaresCp1252(const std::string& bytes) {
  if (bytes.compare(0, 5, "<?xml") != 0) return false;
  const size_t end = bytes.find("?>");
  // The end of the declaration must start within the first 1024 bytes; otherwise the file is
  // treated as UTF-8.
  if (end == std::string::npos || end > 1024) return false;
  std::wstring text;
  for (size_t i = 5; i < end; ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    text += static_cast<wchar_t>(bytes[i]);
  }
  return _wcsicmp(DeclarationValue(text, L"encoding").c_str(), L"windows-1252") == 0;
}

// Checks the characters, normalises line ends and reads the tree.
BOOL ParseDecoded(const std::wstring& text, int declared, COXParserElement*& root) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || !IsXmlChar(c)) {
      return FALSE;
    }
  }
  // Line ends become LF before anything else, as XML asks.
  std::wstring normal;
  normal.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      normal += L'\n';
      // CRLF and a lone CR each give one LF: "a\r\nb\rc" becomes "a\nb\nc".
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      normal += text[i];
    }
  }

  auto fresh = std::make_unique<COXParserElement>();
  if (!Reader(std::move(normal), declared).Read(*fresh)) return FALSE;
  // Reached after a complete read, so a failed parse leaves the old tree as it was. A successful
  // one invalidates every pointer into that tree.
  delete root;
  root = fresh.release();
  return TRUE;
}

}  // namespace

BOOL COXParser::ParseFile(const wchar_t* path) {
  std::string bytes;
  if (!path || !filesave::ReadWhole(path, bytes)) return FALSE;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  std::wstring text;
  bool decoded;
  int declared = Reader::kUnicode;
  // Marks are tested before any declaration and skipped, since U+FEFF would otherwise stand in
  // front of the top element and fail the read.
  if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) decoded = DecodeUtf16(p + 2, n - 2, false, text);
  else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) decoded = DecodeUtf16(p + 2, n - 2, true, text);
  else if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) decoded = DecodeUtf8(p + 3, n - 3, text);
  else if (DeclaresCp1252(bytes)) {
    decoded = DecodeCp1252(p, n, text);
    declared = Reader::kCp1252;
  } else {
    // UTF-16 without a mark also ends up here and is refused, as its zero bytes are not XML
    // characters.
    decoded = DecodeUtf8(p, n, text);
  }
  if (!decoded) return FALSE;
  return ParseDecoded(text, declared, root_);
}

BOOL COXParser::ParseText(const wchar_t* chars, size_t length) {
  if (!chars) return FALSE;
  // Already decoded: whatever it declares was the caller's to read.
  return ParseDecoded(std::wstring(chars, length), Reader::kUnicode | Reader::kCp1252, root_);
}

BOOL COXParser::WriteFile(const wchar_t* path) {
  if (!path || !*path) return FALSE;
  std::vector<std::wstring> instructions;
  bool declared = false;
  Encoding encoding = Encoding::Utf8;
  const COXParserElement* top = nullptr;
  std::wstring out;
  // SplitRoot runs here to learn the encoding for the bytes, and again inside FormatText. Nothing
  // reaches the disk until the whole text has been formatted.
  if (!SplitRoot(*root_, instructions, declared, encoding, top) || !FormatText(out, 2, TRUE)) return FALSE;
  // Replaced whole: a failed or refused save leaves the old file as it was.
  const std::string bytes = encoding == Encoding::Cp1252 ? ToCp1252(out) : ToUtf8(out);
  return filesave::SaveWhole(path, bytes.data(), bytes.size(), L"oxp") ? TRUE : FALSE;
}

BOOL COXParser::FormatText(std::wstring& out, int indent, BOOL declaration) const {
  std::vector<std::wstring> instructions;
  bool declared = false;
  Encoding encoding = Encoding::Utf8;
  const COXParserElement* top = nullptr;
  if (!SplitRoot(*root_, instructions, declared, encoding, top)) return FALSE;
  std::wstring text = declaration && !declared ? L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" : L"";
  // The tree's own declaration is the first instruction, so starting at 1 leaves it out when none
  // is wanted. Its encoding still decides which characters become references.
  for (size_t i = declared && !declaration ? 1 : 0; i < instructions.size(); ++i) text += instructions[i];
  if (!WriteElement(*top, 0, false, indent > 0 ? static_cast<size_t>(indent) : 0, encoding, text)) return FALSE;
  // Assigned at the very end, so a refused tree leaves the caller's text unchanged.
  out = std::move(text);
  return TRUE;
}
