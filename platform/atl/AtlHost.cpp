// The "AtlAxWin90" control-host window and its host object.
#include "Atl.h"
#include "AtlInternal.h"

namespace {

class CAxHost final : public IAxWinHostWindow, public IObjectWithSite, public IOleClientSite, public IServiceProvider {
 public:
  explicit CAxHost(HWND window) : m_window(window) {}

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == __uuidof(IAxWinHostWindow))
      *out = static_cast<IAxWinHostWindow*>(this);
    else if (iid == IID_IObjectWithSite)
      *out = static_cast<IObjectWithSite*>(this);
    else if (iid == IID_IOleClientSite)
      *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IServiceProvider)
      *out = static_cast<IServiceProvider*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }

  // IAxWinHostWindow
  STDMETHODIMP CreateControl(LPCOLESTR control, HWND window, IStream* stream) override {
    CComPtr<IUnknown> created;
    return CreateControlEx(control, window, stream, &created, IID_NULL, nullptr);
  }
  STDMETHODIMP CreateControlEx(LPCOLESTR control, HWND window, IStream* stream, IUnknown** created, REFIID,
                               IUnknown*) override {
    if (created) *created = nullptr;
    if (!control) return E_INVALIDARG;
    CLSID clsid;
    HRESULT hr = CLSIDFromString(control, &clsid);
    if (FAILED(hr)) hr = CLSIDFromProgID(control, &clsid);
    if (FAILED(hr)) return hr;
    CComPtr<IUnknown> object;
    hr = object.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER);
    if (FAILED(hr)) return hr;
    hr = AttachControl(object, window);
    if (FAILED(hr)) return hr;
    CComPtr<IPersistStreamInit> persist;
    if (SUCCEEDED(object.QueryInterface(&persist))) {
      hr = stream ? persist->Load(stream) : persist->InitNew();
      if (FAILED(hr)) {
        DetachControl();
        return hr;
      }
    }
    if (created) object.CopyTo(created);
    return S_OK;
  }
  // The control learns its client site first: a control that serves a
  // remote host asks the site for it at that moment.
  STDMETHODIMP AttachControl(IUnknown* control, HWND window) override {
    if (!control) return E_INVALIDARG;
    DetachControl();
    if (window) m_window = window;
    m_control = control;
    CComPtr<IOleObject> ole;
    if (SUCCEEDED(m_control.QueryInterface(&ole))) {
      HRESULT hr = ole->SetClientSite(this);
      if (FAILED(hr)) {
        m_control.Release();
        return hr;
      }
    }
    return S_OK;
  }
  STDMETHODIMP QueryControl(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return m_control ? m_control->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  STDMETHODIMP SetExternalDispatch(IDispatch*) override { return E_NOTIMPL; }
  STDMETHODIMP SetExternalUIHandler(IUnknown*) override { return E_NOTIMPL; }

  // IObjectWithSite
  STDMETHODIMP SetSite(IUnknown* site) override {
    m_site = site;
    return S_OK;
  }
  STDMETHODIMP GetSite(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return m_site ? m_site->QueryInterface(iid, out) : E_FAIL;
  }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IServiceProvider: service requests go to the site.
  STDMETHODIMP QueryService(REFGUID service, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    CComPtr<IServiceProvider> provider;
    if (!m_site || FAILED(m_site.QueryInterface(&provider))) return E_NOINTERFACE;
    return provider->QueryService(service, iid, out);
  }

  // The window goes: the control lets go of this site.
  void DetachControl() {
    if (!m_control) return;
    CComPtr<IOleObject> ole;
    if (SUCCEEDED(m_control.QueryInterface(&ole))) {
      ole->Close(OLECLOSE_NOSAVE);
      ole->SetClientSite(nullptr);
    }
    m_control.Release();
  }
  void Shutdown() {
    DetachControl();
    m_site.Release();
  }

 private:
  ~CAxHost() = default;

  LONG m_refs = 1;
  HWND m_window;
  CComPtr<IUnknown> m_control;
  CComPtr<IUnknown> m_site;
};

LRESULT CALLBACK AxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      auto* host = new (std::nothrow) CAxHost(window);
      if (!host) return -1;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
      return 0;
    }
    case WM_NCDESTROY: {
      auto* host = reinterpret_cast<CAxHost*>(SetWindowLongPtrW(window, GWLP_USERDATA, 0));
      if (host) {
        host->Shutdown();
        host->Release();
      }
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

CAxHost* HostOf(HWND window) {
  if (!IsWindow(window) || GetClassLongPtrW(window, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(&AxWindowProc))
    return nullptr;
  return reinterpret_cast<CAxHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

bool AtlAxWinInit() {
  WNDCLASSEXW existing = {sizeof existing};
  if (GetClassInfoExW(AtlThisModule(), kAxWinClassName, &existing)) return true;
  WNDCLASSEXW wc = {sizeof wc};
  wc.lpfnWndProc = AxWindowProc;
  wc.hInstance = AtlThisModule();
  wc.lpszClassName = kAxWinClassName;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HRESULT AtlAxGetHost(HWND window, IUnknown** host) {
  if (!host) return E_POINTER;
  *host = nullptr;
  CAxHost* object = HostOf(window);
  if (!object) return E_FAIL;
  return object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(host));
}

HRESULT AtlAxGetControl(HWND window, IUnknown** control) {
  if (!control) return E_POINTER;
  *control = nullptr;
  CAxHost* object = HostOf(window);
  if (!object) return E_FAIL;
  return object->QueryControl(IID_IUnknown, reinterpret_cast<void**>(control));
}
