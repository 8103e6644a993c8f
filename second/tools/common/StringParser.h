// Splits a wide text into tokens by a separator, a quote and an escape
// character, following the quoting rules of the classic C run-time
// command-line parser (a doubled quote inside a quoted part is one quote).
#pragma once

#include <windows.h>

struct ParserSettings {
  wchar_t separator = L' ';
  wchar_t quote = 0;                 // 0: no quoting
  wchar_t escape = 0;                // 0: no escaping
  bool collapseSeparators = false;   // a run of separators counts as one
  bool noEmptyLastToken = false;     // separators at the end add no empty token
  bool keepQuotes = false;           // quote characters stay in the token

  wchar_t Separator() const { return separator; }
  wchar_t Quote() const { return quote; }
  wchar_t Escape() const { return escape; }
  bool CollapseSeparators() const { return collapseSeparators; }
  bool NoEmptyLastToken() const { return noEmptyLastToken; }
  bool KeepQuotes() const { return keepQuotes; }
  bool IsQuote(wchar_t c) const { return quote != 0 && c == quote; }
  bool IsEscape(wchar_t c) const { return escape != 0 && c == escape; }
};

// The setting both small programs read their command lines with: blank
// separator, double quotes, no escape, separators collapsed, no empty last
// token, quotes dropped.
ParserSettings CommandLineSettings();

class CStringParser {
 public:
  CStringParser() = default;
  virtual ~CStringParser();
  CStringParser(const CStringParser&) = delete;
  CStringParser& operator=(const CStringParser&) = delete;

  // Replaces the tokens with those of `text`; returns their number. A null
  // text gives 0; so does an allocation failure, with ERROR_OUTOFMEMORY.
  int Parse(const wchar_t* text, const ParserSettings& settings);
  int Count() const { return count_; }
  // The token at `index`; null at index Count() (and beyond).
  const wchar_t* Get(int index) const;

 private:
  struct Sizes {
    int tokens = 0;
    size_t chars = 0;  // token characters with their terminating zeros
  };
  // One pass over the text: counts when `tokens` is null, else fills the
  // pointer array and the characters after it.
  static Sizes Tokenise(const wchar_t* text, const ParserSettings& settings, wchar_t** tokens,
                        wchar_t* chars);
  void Release();

  void* block_ = nullptr;
  wchar_t** tokens_ = nullptr;
  int count_ = 0;
};

// Splits a program's command-line tail (the text after the program name) as
// both programs do: a leading "/" or "-" and the blanks after it are skipped,
// the rest is parsed with CommandLineSettings(). Returns the token count.
int ParseProgramArguments(const wchar_t* tail, CStringParser& parser);
