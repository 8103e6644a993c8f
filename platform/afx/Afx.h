// Small window-framework layer: the classes and helpers the libraries of the
// newer line derive from or call. One shared DLL (afxlite.dll), so that
// objects of these classes cross the libraries' boundaries.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <objidl.h>

#include <string>
#include <vector>

// AFXLITE_STATIC: compiled into the program itself (a program of another
// architecture than the libraries').
#if defined(AFXLITE_STATIC)
#define AFXLITE_API
#elif defined(AFXLITE_BUILD)
#define AFXLITE_API __declspec(dllexport)
#else
#define AFXLITE_API __declspec(dllimport)
#endif

class CDC;
class CObject;
class CPen;
class CWnd;

// ---------------------------------------------------------------------------
// Run-time class information: a class that declares it can tell its name
// and whether it derives from another declaring class.
struct AFXLITE_API CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  const CRuntimeClass* (*m_pfnGetBaseClass)();  // null for the root
  // Makes a new object of the class; null for a class that cannot be
  // created by its information (DECLARE_DYNAMIC only).
  CObject* (*m_pfnCreateObject)() = nullptr;

  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
  // A new object of the class, owned by the caller; null when the class
  // cannot be created so.
  CObject* CreateObject() const;
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)                 \
 public:                                            \
  static CRuntimeClass* GetThisClass();             \
  CRuntimeClass* GetRuntimeClass() const override;  \
                                                    \
 private:

#define IMPLEMENT_DYNAMIC(class_name, base_name)                                                  \
  CRuntimeClass* class_name::GetThisClass() {                                                     \
    static CRuntimeClass info = {#class_name, static_cast<int>(sizeof(class_name)),               \
                                 [] { return static_cast<const CRuntimeClass*>(RUNTIME_CLASS(base_name)); }}; \
    return &info;                                                                                 \
  }                                                                                               \
  CRuntimeClass* class_name::GetRuntimeClass() const { return GetThisClass(); }

// A class that can also be created from its run-time information (views
// made by a splitter or a frame): it needs a public default constructor.
#define DECLARE_DYNCREATE(class_name) DECLARE_DYNAMIC(class_name)

#define IMPLEMENT_DYNCREATE(class_name, base_name)                                                \
  CRuntimeClass* class_name::GetThisClass() {                                                     \
    static CRuntimeClass info = {#class_name, static_cast<int>(sizeof(class_name)),               \
                                 [] { return static_cast<const CRuntimeClass*>(RUNTIME_CLASS(base_name)); }, \
                                 []() -> CObject* { return new class_name; }};                    \
    return &info;                                                                                 \
  }                                                                                               \
  CRuntimeClass* class_name::GetRuntimeClass() const { return GetThisClass(); }

class AFXLITE_API CObject {
 public:
  virtual ~CObject();
  static CRuntimeClass* GetThisClass();
  virtual CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* info) const;

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

// The base of objects that are no window but live beside one (a
// notification icon, say).
class AFXLITE_API CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  ~CCmdTarget() override;
};

// ---------------------------------------------------------------------------
// Exceptions are thrown as pointers; the catcher calls Delete.
class AFXLITE_API CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}
  void Delete();  // frees an exception that was allocated for the throw

 protected:
  BOOL m_bAutoDelete;
};

class AFXLITE_API CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
 public:
  explicit CMemoryException(BOOL autoDelete = TRUE) : CException(autoDelete) {}
};

// Throws the one preallocated memory exception (there may be no room for
// a new one).
[[noreturn]] AFXLITE_API void AfxThrowMemoryException();

// ---------------------------------------------------------------------------
// A doubly linked list of pointers, walked by positions.
struct AfxListPosition;
using POSITION = AfxListPosition*;

class AFXLITE_API CPtrList : public CObject {
  DECLARE_DYNAMIC(CPtrList)
 public:
  CPtrList() = default;
  ~CPtrList() override;
  CPtrList(const CPtrList&) = delete;
  CPtrList& operator=(const CPtrList&) = delete;

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  void*& GetHead();
  void*& GetTail();
  void* RemoveHead();
  void* RemoveTail();
  POSITION AddHead(void* item);
  POSITION AddTail(void* item);
  void RemoveAll();

  POSITION GetHeadPosition() const;
  POSITION GetTailPosition() const;
  void*& GetNext(POSITION& position);  // returns the item at position, moves on
  void*& GetPrev(POSITION& position);
  void*& GetAt(POSITION position);
  void SetAt(POSITION position, void* item);
  void RemoveAt(POSITION position);
  POSITION InsertBefore(POSITION position, void* item);
  POSITION InsertAfter(POSITION position, void* item);
  // Searches from after `after` (the head when null); null when not found.
  POSITION Find(void* item, POSITION after = nullptr) const;
  POSITION FindIndex(INT_PTR index) const;

 private:
  struct Node;
  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
  INT_PTR m_nCount = 0;
};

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
  const wchar_t* GetString() const { return text_.c_str(); }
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
class AFXLITE_API CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)
 public:
  CGdiObject() = default;
  ~CGdiObject() override;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  BOOL DeleteObject();

  HGDIOBJ m_hObject = nullptr;
};

class AFXLITE_API CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)
 public:
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  // A passing object for a handle that no object owns (see CWnd::FromHandle).
  static CFont* FromHandle(HFONT font);
  BOOL CreateFontIndirect(const LOGFONTW* font);
  int GetLogFont(LOGFONTW* font) const;
};

