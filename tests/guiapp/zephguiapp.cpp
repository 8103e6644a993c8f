// Stand-in for the other programs the utility libraries address (browsers,
// help viewers, media players, document readers). Copies of it run under
// those programs' file names. It shows the windows it is told to, records
// what reaches them in a log file, and offers what such programs offer:
// an answer to WM_APPCOMMAND, the browser window-information DDE service,
// an automation object in the running object table, and the foreground
// event that Wine does not raise itself.
//
// Options (each window option applies to the window declared last):
//   --log FILE            record file (lines, see GuiApp.h in the test support)
//   --window CLASS        a top-level window of this class
//   --child CLASS         a child window of the last top-level window
//   --title TEXT          text of the last window
//   --show normal|hidden|minimized   (a hidden child lacks WS_VISIBLE)
//   --parent-class CLASS  the last child goes under the first top-level
//                         window of this class instead (another process's)
//   --appcommand N|default   what WM_APPCOMMAND returns (default 1)
//   --hwheel N            what WM_MOUSEHWHEEL returns (default: the
//                         default window procedure's answer)
//   --dde SERVICE         serves topic "WWW_GetWindowInfo" under SERVICE
//   --dde-reply TEXT      the reply to every request of that topic
//   --rot CLSID           an automation object, registered as the running
//                         object of the class
//   --rot-when start|inactive   register at once, or only once the program
//                         has lost the foreground
//   --prop-name TEXT      the object's "Name" property
//   --doc-window CAPTION  a document window of the object's word-processor
//                         model (repeatable; the first is "ActiveWindow",
//                         each the next one's "Next"); every call on it
//                         and its "Document" is recorded ("com doc N ...")
//   --slide-window CAPTION  a window of the presentations model (repeatable;
//                         "Windows" lists them); --saved N is every
//                         presentation's "Saved"
//   --mail-window TYPE    the mail model: "ActiveWindow" is of that type
//                         ("_Explorer", "_Inspector"); "ActiveExplorer"'s
//                         "Selection" has "Item" 1 of the type of
//                         --selection TYPE (none without), "ActiveInspector"
//                         the "CurrentItem" of --current-item TYPE
//   --show-mode N         the presentations model by number: member 2004
//                         gives the slide show, whose 2006 is N, 2022 its
//                         slides; their default member gives a slide, whose
//                         2001 is a method ("com call ID ARG" for each
//                         call; the application's 174 and 175 methods are
//                         recorded so too: its 5, "Application", gives
//                         itself, the selection's stand-in); "show" as N: 2004
//                         raises an exception (no active window)
//   --mail-nav CLASS      the mail program's inspector by number: 274 gives
//                         it, its 8450 an item whose 61450 is CLASS, its
//                         8448 the command bars, their default member a bar,
//                         its 0x60040007 a control, whose 0x6004000c runs
//                         (each call recorded as the presentations' are;
//                         several arguments as "com call ID A,B,...", a
//                         missing one as "missing")
//   --rot-item CLSID      the object in the running object table under an
//                         item moniker that names the class among other
//                         text (not found as the class's active object)
//   --raise-foreground    raise EVENT_SYSTEM_FOREGROUND for the first window
//                         once ready (also whenever kRaiseForegroundMessage
//                         arrives)
//   --style HEX / --exstyle HEX   styles of the last window (a child keeps
//                         WS_CHILD, and WS_VISIBLE unless hidden)
//   --menu-bar            the last top-level window gets a menu bar
//   --focus               the last window keeps the keyboard focus while
//                         its top-level window is active (an "EDIT" child
//                         then answers the copy key with its selection)
//   --hang-event NAME     kHangMessage makes the program stop answering
//                         until this event is set
//   --registered NAME     the registered window message of that name (or
//                         the message of that number, "0xC0EC") is
//                         recorded too (repeatable)
//   --rect X,Y,W,H        place and size of the last window (a child's in
//                         its parent's client area)
//   --in N                the last child goes under window N (declaration
//                         order, counted from 0) instead; a top-level
//                         window is owned by window N
//   --id N                the control identifier of the last child
//   --range MIN,MAX,PAGE,POS   the scroll range of the last window: of the
//                         control for "SCROLLBAR" and "NUISCROLLBAR", else
//                         of each bar its style has
//   --messenger STATUS    serves the instant messenger's automation class
//                         as a local server (MessengerServer.h): its
//                         status STATUS, its main window the first window;
//                         MessengerStatusMessage sets another status or
//                         stops the server
// Class "NUISCROLLBAR" is a scroll-bar control that paints itself in one
// flat colour. WM_VSCROLL, WM_HSCROLL, WM_SETFOCUS and WM_WININICHANGE are
// recorded too.
// Posted commands: kOpenPopupMessage opens a popup menu ("#32768") at the
// window, kDropComboMessage drops the list of a combo box made in the
// window, kHangMessage (see --hang-event). WM_NCHITTEST and the menu
// messages are recorded too.
// Without --window one normal window of class "ZephGuiApp" is shown.
#include <windows.h>
#include <ddeml.h>
#include <oleauto.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "MessengerServer.h"

