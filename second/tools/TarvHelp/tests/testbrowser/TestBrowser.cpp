// A stand-in for the WebBrowser control in the help viewer's tests. It serves
// what OleCreate and the viewer call, makes a child window for the page and
// plays a test page: each line of the page file is one step, run from its
// own posted message as a page script's calls would arrive:
//   call NAME [str:TEXT | i4:N | r8:X | noblock]   method call on the external object
//   get NAME [i4:N]                                 the same as a property read
//   complete                                        NavigateComplete2, DocumentComplete
//   error STATUS                                    NavigateError
//   state                                           logs the host window's state
//   mark TEXT                                       logs TEXT
// A page that cannot be read plays "error" with the not-found status. Every
// call of the host and every answer goes to the log file named by the
// environment variable TARV_TEST_BROWSER_LOG.
#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <olectl.h>
#include <ole2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

HMODULE g_module = nullptr;
constexpr UINT kStepMessage = WM_APP + 1;

void Log(const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  wchar_t path[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"TARV_TEST_BROWSER_LOG", path, MAX_PATH)) return;
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string text = std::string(line) + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

std::string Utf8(const wchar_t* w) {
  if (!w) return "(null)";
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
  return w;
}

LRESULT CALLBACK PageWndProc(HWND, UINT, WPARAM, LPARAM);

#define NOTIMPL(sig) \
  STDMETHODIMP sig override { return E_NOTIMPL; }

