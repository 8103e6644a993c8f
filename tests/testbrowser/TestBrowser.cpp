// A stand-in for the WebBrowser control in tests (no HTML engine is here).
// It serves what OleCreate and its hosts call, makes a child window for the
// page and plays a test page: each line of the page file is one step, run
// from its own posted message as a page script's calls would arrive:
//   call NAME [str:TEXT | i4:N | r8:X | noblock]   method call on the external object
//   get NAME [i4:N]                                 the same as a property read
//   complete                                        NavigateComplete2, DocumentComplete
//   error STATUS                                    NavigateError
//   state                                           logs the host window's state
//   mark TEXT                                       logs TEXT
//   title TEXT                                      the document's title
//   body W H                                        the body style's pixel size (else 0 by 0)
//   nostyle | nodocument                            the body has no style / there is no document
//   click TAG ID [NAME=VALUE...]                    a click on such an element (document event)
//   mousedown TAG ID [NAME=VALUE...]                a mouse-down on it
//   element TAG ID [NAME=VALUE...]                  the element under the pointer: a real press
//                                                   on the page is its mouse-down, the release its click
//   navigate URL                                    the page goes to another address
//   wait NAME                                       a busy script: the host's thread is held until
//                                                   the named event is set (a minute at most)
// An ID of "-" is none; a VALUE may be quoted ("  3") or a number (#3). Every
// navigation is offered to the host first (BeforeNavigate2, which may
// cancel it). A page that cannot be read plays "error" with the not-found
// status. A key on the page goes to the host's TranslateAccelerator first;
// F5 that it leaves reloads the page. Every call of the host and every answer
// goes to the log file named by the environment variable
// TARV_TEST_BROWSER_LOG.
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

// HTMLDocumentEvents2, through which a host hears the document's elements.
const IID kDocumentEvents = {0x3050f613, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
constexpr DISPID kGetAttribute = 1000;

// A document object of the page as late binding sees it: named properties,
// getAttribute over named attributes (names without case), and for the
// document the connection point of its element events.
class Obj : public IDispatch, public IConnectionPointContainer, public IConnectionPoint {
 public:
  explicit Obj(bool events = false) : events_(events) {}
  void Set(const std::wstring& name, const VARIANT& value) {
    for (auto& [key, held] : props_)
      if (key == name) {
        VariantClear(&held);
        VariantCopy(&held, const_cast<VARIANT*>(&value));
        return;
      }
    props_.push_back({name, VARIANT{}});
    VariantInit(&props_.back().second);
    VariantCopy(&props_.back().second, const_cast<VARIANT*>(&value));
  }
  void SetText(const std::wstring& name, const std::wstring& text) {
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(text.c_str());
    Set(name, v);
    VariantClear(&v);
  }
  void SetNumber(const std::wstring& name, LONG number) {
    VARIANT v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = number;
    Set(name, v);
  }
  void SetObject(const std::wstring& name, IDispatch* object) {
    VARIANT v;
    VariantInit(&v);
    if (object) {
      V_VT(&v) = VT_DISPATCH;
      V_DISPATCH(&v) = object;
    } else {
      V_VT(&v) = VT_NULL;
    }
    Set(name, v);
  }
  Obj* Child(const std::wstring& name) {
    for (auto& [key, held] : props_)
      if (key == name && V_VT(&held) == VT_DISPATCH) return static_cast<Obj*>(V_DISPATCH(&held));
    return nullptr;
  }
  void Attribute(const std::wstring& name, const VARIANT& value) {
    attrs_.push_back({name, VARIANT{}});
    VariantInit(&attrs_.back().second);
    VariantCopy(&attrs_.back().second, const_cast<VARIANT*>(&value));
  }
  IDispatch* Sink() const { return sink_; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch)
      *out = static_cast<IDispatch*>(this);
    else if (events_ && iid == IID_IConnectionPointContainer)
      *out = static_cast<IConnectionPointContainer*>(this);
    else if (events_ && iid == IID_IConnectionPoint)
      *out = static_cast<IConnectionPoint*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG refs = --refs_;
    if (!refs) delete this;
    return refs;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1) return E_INVALIDARG;
    if (_wcsicmp(names[0], L"getAttribute") == 0) {
      ids[0] = kGetAttribute;
      return S_OK;
    }
    for (size_t i = 0; i < props_.size(); ++i)
      if (props_[i].first == names[0]) {
        ids[0] = static_cast<DISPID>(i + 1);
        return S_OK;
      }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    if (result) VariantInit(result);
    if (id == kGetAttribute) {
      if (!params || params->cArgs < 1 || V_VT(&params->rgvarg[params->cArgs - 1]) != VT_BSTR) return E_INVALIDARG;
      const wchar_t* name = V_BSTR(&params->rgvarg[params->cArgs - 1]);
      Log("getAttribute %s", Utf8(name).c_str());
      if (result) V_VT(result) = VT_NULL;
      for (auto& [key, held] : attrs_)
        if (_wcsicmp(key.c_str(), name) == 0 && result) VariantCopy(result, &held);
      return S_OK;
    }
    if (id < 1 || static_cast<size_t>(id) > props_.size() || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (result) VariantCopy(result, &props_[static_cast<size_t>(id) - 1].second);
    return S_OK;
  }
  // IConnectionPointContainer / IConnectionPoint of the document's events
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    if (iid != kDocumentEvents) return CONNECT_E_NOCONNECTION;
    *point = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP GetConnectionInterface(IID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
    IDispatch* events = nullptr;
    if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&events)))) return E_NOINTERFACE;
    if (sink_) sink_->Release();
    sink_ = events;
    *cookie = 7;
    Log("document Advise");
    return S_OK;
  }
  STDMETHODIMP Unadvise(DWORD) override {
    if (sink_) sink_->Release();
    sink_ = nullptr;
    Log("document Unadvise");
    return S_OK;
  }
  STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

 private:
  virtual ~Obj() {
    for (auto& [key, held] : props_) VariantClear(&held);
    for (auto& [key, held] : attrs_) VariantClear(&held);
    if (sink_) sink_->Release();
  }
  ULONG refs_ = 1;
  bool events_;
  std::vector<std::pair<std::wstring, VARIANT>> props_;
  std::vector<std::pair<std::wstring, VARIANT>> attrs_;
  IDispatch* sink_ = nullptr;
};

// Words of a step, a double-quoted word keeping its blanks.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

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
  STDMETHODIMP get_Document(IDispatch** document) override {
    *document = document_;
    if (document_) document_->AddRef();
    Log("get_Document %s", document_ ? "document" : "none");
    return document_ ? S_OK : S_FALSE;
  }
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
  STDMETHODIMP put_RegisterAsDropTarget(VARIANT_BOOL on) override {
    Log("RegisterAsDropTarget %d", on ? 1 : 0);
    return S_OK;
  }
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
  // A real press or release on the page window; false when no element is
  // under the pointer.
  bool Pressed(bool down);
  void Key(MSG* msg);

 private:
  void Schedule(size_t index) { PostMessageW(player_, kStepMessage, generation_, static_cast<LPARAM>(index)); }
  void Call(const std::string& verb, const std::string& name, const std::string& argument);
  // False when the host cancelled the navigation.
  bool FireBeforeNavigate(const std::wstring& url);
  void NewDocument();
  Obj* MakeElement(const std::vector<std::string>& words) const;
  void FireElementEvent(DISPID id, Obj* element);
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
  Obj* document_ = nullptr;
  std::vector<std::string> pointed_;  // the element under the pointer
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
                            rect->right - rect->left, rect->bottom - rect->top, parent, nullptr, g_module, this);
  return S_OK;
}

STDMETHODIMP TestBrowser::Navigate(BSTR url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
  const std::wstring address = url ? url : L"";
  Log("Navigate %s", Utf8(address.c_str()).c_str());
  if (!FireBeforeNavigate(address)) {
    Log("cancelled %s", Utf8(address.c_str()).c_str());
    return S_OK;
  }
  url_ = address;
  ++generation_;  // a new navigation supersedes the one still playing
  steps_.clear();
  pointed_.clear();
  NewDocument();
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

bool TestBrowser::FireBeforeNavigate(const std::wstring& address) {
  if (!events_) return true;
  VARIANT url, urlRef, empty, emptyRef, cancel;
  V_VT(&url) = VT_BSTR;
  V_BSTR(&url) = SysAllocString(address.c_str());
  V_VT(&urlRef) = VT_VARIANT | VT_BYREF;
  V_VARIANTREF(&urlRef) = &url;
  VariantInit(&empty);
  V_VT(&emptyRef) = VT_VARIANT | VT_BYREF;
  V_VARIANTREF(&emptyRef) = &empty;
  VARIANT_BOOL cancelValue = VARIANT_FALSE;
  V_VT(&cancel) = VT_BOOL | VT_BYREF;
  V_BOOLREF(&cancel) = &cancelValue;
  // pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel; last first.
  VARIANT args[7];
  V_VT(&args[6]) = VT_DISPATCH;
  V_DISPATCH(&args[6]) = static_cast<IWebBrowser2*>(this);
  args[5] = urlRef;
  args[4] = emptyRef;
  args[3] = emptyRef;
  args[2] = emptyRef;
  args[1] = emptyRef;
  args[0] = cancel;
  DISPPARAMS params = {args, nullptr, 7, 0};
  const HRESULT hr = events_->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                     nullptr, nullptr, nullptr);
  Log("event %ld hr 0x%08lx", static_cast<long>(DISPID_BEFORENAVIGATE2), hr);
  SysFreeString(V_BSTR(&url));
  return cancelValue == VARIANT_FALSE;
}

void TestBrowser::NewDocument() {
  if (document_) document_->Release();
  document_ = new Obj(true);
  auto* body = new Obj;
  auto* style = new Obj;
  style->SetNumber(L"pixelWidth", 0);
  style->SetNumber(L"pixelHeight", 0);
  body->SetObject(L"style", style);
  style->Release();
  document_->SetObject(L"body", body);
  body->Release();
  document_->SetText(L"title", std::wstring());
}

