#include "WebBrowser.h"

#include <ddeml.h>


#include "Launch.h"
#include "ProcessFinder.h"

CStdStr<wchar_t> cGenericWebBrowser::s_processName;

namespace {

constexpr UINT kAppCommandBack = 1;
constexpr UINT kAppCommandForward = 2;
constexpr UINT kAppCommandRefresh = 3;
constexpr UINT kAppCommandStop = 4;
constexpr UINT kAppCommandSearch = 5;
constexpr UINT kAppCommandFavorites = 6;
constexpr UINT kAppCommandHome = 7;
constexpr DWORD kAppCommandTimeoutMs = 1000;
constexpr DWORD kDdeTimeoutMs = 3000;
constexpr DWORD kClickPauseMs = 10;
// The window-information reply is read into this many bytes and cut there.
constexpr DWORD kReplyBytes = 1024;
constexpr int kAddressBarChars = 1000;
const wchar_t kSeparator[] = L"\",\"";

// Lower-cased with the locale's mapping.
CStdStr<wchar_t> Lowered(CStdStr<wchar_t> text) {
  if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// Records the executable name of the window's process as the latest one.
const CStdStr<wchar_t>& NoteProcessName(CProcessFinder& finder, HWND window) {
  cGenericWebBrowser::s_processName =
      Lowered(finder.GetForegroundProcessName(reinterpret_cast<ULONG_PTR>(window)));
  return cGenericWebBrowser::s_processName;
}

bool IsDocumentReader(const CStdStr<wchar_t>& name) {
  return name.EqualsNoCase(L"acrobat.exe") || name.EqualsNoCase(L"acrord32.exe");
}

HDDEDATA CALLBACK NoTransactions(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// The DDE client objects of one request, released in reverse order.
class DdeRequest {
 public:
  DdeRequest() {
    if (DdeInitializeW(&instance_, NoTransactions, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) instance_ = 0;
  }
  ~DdeRequest() {
    if (data_) DdeFreeDataHandle(data_);
    for (HSZ h : {item_, topic_, service_})
      if (h) DdeFreeStringHandle(instance_, h);
    if (conversation_) DdeDisconnect(conversation_);
    if (instance_) DdeUninitialize(instance_);
  }
  DdeRequest(const DdeRequest&) = delete;
  DdeRequest& operator=(const DdeRequest&) = delete;

  // The reply's text, cut at kReplyBytes; false when any step failed.
  bool Request(const wchar_t* service, const wchar_t* topic, const wchar_t* item, CStdStr<wchar_t>& text) {
    if (!instance_) return false;
    service_ = DdeCreateStringHandleW(instance_, service, CP_WINUNICODE);
    topic_ = DdeCreateStringHandleW(instance_, topic, CP_WINUNICODE);
    if (!service_ || !topic_) return false;
    conversation_ = DdeConnect(instance_, service_, topic_, nullptr);
    if (!conversation_) return false;
    item_ = DdeCreateStringHandleW(instance_, item, CP_WINUNICODE);
    if (!item_) return false;
    data_ = DdeClientTransaction(nullptr, 0, conversation_, item_, CF_TEXT, XTYP_REQUEST, kDdeTimeoutMs, nullptr);
    if (!data_) return false;
    // A reply that fills the buffer brings no terminator of its own.
    char reply[kReplyBytes + 1] = {};
    DdeGetData(data_, reinterpret_cast<BYTE*>(reply), kReplyBytes, 0);
    const int n = MultiByteToWideChar(CP_ACP, 0, reply, -1, nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, reply, -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n) - 1);
    text = wide.c_str();
    return true;
  }

 private:
  DWORD instance_ = 0;
  HSZ service_ = nullptr, topic_ = nullptr, item_ = nullptr;
  HCONV conversation_ = nullptr;
  HDDEDATA data_ = nullptr;
};

void KeysHome() { CKtPressKey().Chord(VK_MENU, VK_HOME); }
void KeysRefresh() { SendKeys(L"{F5}"); }
void KeysFavorites() { CKtPressKey().Chord(VK_CONTROL, 'B'); }

}  // namespace

void CKtPressKey::Chord(WORD modifier, WORD key) {
  PressKey(modifier, 0);
  PressKey(key, 0);
  PressKey(key, KEYEVENTF_KEYUP);
  PressKey(modifier, KEYEVENTF_KEYUP);
}

// ---------------------------------------------------------------------------

HWND cGenericWebBrowser::GetTargetWindow() {
  if (!m_window) m_window = GetForegroundWindow();
  return m_window;
}

void cGenericWebBrowser::SendAppCommand(UINT command) {
  HWND target = GetTargetWindow();
  DWORD_PTR result = 0;
  SendMessageTimeoutW(target, WM_APPCOMMAND, reinterpret_cast<WPARAM>(target), static_cast<LPARAM>(command) << 16,
                      SMTO_ABORTIFHUNG, kAppCommandTimeoutMs, &result);
}

bool cGenericWebBrowser::RequestWindowInfo(CStdStr<wchar_t>& text) {
  DdeRequest request;
  if (request.Request(m_ddeService.c_str(), L"WWW_GetWindowInfo", L"0xFFFFFFFF", text)) return true;
  text.Empty();
  return false;
}

bool cGenericWebBrowser::GetLocation(CStdStr<wchar_t>& title, CStdStr<wchar_t>& address) {
  CStdStr<wchar_t> reply;
  if (!RequestWindowInfo(reply)) {
    title.Empty();
    address.Empty();
    return false;
  }
  // "address","title"[,"more"...]
  const int separator = reply.Find(kSeparator);
  const int separatorLength = static_cast<int>(wcslen(kSeparator));
  title.Empty();
  if (separator >= 0) {
    // Cut at a further separator, then before the last quote left: a quote
    // of the title's own counts once the separator took the closing one.
    title = reply.Mid(separator + separatorLength);
    const int next = title.Find(kSeparator);
    if (next >= 0) title = title.Left(next);
    const int quote = title.ReverseFind(L'"');
    if (quote >= 0) title = title.Left(quote);
    address = reply.Mid(1, separator - 1);
  } else {
    // Only the address (or a reply cut inside it): up to its closing quote.
    address = reply.Mid(1);
    const int quote = address.ReverseFind(L'"');
    if (quote >= 0) address = address.Left(quote);
  }
  return true;
}

void cGenericWebBrowser::GoToWebAddress(const CStdStr<wchar_t>& address) { Execute(address); }

void cGenericWebBrowser::Execute(const CStdStr<wchar_t>& address) {
  ExecuteProgram(address, SW_SHOWNORMAL, false, nullptr);
}

void cGenericWebBrowser::Navigate(bool back) {
  if (!IsDocumentReader(s_processName)) {
    const DWORD button = back ? XBUTTON1 : XBUTTON2;
    mouse_event(MOUSEEVENTF_XDOWN, 0, 0, button, 0);
    Sleep(kClickPauseMs);
    mouse_event(MOUSEEVENTF_XUP, 0, 0, button, 0);
    return;
  }
  const BYTE key = back ? VK_LEFT : VK_RIGHT;
  const BYTE scan = static_cast<BYTE>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  keybd_event(key, scan, 0, 0);
  Sleep(kClickPauseMs);
  keybd_event(key, scan, KEYEVENTF_KEYUP, 0);
}

void cGenericWebBrowser::Back(bool useAppCommand) {
  if (useAppCommand)
    SendAppCommand(kAppCommandBack);
  else
    Navigate(true);
}

void cGenericWebBrowser::Forward(bool useAppCommand) {
  if (useAppCommand)
    SendAppCommand(kAppCommandForward);
  else
    Navigate(false);
}

void cGenericWebBrowser::Home() { SendAppCommand(kAppCommandHome); }
void cGenericWebBrowser::Search() { SendAppCommand(kAppCommandSearch); }
void cGenericWebBrowser::Refresh() { SendAppCommand(kAppCommandRefresh); }
void cGenericWebBrowser::Stop() { SendAppCommand(kAppCommandStop); }
void cGenericWebBrowser::ShowFavorites() { SendAppCommand(kAppCommandFavorites); }

void cGenericWebBrowser::GetLocationInfo(BrowserUrlData& data) {
  CStdStr<wchar_t> title, address;
  if (!GetLocation(title, address)) return;
  data.title = title;
  data.address = address;
}

// ---------------------------------------------------------------------------

void cFirefoxWebBrowser::Home() { KeysHome(); }
void cFirefoxWebBrowser::Refresh() { KeysRefresh(); }
void cFirefoxWebBrowser::ShowFavorites() { KeysFavorites(); }

void cChromeWebBrowser::Home() { KeysHome(); }
void cChromeWebBrowser::Refresh() { KeysRefresh(); }
void cChromeWebBrowser::ShowFavorites() { KeysFavorites(); }

bool cChromeWebBrowser::RequestWindowInfo(CStdStr<wchar_t>& text) {
  HWND target = GetTargetWindow();
  if (!target) return false;
  HWND bar = FindWindowExW(target, nullptr, L"Chrome_AutocompleteEditView", nullptr);
  if (!bar) return false;
  wchar_t buffer[kAddressBarChars] = {};
  SendMessageW(bar, WM_GETTEXT, kAddressBarChars, reinterpret_cast<LPARAM>(buffer));
  text = buffer;
  return true;
}

bool cChromeWebBrowser::GetLocation(CStdStr<wchar_t>& title, CStdStr<wchar_t>& address) {
  CStdStr<wchar_t> text;
  RequestWindowInfo(text);
  title = text;
  address = text;
  return true;
}

// ---------------------------------------------------------------------------

cGenericWebBrowser* CreateWebBrowser(HWND window) {
  CProcessFinder* finder = CProcessFinder::Instance(false);
  if (!finder) return new cGenericWebBrowser(window);
  if (!window) window = GetForegroundWindow();
  const CStdStr<wchar_t>& name = NoteProcessName(*finder, window);
  if (name.EqualsNoCase(L"firefox.exe")) return new cFirefoxWebBrowser(window);
  if (name.EqualsNoCase(L"chrome.exe")) return new cChromeWebBrowser(window);
  return new cGenericWebBrowser(window);  // iexplore.exe, helppane.exe and every other program
}

bool IsWebBrowserInFront() {
  CProcessFinder* finder = CProcessFinder::Instance(false);
  if (!finder) return false;
  const CStdStr<wchar_t>& name = NoteProcessName(*finder, GetForegroundWindow());
  for (const wchar_t* browser : {L"chrome.exe", L"iexplore.exe", L"firefox.exe"})
    if (name.EqualsNoCase(browser)) return true;
  return false;
}
