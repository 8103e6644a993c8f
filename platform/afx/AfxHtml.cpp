// The HTML dialog's browser host: client, in-place and document-host site,
// in-place frame, the sink of the browser's events and, per document, the
// sink of its element events.
#include "AfxHtml.h"

#include <exdispid.h>

#include <string>

namespace {

// HTMLDocumentEvents2, the document's element events.
const IID kDocumentEvents = {0x3050f613, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};

// The browser may pass a string directly, by reference, or inside a referenced VARIANT. One level
// of VARIANT wrapping is removed first, then both string forms are tried. A null string or another
// type gives an empty result. The text is copied, so it outlives the event's arguments.
std::wstring UrlOf(const VARIANT& value) {
  const VARIANT* v = &value;
  if (V_VT(v) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(v)) v = V_VARIANTREF(v);
  if (V_VT(v) == VT_BSTR && V_BSTR(v)) return V_BSTR(v);
  if (V_VT(v) == (VT_BSTR | VT_BYREF) && V_BSTRREF(v) && *V_BSTRREF(v)) return *V_BSTRREF(v);
  return {};
}

// The pointer is borrowed: no reference is added, so callers must not release it and may use it
// only while the VARIANT holds it. Null comes back for other types and can also be the stored
// value itself.
IDispatch* DispatchOf(const VARIANT& value) {
  if (V_VT(&value) == VT_DISPATCH) return V_DISPATCH(&value);
  if (V_VT(&value) == (VT_DISPATCH | VT_BYREF) && V_DISPATCHREF(&value)) return *V_DISPATCHREF(&value);
  return nullptr;
}

// Gives an empty string when the property is missing, fails or is not a string, so callers can't
// tell these from an empty value.
std::wstring TextProperty(IDispatch* object, const wchar_t* name) {
  VARIANT value;
  // GetDispProperty returns before touching the VARIANT when the object is null; without this the
  // VariantClear below would work on uninitialised memory.
  VariantInit(&value);
  std::wstring text;
  if (SUCCEEDED(CDHtmlDialog::GetDispProperty(object, name, &value)) && V_VT(&value) == VT_BSTR && V_BSTR(&value))
    text = V_BSTR(&value);
  VariantClear(&value);
  return text;
}

// The element events of one document go to the dialog.
class CDocumentSink final : public IDispatch {
 public:
  explicit CDocumentSink(CDHtmlDialog* dialog, void (*deliver)(CDHtmlDialog*, DISPID, IDispatch*))
      : m_dialog(dialog), m_deliver(deliver) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // The events interface is a dispatch interface, so its calls arrive through Invoke and the
    // IDispatch pointer serves for all three identifiers. Advise asks the sink for its interface,
    // so refusing kDocumentEvents could make the connection fail.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kDocumentEvents) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG refs = InterlockedDecrement(&m_refs);
    if (!refs) delete this;
    return static_cast<ULONG>(refs);
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Arguments arrive in reverse order, so the event object, the first parameter, is the last
  // element: with cArgs 1 it is rgvarg[0]. S_OK is returned even for events that are not
  // delivered.
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (m_dialog && params && params->cArgs >= 1)
      if (IDispatch* event = DispatchOf(params->rgvarg[params->cArgs - 1])) m_deliver(m_dialog, id, event);
    return S_OK;
  }
  void Forget() { m_dialog = nullptr; }

 private:
  // The creator owns this first reference. ConnectDocument gives it up after Advise, which leaves
  // the sink to the connection point.
  LONG m_refs = 1;
  CDHtmlDialog* m_dialog;
  void (*m_deliver)(CDHtmlDialog*, DISPID, IDispatch*);
};

}  // namespace

