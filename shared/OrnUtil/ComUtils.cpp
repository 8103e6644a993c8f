#include "ComUtils.h"

#include <objbase.h>
#include <oleauto.h>

#include <new>

#include "Afx.h"

namespace ComUtils {

namespace {

constexpr LCID kUserDefaultLocale = 0x400;
constexpr wchar_t kHiddenWindowClass[] = L"BrantorHiddenWndClass";

// Changes the foreground lock time-out for this session only, neither
// written to the user profile nor broadcast: a crash before the restore
// leaves the user's setting as it was.
class ForegroundLockTimeout {
 public:
  ForegroundLockTimeout() {
    saved_ = SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &value_, 0) != FALSE;
    if (saved_) SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
  }
  ~ForegroundLockTimeout() {
    if (saved_)
      SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(static_cast<UINT_PTR>(value_)),
                            0);
  }
  ForegroundLockTimeout(const ForegroundLockTimeout&) = delete;
  ForegroundLockTimeout& operator=(const ForegroundLockTimeout&) = delete;

 private:
  DWORD value_ = 0;
  bool saved_ = false;
};

// The callers' handlers catch the framework's out-of-memory exception, not
// the standard one, around these reads.
void AssignText(CStdStr<wchar_t>& target, BSTR text) {
  try {
    target.assign(text, SysStringLen(text));
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
}

// What an automation call handed over is freed also when the copy throws.
struct ClearedVariant {
  VARIANT& value;
  ~ClearedVariant() { VariantClear(&value); }
};
struct FreedString {
  BSTR value;
  ~FreedString() { SysFreeString(value); }
};

void WaitUntilIdle(HWND window) {
  DWORD pid = 0;
  if (!window || !GetWindowThreadProcessId(window, &pid) || !pid) return;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
  if (!process) return;
  WaitForInputIdle(process, 500);
  CloseHandle(process);
}

// Invokes the named property as a get without arguments; the caller clears
// the result.
bool GetProperty(IDispatch* object, const wchar_t* name, VARIANT& result) {
  VariantInit(&result);
  if (!object || !name) return false;
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, kUserDefaultLocale, &id))) return false;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  if (FAILED(object->Invoke(id, IID_NULL, kUserDefaultLocale, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                            nullptr))) {
    VariantClear(&result);
    return false;
  }
  return true;
}

bool ClassOf(const wchar_t* progId, CLSID& classId) {
  return progId && SUCCEEDED(CLSIDFromProgID(progId, &classId));
}

}  // namespace

HRESULT TryToGetActiveObject(REFCLSID classId, void*, IUnknown** object) {
  HRESULT hr = GetActiveObject(classId, nullptr, object);
  if (SUCCEEDED(hr)) return hr;

  HWND previous = GetForegroundWindow();
  HWND hidden = FindWindowW(kHiddenWindowClass, nullptr);
  if (!hidden) return hr;
  {
    ForegroundLockTimeout unlocked;
    SetForegroundWindow(hidden);
    // Lets the program that lost the foreground see it before we ask again;
    // a hung program does not stop us.
    if (previous) SendMessageTimeoutW(previous, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, nullptr);
    WaitUntilIdle(previous);
    for (int attempt = 0; attempt < 5; ++attempt) {
      hr = GetActiveObject(classId, nullptr, object);
      if (SUCCEEDED(hr)) break;
      Sleep(200);
    }
    if (previous) SetForegroundWindow(previous);
  }
  return hr;
}

IUnknown* GetActiveAppDispatch(const wchar_t* progId) {
  CLSID classId;
  if (!ClassOf(progId, classId)) return nullptr;
  IUnknown* object = nullptr;
  if (FAILED(TryToGetActiveObject(classId, nullptr, &object))) return nullptr;
  return object;
}

IDispatch* GetAppDispatch(const wchar_t* progId, bool) {
  IUnknown* object = GetActiveAppDispatch(progId);
  if (!object) return nullptr;
  IDispatch* dispatch = nullptr;
  if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) dispatch = nullptr;
  object->Release();
  return dispatch;
}

IDispatch* CreateObject(const wchar_t* progId) {
  CLSID classId;
  if (!ClassOf(progId, classId)) return nullptr;
  IDispatch* dispatch = nullptr;
  if (FAILED(CoCreateInstance(classId, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
    return nullptr;
  return dispatch;
}

IDispatch* FindInROT(const wchar_t* progId) {
  CLSID classId;
  if (!ClassOf(progId, classId)) return nullptr;
  wchar_t classText[40];
  if (!StringFromGUID2(classId, classText, 40)) return nullptr;

  IRunningObjectTable* table = nullptr;
  if (FAILED(GetRunningObjectTable(0, &table))) return nullptr;
  IEnumMoniker* monikers = nullptr;
  if (FAILED(table->EnumRunning(&monikers)) || !monikers) {
    table->Release();
    return nullptr;
  }
  IBindCtx* context = nullptr;
  CreateBindCtx(0, &context);
  IDispatch* found = nullptr;
  IMoniker* moniker = nullptr;
  while (!found && context && monikers->Next(1, &moniker, nullptr) == S_OK) {
    LPOLESTR displayName = nullptr;
    if (FAILED(moniker->GetDisplayName(context, nullptr, &displayName)) || !displayName) {
      moniker->Release();
      break;
    }
    if (wcsstr(displayName, classText)) {
      IUnknown* object = nullptr;
      if (table->GetObject(moniker, &object) == S_OK && object) {
        if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&found)))) found = nullptr;
        object->Release();
      }
    }
    CoTaskMemFree(displayName);
    moniker->Release();
  }
  if (context) context->Release();
  monikers->Release();
  table->Release();
  return found;
}

// The pointer-valued reads take the value only when the variant holds that
// kind: another kind would be read as an address.
IDispatch* GetDisp(IDispatch* object, const wchar_t* name) {
  VARIANT result;
  if (!GetProperty(object, name, result)) return nullptr;
  IDispatch* dispatch = nullptr;
  if (V_VT(&result) == VT_DISPATCH && V_DISPATCH(&result)) {
    dispatch = V_DISPATCH(&result);
    dispatch->AddRef();
  }
  VariantClear(&result);
  return dispatch;
}

CStdStr<wchar_t> GetPropW(IDispatch* object, const wchar_t* name) {
  VARIANT result;
  CStdStr<wchar_t> text;
  if (!GetProperty(object, name, result)) return text;
  const ClearedVariant cleared{result};
  if (V_VT(&result) == VT_BSTR && V_BSTR(&result)) AssignText(text, V_BSTR(&result));
  return text;
}

LONG GetPropLong(IDispatch* object, const wchar_t* name) {
  VARIANT result;
  if (!GetProperty(object, name, result)) return 0;
  const LONG value = V_I4(&result);
  VariantClear(&result);
  return value;
}

bool GetPropBool(IDispatch* object, const wchar_t* name) {
  VARIANT result;
  if (!GetProperty(object, name, result)) return false;
  const bool value = V_BOOL(&result) == VARIANT_TRUE;
  VariantClear(&result);
  return value;
}

bool SetPropBool(IDispatch* object, const wchar_t* name, bool value) {
  if (!object || !name) return false;
  VARIANT argument;
  VariantInit(&argument);
  V_VT(&argument) = VT_BOOL;
  V_BOOL(&argument) = value ? VARIANT_TRUE : VARIANT_FALSE;
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, kUserDefaultLocale, &id))) return false;
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS parameters = {&argument, &putId, 1, 1};
  return SUCCEEDED(object->Invoke(id, IID_NULL, kUserDefaultLocale, DISPATCH_PROPERTYPUT, &parameters, nullptr,
                                  nullptr, nullptr));
}

CStdStr<wchar_t> GetObjName(IDispatch* object) {
  CStdStr<wchar_t> name;
  if (!object) return name;
  ITypeInfo* info = nullptr;
  if (FAILED(object->GetTypeInfo(0, 0, &info)) || !info) return name;
  BSTR text = nullptr;
  const bool named = SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &text, nullptr, nullptr, nullptr)) && text;
  info->Release();
  const FreedString freed{text};
  if (named) AssignText(name, text);
  return name;
}

}  // namespace ComUtils