namespace {

constexpr UINT kRaiseForegroundMessage = WM_APP + 0x3F0;
constexpr UINT kOpenPopupMessage = WM_APP + 0x3F1;
constexpr UINT kDropComboMessage = WM_APP + 0x3F2;
constexpr UINT kHangMessage = WM_APP + 0x3F3;
// Posted to the program's own thread just before its message loop.
constexpr UINT kReadyMessage = WM_APP + 0x3EF;

struct WindowSpec {
  bool child = false;
  std::wstring className, title, parentClass;
  std::wstring show = L"normal";
  bool hasStyle = false;
  DWORD style = 0, exStyle = 0;
  bool menuBar = false;
  bool hasRect = false;
  RECT rect{};  // left, top, width, height
  int in = -1;
  int id = 0;  // a child's control identifier
  bool hasRange = false;
  SCROLLINFO range{};
  HWND handle = nullptr;
};

std::vector<WindowSpec> g_windows;
HANDLE g_log = INVALID_HANDLE_VALUE;
bool g_appCommandDefault = false;
LRESULT g_appCommandResult = 1;
bool g_hwheelAnswered = false;
LRESULT g_hwheelResult = 0;
std::wstring g_ddeService, g_ddeReply;
DWORD g_ddeInstance = 0;
HSZ g_ddeServiceHsz = nullptr, g_ddeTopicHsz = nullptr;
std::wstring g_rotClsid, g_rotWhen = L"start", g_propName = L"Zeph test application";
bool g_raiseForeground = false;
int g_focus = -1;  // the window that takes the focus, by declaration order
std::wstring g_hangEvent;
// Registered messages that are recorded.
std::vector<UINT> g_registered;
std::wstring g_messengerStatus;  // --messenger; empty: not served
std::vector<std::wstring> g_docWindows;
std::vector<std::wstring> g_slideWindows;
LONG g_saved = 0;
bool g_hasShowMode = false;
bool g_showFails = false;
LONG g_showMode = 0;
LONG g_mailNavClass = -1;  // --mail-nav; -1: none
std::wstring g_rotItemClsid;
std::wstring g_mailWindow, g_selection, g_currentItem;  // type names; empty: none

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// One line a record, in one write, so that a reader sees whole lines.
void Log(const char* format, ...) {
  if (g_log == INVALID_HANDLE_VALUE) return;
  char line[2048];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (n < 0) return;
  if (n > static_cast<int>(sizeof line) - 2) n = sizeof line - 2;
  line[n++] = '\n';
  DWORD written = 0;
  WriteFile(g_log, line, static_cast<DWORD>(n), &written, nullptr);
}

int WindowIndex(HWND window) {
  for (size_t i = 0; i < g_windows.size(); ++i)
    if (g_windows[i].handle == window) return static_cast<int>(i);
  return -1;
}

bool Recorded(UINT message) {
  switch (message) {
    case WM_NULL:
    case WM_CLOSE:
    case WM_ACTIVATEAPP:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_WININICHANGE:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_APPCOMMAND:
    case WM_NCHITTEST:
    case WM_SETFOCUS:
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
      return true;
    default:
      if (message >= WM_USER && message < 0xC000) return true;
      return std::find(g_registered.begin(), g_registered.end(), message) != g_registered.end();
  }
}

void RaiseForeground() {
  for (const WindowSpec& w : g_windows)
    if (!w.child && w.handle) {
      NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, w.handle, OBJID_WINDOW, CHILDID_SELF);
      Log("raised foreground %lld", static_cast<long long>(reinterpret_cast<LONG_PTR>(w.handle)));
      return;
    }
}

// ---------------------------------------------------------------------------
// The automation object: a few properties through late binding, its type
// name through a type information of its own.

enum PropId : DISPID {
  kName = 1, kProcessId, kVisible, kRawOne, kApplication, kCaption, kActiveWindow, kWindows, kPresentations,
  kActiveExplorer, kActiveInspector
};

struct PropName {
  const wchar_t* name;
  DISPID id;
};
constexpr PropName kProps[] = {{L"Name", kName},       {L"ProcessId", kProcessId},     {L"Visible", kVisible},
                               {L"RawOne", kRawOne}, {L"Application", kApplication}, {L"Caption", kCaption},
                               {L"ActiveWindow", kActiveWindow}, {L"Windows", kWindows},
                               {L"Presentations", kPresentations}, {L"ActiveExplorer", kActiveExplorer},
                               {L"ActiveInspector", kActiveInspector}};

ITypeInfo* MakeTypeInfo(const wchar_t* name = L"ZephTestApplication") {
  ICreateTypeLib2* library = nullptr;
  wchar_t path[MAX_PATH], folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  static int libraries = 0;
  swprintf(path, MAX_PATH, L"%lszephguiapp%lu-%d.tlb", folder, GetCurrentProcessId(), libraries++);
  if (FAILED(CreateTypeLib2(SYS_WIN64, path, &library))) return nullptr;
  library->SetName(const_cast<LPOLESTR>(L"ZephTestAppLib"));
  ICreateTypeInfo* created = nullptr;
  ITypeInfo* info = nullptr;
  if (SUCCEEDED(library->CreateTypeInfo(const_cast<LPOLESTR>(name), TKIND_DISPATCH, &created))) {
    created->LayOut();
    created->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(&info));
    created->Release();
  }
  library->Release();
  return info;
}

// The office models of the object. Word processor: document windows
// ("Caption", "Document", "Next") and their documents ("Save", "Undo",
// "Redo"). Presentations: the "Windows" collection ("Count", "Item"), its
// windows ("Caption", "Presentation"), presentations ("Saved", "Save") and
// the "Presentations" collection ("Add"). Every call is recorded.
// The presentations model by number ("com call ID ARG"): the slide show
// (2006 its mode, 2022 its slides), the slides (the default member, a
// method, gives a slide) and a slide (2001, a method); the mail program's
// inspector, item, command bars, bar and control the same way.
enum class Role {
  kDocWindow, kDocument, kSlideWindows, kSlideWindow, kPresentation, kPresentations,
  kMailWindow, kExplorer, kSelection, kInspector, kItem, kShow, kShowSlides, kShowSlide,
  kMailNavInspector, kMailNavItem, kMailNavBars, kMailNavBar, kMailNavControl
};

// One argument as recorded: a text as it is, a missing one as "missing",
// anything else as a number.
std::string ArgumentText(const VARIANT& v) {
  if (V_VT(&v) == VT_BSTR) return Utf8(V_BSTR(&v));
  if (V_VT(&v) == VT_ERROR) return "missing";
  VARIANT n;
  VariantInit(&n);
  return SUCCEEDED(VariantChangeType(&n, const_cast<VARIANT*>(&v), 0, VT_I4)) ? std::to_string(V_I4(&n)) : "?";
}

void LogCall(DISPID id, const DISPPARAMS* params) {
  std::string arguments;
  for (UINT i = params ? params->cArgs : 0; i-- > 0;)
    arguments += (arguments.empty() ? "" : ",") + ArgumentText(params->rgvarg[i]);
  if (arguments.empty())
    Log("com call %ld", static_cast<long>(id));
  else
    Log("com call %ld %s", static_cast<long>(id), arguments.c_str());
}