class AFXLITE_API CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)
 public:
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
  static CBitmap* FromHandle(HBITMAP bitmap);
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  BOOL LoadBitmap(UINT id);  // from the program or a registered extension library
  int GetBitmap(BITMAP* info) const;
};

// ---------------------------------------------------------------------------
// Device contexts. The output DC receives the drawing; the attribute DC
// answers queries and follows the current position. Both are normally the
// same handle; the text and visibility operations are virtual so that a
// context with a private output can keep them to itself.
class AFXLITE_API CDC : public CObject {
  DECLARE_DYNAMIC(CDC)
 public:
  CDC() = default;
  ~CDC() override;  // deletes a DC still attached
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  static CDC* FromHandle(HDC dc);

  BOOL Attach(HDC dc);  // output and attribute DC
  HDC Detach();
  BOOL DeleteDC();
  virtual void SetOutputDC(HDC dc);
  virtual void SetAttribDC(HDC dc);
  virtual void ReleaseOutputDC();
  virtual void ReleaseAttribDC();
  BOOL CreateCompatibleDC(CDC* reference);  // null: the screen

  CBitmap* SelectObject(CBitmap* bitmap);
  CFont* SelectObject(CFont* font);
  CPen* SelectObject(CPen* pen);
  CFont* GetCurrentFont() const;
  COLORREF GetTextColor() const;
  COLORREF GetBkColor() const;
  CPoint MoveTo(int x, int y);
  BOOL LineTo(int x, int y);
  HGDIOBJ SelectObject(HGDIOBJ object);
  UINT RealizePalette();

  BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD rop);
  BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource,
                  int widthSource, int heightSource, DWORD rop);
  COLORREF SetBkColor(COLORREF color);
  COLORREF SetTextColor(COLORREF color);
  int SetBkMode(int mode);
  int GetBkMode() const;
  void FillSolidRect(const RECT* rect, COLORREF color);
  // A one-pixel frame: top and left in one colour, bottom and right in the other.
  void Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight);
  void DrawFocusRect(const RECT* rect);

  virtual BOOL PtVisible(int x, int y) const;
  BOOL PtVisible(POINT point) const { return PtVisible(point.x, point.y); }
  virtual BOOL RectVisible(const RECT* rect) const;
  virtual BOOL TextOut(int x, int y, const wchar_t* text, int count);
  BOOL TextOut(int x, int y, const CString& text) { return TextOut(x, y, text, text.GetLength()); }
  virtual BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, const wchar_t* text, UINT count,
                          const int* widths);
  virtual CSize TabbedTextOut(int x, int y, const wchar_t* text, int count, int tabCount, const int* tabs,
                              int tabOrigin);
  virtual int DrawText(const wchar_t* text, int count, RECT* rect, UINT format);
  int DrawText(const CString& text, RECT* rect, UINT format) {
    return DrawText(text, text.GetLength(), rect, format);
  }
  virtual int DrawTextEx(wchar_t* text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params);
  virtual BOOL GrayString(HBRUSH brush, GRAYSTRINGPROC output, LPARAM data, int count, int x, int y,
                          int width, int height);
  virtual int Escape(int escape, int inputSize, const char* input, void* output);

  HDC m_hDC = nullptr;
  HDC m_hAttribDC = nullptr;

 protected:
  // After text output on the output DC: the attribute DC takes over a
  // current position that the output moved.
  void FollowPosition();
};

// Painting in WM_PAINT: BeginPaint on construction, EndPaint on destruction.
class AFXLITE_API CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)
 public:
  explicit CPaintDC(CWnd* window);
  ~CPaintDC() override;

  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd;
};

// ---------------------------------------------------------------------------
// Message maps: each window class lists the messages it handles; a message
// that no class of the chain lists gets default processing.
struct AFX_MSGMAP_ENTRY {
  UINT message;
  // Cracks the parameters and calls the handler of the class that holds the
  // map; null ends the table.
  BOOL (*handler)(CWnd* window, WPARAM wParam, LPARAM lParam, LRESULT* result);
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*base)();  // the base class's map; null for the root
  const AFX_MSGMAP_ENTRY* entries;
};

#define afx_msg

#define DECLARE_MESSAGE_MAP()                       \
 protected:                                         \
  static const AFX_MSGMAP* GetThisMessageMap();     \
  const AFX_MSGMAP* GetMessageMap() const override; \
                                                    \
 private:

#define BEGIN_MESSAGE_MAP(the_class, base_class)                                    \
  const AFX_MSGMAP* the_class::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* the_class::GetThisMessageMap() {                                \
    using ThisClass = the_class;                                                    \
    using TheBaseClass = base_class;                                                \
    static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                      \
      {0, nullptr}};                                                           \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                               \
  }

// The layer's own entry maker behind the ON_ macros below.
#define AFX_MAP_ENTRY(msg, call)                                              \
  {msg, [](CWnd* w, WPARAM wParam, LPARAM lParam, LRESULT* result) -> BOOL { \
     [[maybe_unused]] ThisClass* self = static_cast<ThisClass*>(w);           \
     (void)wParam;                                                            \
     (void)lParam;                                                            \
     call;                                                                    \
     return TRUE;                                                             \
   }},

#define AFX_POINT_OF(lParam) CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)))

