/*
 * Runs the program's own dialogs and decides when they may appear. The two modal ones are single
 * reused objects whose window handles are kept in atomics for other threads; the recommendations
 * are modeless, delete themselves with their window and clear their global pointer as they go.
 * Registry flags under the user's key remember what was already shown or declined. The help and
 * web-page helpers at the end serve the recommendations' buttons.
 */
#include "Dialogs.h"

#include <atomic>

#include "Dib.h"
#include "Launch.h"
#include "MainWnd.h"
#include "OSInfo.h"
#include "ProcAddress.h"
#include "Registry.h"

namespace velmaris {

namespace {
CDeviceInitializingMsgDlg* g_initializing = nullptr;
// Read by the driver's notification thread to post the dialog's end.
std::atomic<HWND> g_initializingWindow{nullptr};
// Set when a delete is asked for while the dialog runs; RunDeviceInitializingDlg reads and clears
// it after the modal loop.
bool g_deleteAfterRun = false;
}  // namespace

CDeviceInitializingMsgDlg::CDeviceInitializingMsgDlg(ornxml::CXMLParser* customization, CWnd* parent)
    : CXMLDialog(customization, kDeviceInitializingDialog, parent) {
  SetClassBackgroundColor(0x02FFFFFF);
}

BOOL CDeviceInitializingMsgDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_PRODUCT"));
  // Published only once the window exists, so the refresh-complete callback has something to
  // close.
  g_initializingWindow = m_hWnd;
  return TRUE;
}

// The parent counts only when the object is made; later calls get the same dialog whatever they
// pass. Without a main window it has no customisation document.
CDeviceInitializingMsgDlg* GetDeviceInitializingDlg(CWnd* parent) {
  if (!g_initializing) {
    CMainWnd* main = GetMainWindow();
    g_initializing = new CDeviceInitializingMsgDlg(main ? &main->Customization() : nullptr, parent);
  }
  return g_initializing;
}

// The handle is checked again with IsWindow because it stays stored between the window's
// destruction and the end of the modal call.
HWND DeviceInitializingWindow() {
  HWND window = g_initializingWindow;
  return window && ::IsWindow(window) ? window : nullptr;
}

void DeleteDeviceInitializingDlg() {
  // While it runs (device services stopping at a session's end, from
  // inside its own loop) it is ended, and deleted once its run is over.
  if (DeviceInitializingWindow()) {
    // Deleting now would free the object under its own DoModal. The flag leaves the deletion to
    // RunDeviceInitializingDlg, which calls back here once the window handle is cleared and so
    // reaches the delete below.
    g_deleteAfterRun = true;
    g_initializing->EndDialog(IDCANCEL);
    return;
  }
  g_initializingWindow = nullptr;
  delete g_initializing;
  g_initializing = nullptr;
}

INT_PTR RunDeviceInitializingDlg(CDeviceInitializingMsgDlg* dialog) {
  const INT_PTR result = dialog->DoModal();
  // Has to come before the deferred delete: with the handle cleared, DeleteDeviceInitializingDlg
  // takes its deleting path instead of ending the dialog again. The dialog pointer must not be
  // used after that.
  g_initializingWindow = nullptr;
  if (g_deleteAfterRun) {
    g_deleteAfterRun = false;
    DeleteDeviceInitializingDlg();
  }
  return result;
}

}  // namespace velmaris

// ---------------------------------------------------------------------------
// The console-switch warning and the recommendations.
namespace velmaris {

namespace {

constexpr wchar_t kUserKey[] = L"Software\\Tarvello\\Velmaris";

// The user's key, never created here; false when it does not exist.
bool OpenUserKey(CRegistryClass& registry) {
  registry.SetRootKey(HKEY_CURRENT_USER);
  return registry.SetKey(kUserKey, FALSE) != 0;
}

ornxml::CXMLParser* MainCustomization() {
  CMainWnd* main = GetMainWindow();
  return main ? &main->Customization() : nullptr;
}

CPcPS3SwitchMsgDlg* g_console = nullptr;
std::atomic<HWND> g_consoleWindow{nullptr};
CRecommendSkypeDlg* g_skype = nullptr;
CRecommendYAHAIMDlg* g_messengers = nullptr;
HtmlHelpHook g_htmlHelp = nullptr;

// The once-per-installation rule; true when the dialog may show.
bool MayShowOnce(const wchar_t* shownName, const wchar_t* dateName) {
  // A change of install date resets the flag. On the first call after an installation the dates
  // differ, the flag is cleared, read as false, set, and the answer is true; on the next call the
  // dates match, the flag is set and the answer is false.
  CRegistryClass registry;
  const bool key = OpenUserKey(registry);
  const CString stored = key ? registry.ReadString(dateName, L"") : CString();
  const Text installed = VelmarisInstallDate();
  if (key && wcscmp(stored, installed.c_str()) != 0) {
    registry.WriteString(dateName, installed.c_str());
    registry.WriteBool(shownName, FALSE);
  }
  // Without the user's key nothing can be remembered, so the dialog may show every time.
  if (!key) return true;
  if (registry.ReadBool(shownName, FALSE)) return false;
  // Recorded before the dialog appears, so a window that then fails to open still counts as shown.
  registry.WriteBool(shownName, TRUE);
  return true;
}

// Safe to repeat: an existing window is only shown again. The pointer is good until that window is
// destroyed, since the object then deletes itself.
void ShowModeless(CRecommendDlg* dialog, UINT templateId) {
  if (!dialog) return;
  if (!dialog->m_hWnd) dialog->Create(templateId, dialog->m_pParentWnd);
  if (dialog->m_hWnd) dialog->ShowWindow(SW_SHOW);
}

void ClearShown(const wchar_t* shownName) {
  CRegistryClass registry;
  if (OpenUserKey(registry)) registry.WriteBool(shownName, FALSE);
}

// The words are read as signed because client coordinates can be negative: 0xFFFF means -1, not
// 65535. PtInRect leaves out the right and bottom edges.
bool Inside(const RECT& rect, LPARAM position) {
  const POINT point = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
  return ::PtInRect(&rect, point) != FALSE;
}

}  // namespace

CPcPS3SwitchMsgDlg::CPcPS3SwitchMsgDlg(ornxml::CXMLParser* customization, CWnd* parent)
    : CXMLDialog(customization, kPcPS3SwitchDialog, parent) {
  SetClassBackgroundColor(0x02FFFFFF);
}

// A ticked box answers IDOK without a window, as if the user had confirmed. Without the user's key
// the warning is shown.
INT_PTR CPcPS3SwitchMsgDlg::DoModal() {
  CRegistryClass registry;
  if (OpenUserKey(registry) && registry.ReadBool(L"ShowPcPS3Message", FALSE)) return IDOK;
  const INT_PTR result = CXMLDialog::DoModal();
  g_consoleWindow = nullptr;
  return result;
}

BOOL CPcPS3SwitchMsgDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  g_consoleWindow = m_hWnd;
  ::SendDlgItemMessageW(m_hWnd, kConsoleIcon, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_WARNING)),
                        0);
  CRegistryClass registry;
  const BOOL ticked = OpenUserKey(registry) && registry.ReadBool(L"ShowPcPS3Message", FALSE);
  ::CheckDlgButton(m_hWnd, kConsoleCheck, ticked ? BST_CHECKED : BST_UNCHECKED);
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_PRODUCT"));
  return TRUE;
}

// The tick is stored at the click itself, so it holds however the dialog is then closed; unticking
// stores FALSE again.
LRESULT CPcPS3SwitchMsgDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == kConsoleCheck && HIWORD(wParam) == BN_CLICKED) {
    CRegistryClass registry;
    if (OpenUserKey(registry))
      registry.WriteBool(L"ShowPcPS3Message", ::IsDlgButtonChecked(m_hWnd, kConsoleCheck) == BST_CHECKED);
    return 0;
  }
  return CXMLDialog::WindowProc(message, wParam, lParam);
}

// Made once and kept between runs, so a parent passed later has no effect.
CPcPS3SwitchMsgDlg* GetPcPS3SwitchDlg(CWnd* parent) {
  if (!g_console) g_console = new CPcPS3SwitchMsgDlg(MainCustomization(), parent);
  return g_console;
}

INT_PTR RunPcPS3SwitchDlg() { return GetPcPS3SwitchDlg(GetMainWindow())->DoModal(); }

HWND PcPS3SwitchWindow() {
  HWND window = g_consoleWindow;
  return window && ::IsWindow(window) ? window : nullptr;
}

// --- recommendations -------------------------------------------------------------
CRecommendDlg::CRecommendDlg(UINT templateId, CWnd* parent) : CXMLDialog(MainCustomization(), templateId, parent) {
  SetClassBackgroundColor(0x02FFFFFF);
}

CRecommendDlg::~CRecommendDlg() = default;