class DocObject final : public IDispatch {
 public:
  DocObject(size_t index, Role role, std::wstring typeName = {}) : index_(index), role_(role), type_(typeName) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  // A mail window or item has a type of its name.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = type_.empty() ? 0 : 1;
    return count ? S_OK : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = type_.empty() || index != 0 ? nullptr : MakeTypeInfo(type_.c_str());
    return *info ? S_OK : DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids || count != 1) return E_INVALIDARG;
    const std::vector<const wchar_t*>& members = Members();
    for (size_t i = 0; i < members.size(); ++i)
      if (_wcsicmp(members[i], names[0]) == 0) {
        ids[0] = static_cast<DISPID>(i + 1);
        return S_OK;
      }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (result) VariantInit(result);
    if (role_ >= Role::kShow) return InvokeByNumber(id, flags, params, result);
    const std::vector<const wchar_t*>& members = Members();
    if (id < 1 || static_cast<size_t>(id) > members.size()) return DISP_E_MEMBERNOTFOUND;
    const std::wstring member = members[id - 1];
    Log("com %s %zu %s", Utf8(RoleName()).c_str(), index_, Utf8(member).c_str());
    const bool get = (flags & DISPATCH_PROPERTYGET) && result;
    if (member == L"Caption" && get) {
      const std::wstring& caption = role_ == Role::kDocWindow ? g_docWindows[index_] : g_slideWindows[index_];
      V_VT(result) = VT_BSTR;
      V_BSTR(result) = SysAllocString(caption.c_str());
    } else if ((member == L"Document" || member == L"Presentation") && get) {
      V_VT(result) = VT_DISPATCH;
      V_DISPATCH(result) = new DocObject(index_, member == L"Document" ? Role::kDocument : Role::kPresentation);
    } else if (member == L"Next" && get) {
      V_VT(result) = VT_DISPATCH;  // the last window has nothing next
      V_DISPATCH(result) = index_ + 1 < g_docWindows.size() ? new DocObject(index_ + 1, Role::kDocWindow) : nullptr;
    } else if (member == L"Count" && get) {
      V_VT(result) = VT_I4;
      V_I4(result) = static_cast<LONG>(g_slideWindows.size());
    } else if (member == L"Item" && role_ == Role::kSlideWindows) {
      VARIANT at;
      VariantInit(&at);
      if (!params || params->cArgs != 1 || FAILED(VariantChangeType(&at, &params->rgvarg[0], 0, VT_I4)))
        return DISP_E_BADPARAMCOUNT;
      const LONG i = V_I4(&at);
      if (i < 1 || static_cast<size_t>(i) > g_slideWindows.size()) return DISP_E_BADINDEX;
      if (result) {
        V_VT(result) = VT_DISPATCH;
        V_DISPATCH(result) = new DocObject(static_cast<size_t>(i - 1), Role::kSlideWindow);
      }
    } else if (member == L"Selection" && get) {
      V_VT(result) = VT_DISPATCH;
      V_DISPATCH(result) = new DocObject(0, Role::kSelection);
    } else if (member == L"Item" && role_ == Role::kSelection) {
      if (g_selection.empty()) return DISP_E_BADINDEX;
      if (result) {
        V_VT(result) = VT_DISPATCH;
        V_DISPATCH(result) = new DocObject(0, Role::kItem, g_selection);
      }
    } else if (member == L"CurrentItem" && get) {
      V_VT(result) = VT_DISPATCH;
      V_DISPATCH(result) = g_currentItem.empty() ? nullptr : new DocObject(0, Role::kItem, g_currentItem);
    } else if (member == L"Saved" && get) {
      V_VT(result) = VT_I4;
      V_I4(result) = g_saved;
    } else if (!(flags & DISPATCH_METHOD)) {
      return DISP_E_MEMBERNOTFOUND;
    }
    return S_OK;
  }

 private:
  HRESULT InvokeByNumber(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
    Role made;
    if (role_ == Role::kShow && id == 2006 && (flags & DISPATCH_PROPERTYGET) && result) {
      LogCall(id, params);
      V_VT(result) = VT_I4;
      V_I4(result) = g_showMode;
      return S_OK;
    } else if (role_ == Role::kShow && id == 2022) {
      made = Role::kShowSlides;
    } else if (role_ == Role::kShowSlides && id == DISPID_VALUE) {
      made = Role::kShowSlide;
    } else if ((role_ == Role::kShowSlide && id == 2001) || (role_ == Role::kMailNavControl && id == 0x6004000C)) {
      LogCall(id, params);
      return (flags & DISPATCH_METHOD) ? S_OK : DISP_E_MEMBERNOTFOUND;
    } else if (role_ == Role::kMailNavItem && id == 61450 && result) {
      LogCall(id, params);
      V_VT(result) = VT_I4;
      V_I4(result) = g_mailNavClass;
      return S_OK;
    } else if (role_ == Role::kMailNavInspector && (id == 8450 || id == 8448)) {
      made = id == 8450 ? Role::kMailNavItem : Role::kMailNavBars;
    } else if (role_ == Role::kMailNavBars && id == DISPID_VALUE) {
      made = Role::kMailNavBar;
    } else if (role_ == Role::kMailNavBar && id == 0x60040007) {
      made = Role::kMailNavControl;
    } else {
      return DISP_E_MEMBERNOTFOUND;
    }
    LogCall(id, params);
    if (result) {
      V_VT(result) = VT_DISPATCH;
      V_DISPATCH(result) = new DocObject(0, made);
    }
    return S_OK;
  }
  const std::vector<const wchar_t*>& Members() const {
    static const std::vector<const wchar_t*> kTables[] = {
        {L"Caption", L"Document", L"Next"}, {L"Save", L"Undo", L"Redo"}, {L"Count", L"Item"},
        {L"Caption", L"Presentation"},      {L"Saved", L"Save"},          {L"Add"},
        {L"Activate"},                      {L"Selection"},               {L"Item"},
        {L"CurrentItem"},                   {L"Subject"},                 {},
        {},                                 {},                           {},
        {},                                 {},                           {},
        {}};
    return kTables[static_cast<int>(role_)];
  }
  std::wstring RoleName() const {
    static const wchar_t* const kNames[] = {L"window",     L"doc",      L"windows",   L"slidewindow",
                                            L"presentation", L"presentations", L"mailwindow", L"explorer",
                                            L"selection",  L"inspector", L"item",         L"show",
                                            L"slides",     L"slide",     L"mailinspector", L"mailitem",
                                            L"bars",       L"bar",       L"control"};
    return kNames[static_cast<int>(role_)];
  }

  LONG refs_ = 1;
  size_t index_;
  Role role_;
  std::wstring type_;
};