#define ON_WM_CREATE() AFX_MAP_ENTRY(WM_CREATE, *result = self->OnCreate(reinterpret_cast<LPCREATESTRUCTW>(lParam)))
#define ON_WM_TIMER() AFX_MAP_ENTRY(WM_TIMER, (self->OnTimer(static_cast<UINT_PTR>(wParam)), *result = 0))
#define ON_WM_DESTROY() AFX_MAP_ENTRY(WM_DESTROY, (self->OnDestroy(), *result = 0))
#define ON_WM_CLOSE() AFX_MAP_ENTRY(WM_CLOSE, (self->OnClose(), *result = 0))
// A handler of the form LRESULT fn(WPARAM, LPARAM) for any message.
#define ON_MESSAGE(msg, fn) AFX_MAP_ENTRY(msg, *result = self->fn(wParam, lParam))
#define ON_WM_PAINT() AFX_MAP_ENTRY(WM_PAINT, (self->OnPaint(), *result = 0))
#define ON_WM_SIZE() \
  AFX_MAP_ENTRY(WM_SIZE, (self->OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)), *result = 0))
#define ON_WM_ERASEBKGND() \
  AFX_MAP_ENTRY(WM_ERASEBKGND, *result = self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam))))
#define ON_WM_LBUTTONDOWN() \
  AFX_MAP_ENTRY(WM_LBUTTONDOWN, (self->OnLButtonDown(static_cast<UINT>(wParam), AFX_POINT_OF(lParam)), *result = 0))
#define ON_WM_LBUTTONUP() \
  AFX_MAP_ENTRY(WM_LBUTTONUP, (self->OnLButtonUp(static_cast<UINT>(wParam), AFX_POINT_OF(lParam)), *result = 0))
#define ON_WM_MOUSEMOVE() \
  AFX_MAP_ENTRY(WM_MOUSEMOVE, (self->OnMouseMove(static_cast<UINT>(wParam), AFX_POINT_OF(lParam)), *result = 0))
#define ON_WM_MOUSEHOVER() \
  AFX_MAP_ENTRY(WM_MOUSEHOVER, (self->OnMouseHover(static_cast<UINT>(wParam), AFX_POINT_OF(lParam)), *result = 0))
#define ON_WM_MOUSELEAVE() AFX_MAP_ENTRY(WM_MOUSELEAVE, (self->OnMouseLeave(), *result = 0))
#define ON_WM_SETCURSOR()                                                                                    \
  AFX_MAP_ENTRY(WM_SETCURSOR, *result = self->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), \
                                                          LOWORD(lParam), HIWORD(lParam)))
#define ON_WM_SETFOCUS() \
  AFX_MAP_ENTRY(WM_SETFOCUS, (self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))), *result = 0))
#define ON_WM_KILLFOCUS() \
  AFX_MAP_ENTRY(WM_KILLFOCUS, (self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))), *result = 0))

// WM_CTLCOLOR as the parent's OnCtlColor gets it (every WM_CTLCOLOR*
// message of the system comes so), and its reflection to the control, whose
// CtlColor(CDC*, UINT kind) gives a brush or null for the parent to decide.
#ifndef WM_CTLCOLOR
#define WM_CTLCOLOR 0x0019
#endif
struct AfxCtlColor {
  HWND control;
  UINT kind;
};
#define ON_WM_CTLCOLOR()                                                                      \
  AFX_MAP_ENTRY(WM_CTLCOLOR, {                                                                \
    const auto* c = reinterpret_cast<const AfxCtlColor*>(lParam);                             \
    *result = reinterpret_cast<LRESULT>(self->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)), \
                                                         CWnd::FromHandle(c->control), c->kind)); \
  })
#define ON_WM_CTLCOLOR_REFLECT()                                                                          \
  AFX_MAP_ENTRY(0xBC00 + WM_CTLCOLOR,                                                                     \
                *result = reinterpret_cast<LRESULT>(self->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)), \
                                                                   static_cast<UINT>(lParam))))

// The framework's window procedure: it finds the window object of the
// handle and lets it handle the message.
AFXLITE_API LRESULT CALLBACK AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A window class of the program with these attributes, registered at the
// first call; its name, valid for the life of the process.
AFXLITE_API const wchar_t* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                               HICON icon = nullptr);

// ---------------------------------------------------------------------------
// Windows. A window object is permanent for its handle from creation,
// Attach or subclassing until the window is destroyed or detached.
// FromHandle gives passing objects for other handles: those made while the
// thread handles a message go when its outermost message is done, the
// others at the thread's idle time or end.
class AFXLITE_API CWnd : public CObject {
  DECLARE_DYNAMIC(CWnd)
 public:
  CWnd() = default;
  ~CWnd() override;  // destroys the window of a permanent object
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  static CWnd* FromHandle(HWND window);
  static CWnd* FromHandlePermanent(HWND window);
  BOOL Attach(HWND window);
  HWND Detach();

  virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
  virtual BOOL CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x,
                        int y, int width, int height, HWND parent, HMENU idOrMenu, void* param = nullptr);
  virtual BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                      CWnd* parent, UINT id, void* param = nullptr);
  virtual BOOL DestroyWindow();

  // Subclassing routes an existing window of this process through the
  // object; default processing goes to the procedure it had.
  BOOL SubclassWindow(HWND window);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  // The message being handled on this thread.
  static const MSG* GetCurrentMessage();

  // A message before it is dispatched: TRUE when the window took it. The
  // thread's pump offers it to the window it is for and to that window's
  // parents (WalkPreTranslateTree), up to the stop window.
  virtual BOOL PreTranslateMessage(MSG* msg);
  static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);
  // The modal loop of a dialog or sheet: messages pumped through the
  // pre-translation walk until `end` is set, the window goes, `more()`
  // answers false or WM_QUIT comes (posted again for the loop outside).
  template <typename More>
  static void RunModalLoop(HWND window, const bool& end, More more) {
    MSG msg;
    while (!end && ::IsWindow(window) && more()) {
      const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) {
        if (got == 0) ::PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (WalkPreTranslateTree(nullptr, &msg)) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }

  // Dialog data exchange: DoDataExchange moves the values between the
  // controls and the object; UpdateData(TRUE) saves, FALSE loads, and
  // answers FALSE when an exchange failed.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(class CDataExchange* dx);

  // Message wrappers.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
  }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  BOOL RedrawWindow(const RECT* rect = nullptr, HRGN region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, rect, region, flags);
  }
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  void MoveWindow(const RECT* rect, BOOL repaint = TRUE) {
    MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
  }
  BOOL SetWindowPos(HWND after, int x, int y, int width, int height, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, x, y, width, height, flags);
  }
  void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
  void GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
  void ScreenToClient(POINT* point) const { ::ScreenToClient(m_hWnd, point); }
  void ScreenToClient(RECT* rect) const;
  void ClientToScreen(POINT* point) const { ::ClientToScreen(m_hWnd, point); }
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  void SetWindowText(const wchar_t* text) { ::SetWindowTextW(m_hWnd, text); }
  void GetWindowText(CString& text) const;
  void SetDlgCtrlID(int id) { ::SetWindowLongPtrW(m_hWnd, GWLP_ID, id); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;
  // Sends the message to every child (and, when deep, their children); with
  // onlyPermanent only to windows that have an object of their own.
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE,
                                BOOL onlyPermanent = FALSE);

  // Commands: a WM_COMMAND that neither the map's own entries nor the
  // control that sent it took comes here with its id and notification code
  // (CN_COMMAND), and so does the update of a command's user interface
  // (CN_UPDATE_COMMAND_UI, extra the CCmdUI). The window's ON_COMMAND,
  // ON_COMMAND_RANGE and ON_UPDATE_COMMAND_UI entries answer; with `info`
  // given, a handler is only looked for, not called. TRUE when one handled it.
  virtual BOOL OnCmdMsg(UINT id, int code, void* extra, struct AFX_CMDHANDLERINFO* info);

  // Message handling: WindowProc offers the message to the map chain
  // (OnWndMsg), then to default processing.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // A notification that the parent reflects to the control that sent it
  // (owner drawing); TRUE when the control handled it.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A WM_NOTIFY of a child, before the map: the child that sent it may take
  // it first (OnChildNotify); TRUE, with the result set, when handled.
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Called after the window's last message; the object may delete itself.
  virtual void PostNcDestroy();
  // Called before the object takes over an existing window.
  virtual void PreSubclassWindow();

  HWND m_hWnd = nullptr;

 protected:
  // Default processing of the message being handled.
  LRESULT Default();

  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;

  // Handlers that the map macros call; each gives default processing.
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnClose();
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseHover(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  afx_msg void OnSetFocus(CWnd* oldWindow);
  afx_msg void OnKillFocus(CWnd* newWindow);
  afx_msg void OnDeleteItem(int controlId, LPDELETEITEMSTRUCT item);
  afx_msg void OnRButtonUp(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnChar(UINT character, UINT repeat, UINT flags);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
  afx_msg void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnSysKeyUp(UINT key, UINT repeat, UINT flags);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg BOOL OnHelpInfo(HELPINFO* info);
  // The colours of a child control (or of the window itself) as the system
  // asks for them: the control's own reflected answer first, then this.
  // kind is CTLCOLOR_MSGBOX (0) to CTLCOLOR_STATIC (6).
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);

  WNDPROC m_pfnSuper = nullptr;  // the procedure a subclassed window had

 private:
  friend struct AfxWindowAccess;
};

// ---------------------------------------------------------------------------
// Buttons. An owner-drawn button draws in DrawItem, which its parent's
// WM_DRAWITEM reaches by reflection.
class AFXLITE_API CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  CButton() = default;
  using CWnd::Create;
  BOOL Create(const wchar_t* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  UINT GetButtonStyle() const { return static_cast<UINT>(GetStyle() & 0xFF); }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { ::SendMessageW(m_hWnd, BM_SETSTYLE, style, redraw); }
  UINT GetState() const { return static_cast<UINT>(::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0)); }

  virtual void DrawItem(DRAWITEMSTRUCT* item);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// An owner-drawn button showing one of up to four bitmaps: normal,
// selected, focused, disabled.
class AFXLITE_API CBitmapButton : public CButton {
  DECLARE_DYNAMIC(CBitmapButton)
 public:
  CBitmapButton() = default;
  // Bitmap resources of the program or of a registered extension library;
  // 0 for those not given. FALSE when one that is given is missing.
  BOOL LoadBitmaps(UINT normal, UINT selected = 0, UINT focused = 0, UINT disabled = 0);
  // Resizes the button to the normal bitmap.
  void SizeToContent();
  void DrawItem(DRAWITEMSTRUCT* item) override;

 protected:
  CBitmap m_bitmap;
  CBitmap m_bitmapSel;
  CBitmap m_bitmapFocus;
  CBitmap m_bitmapDisabled;
};