class TestBrowser : public IOleObject,
                    public IOleInPlaceObject,
                    public IWebBrowser2,
                    public IConnectionPointContainer,
                    public IConnectionPoint,
                    public IPersistStorage {
 public:
  TestBrowser() {
    player_ = CreateWindowExW(0, L"TarvTestPage", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_module, this);
    Log("created");
  }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleObject)
      *out = static_cast<IOleObject*>(this);
    else if (iid == IID_IOleInPlaceObject || iid == IID_IOleWindow)
      *out = static_cast<IOleInPlaceObject*>(this);
    else if (iid == IID_IWebBrowser2 || iid == IID_IWebBrowser || iid == IID_IWebBrowserApp || iid == IID_IDispatch)
      *out = static_cast<IWebBrowser2*>(this);
    else if (iid == IID_IConnectionPointContainer)
      *out = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_IPersistStorage || iid == IID_IPersist)
      *out = static_cast<IPersistStorage*>(this);
    else {
      wchar_t text[64] = {};
      StringFromGUID2(iid, text, 64);
      Log("QueryInterface %s E_NOINTERFACE", Utf8(text).c_str());
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }  // lives as long as the process

  // IOleObject
  STDMETHODIMP SetClientSite(IOleClientSite* site) override {
    site_ = site;
    if (site_) site_->AddRef();
    Log("SetClientSite %s", site ? "site" : "null");
    return S_OK;
  }
  STDMETHODIMP GetClientSite(IOleClientSite** site) override {
    *site = site_;
    if (site_) site_->AddRef();
    return S_OK;
  }
  STDMETHODIMP SetHostNames(LPCOLESTR app, LPCOLESTR object) override {
    Log("SetHostNames %s %s", Utf8(app).c_str(), Utf8(object).c_str());
    return S_OK;
  }
  STDMETHODIMP Close(DWORD) override { return S_OK; }
  NOTIMPL(SetMoniker(DWORD, IMoniker*))
  NOTIMPL(GetMoniker(DWORD, DWORD, IMoniker**))
  NOTIMPL(InitFromData(IDataObject*, BOOL, DWORD))
  NOTIMPL(GetClipboardData(DWORD, IDataObject**))
  STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) override;
  NOTIMPL(EnumVerbs(IEnumOLEVERB**))
  STDMETHODIMP Update() override { return S_OK; }
  STDMETHODIMP IsUpToDate() override { return S_OK; }
  NOTIMPL(GetUserClassID(CLSID*))
  NOTIMPL(GetUserType(DWORD, LPOLESTR*))
  NOTIMPL(SetExtent(DWORD, SIZEL*))
  NOTIMPL(GetExtent(DWORD, SIZEL*))
  NOTIMPL(Advise(IAdviseSink*, DWORD*))
  NOTIMPL(Unadvise(DWORD))
  NOTIMPL(EnumAdvise(IEnumSTATDATA**))
  STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
    *status = 0;
    return S_OK;
  }
  NOTIMPL(SetColorScheme(LOGPALETTE*))

  // IOleInPlaceObject
  STDMETHODIMP GetWindow(HWND* window) override {
    *window = page_;
    return page_ ? S_OK : E_FAIL;
  }
  NOTIMPL(ContextSensitiveHelp(BOOL))
  STDMETHODIMP InPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP UIDeactivate() override { return S_OK; }
  STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override {
    Log("SetObjectRects %ld %ld %ld %ld clip %ld %ld %ld %ld", position->left, position->top, position->right,
        position->bottom, clip->left, clip->top, clip->right, clip->bottom);
    if (page_)
      MoveWindow(page_, position->left, position->top, position->right - position->left,
                 position->bottom - position->top, TRUE);
    return S_OK;
  }
  NOTIMPL(ReactivateAndUndo())

  // IDispatch of the browser
  NOTIMPL(GetTypeInfoCount(UINT*))
  NOTIMPL(GetTypeInfo(UINT, LCID, ITypeInfo**))
  NOTIMPL(GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*))
  NOTIMPL(Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*))
  // IWebBrowser
  NOTIMPL(GoBack())
  NOTIMPL(GoForward())
  NOTIMPL(GoHome())
  NOTIMPL(GoSearch())
  STDMETHODIMP Navigate(BSTR url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override;
  NOTIMPL(Refresh())
  NOTIMPL(Refresh2(VARIANT*))
  NOTIMPL(Stop())
  NOTIMPL(get_Application(IDispatch**))
  NOTIMPL(get_Parent(IDispatch**))
  NOTIMPL(get_Container(IDispatch**))
  NOTIMPL(get_Document(IDispatch**))
  NOTIMPL(get_TopLevelContainer(VARIANT_BOOL*))
  NOTIMPL(get_Type(BSTR*))
  NOTIMPL(get_Left(LONG*))
  NOTIMPL(put_Left(LONG))
  NOTIMPL(get_Top(LONG*))
  NOTIMPL(put_Top(LONG))
  NOTIMPL(get_Width(LONG*))
  NOTIMPL(put_Width(LONG))
  NOTIMPL(get_Height(LONG*))
  NOTIMPL(put_Height(LONG))
  NOTIMPL(get_LocationName(BSTR*))
  NOTIMPL(get_LocationURL(BSTR*))
  NOTIMPL(get_Busy(VARIANT_BOOL*))
  // IWebBrowserApp
  NOTIMPL(Quit())
  NOTIMPL(ClientToWindow(int*, int*))
  NOTIMPL(PutProperty(BSTR, VARIANT))
  NOTIMPL(GetProperty(BSTR, VARIANT*))
  NOTIMPL(get_Name(BSTR*))
  NOTIMPL(get_HWND(SHANDLE_PTR*))
  NOTIMPL(get_FullName(BSTR*))
  NOTIMPL(get_Path(BSTR*))
  NOTIMPL(get_Visible(VARIANT_BOOL*))
  NOTIMPL(put_Visible(VARIANT_BOOL))
  NOTIMPL(get_StatusBar(VARIANT_BOOL*))
  NOTIMPL(put_StatusBar(VARIANT_BOOL))
  NOTIMPL(get_StatusText(BSTR*))
  NOTIMPL(put_StatusText(BSTR))
  NOTIMPL(get_ToolBar(int*))
  NOTIMPL(put_ToolBar(int))
  NOTIMPL(get_MenuBar(VARIANT_BOOL*))
  NOTIMPL(put_MenuBar(VARIANT_BOOL))
  NOTIMPL(get_FullScreen(VARIANT_BOOL*))
  NOTIMPL(put_FullScreen(VARIANT_BOOL))
  // IWebBrowser2
  NOTIMPL(Navigate2(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*))
  NOTIMPL(QueryStatusWB(OLECMDID, OLECMDF*))
  NOTIMPL(ExecWB(OLECMDID, OLECMDEXECOPT, VARIANT*, VARIANT*))
  NOTIMPL(ShowBrowserBar(VARIANT*, VARIANT*, VARIANT*))
  NOTIMPL(get_ReadyState(READYSTATE*))
  NOTIMPL(get_Offline(VARIANT_BOOL*))
  NOTIMPL(put_Offline(VARIANT_BOOL))
  NOTIMPL(get_Silent(VARIANT_BOOL*))
  NOTIMPL(put_Silent(VARIANT_BOOL))
  NOTIMPL(get_RegisterAsBrowser(VARIANT_BOOL*))
  NOTIMPL(put_RegisterAsBrowser(VARIANT_BOOL))
  NOTIMPL(get_RegisterAsDropTarget(VARIANT_BOOL*))
  NOTIMPL(put_RegisterAsDropTarget(VARIANT_BOOL))
  NOTIMPL(get_TheaterMode(VARIANT_BOOL*))
  NOTIMPL(put_TheaterMode(VARIANT_BOOL))
  NOTIMPL(get_AddressBar(VARIANT_BOOL*))
  NOTIMPL(put_AddressBar(VARIANT_BOOL))
  NOTIMPL(get_Resizable(VARIANT_BOOL*))
  NOTIMPL(put_Resizable(VARIANT_BOOL))

  // IConnectionPointContainer
  NOTIMPL(EnumConnectionPoints(IEnumConnectionPoints**))
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    const bool events = iid == DIID_DWebBrowserEvents2;
    Log("FindConnectionPoint %s", events ? "DWebBrowserEvents2" : "other");
    if (!events) return CONNECT_E_NOCONNECTION;
    *point = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  // IConnectionPoint
  NOTIMPL(GetConnectionInterface(IID*))
  NOTIMPL(GetConnectionPointContainer(IConnectionPointContainer**))
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
    IDispatch* events = nullptr;
    const HRESULT hr = sink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&events));
    Log("Advise QueryInterface(DWebBrowserEvents2) hr 0x%08lx same %d", hr,
        events == static_cast<void*>(sink) ? 1 : 0);
    if (FAILED(hr)) return hr;
    events_ = events;
    *cookie = 1;
    return S_OK;
  }
  // Unadvise(DWORD) serves IOleObject and IConnectionPoint alike.
  NOTIMPL(EnumConnections(IEnumConnections**))

  // IPersistStorage: OleCreate starts the object on the host's storage.
  NOTIMPL(GetClassID(CLSID*))
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP InitNew(IStorage* storage) override {
    Log("InitNew %s", storage ? "storage" : "null");
    return S_OK;
  }
  NOTIMPL(Load(IStorage*))
  NOTIMPL(Save(IStorage*, BOOL))
  STDMETHODIMP SaveCompleted(IStorage*) override { return S_OK; }
  STDMETHODIMP HandsOffStorage() override { return S_OK; }

  void PlayStep(WPARAM generation, LPARAM index);

 private:
  void Schedule(size_t index) { PostMessageW(player_, kStepMessage, generation_, static_cast<LPARAM>(index)); }
  void Call(const std::string& verb, const std::string& name, const std::string& argument);
  void FireNavigationEvent(DISPID id, LONG status);
  HWND HostWindow() const { return parent_; }

  ULONG refs_ = 1;
  IOleClientSite* site_ = nullptr;
  IDispatch* events_ = nullptr;
  HWND player_ = nullptr;
  HWND page_ = nullptr;
  HWND parent_ = nullptr;
  std::wstring url_;
  std::vector<std::string> steps_;
  WPARAM generation_ = 0;
};