// One per dialog window: it lives while the browser holds it.
class CDHtmlHost final : public IOleClientSite,
                         public IOleInPlaceSite,
                         public IOleInPlaceFrame,
                         public IDocHostUIHandler,
                         public IDispatch {
 public:
  explicit CDHtmlHost(CDHtmlDialog* dialog) : m_dialog(dialog) {}
  // Cuts the link to the dialog when its window goes. The browser may still hold references and
  // call in later; the methods that need the dialog test the pointer and then give a neutral
  // answer.
  void Forget() { m_dialog = nullptr; }
  HWND Window() const { return m_dialog ? m_dialog->m_hWnd : nullptr; }

  // Each base interface has its own pointer inside the object, so the cast must name the one asked
  // for. IUnknown must give the same pointer every time, as COM compares objects by it; the client
  // site is used for that. IOleWindow is a base of both the site and the frame, and the site
  // answers for it. A request for the browser's event interface gets the IDispatch part, whose
  // Invoke receives the events.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
      *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleInPlaceSite || iid == IID_IOleWindow)
      *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IOleInPlaceFrame || iid == IID_IOleInPlaceUIWindow)
      *out = static_cast<IOleInPlaceFrame*>(this);
    else if (iid == IID_IDocHostUIHandler)
      *out = static_cast<IDocHostUIHandler*>(this);
    else if (iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2)
      *out = static_cast<IDispatch*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG refs = InterlockedDecrement(&m_refs);
    if (!refs) delete this;
    return static_cast<ULONG>(refs);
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

  // IOleWindow (the site's and the frame's)
  STDMETHODIMP GetWindow(HWND* window) override {
    *window = Window();
    return *window ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  // The host is its own frame, and the returned frame pointer carries a reference that the caller
  // releases. A null document window tells the browser that frame and document window are the
  // same. Position and clip are both the whole client area, or an empty rectangle when the window
  // is gone.
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *document = nullptr;
    RECT client{};
    if (HWND window = Window()) ::GetClientRect(window, &client);
    *position = client;
    *clip = client;
    if (info) {
      info->fMDIApp = FALSE;
      info->hwndFrame = Window();
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceFrame
  STDMETHODIMP GetBorder(LPRECT) override { return E_NOTIMPL; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  // The in-place frame's overload, told apart from the document host's by its parameters. S_FALSE
  // says the key was not used; the dialog is asked only in the other one.
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // IDocHostUIHandler
  STDMETHODIMP ShowContextMenu(DWORD id, POINT* point, IUnknown* target, IDispatch* reserved) override {
    // S_FALSE means the host showed no menu, so the browser may show its own.
    return m_dialog ? m_dialog->ShowContextMenu(id, point, target, reserved) : S_FALSE;
  }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    return m_dialog ? m_dialog->GetHostInfo(info) : E_NOTIMPL;
  }
  STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                      IOleInPlaceUIWindow*) override {
    // S_OK tells the browser that the host looks after its own menus and toolbars, so it need not
    // add any.
    return S_OK;
  }
  STDMETHODIMP HideUI() override { return S_OK; }
  STDMETHODIMP UpdateUI() override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG msg, const GUID* group, DWORD command) override {
    return m_dialog ? m_dialog->TranslateAccelerator(msg, group, command) : S_FALSE;
  }
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    if (key) *key = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetExternal(IDispatch** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  // S_FALSE with a null result means the address is unchanged and the browser goes on with the one
  // it has.
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }

  // IDispatch: the browser's events
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Events with fewer than two arguments are dropped, because the browser object and the address
  // are read before the event is identified.
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (!m_dialog || !params || params->cArgs < 2) return S_OK;
    // Arguments are stored last first. BeforeNavigate2 has seven: the browser is args[6], the
    // address args[5] and the cancel flag args[0]. For the two completion events n is 2, so the
    // browser is args[1] and the address args[0].
    VARIANT* args = params->rgvarg;
    const UINT n = params->cArgs;
    IDispatch* browser = DispatchOf(args[n - 1]);
    const std::wstring url = UrlOf(args[n - 2]);
    switch (id) {
      case DISPID_BEFORENAVIGATE2: {
        BOOL cancel = FALSE;
        m_dialog->OnBeforeNavigate2(browser, url.c_str(), &cancel);
        // The flag is written back only when it really came as a Boolean by reference. It takes
        // VARIANT_TRUE, which is -1, and not the Win32 TRUE.
        if (n >= 7 && V_VT(&args[0]) == (VT_BOOL | VT_BYREF) && V_BOOLREF(&args[0]))
          *V_BOOLREF(&args[0]) = cancel ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      }
      case DISPID_NAVIGATECOMPLETE2:
        // Stored before the call, so an override of OnNavigateComplete already finds the new
        // address in the member.
        m_dialog->m_strCurrentUrl = url.c_str();
        m_dialog->OnNavigateComplete(browser, url.c_str());
        break;
      case DISPID_DOCUMENTCOMPLETE:
        // The element events are connected first, so they already reach the dialog when
        // OnDocumentComplete runs.
        m_dialog->ConnectDocument();
        m_dialog->OnDocumentComplete(browser, url.c_str());
        break;
      default:
        break;
    }
    return S_OK;
  }

 private:
  // Private, so outside code can neither delete the host nor put it on the stack; it ends through
  // Release.
  ~CDHtmlHost() = default;
  LONG m_refs = 1;
  CDHtmlDialog* m_dialog;
};

IMPLEMENT_DYNAMIC(CDHtmlDialog, CDialog)

BEGIN_MESSAGE_MAP(CDHtmlDialog, CDialog)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDHtmlDialog::CDHtmlDialog(UINT templateId, UINT htmlResourceId, CWnd* parent)
    : CDialog(templateId, parent), m_htmlResourceId(htmlResourceId) {}

// The window must go while this part of the object still exists, so that OnDestroy of this class
// can release the browser and the host. Overrides in derived classes no longer run at this point.
CDHtmlDialog::~CDHtmlDialog() {
  if (m_hWnd) DestroyWindow();
}

// COM must already be initialised on this thread. If the browser can't be created the dialog still
// opens, with m_pBrowserApp null, which the other methods test for.
BOOL CDHtmlDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_host = new CDHtmlHost(this);
  IOleObject* object = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                              reinterpret_cast<void**>(&object))))
    return TRUE;
  // The site has to be set before activation, as the browser asks it for the parent window and the
  // rectangles during DoVerb.
  object->SetClientSite(static_cast<IOleClientSite*>(m_host));
  RECT client{};
  GetClientRect(&client);
  object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(m_host), 0, m_hWnd, &client);
  // This reference is the one the dialog keeps until OnDestroy; the IOleObject pointer was needed
  // only for the set-up.
  object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_pBrowserApp));
  object->Release();
  IConnectionPointContainer* container = nullptr;
  if (m_pBrowserApp && SUCCEEDED(m_pBrowserApp->QueryInterface(IID_IConnectionPointContainer,
                                                                reinterpret_cast<void**>(&container)))) {
    IConnectionPoint* point = nullptr;
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point))) {
      // Connected before the first Navigate, so the events of the first page are not missed. The
      // cookie is needed to disconnect in OnDestroy.
      point->Advise(static_cast<IDispatch*>(m_host), &m_browserCookie);
      point->Release();
    }
    container->Release();
  }
  if (m_htmlResourceId) {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(AfxFindResourceHandle(MAKEINTRESOURCEW(m_htmlResourceId), RT_HTML), module, MAX_PATH);
    Navigate((L"res://" + std::wstring(module) + L"/" + std::to_wstring(m_htmlResourceId)).c_str());
  }
  return TRUE;
}

// Does nothing without a browser or an address. The call needs a real BSTR, which is freed here
// afterwards; the one empty VARIANT stands for all four optional arguments: flags, target frame,
// post data and headers.
void CDHtmlDialog::Navigate(const wchar_t* url) {
  if (!m_pBrowserApp || !url) return;
  BSTR address = SysAllocString(url);
  VARIANT empty;
  VariantInit(&empty);
  m_pBrowserApp->Navigate(address, &empty, &empty, &empty, &empty);
  SysFreeString(address);
}