class AppObject : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs_)); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    if (!typeInfo_) typeInfo_ = MakeTypeInfo();
    if (!typeInfo_) return E_FAIL;
    typeInfo_->AddRef();
    *info = typeInfo_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    Log("com names %s", Utf8(names[0]).c_str());
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    for (const PropName& p : kProps)
      if (_wcsicmp(p.name, names[0]) == 0) {
        ids[0] = p.id;
        return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
      }
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      if (id != kVisible) return DISP_E_MEMBERNOTFOUND;
      if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
      VARIANT value;
      VariantInit(&value);
      if (FAILED(VariantChangeType(&value, &params->rgvarg[0], 0, VT_BOOL))) return DISP_E_TYPEMISMATCH;
      visible_ = V_BOOL(&value);
      Log("com put Visible %d", static_cast<int>(visible_));
      return S_OK;
    }
    if ((id == 174 || id == 175) && (flags & DISPATCH_METHOD)) {  // the word processor's browse steps
      LogCall(id, params);
      if (result) {
        VariantInit(result);
        V_VT(result) = VT_DISPATCH;
        V_DISPATCH(result) = this;
        AddRef();
      }
      return S_OK;
    }
    if (id == 2004 && g_hasShowMode && (flags & DISPATCH_PROPERTYGET) && result) {
      LogCall(id, params);
      if (g_showFails) return DISP_E_EXCEPTION;
      VariantInit(result);
      V_VT(result) = VT_DISPATCH;
      V_DISPATCH(result) = new DocObject(0, Role::kShow);
      return S_OK;
    }
    if (id == 274 && g_mailNavClass >= 0 && (flags & DISPATCH_METHOD)) {  // the mail program's inspector
      LogCall(id, params);
      if (result) {
        VariantInit(result);
        V_VT(result) = VT_DISPATCH;
        V_DISPATCH(result) = new DocObject(0, Role::kMailNavInspector);
      }
      return S_OK;
    }
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (!result) return E_POINTER;
    VariantInit(result);
    switch (id) {
      case kName:
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = SysAllocString(g_propName.c_str());
        break;
      case kCaption: {
        wchar_t text[512] = {};
        if (!g_windows.empty() && g_windows[0].handle) GetWindowTextW(g_windows[0].handle, text, 512);
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = SysAllocString(text);
        break;
      }
      case kProcessId:
        V_VT(result) = VT_I4;
        V_I4(result) = static_cast<LONG>(GetCurrentProcessId());
        break;
      case kVisible:
        V_VT(result) = VT_BOOL;
        V_BOOL(result) = visible_;
        break;
      case kRawOne:  // a boolean that is not the automation true value
        V_VT(result) = VT_BOOL;
        V_BOOL(result) = 1;
        break;
      case kApplication:
        V_VT(result) = VT_DISPATCH;
        V_DISPATCH(result) = this;
        AddRef();
        break;
      case kActiveWindow:
        if (g_docWindows.empty() && g_mailWindow.empty()) return DISP_E_MEMBERNOTFOUND;
        V_VT(result) = VT_DISPATCH;
        V_DISPATCH(result) = g_mailWindow.empty() ? new DocObject(0, Role::kDocWindow)
                                                  : new DocObject(0, Role::kMailWindow, g_mailWindow);
        break;
      case kActiveExplorer:
      case kActiveInspector:
        if (g_mailWindow.empty()) return DISP_E_MEMBERNOTFOUND;
        V_VT(result) = VT_DISPATCH;
        V_DISPATCH(result) = new DocObject(0, id == kActiveExplorer ? Role::kExplorer : Role::kInspector);
        break;
      case kWindows:
      case kPresentations:
        if (g_slideWindows.empty()) return DISP_E_MEMBERNOTFOUND;
        V_VT(result) = VT_DISPATCH;
        V_DISPATCH(result) = new DocObject(0, id == kWindows ? Role::kSlideWindows : Role::kPresentations);
        break;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
    Log("com get %ld", static_cast<long>(id));
    return S_OK;
  }

 private:
  LONG refs_ = 1;  // lives as long as the program
  ITypeInfo* typeInfo_ = nullptr;
  VARIANT_BOOL visible_ = VARIANT_TRUE;
};

AppObject g_object;
DWORD g_rotCookie = 0;

void RegisterObject() {
  if (g_rotClsid.empty() || g_rotCookie) return;
  CLSID clsid;
  if (FAILED(CLSIDFromString(g_rotClsid.c_str(), &clsid))) {
    Log("rot bad-clsid");
    return;
  }
  const HRESULT hr = RegisterActiveObject(&g_object, clsid, ACTIVEOBJECT_STRONG, &g_rotCookie);
  Log("rot registered 0x%08lx", static_cast<unsigned long>(hr));
}

void RegisterItem() {
  if (g_rotItemClsid.empty()) return;
  IRunningObjectTable* table = nullptr;
  IMoniker* moniker = nullptr;
  DWORD cookie = 0;
  HRESULT hr = GetRunningObjectTable(0, &table);
  if (SUCCEEDED(hr)) hr = CreateItemMoniker(L"!", (L"ZephSlides" + g_rotItemClsid).c_str(), &moniker);
  if (SUCCEEDED(hr)) hr = table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, &g_object, moniker, &cookie);
  if (moniker) moniker->Release();
  if (table) table->Release();
  Log("rot item registered 0x%08lx", static_cast<unsigned long>(hr));
}

// ---------------------------------------------------------------------------
// DDE service of the browser window information.