BOOL CRecommendDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  // Remembers whether the picture library was started, so that WM_DESTROY ends it exactly once.
  // The start comes before LoadLogos, which creates the pictures.
  m_pictures = cPicture::Initialize();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_PRODUCT"));
  LoadLogos();
  return TRUE;
}

// The pointer returned is never null; a file that did not load shows in isLoaded. Without an image
// folder the bare file name is used.
std::unique_ptr<cPicture> CRecommendDlg::LoadLogo(const wchar_t* file) {
  const wchar_t* folder = TDib::GetImagesDir();
  return std::make_unique<cPicture>(Text(folder ? folder : L"") + file);
}

// Called after the window's last message, so the dialog must come from new and nothing may touch
// it afterwards.
void CRecommendDlg::PostNcDestroy() { delete this; }

LRESULT CRecommendDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      // The base class paints the background first; drawn earlier, the logos would be painted
      // over.
      const LRESULT erased = CXMLDialog::WindowProc(message, wParam, lParam);
      DrawLogos(reinterpret_cast<HDC>(wParam));
      return erased;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kHelpButton) {
        OpenVoipTroubleshootingHelp(m_hWnd);
        return 0;
      }
      break;
    case WM_DESTROY:
      // The pictures go while the picture library is still running, and while m_hWnd is still
      // valid for the derived class that cancels its mouse tracking.
      ReleaseLogos();
      if (m_pictures) cPicture::DeInitialize();
      m_pictures = false;
      break;
    default:
      break;
  }
  return CXMLDialog::WindowProc(message, wParam, lParam);
}

CRecommendSkypeDlg::CRecommendSkypeDlg(CWnd* parent) : CRecommendDlg(kRecommendSkypeDialog, parent) {}

void CRecommendSkypeDlg::DrawLogos(HDC dc) {
  if (!m_logo || !m_logo->isLoaded()) return;
  RECT client;
  GetClientRect(&client);
  const int width = m_logo->getWidth(), height = m_logo->getHeight();
  // Centred across and fixed 70 pixels down: a client width of 400 and a logo 100 wide give x =
  // 150.
  m_logo->render(dc, (client.right - width) / 2, 70, width, height);
}

// Clears the accessor's pointer, so the next GetRecommendSkypeDlg makes a new dialog instead of
// returning a deleted one.
CRecommendSkypeDlg::~CRecommendSkypeDlg() {
  if (g_skype == this) g_skype = nullptr;
}

LRESULT CRecommendSkypeDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && (LOWORD(wParam) == kGoToSiteButton || LOWORD(wParam) == kSkypeCancelButton)) {
    // From here only the parameters and free functions may be used, and the base procedure must
    // not be called.
    DestroyWindow();  // the object is gone after this
    if (LOWORD(wParam) == kGoToSiteButton) OpenMakerPage(L"velmaris/skype");
    return 0;
  }
  return CRecommendDlg::WindowProc(message, wParam, lParam);
}

CRecommendYAHAIMDlg::CRecommendYAHAIMDlg(CWnd* parent) : CRecommendDlg(kRecommendYAHAIMDialog, parent) {
  m_hand = ::LoadCursorW(nullptr, IDC_HAND);
}

void CRecommendYAHAIMDlg::LoadLogos() {
  m_aim = LoadLogo(L"AIMBig.png");
  m_yahoo = LoadLogo(L"YahooBig.png");
  RECT client;
  GetClientRect(&client);
  const int quarter = client.right / 4;
  const int aimWidth = m_aim->getWidth(), yahooWidth = m_yahoo->getWidth();
  // Each logo is centred on a quarter line: with a client width of 400 the quarter is 100, so a
  // logo 80 wide on the three-quarter line runs from 260 to 340. The rectangles serve both drawing
  // and hit tests, which keeps the picture and its click area the same.
  m_aimRect = {quarter * 3 - aimWidth / 2, 90, quarter * 3 - aimWidth / 2 + aimWidth, 90 + m_aim->getHeight()};
  m_yahooRect = {quarter - yahooWidth / 2, 120, quarter - yahooWidth / 2 + yahooWidth, 120 + m_yahoo->getHeight()};
  TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, m_hWnd, 0};
  ::TrackMouseEvent(&track);
}

