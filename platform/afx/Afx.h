// Small window-framework layer: the classes and helpers the libraries of the
// newer line derive from or call. One shared DLL (afxlite.dll), so that
// objects of these classes cross the libraries' boundaries.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#ifdef AFXLITE_BUILD
#define AFXLITE_API __declspec(dllexport)
#else
#define AFXLITE_API __declspec(dllimport)
#endif

// ---------------------------------------------------------------------------
// Wide string.
class AFXLITE_API CString {
 public:
  CString() = default;
  CString(const wchar_t* s) { if (s) text_ = s; }
  CString(const wchar_t* s, int n) { if (s && n > 0) text_.assign(s, static_cast<size_t>(n)); }
  CString(const std::wstring& s) : text_(s) {}
  CString(wchar_t c, int n = 1) : text_(n > 0 ? static_cast<size_t>(n) : 0, c) {}

  operator const wchar_t*() const { return text_.c_str(); }
  const std::wstring& str() const { return text_; }

  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  wchar_t GetAt(int i) const { return text_.at(static_cast<size_t>(i)); }
  wchar_t operator[](int i) const { return GetAt(i); }

  CString& operator=(const wchar_t* s) { text_ = s ? s : L""; return *this; }
  CString& operator+=(const CString& s) { text_ += s.text_; return *this; }
  CString& operator+=(const wchar_t* s) { if (s) text_ += s; return *this; }
  CString& operator+=(wchar_t c) { text_ += c; return *this; }
  friend CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
  friend CString operator+(const CString& a, const wchar_t* b) { CString r(a); r += b; return r; }
  friend CString operator+(const wchar_t* a, const CString& b) { CString r(a); r += b; return r; }
  friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
  friend bool operator==(const CString& a, const wchar_t* b) { return a.text_ == (b ? b : L""); }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }

  CString Left(int n) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Right(int n) const;
  int Find(wchar_t c, int start = 0) const;
  int Find(const wchar_t* s, int start = 0) const;
  int ReverseFind(wchar_t c) const;
  int CompareNoCase(const wchar_t* other) const;
  // Replaces every occurrence; returns how many were replaced.
  int Replace(const wchar_t* from, const wchar_t* to);
  void Format(const wchar_t* format, ...);

  // Room for at least minLength characters; ReleaseBuffer takes the length
  // from the first NUL (or the given length).
  wchar_t* GetBuffer(int minLength);
  void ReleaseBuffer(int newLength = -1);

 private:
  std::wstring text_;
};

// ---------------------------------------------------------------------------
// Date and time as a day count (a double) and a status; 16 bytes, which is
// also how the registry helpers store it.
class AFXLITE_API COleDateTime {
 public:
  enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

  COleDateTime() = default;
  COleDateTime(double date) : m_dt(date) {}

  DateTimeStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeStatus status) { m_status = status; }
  operator double() const { return m_dt; }
  bool operator==(const COleDateTime& o) const { return m_dt == o.m_dt && m_status == o.m_status; }

  double m_dt = 0.0;
  DateTimeStatus m_status = valid;
  // Written out with the value: kept zero so the stored bytes are defined.
  DWORD m_reserved = 0;
};
static_assert(sizeof(COleDateTime) == 16, "stored as 16 bytes");

// ---------------------------------------------------------------------------
// Points, sizes and rectangles over the platform records.
class CPoint : public POINT {
 public:
  CPoint() { x = 0; y = 0; }
  CPoint(int px, int py) { x = px; y = py; }
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
};

class CSize : public SIZE {
 public:
  CSize() { cx = 0; cy = 0; }
  CSize(int w, int h) { cx = w; cy = h; }
  bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
};

class CRect : public RECT {
 public:
  CRect() { left = top = right = bottom = 0; }
  CRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  operator RECT*() { return this; }
  operator const RECT*() const { return this; }
  bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// ---------------------------------------------------------------------------
// GDI objects: the object owns its handle until Detach.
class AFXLITE_API CGdiObject {
 public:
  CGdiObject() = default;
  virtual ~CGdiObject();
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  BOOL DeleteObject();

  HGDIOBJ m_hObject = nullptr;
};

class AFXLITE_API CFont : public CGdiObject {
 public:
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  BOOL CreateFontIndirect(const LOGFONTW* font);
  int GetLogFont(LOGFONTW* font) const;
};

// ---------------------------------------------------------------------------
// Windows.
class AFXLITE_API CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return GetSafeHwnd(); }

  HWND m_hWnd = nullptr;
};

// The program's main window: null until the program names one.
AFXLITE_API CWnd* AfxGetMainWnd();
AFXLITE_API void AfxSetMainWnd(CWnd* window);

// ---------------------------------------------------------------------------
// Extension libraries: a library that shares the framework registers its
// module when a process attaches, so that the framework can find it (for
// its resources) until it detaches.
struct AFX_EXTENSION_MODULE {
  BOOL bInitialized = FALSE;
  HMODULE hModule = nullptr;
  HMODULE hResource = nullptr;
};

AFXLITE_API BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module);
AFXLITE_API void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state);

class AFXLITE_API CDynLinkLibrary {
 public:
  explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state);
  virtual ~CDynLinkLibrary();
  CDynLinkLibrary(const CDynLinkLibrary&) = delete;
  CDynLinkLibrary& operator=(const CDynLinkLibrary&) = delete;

  HMODULE m_hModule;
  HMODULE m_hResource;

  // Modules of the libraries registered now, in registration order.
  static std::vector<HMODULE> RegisteredModules();
};
