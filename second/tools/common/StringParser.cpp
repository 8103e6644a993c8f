#include "StringParser.h"

#include <cstdlib>

ParserSettings CommandLineSettings() {
  ParserSettings s;
  s.separator = L' ';
  s.quote = L'"';
  s.escape = 0;
  s.collapseSeparators = true;
  s.noEmptyLastToken = true;
  s.keepQuotes = false;
  return s;
}

CStringParser::~CStringParser() { Release(); }

void CStringParser::Release() {
  std::free(block_);
  block_ = nullptr;
  tokens_ = nullptr;
  count_ = 0;
}

const wchar_t* CStringParser::Get(int index) const {
  if (!tokens_ || index < 0 || index > count_) return nullptr;
  return tokens_[index];
}

CStringParser::Sizes CStringParser::Tokenise(const wchar_t* text, const ParserSettings& s,
                                             wchar_t** tokens, wchar_t* chars) {
  Sizes sizes;
  const bool fill = tokens != nullptr;
  auto put = [&](wchar_t c) {
    if (fill) *chars++ = c;
    ++sizes.chars;
  };
  const wchar_t* p = text;
  bool quoted = false;
  bool endsOnSeparators = false;
  while (*p) {
    if (fill) tokens[sizes.tokens] = chars;
    endsOnSeparators = false;
    for (;;) {
      size_t escapes = 0;
      if (s.Escape()) {
        while (s.IsEscape(*p)) {
          ++escapes;
          ++p;
        }
      }
      bool copy = true;
      if (s.IsQuote(*p)) {
        if (escapes % 2 == 0) {
          if (quoted && s.IsQuote(p[1])) {
            ++p;  // the second quote of a doubled pair is a literal
            quoted = false;
          } else {
            quoted = !quoted;
            copy = s.KeepQuotes();
          }
        }
        escapes /= 2;
      }
      for (size_t i = 0; i < escapes; ++i) put(s.Escape());
      if (!*p) break;
      if (!quoted && *p == s.Separator()) {
        ++p;
        if (s.CollapseSeparators())
          while (*p == s.Separator()) ++p;
        if (!*p) endsOnSeparators = true;
        break;
      }
      if (copy) put(*p);
      ++p;
    }
    put(0);
    ++sizes.tokens;
  }
  if (endsOnSeparators && !s.NoEmptyLastToken()) {
    if (fill) tokens[sizes.tokens] = chars;
    put(0);
    ++sizes.tokens;
  }
  if (fill) tokens[sizes.tokens] = nullptr;
  return sizes;
}

int CStringParser::Parse(const wchar_t* text, const ParserSettings& settings) {
  Release();
  if (!text) return 0;
  const Sizes sizes = Tokenise(text, settings, nullptr, nullptr);
  const size_t pointerBytes = (static_cast<size_t>(sizes.tokens) + 1) * sizeof(wchar_t*);
  void* block = std::malloc(pointerBytes + sizes.chars * sizeof(wchar_t));
  if (!block) {
    SetLastError(ERROR_OUTOFMEMORY);
    return 0;
  }
  block_ = block;
  tokens_ = static_cast<wchar_t**>(block);
  Tokenise(text, settings, tokens_, reinterpret_cast<wchar_t*>(static_cast<char*>(block) + pointerBytes));
  count_ = sizes.tokens;
  return count_;
}

int ParseProgramArguments(const wchar_t* tail, CStringParser& parser) {
  if (tail && (*tail == L'/' || *tail == L'-')) {
    ++tail;
    while (*tail == L' ') ++tail;
  }
  return parser.Parse(tail, CommandLineSettings());
}
