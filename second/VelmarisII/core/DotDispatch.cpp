#include "DotDispatch.h"

#include <oleauto.h>

#include <cstdarg>
#include <cstring>
#include <new>
#include <vector>

namespace velmarisii {

DotOleDispatchException::DotOleDispatchException(const wchar_t* description, UINT helpContext, WORD errorCode)
    : m_wCode(errorCode),
      m_strDescription(description ? description : L""),
      m_dwHelpContext(helpContext ? 0x60000 + helpContext : 0),
      m_scError(errorCode ? 0 : E_UNEXPECTED) {}

bool DotOleDispatchException::GetErrorMessage(wchar_t* out, UINT maximum, UINT* helpContext) {
  if (out && maximum) {
    const size_t length = m_strDescription.size() < maximum - 1 ? m_strDescription.size() : maximum - 1;
    wmemcpy(out, m_strDescription.c_str(), length);
    out[length] = L'\0';
  }
  if (helpContext) *helpContext = 0;
  return true;
}

DotDispatchDriver& DotDispatchDriver::operator=(const DotDispatchDriver& other) {
  if (this != &other) {
    IDispatch* shared = other.m_lpDispatch;
    if (shared) shared->AddRef();
    ReleaseDispatch();
    m_lpDispatch = shared;
    m_bAutoRelease = true;
  }
  return *this;
}

void DotDispatchDriver::AttachDispatch(IDispatch* dispatch, bool autoRelease) {
  ReleaseDispatch();
  m_lpDispatch = dispatch;
  m_bAutoRelease = autoRelease;
}

void DotDispatchDriver::ReleaseDispatch() {
  if (m_lpDispatch && m_bAutoRelease) m_lpDispatch->Release();
  m_lpDispatch = nullptr;
}

namespace {

std::wstring TakeBstr(BSTR text) {
  std::wstring copy = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
  SysFreeString(text);
  return copy;
}

// One argument taken from the list as its type byte says; false for a type
// outside the table, which takes nothing.
bool TakeArgument(VARIANT& v, BYTE type, va_list& list) {
  const bool byRef = (type & 0x40) != 0;
  const VARTYPE vt = type & 0x3F;
  if (byRef) {
    switch (vt) {
      case VT_I2: case VT_UI2: case VT_I4: case VT_ERROR: case VT_UI4: case VT_R4: case VT_R8: case VT_DATE:
      case VT_CY: case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN: case VT_VARIANT: case VT_I1: case VT_UI1:
      case VT_I8: case VT_UI8:
        V_VT(&v) = vt | VT_BYREF;
        V_BYREF(&v) = va_arg(list, void*);
        return true;
      case VT_BOOL: {
        int* flag = va_arg(list, int*);
        *flag = *flag ? 0xFFFF : 0;  // the low half is the VARIANT_BOOL the call sees
        V_VT(&v) = VT_BOOL | VT_BYREF;
        V_BOOLREF(&v) = reinterpret_cast<VARIANT_BOOL*>(flag);
        return true;
      }
      default:
        return false;
    }
  }
  V_VT(&v) = vt;
  switch (vt) {
    case VT_I2: case VT_UI2: V_I2(&v) = static_cast<SHORT>(va_arg(list, int)); return true;
    case VT_I4: case VT_ERROR: case VT_UI4: V_I4(&v) = va_arg(list, LONG); return true;
    case VT_R4: V_R4(&v) = static_cast<float>(va_arg(list, double)); return true;
    case VT_R8: case VT_DATE: V_I8(&v) = va_arg(list, LONGLONG); return true;
    case VT_CY: V_CY(&v) = *va_arg(list, CY*); return true;
    case VT_BSTR: {
      const wchar_t* text = va_arg(list, const wchar_t*);
      V_BSTR(&v) = SysAllocString(text);
      if (text && !V_BSTR(&v)) throw kDotDispatchMemoryException;
      return true;
    }
    case VT_DISPATCH: case VT_UNKNOWN: V_UNKNOWN(&v) = va_arg(list, IUnknown*); return true;
    case VT_BOOL: V_BOOL(&v) = va_arg(list, int) ? VARIANT_TRUE : VARIANT_FALSE; return true;
    case VT_VARIANT: {
      const VARIANT* from = va_arg(list, const VARIANT*);
      VariantInit(&v);
      if (from) v = *from;
      return true;
    }
    case VT_I1: case VT_UI1: V_UI1(&v) = static_cast<BYTE>(va_arg(list, int)); return true;
    case VT_I8: case VT_UI8: V_I8(&v) = va_arg(list, LONGLONG); return true;
    default:
      V_VT(&v) = VT_EMPTY;
      return false;
  }
}

void StoreResult(VARIANT& answer, VARTYPE type, void* result) {
  switch (type) {
    case VT_I2: case VT_UI2: *static_cast<SHORT*>(result) = V_I2(&answer); break;
    case VT_I4: case VT_R4: case VT_ERROR: case VT_UI4: *static_cast<LONG*>(result) = V_I4(&answer); break;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8:
      *static_cast<LONGLONG*>(result) = V_I8(&answer);
      break;
    case VT_DISPATCH: case VT_UNKNOWN: *static_cast<IUnknown**>(result) = V_UNKNOWN(&answer); return;  // the caller's
    case VT_BSTR: *static_cast<std::wstring*>(result) = TakeBstr(V_BSTR(&answer)); return;
    case VT_BOOL: *static_cast<int*>(result) = V_BOOL(&answer) != VARIANT_FALSE ? 1 : 0; break;
    case VT_VARIANT: *static_cast<VARIANT*>(result) = answer; return;  // the caller's
    case VT_I1: case VT_UI1: *static_cast<BYTE*>(result) = V_UI1(&answer); break;
    default: break;
  }
  VariantClear(&answer);
}

}  // namespace

void DotDispatchDriver::InvokeHelper(DISPID id, WORD flags, VARTYPE resultType, void* result, const char* paramInfo,
                                     ...) {
  if (!m_lpDispatch) return;
  // Only the texts made here are freed: a VARIANT argument is the caller's.
  std::vector<VARIANT> taken;
  std::vector<BSTR> made;
  va_list list;
  va_start(list, paramInfo);
  try {
    for (const char* p = paramInfo ? paramInfo : ""; *p; ++p) {
      VARIANT v;
      VariantInit(&v);
      if (!TakeArgument(v, static_cast<BYTE>(*p), list)) continue;
      taken.push_back(v);
      if (static_cast<BYTE>(*p) == VT_BSTR) made.push_back(V_BSTR(&v));
    }
  } catch (...) {
    va_end(list);
    for (BSTR text : made) SysFreeString(text);
    throw;
  }
  va_end(list);
  std::vector<VARIANT> arguments(taken.rbegin(), taken.rend());  // Invoke takes them last to first
  DISPPARAMS params{arguments.empty() ? nullptr : arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
  DISPID named = DISPID_PROPERTYPUT;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  VARIANT answer;
  VariantInit(&answer);
  EXCEPINFO info{};
  UINT argumentError = 0;
  const HRESULT hr = m_lpDispatch->Invoke(id, IID_NULL, 0, flags, &params, resultType == VT_EMPTY ? nullptr : &answer,
                                          &info, &argumentError);
  for (BSTR text : made) SysFreeString(text);
  if (FAILED(hr)) {
    VariantClear(&answer);
    if (hr == DISP_E_EXCEPTION) {
      if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
      auto* error = new (std::nothrow) DotOleDispatchException(nullptr, 0, info.wCode);
      const std::wstring source = TakeBstr(info.bstrSource);
      const std::wstring description = TakeBstr(info.bstrDescription);
      const std::wstring helpFile = TakeBstr(info.bstrHelpFile);
      if (!error) throw kDotDispatchMemoryException;
      error->m_strSource = source;
      error->m_strDescription = description;
      error->m_strHelpFile = helpFile;
      error->m_dwHelpContext = info.dwHelpContext;
      error->m_scError = info.scode;
      throw error;
    }
    throw new DotOleException(hr);
  }
  if (resultType == VT_EMPTY) return;
  if (resultType != VT_VARIANT) {
    const HRESULT changed = VariantChangeType(&answer, &answer, 0, resultType);
    if (FAILED(changed)) {
      VariantClear(&answer);
      throw new DotOleException(changed);
    }
  }
  StoreResult(answer, resultType, result);
}

}  // namespace velmarisii
