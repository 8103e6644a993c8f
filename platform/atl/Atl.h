// The COM server toolkit of the automation servers: smart pointers and
// strings, the module with its lock count, registrar resources and class
// factory, type library and category registration, and the "AtlAxWin90"
// window that hosts a control.
// A static library: every server links its own copy, so each module keeps
// its own lock count and window class.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <ocidl.h>
#include <servprov.h>
#include <comcat.h>

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Smart pointer for an interface.

template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  CComPtr(T* p) : p(p) {  // NOLINT: implicit like a raw pointer
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
  ~CComPtr() { Release(); }
  CComPtr& operator=(T* other) {
    if (other) other->AddRef();
    Release();
    p = other;
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) {
      Release();
      p = other.p;
      other.p = nullptr;
    }
    return *this;
  }

  operator T*() const { return p; }
  T* operator->() const { return p; }
  // The address for an out parameter; the pointer must be empty.
  T** operator&() { return &p; }
  bool operator!() const { return p == nullptr; }

  void Release() {
    T* old = p;
    p = nullptr;
    if (old) old->Release();
  }
  void Attach(T* other) {
    Release();
    p = other;
  }
  T* Detach() {
    T* old = p;
    p = nullptr;
    return old;
  }
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p;
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!p) return E_POINTER;
    return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out));
  }
  HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
    Release();
    return ::CoCreateInstance(clsid, outer, context, __uuidof(T), reinterpret_cast<void**>(&p));
  }

  T* p = nullptr;
};

// ---------------------------------------------------------------------------
// Owned BSTR.

class CComBSTR {
 public:
  CComBSTR() = default;
  CComBSTR(const wchar_t* text) : m_str(text ? SysAllocString(text) : nullptr) {}  // NOLINT
  CComBSTR(const std::wstring& text) : m_str(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}  // NOLINT
  CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
  CComBSTR(CComBSTR&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
  ~CComBSTR() { Empty(); }
  CComBSTR& operator=(const CComBSTR& other) {
    if (this != std::addressof(other)) {
      BSTR copy = other.Copy();
      Empty();
      m_str = copy;
    }
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& other) noexcept {
    if (this != std::addressof(other)) {
      Empty();
      m_str = other.m_str;
      other.m_str = nullptr;
    }
    return *this;
  }
  CComBSTR& operator=(const wchar_t* text) { return *this = CComBSTR(text); }

  operator BSTR() const { return m_str; }
  // The address for an out parameter; the text must be empty.
  BSTR* operator&() { return &m_str; }
  bool operator!() const { return m_str == nullptr; }

  unsigned int Length() const { return SysStringLen(m_str); }
  BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr; }
  HRESULT CopyTo(BSTR* out) const {
    if (!out) return E_POINTER;
    *out = Copy();
    return (m_str && !*out) ? E_OUTOFMEMORY : S_OK;
  }
  void Empty() {
    SysFreeString(m_str);
    m_str = nullptr;
  }
  void Attach(BSTR text) {
    Empty();
    m_str = text;
  }
  BSTR Detach() {
    BSTR old = m_str;
    m_str = nullptr;
    return old;
  }
  HRESULT ToLower();

  BSTR m_str = nullptr;
};

// ---------------------------------------------------------------------------
// The server module: its lock count and registration work. The registrar
// runs the scripts carried as "REGISTRY" resources (AtlInternal.h gives
// their form); every script gets "MODULE", the module's path, and a map
// names further replacements, ended by an entry with a null key.

struct _ATL_REGMAP_ENTRY {
  LPCOLESTR szKey;
  LPCOLESTR szData;
};

class CComModule {
 public:
  CComModule();
  virtual ~CComModule() = default;
  CComModule(const CComModule&) = delete;
  CComModule& operator=(const CComModule&) = delete;

  LONG Lock() { return InterlockedIncrement(&m_nLockCnt); }
  LONG Unlock() { return InterlockedDecrement(&m_nLockCnt); }
  LONG GetLockCount() const { return m_nLockCnt; }

  HINSTANCE GetModuleInstance() const;  // the module this library is linked into
  HINSTANCE GetResourceInstance() const { return GetModuleInstance(); }

  // Runs the script of this "REGISTRY" resource.
  HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr);
  // The type library of "TYPELIB" resource 1; removing one that is not
  // registered is no failure.
  HRESULT RegisterTypeLib();
  HRESULT UnRegisterTypeLib();

  HRESULT DllCanUnloadNow() const { return m_nLockCnt == 0 ? S_OK : S_FALSE; }

 private:
  LONG m_nLockCnt = 0;
};

CComModule* AtlModule();  // the module object of this server

// Implemented categories of a class, through the system's category
// registrar; removing a category the class does not list is no failure.
HRESULT AtlRegisterImplCategories(REFCLSID clsid, const std::vector<CATID>& categories);
HRESULT AtlUnRegisterImplCategories(REFCLSID clsid, const std::vector<CATID>& categories);

// Joins a COM apartment for a scope when the thread has none.
class CComApartmentScope {
 public:
  CComApartmentScope() : m_joined(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~CComApartmentScope() {
    if (m_joined) CoUninitialize();
  }
  CComApartmentScope(const CComApartmentScope&) = delete;
  CComApartmentScope& operator=(const CComApartmentScope&) = delete;

 private:
  bool m_joined;
};

// ---------------------------------------------------------------------------
// Class factory of one server class T, which has a public constructor and a
// reference count starting at 0 and locks the module while it lives.

template <class T>
class CComClassFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is static: its references lock the module instead.
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(AtlModule()->Lock()); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(AtlModule()->Unlock()); }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    T* object = new (std::nothrow) T();
    if (!object) return E_OUTOFMEMORY;
    object->AddRef();
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      AtlModule()->Lock();
    else
      AtlModule()->Unlock();
    return S_OK;
  }
};

// ---------------------------------------------------------------------------
// Control hosting: the window class "AtlAxWin90". Each such window owns a
// host object that implements IAxWinHostWindow (to create the control in
// it), IObjectWithSite (the site the host's client site forwards service
// requests to), IOleClientSite and IServiceProvider.

MIDL_INTERFACE("B6EA2050-048A-11d1-82B9-00C04FB9942E")
IAxWinHostWindow : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE CreateControl(LPCOLESTR control, HWND window, IStream* stream) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateControlEx(LPCOLESTR control, HWND window, IStream* stream,
                                                    IUnknown** created, REFIID eventsIid, IUnknown* events) = 0;
  virtual HRESULT STDMETHODCALLTYPE AttachControl(IUnknown* control, HWND window) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryControl(REFIID iid, void** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetExternalDispatch(IDispatch* external) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetExternalUIHandler(IUnknown* handler) = 0;
};
__CRT_UUID_DECL(IAxWinHostWindow, 0xB6EA2050, 0x048A, 0x11d1, 0x82, 0xB9, 0x00, 0xC0, 0x4F, 0xB9, 0x94, 0x2E)

inline constexpr wchar_t kAxWinClassName[] = L"AtlAxWin90";

// Registers the host window class for this module; true when it is there.
bool AtlAxWinInit();
// The host object of an "AtlAxWin90" window (of this module).
HRESULT AtlAxGetHost(HWND window, IUnknown** host);
// The control hosted in it.
HRESULT AtlAxGetControl(HWND window, IUnknown** control);
