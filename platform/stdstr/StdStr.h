// CStdStr: the string class of the libraries' interfaces, a std::basic_string
// with the handful of convenience members the callers use. Header-only: every
// module that includes it compiles the same inline code against the shared
// C++ runtime, so strings cross DLL boundaries by value and by reference.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <io.h>
#include <stdlib.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace stdstr_detail {

inline bool IsCSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
inline bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

template <typename CT> inline CT AsciiLower(CT c) { return (c >= 'A' && c <= 'Z') ? CT(c - 'A' + 'a') : c; }
template <typename CT> inline CT AsciiUpper(CT c) { return (c >= 'a' && c <= 'z') ? CT(c - 'a' + 'A') : c; }

inline int FormatV(std::wstring& out, const wchar_t* fmt, va_list args) {
  std::vector<wchar_t> buf(256);
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    int n = _vsnwprintf(buf.data(), buf.size(), fmt, copy);
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) < buf.size()) {
      out.assign(buf.data(), n);
      return n;
    }
    // _vsnwprintf answers -1 both for "too small" and for a bad format;
    // give up once the buffer is far beyond any sane message.
    if (buf.size() >= (1u << 24)) throw std::runtime_error("out of memory");
    buf.resize(n > 0 ? static_cast<size_t>(n) + 1 : buf.size() * 2);
  }
}

inline int FormatV(std::string& out, const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) throw std::runtime_error("out of memory");
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  vsnprintf(buf.data(), buf.size(), fmt, args);
  out.assign(buf.data(), n);
  return n;
}

}  // namespace stdstr_detail

template <typename CT>
class CStdStr : public std::basic_string<CT> {
 public:
  using base = std::basic_string<CT>;
  using size_type = typename base::size_type;

  CStdStr() = default;
  CStdStr(const CStdStr&) = default;
  CStdStr(CStdStr&&) noexcept = default;
  CStdStr& operator=(const CStdStr&) = default;
  CStdStr& operator=(CStdStr&&) noexcept = default;

  CStdStr(const base& s) : base(s) {}
  CStdStr(base&& s) : base(std::move(s)) {}
  CStdStr(const CT* s) { if (s) base::assign(s); }
  CStdStr(const CT* s, size_type n) { if (s) base::assign(s, n); }
  CStdStr(size_type n, CT c) : base(n, c) {}
  // Narrow text is converted with the string's code page (0: the ANSI one).
  template <typename U = CT, typename = std::enable_if_t<std::is_same_v<U, wchar_t>>>
  CStdStr(const char* s, UINT codePage = CP_ACP) : m_codePage(codePage) { AssignNarrow(s); }
  template <typename U = CT, typename = std::enable_if_t<std::is_same_v<U, wchar_t>>>
  CStdStr(const std::string& s) { AssignNarrow(s.c_str()); }

  CStdStr& operator=(const CT* s) { if (s) base::assign(s); else base::clear(); return *this; }
  CStdStr& operator=(const base& s) { base::assign(s); return *this; }
  CStdStr& operator=(CT c) { base::assign(1, c); return *this; }
  template <typename U = CT, typename = std::enable_if_t<std::is_same_v<U, wchar_t>>>
  CStdStr& operator=(const char* s) { AssignNarrow(s); return *this; }

  CStdStr& operator+=(const CStdStr& s) { base::append(s); return *this; }
  CStdStr& operator+=(const base& s) { base::append(s); return *this; }
  CStdStr& operator+=(const CT* s) { if (s) base::append(s); return *this; }
  CStdStr& operator+=(CT c) { base::push_back(c); return *this; }

  operator const CT*() const { return base::c_str(); }

  UINT GetCodePage() const { return m_codePage; }
  void SetCodePage(UINT codePage) { m_codePage = codePage; }

  int GetLength() const { return static_cast<int>(base::size()); }
  bool IsEmpty() const { return base::empty(); }
  void Empty() { base::clear(); }
  CT GetAt(int i) const { return base::at(static_cast<size_type>(i)); }
  void SetAt(int i, CT c) { base::at(static_cast<size_type>(i)) = c; }

  // Case-insensitive order in the C locale: both sides lowered character by
  // character, the difference of the first pair that differs, 0 when equal.
  int CompareNoCase(const CT* other) const {
    const CT* a = base::c_str();
    const CT* b = other ? other : EmptyText();
    for (;; ++a, ++b) {
      int ca = static_cast<int>(stdstr_detail::AsciiLower(*a));
      int cb = static_cast<int>(stdstr_detail::AsciiLower(*b));
      if (ca != cb || ca == 0) return ca - cb;
    }
  }
  bool EqualsNoCase(const CT* other) const { return CompareNoCase(other) == 0; }

  CStdStr& MakeLower() { for (auto& c : *this) c = stdstr_detail::AsciiLower(c); return *this; }
  CStdStr& MakeUpper() { for (auto& c : *this) c = stdstr_detail::AsciiUpper(c); return *this; }
  CStdStr& ToLower() { return MakeLower(); }
  CStdStr& ToUpper() { return MakeUpper(); }

  int Find(CT c, int start = 0) const { return ToIndex(base::find(c, ClampStart(start))); }
  int Find(const CT* s, int start = 0) const { return s ? ToIndex(base::find(s, ClampStart(start))) : -1; }
  int ReverseFind(CT c) const { return ToIndex(base::rfind(c)); }
  int FindOneOf(const CT* set) const { return set ? ToIndex(base::find_first_of(set)) : -1; }