HDDEDATA CALLBACK DdeCallback(UINT type, UINT, HCONV, HSZ topic, HSZ item, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:
      return reinterpret_cast<HDDEDATA>(
          static_cast<ULONG_PTR>(DdeCmpStringHandles(topic, g_ddeTopicHsz) == 0 ? TRUE : FALSE));
    case XTYP_REQUEST: {
      wchar_t itemText[256] = {};
      DdeQueryStringW(g_ddeInstance, item, itemText, 256, CP_WINUNICODE);
      Log("dde request %s", Utf8(itemText).c_str());
      if (DdeCmpStringHandles(topic, g_ddeTopicHsz) != 0) return nullptr;
      const int n = WideCharToMultiByte(CP_ACP, 0, g_ddeReply.c_str(), -1, nullptr, 0, nullptr, nullptr);
      std::string reply(static_cast<size_t>(n), '\0');
      WideCharToMultiByte(CP_ACP, 0, g_ddeReply.c_str(), -1, reply.data(), n, nullptr, nullptr);
      return DdeCreateDataHandle(g_ddeInstance, reinterpret_cast<BYTE*>(reply.data()), static_cast<DWORD>(n), 0,
                                 item, CF_TEXT, 0);
    }
    default:
      return nullptr;
  }
}

bool StartDde() {
  if (g_ddeService.empty()) return true;
  if (DdeInitializeW(&g_ddeInstance, DdeCallback, APPCLASS_STANDARD | CBF_FAIL_POKES | CBF_FAIL_EXECUTES, 0) !=
      DMLERR_NO_ERROR)
    return false;
  g_ddeServiceHsz = DdeCreateStringHandleW(g_ddeInstance, g_ddeService.c_str(), CP_WINUNICODE);
  g_ddeTopicHsz = DdeCreateStringHandleW(g_ddeInstance, L"WWW_GetWindowInfo", CP_WINUNICODE);
  return DdeNameService(g_ddeInstance, g_ddeServiceHsz, nullptr, DNS_REGISTER) != nullptr;
}

// ---------------------------------------------------------------------------

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Recorded(message))
    Log("msg %d 0x%04x 0x%llx 0x%llx", WindowIndex(window), message, static_cast<unsigned long long>(wParam),
        static_cast<unsigned long long>(lParam));

  if (!g_messengerStatus.empty() && message == MessengerStatusMessage()) {
    if (lParam == 1) {
      StopMessengerServer();
      Log("messenger stopped");
    } else {
      SetMessengerStatus(static_cast<LONG>(wParam));
      Log("messenger status %ld", static_cast<long>(wParam));
    }
    return 0;
  }
  switch (message) {
    case WM_APPCOMMAND:
      if (!g_appCommandDefault) return g_appCommandResult;
      break;
    case WM_MOUSEHWHEEL:
      if (g_hwheelAnswered) return g_hwheelResult;
      break;
    case WM_ACTIVATEAPP:
      if (!wParam && g_rotWhen == L"inactive") RegisterObject();
      break;
    case kRaiseForegroundMessage:
      RaiseForeground();
      return 0;
    case WM_SETFOCUS:
      if (g_focus >= 0 && g_windows[g_focus].handle && g_windows[g_focus].handle != window &&
          IsChild(window, g_windows[g_focus].handle)) {
        SetFocus(g_windows[g_focus].handle);
        return 0;
      }
      break;
    case kOpenPopupMessage: {
      HMENU popup = CreatePopupMenu();
      AppendMenuW(popup, MF_STRING, 1, L"First");
      AppendMenuW(popup, MF_STRING, 2, L"Second");
      RECT rect{};
      GetWindowRect(window, &rect);
      Log("popup open");
      TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN, rect.left + 10, rect.top + 10, 0, window, nullptr);
      DestroyMenu(popup);
      Log("popup closed");
      return 0;
    }
    case kDropComboMessage: {
      HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 4, 4, 120, 160,
                                   window, nullptr, GetModuleHandleW(nullptr), nullptr);
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"one"));
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"two"));
      SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
      COMBOBOXINFO info{};
      info.cbSize = sizeof info;
      GetComboBoxInfo(combo, &info);
      Log("combo dropped %lld", static_cast<long long>(reinterpret_cast<LONG_PTR>(info.hwndList)));
      return 0;
    }
    case kHangMessage:
      if (HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, g_hangEvent.c_str())) {
        Log("hanging");
        WaitForSingleObject(event, INFINITE);
        CloseHandle(event);
        Log("answering");
      }
      return 0;
    case WM_CLOSE:  // ended by its process id only
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The flat scroll-bar control: the system control's behaviour, one colour.
WNDPROC g_scrollBarProc = nullptr;
LRESULT CALLBACK FlatBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT rect{};
    GetClientRect(window, &rect);
    HBRUSH flat = CreateSolidBrush(RGB(0x60, 0x90, 0xC0));
    FillRect(dc, &rect, flat);
    DeleteObject(flat);
    EndPaint(window, &ps);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;
  return CallWindowProcW(g_scrollBarProc, window, message, wParam, lParam);
}

