// zephfakecom.dll: an in-process automation server for tests. Any class id
// registered with this library as its server is served; what the class
// answers comes from the "ZephFake" key under its class key (see
// FakeServerConfig.h), and every call is appended to the class's log file as
// one line "<name> #<object> <call>".
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <atomic>
#include <string>
#include <vector>

#include "FakeServerConfig.h"
#include "MediaInterfaces.h"

namespace {

std::atomic<LONG> g_locks{0};
std::atomic<LONG> g_serial{0};

std::wstring GuidText(const GUID& id) {
  wchar_t text[40] = {};
  StringFromGUID2(id, text, 40);
  return text;
}

std::string Utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
  return out;
}

// The class's settings, read when its factory is asked for.
struct ClassConfig {
  CLSID classId{};
  std::wstring name;
  std::wstring log;
  bool hasAnswer = false;
  std::wstring answer;
  bool limitInterfaces = false;
  std::vector<IID> interfaces;
  bool failCreate = false;
  HRESULT createResult = S_OK;
  bool hasAppPath = false, hasFriendlyName = false;
  std::wstring appPath, friendlyName;
  long viewValue = 0;

  bool Read(REFCLSID id) {
    classId = id;
    name = GuidText(id);
    std::wstring path = L"CLSID\\" + GuidText(id) + L"\\" + zephfake::kConfigKey;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    std::wstring text;
    if (ReadText(key, zephfake::kName, text)) name = text;
    ReadText(key, zephfake::kLog, log);
    hasAnswer = ReadText(key, zephfake::kAnswer, answer);
    hasAppPath = ReadText(key, zephfake::kAppPath, appPath);
    hasFriendlyName = ReadText(key, zephfake::kFriendlyName, friendlyName);
    DWORD value = 0, size = sizeof(value);
    if (RegQueryValueExW(key, zephfake::kCreateResult, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
        ERROR_SUCCESS) {
      failCreate = true;
      createResult = static_cast<HRESULT>(value);
    }
    size = sizeof(value);
    if (RegQueryValueExW(key, zephfake::kViewValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
        ERROR_SUCCESS)
      viewValue = static_cast<long>(value);
    DWORD type = 0;
    size = 0;
    if (RegQueryValueExW(key, zephfake::kInterfaces, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_MULTI_SZ) {
      std::vector<wchar_t> list(size / sizeof(wchar_t) + 2, L'\0');
      RegQueryValueExW(key, zephfake::kInterfaces, nullptr, nullptr, reinterpret_cast<BYTE*>(list.data()), &size);
      limitInterfaces = true;
      for (const wchar_t* p = list.data(); *p; p += wcslen(p) + 1) {
        IID iid;
        if (SUCCEEDED(IIDFromString(const_cast<wchar_t*>(p), &iid))) interfaces.push_back(iid);
      }
    }
    RegCloseKey(key);
    return true;
  }

  static bool ReadText(HKEY key, const wchar_t* valueName, std::wstring& out) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
      return false;
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
        ERROR_SUCCESS)
      return false;
    out = buffer.data();
    return true;
  }

  void Log(LONG object, const std::wstring& call) const {
    if (log.empty()) return;
    std::string line = Utf8(name + L" #" + std::to_wstring(object) + L" " + call) + "\n";
    HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
  }
};

HRESULT CopyText(const std::wstring& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

class FakeObject : public IVelmarisApp,
                   public IVelmarisViewControl,
                   public IVelmarisMediaMode,
                   public IVelmarisMediaScan,
                   public IVelmarisReserved1,
                   public IVelmarisReserved5,
                   public IVelmarisReserved6,
                   public IVelmarisReserved7 {
 public:
  explicit FakeObject(const ClassConfig& config) : config_(config), serial_(++g_serial), viewValue_(config.viewValue) {
    ++g_locks;
    config_.Log(serial_, L"created");
  }
  virtual ~FakeObject() {
    config_.Log(serial_, L"destroyed");
    --g_locks;
  }

  HRESULT Query(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown))
      *out = static_cast<IVelmarisApp*>(this);
    else if (Answers(iid)) {
      if (IsEqualIID(iid, IID_IVelmarisApp))
        *out = static_cast<IVelmarisApp*>(this);
      else if (IsEqualIID(iid, __uuidof(IVelmarisViewControl)))
        *out = static_cast<IVelmarisViewControl*>(this);
      else if (IsEqualIID(iid, IID_IVelmarisMediaMode))
        *out = static_cast<IVelmarisMediaMode*>(this);
      else if (IsEqualIID(iid, IID_IVelmarisMediaScan))
        *out = static_cast<IVelmarisMediaScan*>(this);
      else if (IsEqualIID(iid, __uuidof(IVelmarisReserved1)))
        *out = static_cast<IVelmarisReserved1*>(this);
      else if (IsEqualIID(iid, __uuidof(IVelmarisReserved5)))
        *out = static_cast<IVelmarisReserved5*>(this);
      else if (IsEqualIID(iid, __uuidof(IVelmarisReserved6)))
        *out = static_cast<IVelmarisReserved6*>(this);
      else if (IsEqualIID(iid, __uuidof(IVelmarisReserved7)))
        *out = static_cast<IVelmarisReserved7*>(this);
    }
    if (!IsEqualIID(iid, IID_IUnknown))
      config_.Log(serial_, L"QueryInterface " + GuidText(iid) + (*out ? L" ok" : L" refused"));
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG Add() { return ++refs_; }
  ULONG Drop() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return Query(iid, out); }
  ULONG STDMETHODCALLTYPE AddRef() override { return Add(); }
  ULONG STDMETHODCALLTYPE Release() override { return Drop(); }