STDMETHODIMP TestBrowser::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) {
  parent_ = parent;
  Log("DoVerb %ld site %s rect %ld %ld %ld %ld", verb, site == site_ ? "same" : "other", rect->left, rect->top,
      rect->right, rect->bottom);
  IOleInPlaceSite* inPlace = nullptr;
  HRESULT hr = site_ ? site_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace)) : E_FAIL;
  Log("QueryInterface(IOleInPlaceSite) hr 0x%08lx", hr);
  if (SUCCEEDED(hr)) {
    HWND window = nullptr;
    hr = inPlace->GetWindow(&window);
    Log("GetWindow hr 0x%08lx parent %d", hr, window == parent ? 1 : 0);
    Log("CanInPlaceActivate hr 0x%08lx", inPlace->CanInPlaceActivate());
    Log("OnInPlaceActivate hr 0x%08lx", inPlace->OnInPlaceActivate());
    IOleInPlaceFrame* frame = nullptr;
    IOleInPlaceUIWindow* document = nullptr;
    RECT position = {}, clip = {};
    OLEINPLACEFRAMEINFO info = {sizeof(info)};
    hr = inPlace->GetWindowContext(&frame, &document, &position, &clip, &info);
    HWND frameWindow = nullptr;
    if (frame) frame->GetWindow(&frameWindow);
    Log("GetWindowContext hr 0x%08lx frame %d document %d framewindow %d mdi %d accel %u", hr, frame ? 1 : 0,
        document ? 1 : 0, frameWindow == parent ? 1 : 0, info.fMDIApp, info.cAccelEntries);
  }
  IDocHostUIHandler* ui = nullptr;
  hr = site_ ? site_->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&ui)) : E_FAIL;
  if (SUCCEEDED(hr)) {
    DOCHOSTUIINFO info = {sizeof(info)};
    hr = ui->GetHostInfo(&info);
    Log("GetHostInfo hr 0x%08lx flags 0x%lx doubleclick %lu", hr, info.dwFlags, info.dwDoubleClick);
    POINT pt = {};
    Log("ShowContextMenu hr 0x%08lx", ui->ShowContextMenu(0, &pt, nullptr, nullptr));
  }
  if (!page_)
    page_ = CreateWindowExW(0, L"TarvTestPage", L"page", WS_CHILD | WS_VISIBLE, rect->left, rect->top,
                            rect->right - rect->left, rect->bottom - rect->top, parent, nullptr, g_module, nullptr);
  return S_OK;
}