bool RegisterFlatBar(HINSTANCE instance) {
  WNDCLASSW wc = {};
  if (GetClassInfoW(instance, L"NUISCROLLBAR", &wc)) return true;
  if (!GetClassInfoW(nullptr, L"SCROLLBAR", &wc)) return false;
  g_scrollBarProc = wc.lpfnWndProc;
  wc.lpfnWndProc = FlatBarProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"NUISCROLLBAR";
  wc.style &= ~CS_GLOBALCLASS;
  return RegisterClassW(&wc) != 0;
}

void ApplyRange(const WindowSpec& w) {
  SCROLLINFO info = w.range;
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
  const bool control = _wcsicmp(w.className.c_str(), L"SCROLLBAR") == 0 ||
                       _wcsicmp(w.className.c_str(), L"NUISCROLLBAR") == 0;
  if (control) {
    SetScrollInfo(w.handle, SB_CTL, &info, TRUE);
    InvalidateRect(w.handle, nullptr, TRUE);
    return;
  }
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(w.handle, GWL_STYLE));
  if (style & WS_VSCROLL) SetScrollInfo(w.handle, SB_VERT, &info, TRUE);
  if (style & WS_HSCROLL) SetScrollInfo(w.handle, SB_HORZ, &info, TRUE);
}

bool MakeWindows(HINSTANCE instance) {
  if (g_windows.empty()) {
    g_windows.push_back({});
    g_windows.back().className = L"ZephGuiApp";
    g_windows.back().title = L"zeph gui app";
  }
  int n = 0;
  HWND lastTop = nullptr;
  for (WindowSpec& w : g_windows) {
    WNDCLASSW wc = {};
    if (_wcsicmp(w.className.c_str(), L"NUISCROLLBAR") == 0 && !RegisterFlatBar(instance)) return false;
    if (!GetClassInfoW(instance, w.className.c_str(), &wc)) {
      wc.lpfnWndProc = WndProc;
      wc.hInstance = instance;
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
      wc.lpszClassName = w.className.c_str();
      if (!RegisterClassW(&wc)) return false;
    }
    if (w.child) {
      HWND parent = lastTop;
      if (!w.parentClass.empty()) parent = FindWindowW(w.parentClass.c_str(), nullptr);
      if (w.in >= 0) parent = w.in < static_cast<int>(g_windows.size()) ? g_windows[w.in].handle : nullptr;
      if (!parent) return false;
      const DWORD style = (w.hasStyle ? w.style : 0) | WS_CHILD | (w.show == L"hidden" ? 0 : WS_VISIBLE);
      const RECT at = w.hasRect ? w.rect : RECT{4, 4, 120, 24};
      w.handle = CreateWindowExW(w.exStyle, w.className.c_str(), w.title.c_str(), style, at.left, at.top, at.right,
                                 at.bottom, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(w.id)), instance,
                                 nullptr);
    } else {
      HMENU bar = nullptr;
      if (w.menuBar) {
        bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenuW(file, MF_STRING, 100, L"Open");
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"File");
      }
      const RECT at = w.hasRect ? w.rect : RECT{120 + 30 * n, 120 + 30 * n, 320, 200};
      HWND owner = w.in >= 0 && w.in < static_cast<int>(g_windows.size()) ? g_windows[w.in].handle : nullptr;
      w.handle = CreateWindowExW(w.exStyle, w.className.c_str(), w.title.c_str(),
                                 w.hasStyle ? w.style : WS_OVERLAPPEDWINDOW, at.left, at.top, at.right, at.bottom,
                                 owner, bar, instance, nullptr);
      if (w.handle) {
        if (w.show == L"minimized")
          ShowWindow(w.handle, SW_SHOWMINNOACTIVE);
        else if (w.show != L"hidden")
          ShowWindow(w.handle, SW_SHOWNORMAL);
        UpdateWindow(w.handle);
        lastTop = w.handle;
        ++n;
      }
    }
    if (!w.handle) return false;
    if (w.hasRange) ApplyRange(w);
  }
  return true;
}