// The default leaves the cancel flag alone, so navigation goes on. An override that doesn't call
// this one also stops OnBeforeNavigate from being called.
void CDHtmlDialog::OnBeforeNavigate2(IDispatch* browser, const wchar_t* url, BOOL*) { OnBeforeNavigate(browser, url); }
void CDHtmlDialog::OnBeforeNavigate(IDispatch*, const wchar_t*) {}
void CDHtmlDialog::OnNavigateComplete(IDispatch*, const wchar_t*) {}
void CDHtmlDialog::OnDocumentComplete(IDispatch*, const wchar_t*) {}
// S_FALSE leaves the key to the browser; an override returns S_OK for a key it has used up.
HRESULT CDHtmlDialog::TranslateAccelerator(MSG*, const GUID*, DWORD) { return S_FALSE; }
HRESULT CDHtmlDialog::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return S_FALSE; }

HRESULT CDHtmlDialog::GetHostInfo(DOCHOSTUIINFO* info) {
  if (!info) return E_POINTER;
  info->dwFlags = m_dwHostFlags;
  info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
  return S_OK;
}

// Without a map OnElementEvent ignores every event. A derived class returns a table that must
// finish with an End entry, as the loop there has no other bound.
const DHtmlEventMapEntry* CDHtmlDialog::GetDHtmlEventMap() { return nullptr; }

// Success guarantees a document that is not null, since an empty answer from the browser is turned
// into E_NOINTERFACE. ConnectDocument relies on this. The caller releases the document.
HRESULT CDHtmlDialog::GetDHtmlDocument(IDispatch** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  if (!m_pBrowserApp) return E_NOINTERFACE;
  const HRESULT hr = m_pBrowserApp->get_Document(document);
  if (SUCCEEDED(hr) && !*document) return E_NOINTERFACE;
  return hr;
}

// Looks the name up at run time and then reads the property by its number. The value is
// initialised first, so after any failure but a null argument the caller may still clear it; after
// success the caller must.
HRESULT CDHtmlDialog::GetDispProperty(IDispatch* object, const wchar_t* name, VARIANT* value) {
  if (!object || !value) return E_POINTER;
  VariantInit(value);
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value, nullptr, nullptr);
}

