#include "StringCut.h"

#include <algorithm>

using Str = CStdStr<wchar_t>;

namespace {

constexpr wchar_t kSeparators[] = L" \n\r";

void TrimSeparators(Str& text) {
  const size_t first = text.find_first_not_of(kSeparators);
  if (first == Str::npos) {
    text.clear();
    return;
  }
  text.erase(text.find_last_not_of(kSeparators) + 1);
  text.erase(0, first);
}

Str CutLine(Str& rest, int width) {
  TrimSeparators(rest);
  const size_t limit = static_cast<size_t>(std::max(width, 0));
  if (rest.size() <= limit) {
    Str line = rest;
    rest.clear();
    return line;
  }
  const size_t separator = rest.find_first_of(kSeparators);
  if (separator == Str::npos || separator >= limit + 1) {
    // The first word alone is too long: its start and "...", the rest of it dropped.
    Str line = width > 3 ? Str(rest.substr(0, limit - 3)) : Str();
    line += L"...";
    if (separator == Str::npos)
      rest.clear();
    else
      rest.erase(0, separator);
    return line;
  }
  const Str window = rest.substr(0, limit + 1);
  size_t end = 0;
  for (const wchar_t* c = kSeparators; *c; ++c) {
    const size_t at = window.rfind(*c);
    if (at != Str::npos) end = std::max(end, at);
  }
  Str line = rest.substr(0, end);
  rest.erase(0, end);
  return line;
}

}  // namespace

std::vector<Str> StringCut(const Str& text, int width) {
  std::vector<Str> lines;
  Str rest = text;
  do {
    lines.push_back(CutLine(rest, width));
  } while (!rest.empty());
  return lines;
}

void SetStringLength(Str& text, int length) {
  if (length < 0) length = 0;
  if (text.size() > static_cast<size_t>(length)) text.erase(static_cast<size_t>(length));
}

Str FillFirstText(const Str& format, const Str& argument) { return FillFirstText(format, argument, false); }

Str FillFirstText(const Str& format, const Str& argument, bool upperToo) {
  Str text = format;
  size_t place = text.find(L"%s");
  if (upperToo) place = std::min(place, text.find(L"%S"));
  if (place != Str::npos) text.replace(place, 2, argument);
  return text;
}