STDMETHODIMP TestBrowser::Navigate(BSTR url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
  url_ = url ? url : L"";
  Log("Navigate %s", Utf8(url_.c_str()).c_str());
  ++generation_;  // a new navigation supersedes the one still playing
  steps_.clear();
  if (url_ == L"about:blank") {
    steps_.push_back("complete");
  } else {
    std::ifstream file(url_.c_str());
    if (!file) {
      steps_.push_back("error -2146697211");  // INET_E_RESOURCE_NOT_FOUND
    } else {
      for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) steps_.push_back(line);
      }
    }
  }
  Schedule(0);
  return S_OK;
}

void TestBrowser::Call(const std::string& verb, const std::string& name, const std::string& argument) {
  const WORD flags = verb == "call" ? DISPATCH_METHOD : DISPATCH_PROPERTYGET;
  IDocHostUIHandler* ui = nullptr;
  IDispatch* external = nullptr;
  if (!site_ || FAILED(site_->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&ui))) ||
      FAILED(ui->GetExternal(&external)) || !external) {
    Log("%s %s no external", verb.c_str(), name.c_str());
    return;
  }
  std::wstring wide = Wide(name);
  LPOLESTR names[1] = {wide.data()};
  DISPID id = 0;
  HRESULT hr = external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) {
    Log("%s %s GetIDsOfNames hr 0x%08lx", verb.c_str(), name.c_str(), hr);
    external->Release();
    return;
  }
  VARIANT arg;
  VariantInit(&arg);
  DISPPARAMS params = {nullptr, nullptr, 0, 0};
  bool block = true;
  if (argument.rfind("str:", 0) == 0) {
    V_VT(&arg) = VT_BSTR;
    V_BSTR(&arg) = SysAllocString(Wide(argument.substr(4)).c_str());
  } else if (argument.rfind("i4:", 0) == 0) {
    V_VT(&arg) = VT_I4;
    V_I4(&arg) = std::atoi(argument.c_str() + 3);
  } else if (argument.rfind("r8:", 0) == 0) {
    V_VT(&arg) = VT_R8;
    V_R8(&arg) = std::atof(argument.c_str() + 3);
  } else if (argument == "noblock") {
    block = false;
  }
  if (V_VT(&arg) != VT_EMPTY) {
    params.rgvarg = &arg;
    params.cArgs = 1;
  }
  VARIANT result;
  VariantInit(&result);
  hr = external->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, block ? &params : nullptr, &result, nullptr,
                        nullptr);
  Log("%s %s %s id %ld hr 0x%08lx", verb.c_str(), name.c_str(), argument.empty() ? "-" : argument.c_str(), id, hr);
  VariantClear(&arg);
  VariantClear(&result);
  external->Release();
}