// ---------------------------------------------------------------------------
// Dialogs. A modeless dialog is created from a template found through the
// resource chain (the program, then the registered extension libraries);
// its object handles the dialog's messages from its first one on.
class AFXLITE_API CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog() = default;
  CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

  using CWnd::Create;
  // FALSE when no module holds the template or the window is not made.
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  BOOL Create() { return Create(m_nIDTemplate, m_pParentWnd); }
  // Called with WM_INITDIALOG; TRUE lets the system set the focus.
  virtual BOOL OnInitDialog();
  BOOL PreTranslateMessage(MSG* msg) override;

  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  void SetDlgItemText(int id, const wchar_t* text) { ::SetDlgItemTextW(m_hWnd, id, text); }

  // The dialog made from its template and run until EndDialog, its owner
  // disabled meanwhile (not the desktop); the value given to EndDialog, -1
  // when the window cannot be made. Ended in OnInitDialog, it never shows.
  virtual INT_PTR DoModal();
  // Ends a modal run; a modeless dialog is left as it is.
  void EndDialog(int result);
  // OK and Cancel buttons (and Enter, Esc) that the message map leaves.
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;

 private:
  bool m_modal = false;
  bool m_endModal = false;
  INT_PTR m_modalResult = -1;
};

// ---------------------------------------------------------------------------
// Threads and the application. The application object registers itself
// when it is constructed; AfxGetThread gives the calling thread's object,
// or the application's when the thread has none.
class AFXLITE_API CWinThread : public CObject {
  DECLARE_DYNAMIC(CWinThread)
 public:
  CWinThread();
  ~CWinThread() override;
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  // Waits for one message of the calling thread and dispatches it; FALSE
  // on WM_QUIT (or when the queue fails).
  virtual BOOL PumpMessage();
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Idle work (passing objects are freed); FALSE when there is no more.
  virtual BOOL OnIdle(LONG count);
  // The message loop: idle work while the queue is empty, then messages
  // until WM_QUIT; answers ExitInstance.
  virtual int Run();

  // Starts a thread of its own for the object (CREATE_SUSPENDED in flags:
  // it waits for ResumeThread): InitInstance, then Run, or ExitInstance at
  // once when InitInstance fails; with m_bAutoDelete the object is deleted
  // when the thread ends (its handle closes with it). The new thread keeps
  // the creator's module state. FALSE when the thread cannot be made.
  BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES security = nullptr);
  DWORD ResumeThread() { return ::ResumeThread(m_hThread); }

  CWnd* m_pMainWnd = nullptr;
  DWORD m_nThreadID;
  HANDLE m_hThread = nullptr;
  BOOL m_bAutoDelete = TRUE;
  MSG m_msgCur{};
};

class CCommandLineInfo;

class AFXLITE_API CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)
 public:
  // Without a name the application is named after its program file.
  explicit CWinApp(const wchar_t* appName = nullptr);
  ~CWinApp() override;

  BOOL InitInstance() override;  // TRUE
  // Undoes AfxOleInit; answers the code WM_QUIT carried.
  int ExitInstance() override;
  // Each argument of the program's command line after its name, in order,
  // to the object's ParseParam: a switch ("/" or "-") without its mark.
  void ParseCommandLine(CCommandLineInfo& info);
  // The per-user profile root "Software\<key>\<application name>".
  void SetRegistryKey(const wchar_t* key);

  const wchar_t* m_pszAppName;
  HINSTANCE m_hInstance;
  const wchar_t* m_pszRegistryKey = nullptr;
  const wchar_t* m_pszProfileName = nullptr;
  // The command line after the program's name, as AfxWinMain was given it
  // (empty before).
  LPWSTR m_lpCmdLine = const_cast<LPWSTR>(L"");

 private:
  std::wstring m_appName;
  std::wstring m_registryKey;
  std::wstring m_profileName;
};

// The program's entry: InitInstance, then Run, or ExitInstance at once when
// InitInstance fails; answers the exit code.
AFXLITE_API int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);

// The application object of a module: each module (the program, a library
// with an application object of its own) has its own, so that a library's
// code finds its object and its main window. A module without one, such as
// this layer, gets the program's (or, without it, the last one made).
AFXLITE_API CWinApp* AfxGetModuleApp(HMODULE module);
AFXLITE_API CWnd* AfxGetModuleMainWnd(HMODULE module);
extern "C" IMAGE_DOS_HEADER __ImageBase;
inline CWinApp* AfxGetApp() { return AfxGetModuleApp(reinterpret_cast<HMODULE>(&__ImageBase)); }
AFXLITE_API CWinThread* AfxGetThread();
// The module whose resources hold this name and type: the program, then the
// registered extension libraries, then the libraries with an application
// object of their own; null when none does.
AFXLITE_API HINSTANCE AfxFindResourceHandle(const wchar_t* name, const wchar_t* type);

// The program's main window: the one named here, else the main window of
// the calling module's own application object, else of the calling
// thread's object (AfxGetThread); null when none is set.
inline CWnd* AfxGetMainWnd() { return AfxGetModuleMainWnd(reinterpret_cast<HMODULE>(&__ImageBase)); }
AFXLITE_API void AfxSetMainWnd(CWnd* window);

// Module state: while it is active on a thread (AFX_MANAGE_STATE in an
// export, and on the threads that code starts), the resources of that
// module come before the program's and the other libraries'.
struct AFX_MODULE_STATE {
  HMODULE m_hCurrentResourceHandle;
};
AFXLITE_API AFX_MODULE_STATE* AfxModuleStateOf(HMODULE module);
inline AFX_MODULE_STATE* AfxGetStaticModuleState() {
  return AfxModuleStateOf(reinterpret_cast<HMODULE>(&__ImageBase));
}
// The module state of the calling thread, null when none is active.
AFXLITE_API AFX_MODULE_STATE* AfxGetModuleState();
class AFXLITE_API AFX_MAINTAIN_STATE2 {
 public:
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state);
  ~AFX_MAINTAIN_STATE2();
  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

 private:
  AFX_MODULE_STATE* m_previous;
};
#define AFX_MANAGE_STATE(state) AFX_MAINTAIN_STATE2 _afxManageState(state)

// ---------------------------------------------------------------------------
// Extension libraries: a library that shares the framework registers its
// module when a process attaches, so that the framework can find it (for
// its resources) until it detaches. Its DllMain does, on DLL_PROCESS_ATTACH,
//   if (!AfxInitExtensionModule(state, instance)) return FALSE;
//   new CDynLinkLibrary(state);
// and on DLL_PROCESS_DETACH AfxTermExtensionModule(state), which deletes
// the library objects of the module.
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

// ---------------------------------------------------------------------------
// Pens, image lists and the combo box.
class AFXLITE_API CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
  static CPen* FromHandle(HPEN pen);
  BOOL CreatePen(int style, int width, COLORREF color);
};

// A list of same-sized images (the common controls' image list); the object
// owns its list until Detach.
class AFXLITE_API CImageList : public CObject {
  DECLARE_DYNAMIC(CImageList)
 public:
  CImageList() = default;
  ~CImageList() override;
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  operator HIMAGELIST() const { return m_hImageList; }
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  BOOL Attach(HIMAGELIST list);
  HIMAGELIST Detach();
  BOOL DeleteImageList();
  int GetImageCount() const;
  int Add(HICON icon);
  int Add(CBitmap* bitmap, COLORREF mask);
  BOOL GetImageInfo(int image, IMAGEINFO* info) const;
  BOOL Draw(CDC* dc, int image, POINT at, UINT style);

  HIMAGELIST m_hImageList = nullptr;
};

// A combo box. An owner-drawn one draws its items in DrawItem, which the
// parent's WM_DRAWITEM (and WM_MEASUREITEM) reach by reflection.
class AFXLITE_API CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  CComboBox() = default;
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetCount() const { return static_cast<int>(::SendMessageW(m_hWnd, CB_GETCOUNT, 0, 0)); }
  int GetCurSel() const { return static_cast<int>(::SendMessageW(m_hWnd, CB_GETCURSEL, 0, 0)); }
  int SetCurSel(int index) { return static_cast<int>(::SendMessageW(m_hWnd, CB_SETCURSEL, index, 0)); }
  int AddString(const wchar_t* text) {
    return static_cast<int>(::SendMessageW(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  }
  int InsertString(int index, const wchar_t* text) {
    return static_cast<int>(::SendMessageW(m_hWnd, CB_INSERTSTRING, index, reinterpret_cast<LPARAM>(text)));
  }
  int DeleteString(UINT index) { return static_cast<int>(::SendMessageW(m_hWnd, CB_DELETESTRING, index, 0)); }
  void ResetContent() { ::SendMessageW(m_hWnd, CB_RESETCONTENT, 0, 0); }
  DWORD_PTR GetItemData(int index) const {
    return static_cast<DWORD_PTR>(::SendMessageW(m_hWnd, CB_GETITEMDATA, index, 0));
  }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(::SendMessageW(m_hWnd, CB_SETITEMDATA, index, static_cast<LPARAM>(data)));
  }
  void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
  int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
  int GetLBTextLen(int index) const { return static_cast<int>(::SendMessageW(m_hWnd, CB_GETLBTEXTLEN, index, 0)); }
  // The item's text; CB_ERR for an index outside the list.
  int GetLBText(int index, CString& text) const;
  void ShowDropDown(BOOL show = TRUE) { ::SendMessageW(m_hWnd, CB_SHOWDROPDOWN, show, 0); }
  BOOL GetDroppedState() const { return static_cast<BOOL>(::SendMessageW(m_hWnd, CB_GETDROPPEDSTATE, 0, 0)); }
  // The grey text a drop-down list shows while nothing is chosen. A control
  // of the older common controls does not know the message: the object
  // paints the text over it then.
  BOOL SetCueBanner(const wchar_t* text);
  // The opened list made as high as `rows` of its items (at least one): a
  // template's height often leaves it a single row.
  void SetDroppedRows(int rows);

  virtual void DrawItem(DRAWITEMSTRUCT* item);
  virtual void MeasureItem(MEASUREITEMSTRUCT* item);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void PaintCueBanner();

  std::wstring m_cueBanner;
};

#define ON_WM_DELETEITEM()                                                                             \
  AFX_MAP_ENTRY(WM_DELETEITEM, (self->OnDeleteItem(static_cast<int>(wParam),                           \
                                                   reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)), \
                                *result = TRUE))

#define AFX_KEY_ENTRY(msg, fn)                                                                              \
  AFX_MAP_ENTRY(msg, (self->fn(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)), *result = 0))
#define ON_WM_KEYDOWN() AFX_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_ENTRY(WM_KEYUP, OnKeyUp)
#define ON_WM_SYSKEYDOWN() AFX_KEY_ENTRY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() AFX_KEY_ENTRY(WM_SYSKEYUP, OnSysKeyUp)
#define ON_WM_CHAR() AFX_KEY_ENTRY(WM_CHAR, OnChar)
#define ON_WM_RBUTTONDOWN() \
  AFX_MAP_ENTRY(WM_RBUTTONDOWN, (self->OnRButtonDown(static_cast<UINT>(wParam), AFX_POINT_OF(lParam)), *result = 0))
#define ON_WM_LBUTTONDBLCLK()                                                                        \
  AFX_MAP_ENTRY(WM_LBUTTONDBLCLK,                                                                    \
                (self->OnLButtonDblClk(static_cast<UINT>(wParam), AFX_POINT_OF(lParam)), *result = 0))