  CStdStr Left(int n) const { return n <= 0 ? CStdStr() : CStdStr(base::substr(0, static_cast<size_type>(n))); }
  CStdStr Right(int n) const {
    if (n <= 0) return CStdStr();
    size_type len = base::size(), k = static_cast<size_type>(n);
    return k >= len ? *this : CStdStr(base::substr(len - k));
  }
  CStdStr Mid(int first) const { return Mid(first, GetLength()); }
  CStdStr Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (count <= 0 || first >= GetLength()) return CStdStr();
    return CStdStr(base::substr(static_cast<size_type>(first), static_cast<size_type>(count)));
  }

  CStdStr& TrimRight() {
    size_type n = base::size();
    while (n > 0 && stdstr_detail::IsCSpace((*this)[n - 1])) --n;
    base::erase(n);
    return *this;
  }
  CStdStr& TrimLeft() {
    size_type n = 0;
    while (n < base::size() && stdstr_detail::IsCSpace((*this)[n])) ++n;
    base::erase(0, n);
    return *this;
  }
  CStdStr& Trim() { return TrimRight().TrimLeft(); }

  // Replaces every occurrence; answers how many were replaced.
  int Replace(const CT* from, const CT* to) {
    if (!from || !*from) return 0;
    base f(from), t(to ? to : EmptyText());
    int count = 0;
    for (size_type pos = base::find(f); pos != base::npos; pos = base::find(f, pos + t.size())) {
      base::replace(pos, f.size(), t);
      ++count;
    }
    return count;
  }
  int Replace(CT from, CT to) {
    int count = 0;
    for (auto& c : *this) if (c == from) { c = to; ++count; }
    return count;
  }

  // printf-style formatting; a message that cannot be formatted throws.
  void Format(const CT* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
  }
  void AppendFormat(const CT* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    CStdStr tail;
    tail.FormatV(fmt, args);
    va_end(args);
    base::append(tail);
  }
  void FormatV(const CT* fmt, va_list args) {
    if (!fmt) throw std::runtime_error("out of memory");
    base out;
    stdstr_detail::FormatV(out, fmt, args);
    base::assign(std::move(out));
  }

  // A writable buffer of at least minLength characters; ReleaseBuffer cuts
  // the string at its terminator (or at newLength when given).
  CT* GetBuffer(int minLength = 0) {
    if (minLength > GetLength()) base::resize(static_cast<size_type>(minLength));
    return base::data();
  }
  void ReleaseBuffer(int newLength = -1) {
    if (newLength < 0) base::resize(std::char_traits<CT>::length(base::c_str()));
    else base::resize(static_cast<size_type>(newLength));
  }

  // Path members: the held text taken as a path of at most MAX_PATH
  // characters, split by the system's rules (drive, folder, title, extension).
  template <typename U = CT, typename = std::enable_if_t<std::is_same_v<U, wchar_t>>>
  bool FileExists() const {
    _wfinddata_t found;
    intptr_t h = _wfindfirst(base::c_str(), &found);
    if (h == -1) return false;
    _findclose(h);
    return true;
  }
  // Drive and folder, ending with a backslash when the path has one there.
  template <typename U = CT, typename = std::enable_if_t<std::is_same_v<U, wchar_t>>>
  CStdStr GetFolder() const { PathParts p(base::c_str()); return CStdStr(p.drive) + p.dir; }
  template <typename U = CT, typename = std::enable_if_t<std::is_same_v<U, wchar_t>>>
  CStdStr GetFileTitle() const { return CStdStr(PathParts(base::c_str()).fname); }
  // The extension with its dot.
  template <typename U = CT, typename = std::enable_if_t<std::is_same_v<U, wchar_t>>>
  CStdStr GetExtension() const { return CStdStr(PathParts(base::c_str()).ext); }

 private:
  struct PathParts {
    wchar_t drive[_MAX_DRIVE] = {}, dir[_MAX_DIR] = {}, fname[_MAX_FNAME] = {}, ext[_MAX_EXT] = {};
    explicit PathParts(const wchar_t* path) {
      if (wcslen(path) < MAX_PATH)
        _wsplitpath_s(path, drive, _MAX_DRIVE, dir, _MAX_DIR, fname, _MAX_FNAME, ext, _MAX_EXT);
    }
  };
  static const CT* EmptyText() { static const CT z = 0; return &z; }
  static int ToIndex(size_type pos) { return pos == base::npos ? -1 : static_cast<int>(pos); }
  size_type ClampStart(int start) const { return start < 0 ? 0 : static_cast<size_type>(start); }

  void AssignNarrow(const char* s) {
    base::clear();
    if (!s || !*s) return;
    int n = MultiByteToWideChar(m_codePage, 0, s, -1, nullptr, 0);
    if (n <= 1) return;
    base::resize(static_cast<size_type>(n - 1));
    MultiByteToWideChar(m_codePage, 0, s, -1, base::data(), n);
  }

  UINT m_codePage = CP_ACP;
};

template <typename CT>
inline CStdStr<CT> operator+(const CStdStr<CT>& a, const CStdStr<CT>& b) { CStdStr<CT> r(a); r += b; return r; }
template <typename CT>
inline CStdStr<CT> operator+(const CStdStr<CT>& a, const CT* b) { CStdStr<CT> r(a); r += b; return r; }
template <typename CT>
inline CStdStr<CT> operator+(const CT* a, const CStdStr<CT>& b) { CStdStr<CT> r(a); r += b; return r; }
template <typename CT>
inline CStdStr<CT> operator+(const CStdStr<CT>& a, CT b) { CStdStr<CT> r(a); r += b; return r; }