void CRecommendYAHAIMDlg::DrawLogos(HDC dc) {
  for (auto [logo, rect] : {std::pair{m_aim.get(), &m_aimRect}, std::pair{m_yahoo.get(), &m_yahooRect}})
    if (logo && logo->isLoaded())
      logo->render(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
}

void CRecommendYAHAIMDlg::ReleaseLogos() {
  // TME_CANCEL withdraws the leave request made in LoadLogos, before the window goes.
  TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE | TME_CANCEL, m_hWnd, 0};
  ::TrackMouseEvent(&track);
  m_aim.reset();
  m_yahoo.reset();
}

CRecommendYAHAIMDlg::~CRecommendYAHAIMDlg() {
  if (g_messengers == this) g_messengers = nullptr;
}

LRESULT CRecommendYAHAIMDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE:
      // The cursor is kept at the first move only; taken later, it could already be the hand, and
      // leaving a logo would not restore the old one.
      if (!m_cursorKept) {
        m_oldCursor = ::GetCursor();
        m_cursorKept = true;
      }
      ::SetCursor(Inside(m_aimRect, lParam) || Inside(m_yahooRect, lParam) ? m_hand : m_oldCursor);
      return 0;
    case WM_MOUSELEAVE:
      if (m_cursorKept) ::SetCursor(m_oldCursor);
      return 0;
    case WM_LBUTTONUP:
      // Opens the page on button release and leaves the dialog open, unlike the other
      // recommendation's site button.
      if (Inside(m_aimRect, lParam)) OpenMakerPage(L"velmaris/aim");
      else if (Inside(m_yahooRect, lParam)) OpenMakerPage(L"velmaris/yahoo");
      return 0;
    default:
      return CRecommendDlg::WindowProc(message, wParam, lParam);
  }
}

// The object lives until its window is destroyed; a call after that makes a new one.
CRecommendSkypeDlg* GetRecommendSkypeDlg(CWnd* parent) {
  if (!g_skype) g_skype = new CRecommendSkypeDlg(parent);
  return g_skype;
}

CRecommendYAHAIMDlg* GetRecommendYAHAIMDlg(CWnd* parent) {
  if (!g_messengers) g_messengers = new CRecommendYAHAIMDlg(parent);
  return g_messengers;
}

void ShowRecommendSkypeDlg(CRecommendSkypeDlg* dialog) {
  if (MayShowOnce(L"SkypeShown", L"SkypeShownValidityDate")) ShowModeless(dialog, kRecommendSkypeDialog);
}

void ShowRecommendYAHAIMDlg(CRecommendYAHAIMDlg* dialog) {
  if (MayShowOnce(L"YIMAIMShown", L"YIMAIMShownValidityDate")) ShowModeless(dialog, kRecommendYAHAIMDialog);
}

void ClearSkypeShown() { ClearShown(L"SkypeShown"); }
void ClearYIMAIMShown() { ClearShown(L"YIMAIMShown"); }

void OpenVoipTroubleshootingHelp(HWND owner) {
  Text topic = L"Velmaris.CHM";
  topic += L" ::/html/";
  topic += L"trouble_voip_not_working";
  topic += L".htm";
  ShowHtmlHelp(owner, topic.c_str());
}

void OpenMakerPage(const wchar_t* path) {
  CRegistryClass registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  CString host = L"www.tarvello.example.com";
  // The built-in host is also the default of the read, so it stays in use when either the key or
  // the value is missing.
  if (registry.SetKey(L"Software\\Tarvello\\Velmaris", FALSE)) host = registry.ReadString(L"WebHost", host);
  const Text address = Text(static_cast<const wchar_t*>(host)) + L"/" + path;
  ShellOpenWithFocus(address.c_str(), L"", nullptr, false);
}

// Returns the earlier hook so that the caller can put it back.
HtmlHelpHook SetHtmlHelpHook(HtmlHelpHook hook) {
  const HtmlHelpHook previous = g_htmlHelp;
  g_htmlHelp = hook;
  return previous;
}

void ShowHtmlHelp(HWND owner, const wchar_t* path) {
  if (g_htmlHelp) {
    g_htmlHelp(owner, path);
    return;
  }
  using HtmlHelpFunction = HWND(WINAPI*)(HWND, const wchar_t*, UINT, DWORD_PTR);
  // Loaded at the first call that has no hook and kept for the process; when the function cannot
  // be bound, no help appears.
  static HMODULE library = LoadLibraryW(L"hhctrl.ocx");
  if (auto htmlHelp = BindExport<HtmlHelpFunction>(library, "HtmlHelpW")) htmlHelp(owner, path, 0, 0);
}

}  // namespace velmaris