#define ON_WM_RBUTTONUP() \
  AFX_MAP_ENTRY(WM_RBUTTONUP, (self->OnRButtonUp(static_cast<UINT>(wParam), AFX_POINT_OF(lParam)), *result = 0))
#define ON_WM_MOUSEWHEEL()                                                                                     \
  AFX_MAP_ENTRY(WM_MOUSEWHEEL, *result = self->OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), \
                                                            AFX_POINT_OF(lParam)))
#define ON_WM_HELPINFO() AFX_MAP_ENTRY(WM_HELP, *result = self->OnHelpInfo(reinterpret_cast<HELPINFO*>(lParam)))

// ---------------------------------------------------------------------------
// A menu handle owned by the object: a popup filled by position.
class AFXLITE_API CMenu : public CObject {
 public:
  CMenu() = default;
  ~CMenu() override { DestroyMenu(); }
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  BOOL CreatePopupMenu() {
    DestroyMenu();
    m_hMenu = ::CreatePopupMenu();
    return m_hMenu != nullptr;
  }
  BOOL DestroyMenu() {
    if (!m_hMenu) return FALSE;
    const BOOL done = ::DestroyMenu(m_hMenu);
    m_hMenu = nullptr;
    return done;
  }
  HMENU GetSafeHmenu() const { return m_hMenu; }
  int GetMenuItemCount() const { return m_hMenu ? ::GetMenuItemCount(m_hMenu) : -1; }
  UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
  // A text item with its command at the position (by position, not by id).
  BOOL InsertMenuItem(UINT position, const wchar_t* text, UINT id) {
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_TYPE | MIIM_ID;
    item.fType = MFT_STRING;
    item.wID = id;
    item.dwTypeData = const_cast<wchar_t*>(text);
    return ::InsertMenuItemW(m_hMenu, position, TRUE, &item);
  }
  // The item's text at the position; empty when there is none.
  CString GetMenuString(int position) const;
  // Shows the popup at the screen point until an item is chosen or the menu
  // is dismissed; the choice goes to the owner as WM_COMMAND (or is the
  // result with TPM_RETURNCMD).
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr) const {
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->GetSafeHwnd() : nullptr, rect);
  }

  HMENU m_hMenu = nullptr;
};

// ---------------------------------------------------------------------------
// Edit controls and list boxes.
class AFXLITE_API CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
 public:
  CEdit() = default;
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void GetRect(RECT* rect) const { ::SendMessageW(m_hWnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(rect)); }
  void SetSel(int start, int end) { ::SendMessageW(m_hWnd, EM_SETSEL, start, end); }
};

// A list box. An owner-drawn one draws and measures its items in DrawItem
// and MeasureItem, which the parent's messages reach by reflection.
class AFXLITE_API CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
 public:
  CListBox() = default;
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetCount() const { return static_cast<int>(::SendMessageW(m_hWnd, LB_GETCOUNT, 0, 0)); }
  int GetCurSel() const { return static_cast<int>(::SendMessageW(m_hWnd, LB_GETCURSEL, 0, 0)); }
  int SetCurSel(int index) { return static_cast<int>(::SendMessageW(m_hWnd, LB_SETCURSEL, index, 0)); }
  int AddString(const wchar_t* text) {
    return static_cast<int>(::SendMessageW(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  }
  // At the index, -1 for the end; the index, or LB_ERR / LB_ERRSPACE.
  int InsertString(int index, const wchar_t* text) {
    return static_cast<int>(::SendMessageW(m_hWnd, LB_INSERTSTRING, index, reinterpret_cast<LPARAM>(text)));
  }
  int DeleteString(UINT index) { return static_cast<int>(::SendMessageW(m_hWnd, LB_DELETESTRING, index, 0)); }
  void ResetContent() { ::SendMessageW(m_hWnd, LB_RESETCONTENT, 0, 0); }
  DWORD_PTR GetItemData(int index) const {
    return static_cast<DWORD_PTR>(::SendMessageW(m_hWnd, LB_GETITEMDATA, index, 0));
  }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(::SendMessageW(m_hWnd, LB_SETITEMDATA, index, static_cast<LPARAM>(data)));
  }
  int GetItemRect(int index, RECT* rect) const {
    return static_cast<int>(::SendMessageW(m_hWnd, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(rect)));
  }
  int GetText(int index, CString& text) const;

  virtual void DrawItem(DRAWITEMSTRUCT* item);
  virtual void MeasureItem(MEASUREITEMSTRUCT* item);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// ---------------------------------------------------------------------------
// The exception of an exchange that failed (the user was told why).
class AFXLITE_API CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
 public:
  explicit CUserException(BOOL autoDelete = TRUE) : CException(autoDelete) {}
};
[[noreturn]] AFXLITE_API void AfxThrowUserException();

class AFXLITE_API CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  // The dialog's control of that id (the exchange fails without one).
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
  [[noreturn]] void Fail();

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND m_idLastControl = nullptr;
};

// A text of an edit control, saved or loaded.
AFXLITE_API void DDX_Text(CDataExchange* dx, int id, CString& value);

