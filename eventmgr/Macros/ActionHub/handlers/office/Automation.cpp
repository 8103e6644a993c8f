#include "Automation.h"

#include <oleauto.h>

#include <algorithm>

#include "ComUtils.h"

namespace orn {

HRESULT CallMethod(IDispatch* object, const wchar_t* name, std::vector<VARIANT> arguments, VARIANT* result) {
  HRESULT hr = E_POINTER;
  if (object && name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (SUCCEEDED(hr)) {
      // Invoke takes them last to first.
      std::reverse(arguments.begin(), arguments.end());
      DISPPARAMS params{arguments.empty() ? nullptr : arguments.data(), nullptr, static_cast<UINT>(arguments.size()),
                        0};
      if (result) VariantInit(result);
      hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    }
  }
  for (VARIANT& argument : arguments) VariantClear(&argument);
  return hr;
}

VARIANT TextArgument(const wchar_t* text) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = SysAllocString(text ? text : L"");
  return v;
}

VARIANT IntArgument(LONG value) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_I4;
  V_I4(&v) = value;
  return v;
}

VARIANT CopyArgument(const VARIANT& value) {
  VARIANT v;
  VariantInit(&v);
  VariantCopy(&v, const_cast<VARIANT*>(&value));
  return v;
}

IDispatch* RunningDispatch(REFCLSID classId) {
  IUnknown* unknown = nullptr;
  if (FAILED(ComUtils::TryToGetActiveObject(classId, nullptr, &unknown)) || !unknown) return nullptr;
  IDispatch* dispatch = nullptr;
  unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  unknown->Release();
  return dispatch;
}

}  // namespace orn