  // IVelmarisApp
  HRESULT STDMETHODCALLTYPE get_AuthenticationCode(BSTR* out) override {
    config_.Log(serial_, L"get_AuthenticationCode");
    if (!config_.hasAnswer) return E_FAIL;
    return CopyText(config_.answer, out);
  }
  HRESULT STDMETHODCALLTYPE get_AppPath(BSTR* out) override {
    config_.Log(serial_, L"get_AppPath");
    return config_.hasAppPath ? CopyText(config_.appPath, out) : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_FriendlyName(BSTR* out) override {
    config_.Log(serial_, L"get_FriendlyName");
    return config_.hasFriendlyName ? CopyText(config_.friendlyName, out) : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE Launch() override {
    config_.Log(serial_, L"Launch");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ActiveApp(BSTR* out) override {
    config_.Log(serial_, L"get_ActiveApp");
    return CopyText(activeApp_, out);
  }
  HRESULT STDMETHODCALLTYPE put_ActiveApp(BSTR value) override {
    activeApp_ = value ? std::wstring(value, SysStringLen(value)) : std::wstring();
    config_.Log(serial_, L"put_ActiveApp " + activeApp_);
    return S_OK;
  }

  // IVelmarisViewControl
  HRESULT STDMETHODCALLTYPE ResetView() override {
    config_.Log(serial_, L"ResetView");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ViewValue(long* out) override { return GetLong(L"get_ViewValue", viewValue_, out); }
  HRESULT STDMETHODCALLTYPE put_ViewValue(long value) override { return PutLong(L"put_ViewValue", viewValue_, value); }

  // IVelmarisMediaMode
  HRESULT STDMETHODCALLTYPE get_PlayerMode(long* out) override { return GetLong(L"get_PlayerMode", mode_, out); }
  HRESULT STDMETHODCALLTYPE put_PlayerMode(long value) override { return PutLong(L"put_PlayerMode", mode_, value); }

  // IVelmarisMediaScan
  HRESULT STDMETHODCALLTYPE get_PlayerScan(long* out) override { return GetLong(L"get_PlayerScan", scan_, out); }
  HRESULT STDMETHODCALLTYPE put_PlayerScan(long value) override { return PutLong(L"put_PlayerScan", scan_, value); }
  HRESULT STDMETHODCALLTYPE get_PlayerTitle(BSTR* out) override {
    config_.Log(serial_, L"get_PlayerTitle");
    return CopyText(L"list " + std::to_wstring(scan_), out);
  }

 private:
  HRESULT GetLong(const wchar_t* call, long value, long* out) const {
    config_.Log(serial_, call + (L" " + std::to_wstring(value)));
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  HRESULT PutLong(const wchar_t* call, long& field, long value) {
    field = value;
    config_.Log(serial_, call + (L" " + std::to_wstring(value)));
    return S_OK;
  }
  bool Answers(REFIID iid) const {
    if (!config_.limitInterfaces) return true;
    for (const IID& allowed : config_.interfaces)
      if (IsEqualIID(allowed, iid)) return true;
    return false;
  }

  ClassConfig config_;
  LONG serial_;
  std::atomic<ULONG> refs_{1};
  std::wstring activeApp_;
  long viewValue_;
  long mode_ = 0;
  long scan_ = 0;
};

class Factory : public IClassFactory {
 public:
  explicit Factory(const ClassConfig& config) : config_(config) { ++g_locks; }
  virtual ~Factory() { --g_locks; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (config_.failCreate) {
      wchar_t code[16];
      swprintf(code, 16, L"%08lx", static_cast<unsigned long>(config_.createResult));
      config_.Log(0, std::wstring(L"creation refused ") + code);
      return config_.createResult;
    }
    auto* object = new FakeObject(config_);
    HRESULT hr = object->Query(iid, out);
    object->Drop();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      ++g_locks;
    else
      --g_locks;
    return S_OK;
  }

 private:
  ClassConfig config_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

extern "C" HRESULT STDAPICALLTYPE FakeDllGetClassObject(REFCLSID classId, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ClassConfig config;
  if (!config.Read(classId)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new Factory(config);
  HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

extern "C" HRESULT STDAPICALLTYPE FakeDllCanUnloadNow() { return g_locks == 0 ? S_OK : S_FALSE; }