bool ParseOptions() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return false;
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    const std::wstring option = argv[i];
    if (option == L"--raise-foreground") {
      g_raiseForeground = true;
      continue;
    }
    if (option == L"--focus") {
      if (g_windows.empty()) ok = false;
      else g_focus = static_cast<int>(g_windows.size()) - 1;
      continue;
    }
    if (option == L"--menu-bar") {
      if (g_windows.empty()) ok = false;
      else g_windows.back().menuBar = true;
      continue;
    }
    if (i + 1 >= argc) {
      ok = false;
      break;
    }
    const std::wstring value = argv[++i];
    if (option == L"--log") {
      g_log = CreateFileW(value.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    } else if (option == L"--window" || option == L"--child") {
      g_windows.push_back({});
      g_windows.back().child = option == L"--child";
      g_windows.back().className = value;
    } else if (option == L"--title" || option == L"--show" || option == L"--parent-class") {
      if (g_windows.empty()) {
        ok = false;
      } else if (option == L"--title") {
        g_windows.back().title = value;
      } else if (option == L"--show") {
        g_windows.back().show = value;
      } else {
        g_windows.back().parentClass = value;
      }
    } else if (option == L"--style" || option == L"--exstyle") {
      if (g_windows.empty()) {
        ok = false;
      } else if (option == L"--style") {
        g_windows.back().hasStyle = true;
        g_windows.back().style = static_cast<DWORD>(wcstoul(value.c_str(), nullptr, 16));
      } else {
        g_windows.back().exStyle = static_cast<DWORD>(wcstoul(value.c_str(), nullptr, 16));
      }
    } else if (option == L"--rect" || option == L"--in" || option == L"--range" || option == L"--id") {
      if (g_windows.empty()) {
        ok = false;
      } else if (option == L"--in") {
        g_windows.back().in = _wtoi(value.c_str());
      } else if (option == L"--id") {
        g_windows.back().id = _wtoi(value.c_str());
      } else {
        int v[4] = {};
        ok = swscanf(value.c_str(), L"%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) == 4;
        WindowSpec& w = g_windows.back();
        if (option == L"--rect") {
          w.hasRect = true;
          w.rect = {v[0], v[1], v[2], v[3]};
        } else {
          w.hasRange = true;
          w.range.nMin = v[0];
          w.range.nMax = v[1];
          w.range.nPage = static_cast<UINT>(v[2]);
          w.range.nPos = v[3];
        }
      }
    } else if (option == L"--messenger") {
      g_messengerStatus = value;
    } else if (option == L"--hang-event") {
      g_hangEvent = value;
    } else if (option == L"--registered") {
      // A number ("0xC0EC") is taken as it stands.
      g_registered.push_back(value.rfind(L"0x", 0) == 0 ? static_cast<UINT>(wcstoul(value.c_str(), nullptr, 16))
                                                        : RegisterWindowMessageW(value.c_str()));
    } else if (option == L"--appcommand") {
      g_appCommandDefault = value == L"default";
      g_appCommandResult = _wtoi(value.c_str());
    } else if (option == L"--hwheel") {
      g_hwheelAnswered = true;
      g_hwheelResult = _wtoi(value.c_str());
    } else if (option == L"--dde") {
      g_ddeService = value;
    } else if (option == L"--dde-reply") {
      g_ddeReply = value;
    } else if (option == L"--rot") {
      g_rotClsid = value;
    } else if (option == L"--rot-when") {
      g_rotWhen = value;
    } else if (option == L"--prop-name") {
      g_propName = value;
    } else if (option == L"--doc-window") {
      g_docWindows.push_back(value);
    } else if (option == L"--slide-window") {
      g_slideWindows.push_back(value);
    } else if (option == L"--show-mode") {
      g_hasShowMode = true;
      g_showFails = value == L"show";
      g_showMode = _wtoi(value.c_str());
    } else if (option == L"--mail-nav") {
      g_mailNavClass = _wtoi(value.c_str());
    } else if (option == L"--saved") {
      g_saved = _wtoi(value.c_str());
    } else if (option == L"--rot-item") {
      g_rotItemClsid = value;
    } else if (option == L"--mail-window") {
      g_mailWindow = value;
    } else if (option == L"--selection") {
      g_selection = value;
    } else if (option == L"--current-item") {
      g_currentItem = value;
    } else {
      ok = false;
    }
  }
  LocalFree(argv);
  return ok;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  if (!ParseOptions()) {
    Log("failed options");
    return 2;
  }
  OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);  // status bars and tool tips by their class names
  if (!MakeWindows(instance)) {
    Log("failed windows");
    return 3;
  }
  if (!StartDde()) {
    Log("failed dde");
    return 4;
  }
  if (g_rotWhen == L"start") RegisterObject();
  if (!g_messengerStatus.empty()) {
    const HRESULT hr = StartMessengerServer(g_windows[0].handle, _wtol(g_messengerStatus.c_str()));
    Log("messenger 0x%08lx", static_cast<unsigned long>(hr));
  }
  if (g_focus >= 0) SetFocus(g_windows[g_focus].handle);
  RegisterItem();
  for (const WindowSpec& w : g_windows)
    Log("window %d %lld %s", WindowIndex(w.handle), static_cast<long long>(reinterpret_cast<LONG_PTR>(w.handle)),
        Utf8(w.className).c_str());
  // "ready" is written from inside the message loop. Written before it, a
  // test could talk to the program while it was not yet reading its queue:
  // on a loaded machine that stretches past the wait of a caller that gives
  // up on programs that do not answer, or past the 5 s after which the
  // system counts the program as hung.
  PostThreadMessageW(GetCurrentThreadId(), kReadyMessage, 0, 0);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!msg.hwnd && msg.message == kReadyMessage) {
      Log("ready %lu", GetCurrentProcessId());
      if (g_raiseForeground) RaiseForeground();
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