// TAG ID [NAME=VALUE...] from the step's words after its verb.
Obj* TestBrowser::MakeElement(const std::vector<std::string>& words) const {
  auto* element = new Obj;
  std::string tag = words.size() > 1 ? words[1] : "";
  for (char& c : tag) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  element->SetText(L"tagName", Wide(tag));
  element->SetText(L"id", words.size() > 2 && words[2] != "-" ? Wide(words[2]) : std::wstring());
  for (size_t i = 3; i < words.size(); ++i) {
    const size_t equals = words[i].find('=');
    if (equals == std::string::npos) continue;
    const std::string value = words[i].substr(equals + 1);
    VARIANT v;
    if (!value.empty() && value[0] == '#') {
      V_VT(&v) = VT_I4;
      V_I4(&v) = std::atoi(value.c_str() + 1);
    } else {
      V_VT(&v) = VT_BSTR;
      V_BSTR(&v) = SysAllocString(Wide(value).c_str());
    }
    element->Attribute(Wide(words[i].substr(0, equals)), v);
    VariantClear(&v);
  }
  return element;
}

void TestBrowser::FireElementEvent(DISPID id, Obj* element) {
  IDispatch* sink = document_ ? document_->Sink() : nullptr;
  if (!sink) {
    Log("element event %ld no sink", static_cast<long>(id));
    return;
  }
  auto* event = new Obj;
  event->SetObject(L"srcElement", element);
  VARIANT arg;
  V_VT(&arg) = VT_DISPATCH;
  V_DISPATCH(&arg) = event;
  DISPPARAMS params = {&arg, nullptr, 1, 0};
  sink->AddRef();
  const HRESULT hr = sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                                  nullptr);
  sink->Release();
  Log("element event %ld hr 0x%08lx", static_cast<long>(id), hr);
  event->Release();
}

bool TestBrowser::Pressed(bool down) {
  if (pointed_.empty()) return false;
  Log("%s %s", down ? "press" : "release", pointed_[1].c_str());
  Obj* element = MakeElement(pointed_);
  FireElementEvent(down ? DISPID_MOUSEDOWN : DISPID_CLICK, element);
  element->Release();
  return true;
}

void TestBrowser::Key(MSG* msg) {
  IDocHostUIHandler* ui = nullptr;
  HRESULT hr = S_FALSE;
  if (site_ && SUCCEEDED(site_->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&ui)))) {
    hr = ui->TranslateAccelerator(msg, nullptr, 0);
    ui->Release();
  }
  Log("key %u %s", static_cast<unsigned>(msg->wParam), hr == S_OK ? "taken" : "left");
  if (hr != S_OK && msg->message == WM_KEYDOWN && msg->wParam == VK_F5) {
    Log("refresh %s", Utf8(url_.c_str()).c_str());
    BSTR again = SysAllocString(url_.c_str());
    Navigate(again, nullptr, nullptr, nullptr, nullptr);
    SysFreeString(again);
  }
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
  } else if (verb == "title") {
    if (document_) document_->SetText(L"title", Wide(name + (argument.empty() ? "" : " " + argument)));
  } else if (verb == "body") {
    Obj* style = document_ && document_->Child(L"body") ? document_->Child(L"body")->Child(L"style") : nullptr;
    if (style) {
      style->SetNumber(L"pixelWidth", std::atoi(name.c_str()));
      style->SetNumber(L"pixelHeight", std::atoi(argument.c_str()));
    }
  } else if (verb == "nostyle") {
    if (document_ && document_->Child(L"body")) document_->Child(L"body")->SetObject(L"style", nullptr);
  } else if (verb == "nodocument") {
    if (document_) document_->Release();
    document_ = nullptr;
  } else if (verb == "click" || verb == "mousedown") {
    Obj* element = MakeElement(Words(steps_[index]));
    FireElementEvent(verb == "click" ? DISPID_CLICK : DISPID_MOUSEDOWN, element);
    element->Release();
  } else if (verb == "element") {
    pointed_ = Words(steps_[index]);
  } else if (verb == "navigate") {
    const size_t played = static_cast<size_t>(index);
    BSTR address = SysAllocString(Wide(name).c_str());
    const WPARAM before = generation_;
    Navigate(address, nullptr, nullptr, nullptr, nullptr);
    SysFreeString(address);
    if (generation_ != before) return;  // the new page plays now
    (void)played;
  } else if (verb == "wait") {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, Wide(name).c_str());
    Log("waiting %s", name.c_str());
    const bool released = go && WaitForSingleObject(go, 60000) == WAIT_OBJECT_0;
    Log("%s %s", released ? "released" : "not released", name.c_str());
    if (go) CloseHandle(go);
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
  } else if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) {
    auto* browser = reinterpret_cast<TestBrowser*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (browser && browser->Pressed(msg == WM_LBUTTONDOWN)) {
      if (msg == WM_LBUTTONDOWN) SetFocus(window);
      return 0;
    }
  } else if (msg == WM_KEYDOWN || msg == WM_KEYUP) {
    if (auto* browser = reinterpret_cast<TestBrowser*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      MSG key = {window, msg, wp, lp, 0, {}};
      browser->Key(&key);
    }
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
