// Late-bound automation through a held dispatch interface: the driver
// object that generated wrapper classes derive from, and the exception its
// failures raise.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "Afx.h"

class AFXLITE_API COleException : public CException {
  DECLARE_DYNAMIC(COleException)
 public:
  explicit COleException(SCODE code = S_OK, BOOL autoDelete = TRUE) : CException(autoDelete), m_sc(code) {}
  // The code an exception carries (E_UNEXPECTED for other kinds).
  static SCODE Process(const CException* e);

  SCODE m_sc;
};
[[noreturn]] AFXLITE_API void AfxThrowOleException(SCODE code);

// Parameter lists of InvokeHelper: one type byte per argument, as the
// argument is passed (VTS_I2 as an int, VTS_BSTR as const wchar_t*).
#define VTS_NONE ""
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_BSTR "\x08"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"  // passed as const VARIANT*

class AFXLITE_API COleDispatchDriver {
 public:
  COleDispatchDriver();
  // Takes the pointer over without a reference of its own.
  explicit COleDispatchDriver(LPDISPATCH dispatch, BOOL autoRelease = TRUE);
  // Shares the other's pointer with a reference of its own.
  COleDispatchDriver(const COleDispatchDriver& other);
  ~COleDispatchDriver();
  const COleDispatchDriver& operator=(const COleDispatchDriver& other);

  // A new object of the class; failure details go to error when given.
  BOOL CreateDispatch(REFCLSID classId, COleException* error = nullptr);
  BOOL CreateDispatch(LPCWSTR progId, COleException* error = nullptr);
  void AttachDispatch(LPDISPATCH dispatch, BOOL autoRelease = TRUE);
  LPDISPATCH DetachDispatch();
  // Releases the pointer when auto release is on; the driver holds none after.
  void ReleaseDispatch();

  // Invokes the member with the arguments paramInfo describes; a failure
  // raises a COleException*. Results: VT_EMPTY (none), VT_I4 (long*),
  // VT_BOOL (BOOL*), VT_BSTR (BSTR*, the caller's), VT_DISPATCH (LPDISPATCH*,
  // the caller's reference). Arguments: VT_I2, VT_INT, VT_I4, VT_BOOL, VT_BSTR,
  // VT_VARIANT (copied).
  void InvokeHelper(DISPID id, WORD flags, VARTYPE resultType, void* result, const BYTE* paramInfo, ...);

  LPDISPATCH m_lpDispatch;
  BOOL m_bAutoRelease;
};