// A tooltip control.
class AFXLITE_API CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)
 public:
  CToolTipCtrl() = default;
  using CWnd::Create;
  BOOL Create(CWnd* parent, DWORD style = 0);
  // A tool for the whole of the window, with its text.
  BOOL AddTool(CWnd* window, const wchar_t* text);
  void UpdateTipText(const wchar_t* text, CWnd* window);
  void Activate(BOOL activate) { ::SendMessageW(m_hWnd, TTM_ACTIVATE, activate, 0); }
  void RelayEvent(MSG* msg) { ::SendMessageW(m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
};

// A notification a control sends its parent (WM_COMMAND), handled by the
// control itself: the parent reflects it first.
#define WM_REFLECT_BASE 0xBC00
#define ON_CONTROL_REFLECT(code, fn)                                               \
  {WM_REFLECT_BASE + WM_COMMAND, [](CWnd* w, WPARAM wParam, LPARAM, LRESULT* result) -> BOOL { \
     if (HIWORD(wParam) != (code)) return FALSE;                                  \
     static_cast<ThisClass*>(w)->fn();                                            \
     *result = 0;                                                                 \
     return TRUE;                                                                 \
   }},

// A notification of a control of the window, by its code and control id.
#define ON_CONTROL(code, id, fn)                                                       \
  {WM_COMMAND, [](CWnd* w, WPARAM wParam, LPARAM, LRESULT* result) -> BOOL {          \
     if (HIWORD(wParam) != (code) || LOWORD(wParam) != static_cast<WORD>(id)) return FALSE; \
     static_cast<ThisClass*>(w)->fn();                                                \
     *result = 0;                                                                     \
     return TRUE;                                                                     \
   }},
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)

// ---------------------------------------------------------------------------
// The command line, the OLE start-up, message boxes and mutexes.
class AFXLITE_API CCommandLineInfo : public CObject {
 public:
  enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };
  CCommandLineInfo() = default;
  ~CCommandLineInfo() override = default;
  // One argument; flag: a switch (its mark removed); last: the final one.
  // The first plain argument becomes the file name and asks to open it.
  virtual void ParseParam(const wchar_t* param, BOOL flag, BOOL last);

  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  int m_nShellCommand = FileNew;
  CString m_strFileName;
};

// The thread's OLE message filter: how the thread's calls into other
// apartments wait while the callee is busy. Incoming calls are always
// handled. A call the callee refuses is cancelled; one it asks to retry
// later is retried after the retry reply in milliseconds (-1 cancels). No
// busy or not-responding dialog is ever shown here: their switches and the
// message-pending delay are kept for the callers that set them.
class AFXLITE_API COleMessageFilter : public IMessageFilter {
 public:
  COleMessageFilter() = default;
  virtual ~COleMessageFilter();
  COleMessageFilter(const COleMessageFilter&) = delete;
  COleMessageFilter& operator=(const COleMessageFilter&) = delete;

  BOOL Register();  // the thread's filter from now on
  void Revoke();
  void SetMessagePendingDelay(DWORD milliseconds = 5000) { m_pendingDelay = milliseconds; }
  void SetRetryReply(DWORD reply = 0) { m_retryReply = reply; }
  void EnableBusyDialog(BOOL enable = TRUE) { m_busyDialog = enable; }
  void EnableNotRespondingDialog(BOOL enable = TRUE) { m_notRespondingDialog = enable; }
  DWORD GetMessagePendingDelay() const { return m_pendingDelay; }
  DWORD GetRetryReply() const { return m_retryReply; }
  BOOL IsBusyDialogEnabled() const { return m_busyDialog; }
  BOOL IsNotRespondingDialogEnabled() const { return m_notRespondingDialog; }

  // The thread owns the object: references are not counted.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD type, HTASK caller, DWORD tick, LPINTERFACEINFO info) override;
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK callee, DWORD tick, DWORD rejectType) override;
  DWORD STDMETHODCALLTYPE MessagePending(HTASK callee, DWORD tick, DWORD pendingType) override;

 private:
  DWORD m_pendingDelay = 5000;
  DWORD m_retryReply = 0;
  BOOL m_busyDialog = TRUE;
  BOOL m_notRespondingDialog = TRUE;
  bool m_registered = false;
};

// OLE for the calling thread, with a registered message filter; undone by
// CWinApp::ExitInstance.
AFXLITE_API BOOL AfxOleInit();
// The filter AfxOleInit registered for the application's thread, or none.
AFXLITE_API COleMessageFilter* AfxOleGetMessageFilter();
AFXLITE_API void AfxEnableControlContainer();
// A message box over the main window, captioned with the application's name.
AFXLITE_API int AfxMessageBox(const wchar_t* text, UINT type = MB_OK, UINT helpId = 0);
// The same with a string resource of the program (or a registered library).
AFXLITE_API int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT helpId = (UINT)-1);

class AFXLITE_API CSyncObject : public CObject {
 public:
  explicit CSyncObject(const wchar_t* name) : m_strName(name ? name : L"") {}
  ~CSyncObject() override;
  virtual BOOL Lock(DWORD timeout = INFINITE);
  virtual BOOL Unlock() = 0;
  operator HANDLE() const { return m_hObject; }

  HANDLE m_hObject = nullptr;

 protected:
  std::wstring m_strName;
};

class AFXLITE_API CMutex : public CSyncObject {
 public:
  explicit CMutex(BOOL initiallyOwn = FALSE, const wchar_t* name = nullptr, LPSECURITY_ATTRIBUTES attributes = nullptr);
  BOOL Unlock() override;
};

// Holds a sync object for a scope.
class AFXLITE_API CSingleLock {
 public:
  explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE);
  ~CSingleLock();
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;
  BOOL Lock(DWORD timeout = INFINITE);
  BOOL Unlock();
  BOOL IsLocked() const { return m_locked; }

 private:
  CSyncObject* m_object;
  BOOL m_locked = FALSE;
};

#include "AfxFrame.h"
#include "AfxSheet.h"
#include "AfxList.h"
#include "AfxRich.h"
#include "AfxCtrl.h"