// The arguments go to Invoke as they stand, so the caller must put them in reverse order: for f(a,
// b), args[0] is b and args[1] is a. They stay the caller's to clear, as does the result, which is
// required even if the method returns nothing.
HRESULT CDHtmlDialog::CallDispMethod(IDispatch* object, const wchar_t* name, VARIANT* result, VARIANT* args,
                                     UINT count) {
  if (!object || !result) return E_POINTER;
  VariantInit(result);
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS params = {args, nullptr, count, 0};
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

void CDHtmlDialog::ConnectDocument() {
  // This runs for each completed document, so the earlier connection is ended first; otherwise its
  // events would keep coming and its connection point would never be released.
  DisconnectDocument();
  IDispatch* document = nullptr;
  if (FAILED(GetDHtmlDocument(&document))) return;
  IConnectionPointContainer* container = nullptr;
  if (SUCCEEDED(document->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
    if (SUCCEEDED(container->FindConnectionPoint(kDocumentEvents, &m_documentPoint))) {
      // The lambda captures nothing, so it converts to the plain function pointer the sink stores,
      // and being inside a member function it may call OnElementEvent whatever its access.
      auto* sink = new CDocumentSink(this, [](CDHtmlDialog* dialog, DISPID event, IDispatch* object) {
        dialog->OnElementEvent(event, object);
      });
      // After a failed Advise there is no valid cookie, so the point is dropped and
      // DisconnectDocument will have nothing to undo.
      if (FAILED(m_documentPoint->Advise(sink, &m_documentCookie))) {
        m_documentPoint->Release();
        m_documentPoint = nullptr;
      }
      // Gives up the creator's reference. With Advise holding its own the count goes from 2 to 1;
      // if Advise failed and kept none, it goes to 0 and the sink is deleted.
      sink->Release();
    }
    container->Release();
  }
  document->Release();
}

// May be called repeatedly: a null connection point means nothing is connected.
void CDHtmlDialog::DisconnectDocument() {
  if (!m_documentPoint) return;
  m_documentPoint->Unadvise(m_documentCookie);
  m_documentPoint->Release();
  m_documentPoint = nullptr;
  m_documentCookie = 0;
}

// Only the element where the event began is compared with the map, not its parents: a click on
// bold text inside a button is looked up as the B element. Every matching entry runs, in table
// order.
void CDHtmlDialog::OnElementEvent(DISPID event, IDispatch* eventObject) {
  const DHtmlEventMapEntry* entries = GetDHtmlEventMap();
  if (!entries) return;
  VARIANT source;
  if (FAILED(GetDispProperty(eventObject, L"srcElement", &source))) return;
  IDispatch* element = DispatchOf(source);
  if (element) {
    // The id and tag are read once, before any handler runs, so a handler that changes the element
    // doesn't alter which later entries match.
    const std::wstring id = TextProperty(element, L"id");
    const std::wstring tag = TextProperty(element, L"tagName");
    // A handler may close the dialog, so the window is tested before each entry and the rest are
    // skipped once it is gone. The dialog object itself must still exist then.
    for (const DHtmlEventMapEntry* entry = entries; entry->kind != DHtmlEventMapEntry::End && m_hWnd; ++entry) {
      if (entry->event != event) continue;
      // Ids are compared exactly, tag names without regard to case. A click on a button with id ok
      // runs both an entry for the id "ok" and one for the tag "button", though the browser
      // reports BUTTON.
      const bool match = entry->kind == DHtmlEventMapEntry::ById ? id == entry->name
                                                                 : _wcsicmp(tag.c_str(), entry->name) == 0;
      if (match) (this->*entry->handler)(element);
    }
  }
  // This releases the element, which was only borrowed from the VARIANT, so it must come after the
  // last handler.
  VariantClear(&source);
}

void CDHtmlDialog::OnSize(UINT type, int width, int height) {
  CDialog::OnSize(type, width, height);
  IOleInPlaceObject* inPlace = nullptr;
  // WM_SIZE can arrive before OnInitDialog has made the browser, and then there is nothing to
  // resize.
  if (m_pBrowserApp &&
      SUCCEEDED(m_pBrowserApp->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
    const RECT client = {0, 0, width, height};
    inPlace->SetObjectRects(&client, &client);
    inPlace->Release();
  }
}

// The order matters: both event connections end first, while the browser still exists, then it is
// closed and its site removed, and only then released. The host keeps its link to the dialog until
// that is done, so calls made by the browser while closing still find the window.
void CDHtmlDialog::OnDestroy() {
  DisconnectDocument();
  if (m_pBrowserApp) {
    IConnectionPointContainer* container = nullptr;
    if (m_browserCookie &&
        SUCCEEDED(m_pBrowserApp->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
      IConnectionPoint* point = nullptr;
      if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point))) {
        point->Unadvise(m_browserCookie);
        point->Release();
      }
      container->Release();
    }
    m_browserCookie = 0;
    IOleObject* object = nullptr;
    if (SUCCEEDED(m_pBrowserApp->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) {
      object->Close(OLECLOSE_NOSAVE);
      object->SetClientSite(nullptr);
      object->Release();
    }
    m_pBrowserApp->Release();
    m_pBrowserApp = nullptr;
  }
  if (m_host) {
    // Must come before Release: if the browser still holds a reference, the host outlives the
    // dialog and must not keep a pointer to it.
    m_host->Forget();
    m_host->Release();
    m_host = nullptr;
  }
  CDialog::OnDestroy();
}
