#include "AfxDisp.h"

#include <objbase.h>
#include <oleauto.h>

#include <cstdarg>
#include <cstring>
#include <vector>

IMPLEMENT_DYNAMIC(COleException, CException)

SCODE COleException::Process(const CException* e) {
  const auto* ole = dynamic_cast<const COleException*>(e);
  return ole ? ole->m_sc : E_UNEXPECTED;
}

void AfxThrowOleException(SCODE code) { throw new COleException(code); }

COleDispatchDriver::COleDispatchDriver() : m_lpDispatch(nullptr), m_bAutoRelease(TRUE) {}

COleDispatchDriver::COleDispatchDriver(LPDISPATCH dispatch, BOOL autoRelease)
    : m_lpDispatch(dispatch), m_bAutoRelease(autoRelease) {}

COleDispatchDriver::COleDispatchDriver(const COleDispatchDriver& other)
    : m_lpDispatch(other.m_lpDispatch), m_bAutoRelease(TRUE) {
  if (m_lpDispatch) m_lpDispatch->AddRef();
}

COleDispatchDriver::~COleDispatchDriver() { ReleaseDispatch(); }

const COleDispatchDriver& COleDispatchDriver::operator=(const COleDispatchDriver& other) {
  if (this != &other) {
    LPDISPATCH shared = other.m_lpDispatch;
    if (shared) shared->AddRef();
    ReleaseDispatch();
    m_lpDispatch = shared;
    m_bAutoRelease = TRUE;
  }
  return *this;
}

BOOL COleDispatchDriver::CreateDispatch(REFCLSID classId, COleException* error) {
  ReleaseDispatch();
  LPDISPATCH dispatch = nullptr;
  const HRESULT hr =
      CoCreateInstance(classId, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  if (FAILED(hr)) {
    if (error) error->m_sc = hr;
    return FALSE;
  }
  AttachDispatch(dispatch, TRUE);
  return TRUE;
}

BOOL COleDispatchDriver::CreateDispatch(LPCWSTR progId, COleException* error) {
  CLSID classId{};
  const HRESULT hr = progId ? CLSIDFromProgID(progId, &classId) : E_INVALIDARG;
  if (FAILED(hr)) {
    if (error) error->m_sc = hr;
    return FALSE;
  }
  return CreateDispatch(classId, error);
}

void COleDispatchDriver::AttachDispatch(LPDISPATCH dispatch, BOOL autoRelease) {
  ReleaseDispatch();
  m_lpDispatch = dispatch;
  m_bAutoRelease = autoRelease;
}

LPDISPATCH COleDispatchDriver::DetachDispatch() {
  LPDISPATCH dispatch = m_lpDispatch;
  m_lpDispatch = nullptr;
  return dispatch;
}

void COleDispatchDriver::ReleaseDispatch() {
  if (m_lpDispatch && m_bAutoRelease) m_lpDispatch->Release();
  m_lpDispatch = nullptr;
}

void COleDispatchDriver::InvokeHelper(DISPID id, WORD flags, VARTYPE resultType, void* result, const BYTE* paramInfo,
                                      ...) {
  if (!m_lpDispatch) AfxThrowOleException(E_POINTER);
  const size_t count = paramInfo ? strlen(reinterpret_cast<const char*>(paramInfo)) : 0;
  // Invoke takes the arguments last to first.
  std::vector<VARIANT> arguments(count);
  va_list list;
  va_start(list, paramInfo);
  for (size_t i = 0; i < count; ++i) {
    VARIANT& v = arguments[count - 1 - i];
    VariantInit(&v);
    switch (paramInfo[i]) {
      case VT_I2:
        V_VT(&v) = VT_I2;
        V_I2(&v) = static_cast<SHORT>(va_arg(list, int));
        break;
      case VT_I4:
        V_VT(&v) = VT_I4;
        V_I4(&v) = va_arg(list, long);
        break;
      case VT_INT:
        V_VT(&v) = VT_INT;
        V_INT(&v) = va_arg(list, int);
        break;
      case VT_BOOL:
        V_VT(&v) = VT_BOOL;
        V_BOOL(&v) = va_arg(list, BOOL) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case VT_VARIANT: {
        const VARIANT* given = va_arg(list, const VARIANT*);
        if (given) VariantCopy(&v, const_cast<VARIANT*>(given));
        break;
      }
      case VT_BSTR: {
        const wchar_t* text = va_arg(list, const wchar_t*);
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocString(text ? text : L"");
        break;
      }
      default:
        va_end(list);
        for (VARIANT& made : arguments) VariantClear(&made);
        AfxThrowOleException(DISP_E_BADVARTYPE);
    }
  }
  va_end(list);
  DISPPARAMS params{count ? arguments.data() : nullptr, nullptr, static_cast<UINT>(count), 0};
  DISPID named = DISPID_PROPERTYPUT;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  VARIANT answer;
  VariantInit(&answer);
  const HRESULT hr = m_lpDispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                          resultType == VT_EMPTY ? nullptr : &answer, nullptr, nullptr);
  for (VARIANT& made : arguments) VariantClear(&made);
  if (FAILED(hr)) AfxThrowOleException(hr);
  if (resultType == VT_EMPTY) return;
  const HRESULT changed = VariantChangeType(&answer, &answer, 0, resultType);
  if (FAILED(changed)) {
    VariantClear(&answer);
    AfxThrowOleException(changed);
  }
  switch (resultType) {
    case VT_I4: *static_cast<long*>(result) = V_I4(&answer); break;
    case VT_BOOL: *static_cast<BOOL*>(result) = V_BOOL(&answer) != VARIANT_FALSE; break;
    case VT_BSTR: *static_cast<BSTR*>(result) = V_BSTR(&answer); return;  // the caller's now
    case VT_DISPATCH: *static_cast<LPDISPATCH*>(result) = V_DISPATCH(&answer); return;  // the caller's now
    default: break;
  }
  VariantClear(&answer);
}
