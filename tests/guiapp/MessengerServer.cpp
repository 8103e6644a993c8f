#include "MessengerServer.h"

#include <oleauto.h>

// The interface ids are defined here.
#include <initguid.h>

#include "ZephMessenger.h"
#include "StaticClassFactory.h"

namespace {

constexpr CLSID kMessengerClass = {0xF81CD990, 0x910B, 0x4BBF, {0x9C, 0xB3, 0x6A, 0x77, 0xF3, 0xD6, 0x97, 0xB3}};

HWND g_main = nullptr;
LONG g_status = 0;

// IUnknown and IDispatch of the served objects: late binding is not
// served (the clients bind by table entry); the proxies come from the
// registered library.
template <class Interface>
class DualObject : public Interface {
 public:
  explicit DualObject(LONG refs) : refs_(refs) {}
  virtual ~DualObject() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != __uuidof(Interface)) return E_NOINTERFACE;
    *out = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 private:
  LONG refs_;
};

class WindowObject final : public DualObject<IZephMessengerWindow> {
 public:
  WindowObject() : DualObject(1) {}
  HRESULT STDMETHODCALLTYPE Unused7() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Handle(LONG* value) override {
    if (!value) return E_POINTER;
    *value = static_cast<LONG>(reinterpret_cast<LONG_PTR>(g_main));
    return S_OK;
  }
};

#define ZEPH_UNUSED(n) \
  HRESULT STDMETHODCALLTYPE Unused##n() override { return E_NOTIMPL; }

WindowObject* g_window = nullptr;

class MessengerObject final : public DualObject<IZephMessenger> {
 public:
  MessengerObject() : DualObject(1) {}  // lives as long as the program
  HRESULT STDMETHODCALLTYPE get_Window(IDispatch** value) override {
    if (!value) return E_POINTER;
    g_window->AddRef();
    *value = g_window;
    return S_OK;
  }
  ZEPH_UNUSED(8) ZEPH_UNUSED(9) ZEPH_UNUSED(10) ZEPH_UNUSED(11) ZEPH_UNUSED(12) ZEPH_UNUSED(13) ZEPH_UNUSED(14)
  ZEPH_UNUSED(15) ZEPH_UNUSED(16) ZEPH_UNUSED(17) ZEPH_UNUSED(18) ZEPH_UNUSED(19) ZEPH_UNUSED(20) ZEPH_UNUSED(21)
  ZEPH_UNUSED(22) ZEPH_UNUSED(23) ZEPH_UNUSED(24) ZEPH_UNUSED(25) ZEPH_UNUSED(26) ZEPH_UNUSED(27) ZEPH_UNUSED(28)
  ZEPH_UNUSED(29)
  HRESULT STDMETHODCALLTYPE get_MyStatus(LONG* value) override {
    if (!value) return E_POINTER;
    *value = g_status;
    return S_OK;
  }
};

#undef ZEPH_UNUSED

MessengerObject* g_messenger = nullptr;

zephtest::StaticClassFactory g_factory([](REFIID iid, void** out) { return g_messenger->QueryInterface(iid, out); });
DWORD g_cookie = 0;

}  // namespace

HRESULT StartMessengerServer(HWND mainWindow, LONG status) {
  g_main = mainWindow;
  g_status = status;
  if (!g_messenger) {
    g_messenger = new MessengerObject;
    g_window = new WindowObject;
    // Held from here on, the objects' stubs never go: in Wine the last
    // release of a stub unregisters its interface and waits on this thread
    // for the interface's calls, while a client's next call waits for this
    // thread to take it (both sides hung for good).
    CoLockObjectExternal(g_messenger, TRUE, FALSE);
    CoLockObjectExternal(g_window, TRUE, FALSE);
  }
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  wchar_t* slash = wcsrchr(path, L'\\');
  if (!length || !slash) return E_FAIL;
  wcscpy(slash + 1, L"zephmessenger.tlb");
  ITypeLib* library = nullptr;
  HRESULT hr = LoadTypeLibEx(path, REGKIND_REGISTER, &library);
  if (FAILED(hr)) return hr;
  library->Release();
  return CoRegisterClassObject(kMessengerClass, &g_factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &g_cookie);
}

void SetMessengerStatus(LONG status) { g_status = status; }

void StopMessengerServer() {
  if (g_cookie) CoRevokeClassObject(g_cookie);
  g_cookie = 0;
}
