// Late-bound automation calls of the built-in handlers: a holder of a
// dispatch interface whose InvokeHelper takes its arguments by a list of
// variant type bytes, and the two exceptions its failures throw (each as a
// pointer to a new object, which the catcher deletes).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

namespace velmarisii {

class DotOleDispatchException {
 public:
  // The help context is kept as 0x60000 + value (0 stays 0); the status is
  // 0 with an error code and E_UNEXPECTED without one.
  DotOleDispatchException(const wchar_t* description, UINT helpContext, WORD errorCode);
  virtual ~DotOleDispatchException() = default;
  // The description, cut to `maximum` characters; the help context out is 0.
  virtual bool GetErrorMessage(wchar_t* out, UINT maximum, UINT* helpContext);

  long m_wCode;
  std::wstring m_strDescription;
  DWORD m_dwHelpContext;
  std::wstring m_strHelpFile;
  std::wstring m_strSource;
  long m_scError;
};

class DotOleException {
 public:
  explicit DotOleException(long status) : m_sc(status) {}
  long m_sc;
};

// Thrown, as a narrow text, when memory runs out.
inline constexpr char kDotDispatchMemoryException[] = "DotDispatchDriver:  Memory Exception";

class DotDispatchDriver {
 public:
  DotDispatchDriver() = default;
  ~DotDispatchDriver() { ReleaseDispatch(); }
  DotDispatchDriver(const DotDispatchDriver&) = delete;
  // Shares the other's pointer with a reference of its own.
  DotDispatchDriver& operator=(const DotDispatchDriver& other);

  void AttachDispatch(IDispatch* dispatch, bool autoRelease = true);
  void ReleaseDispatch();

  // Calls member `id` with the arguments `paramInfo` lists (one variant
  // type per byte, 0x40 added for one passed by reference); a result of
  // `resultType` is stored through `result` (VT_BSTR into a std::wstring,
  // VT_BOOL as an int 1 or 0, VT_DISPATCH as the caller's reference).
  // Failures throw DotOleDispatchException* or DotOleException*. Without a
  // dispatch pointer nothing happens.
  void InvokeHelper(DISPID id, WORD flags, VARTYPE resultType, void* result, const char* paramInfo, ...);

  IDispatch* m_lpDispatch = nullptr;
  bool m_bAutoRelease = true;
};

}  // namespace velmarisii