void TestBrowser::FireNavigationEvent(DISPID id, LONG status) {
  if (!events_) {
    Log("event %ld no sink", id);
    return;
  }
  VARIANT url, urlRef, frame, frameRef, code, codeRef, cancel;
  VariantInit(&url);
  V_VT(&url) = VT_BSTR;
  V_BSTR(&url) = SysAllocString(url_.c_str());
  V_VT(&urlRef) = VT_VARIANT | VT_BYREF;
  V_VARIANTREF(&urlRef) = &url;
  VariantInit(&frame);
  V_VT(&frameRef) = VT_VARIANT | VT_BYREF;
  V_VARIANTREF(&frameRef) = &frame;
  V_VT(&code) = VT_I4;
  V_I4(&code) = status;
  V_VT(&codeRef) = VT_VARIANT | VT_BYREF;
  V_VARIANTREF(&codeRef) = &code;
  VARIANT_BOOL cancelValue = VARIANT_FALSE;
  V_VT(&cancel) = VT_BOOL | VT_BYREF;
  V_BOOLREF(&cancel) = &cancelValue;
  VARIANT args[5];
  DISPPARAMS params = {args, nullptr, 0, 0};
  V_VT(&args[4]) = VT_DISPATCH;
  V_DISPATCH(&args[4]) = static_cast<IWebBrowser2*>(this);
  if (id == DISPID_NAVIGATEERROR) {
    args[3] = urlRef;
    args[2] = frameRef;
    args[1] = codeRef;
    args[0] = cancel;
    params.rgvarg = args;
    params.cArgs = 5;
  } else {
    args[3] = urlRef;
    params.rgvarg = &args[3];
    params.cArgs = 2;
  }
  const HRESULT hr = events_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                                     nullptr);
  Log("event %ld hr 0x%08lx", id, hr);
  SysFreeString(V_BSTR(&url));
}

void TestBrowser::PlayStep(WPARAM generation, LPARAM index) {
  if (generation != generation_ || static_cast<size_t>(index) > steps_.size()) return;  // superseded
  if (static_cast<size_t>(index) == steps_.size()) {
    Log("end %s", Utf8(url_.c_str()).c_str());
    return;
  }
  std::istringstream step(steps_[index]);
  std::string verb, name, argument;
  step >> verb >> name;
  std::getline(step >> std::ws, argument);
  if (verb == "call" || verb == "get") {
    Call(verb, name, argument);
  } else if (verb == "complete") {
    FireNavigationEvent(DISPID_BEFORENAVIGATE2, 0);
    FireNavigationEvent(DISPID_NAVIGATECOMPLETE2, 0);
    FireNavigationEvent(DISPID_DOCUMENTCOMPLETE, 0);
  } else if (verb == "error") {
    FireNavigationEvent(DISPID_NAVIGATEERROR, std::atol(name.c_str()));
  } else if (verb == "state") {
    HWND host = HostWindow();
    RECT r = {};
    GetWindowRect(host, &r);
    BYTE alpha = 0;
    DWORD flags = 0;
    const BOOL layered = GetLayeredWindowAttributes(host, nullptr, &alpha, &flags);
    wchar_t title[1100] = {};
    GetWindowTextW(host, title, 1100);
    Log("state %ld %ld %ld %ld visible %d alpha %d layered %d topmost %d title %s", r.left, r.top,
        r.right - r.left, r.bottom - r.top, IsWindowVisible(host) ? 1 : 0, layered ? alpha : -1,
        (GetWindowLongW(host, GWL_EXSTYLE) & WS_EX_LAYERED) ? 1 : 0,
        (GetWindowLongW(host, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0, Utf8(title).c_str());
  } else if (verb == "mark") {
    Log("mark %s%s%s", name.c_str(), argument.empty() ? "" : " ", argument.c_str());
  }
  Schedule(static_cast<size_t>(index) + 1);
}

LRESULT CALLBACK PageWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (msg == kStepMessage) {
    if (auto* browser = reinterpret_cast<TestBrowser*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
      browser->PlayStep(wp, lp);
    return 0;
  }
  return DefWindowProcW(window, msg, wp, lp);
}

class Factory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* browser = new TestBrowser();
    return browser->QueryInterface(iid, out);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};
Factory g_factory;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PageWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = L"TarvTestPage";
    RegisterClassW(&wc);
  }
  return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID iid, void** out) {
  return g_factory.QueryInterface(iid, out);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }
