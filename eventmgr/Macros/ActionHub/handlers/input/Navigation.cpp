#include "Navigation.h"

#include <cwchar>
#include <new>
#include <string>

#include "ActionHubModule.h"
#include "BrowserBridge.h"
#include "DeviceFamily.h"
#include "HandlerHelpLauncher.h"
#include "ProcessFinder.h"
#include "SendKeys.h"
#include "ZoomRules.h"
#include "ZoomSupport.h"

namespace orn {

namespace {

constexpr int kScreen = -1;

// The host's answer whether it controls scrolling.
bool HostControlsScrolling(IHandler* handler) {
  IEventMgr* host = handler ? handler->GetHost() : nullptr;
  return host && host->ReadScrollingController(false);
}

}  // namespace

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerScrollDialog, ornxml::CXMLDialog)
ON_CONTROL(CBN_SELCHANGE, CHandlerScrollDialog::IDC_LINES, OnSelChange)
END_MESSAGE_MAP()

CHandlerScrollDialog::CHandlerScrollDialog(CWnd* parent, CHandlerkNav* owner)
    : CXMLDialog(GetXMLParser(), IDD, parent), m_owner(owner) {}

bool CHandlerScrollDialog::ControlsScrolling() { return HostControlsScrolling(m_owner); }

BOOL CHandlerScrollDialog::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  m_combo = GetDlgItem(IDC_LINES);
  const wchar_t* title = L"";
  IEventMgr* host = m_owner ? m_owner->GetHost() : nullptr;
  m_parser = host ? host->GetSettingsXMLParser() : nullptr;
  if (m_parser) title = m_parser->LoadStringW(L"IDS_SCROLLINGSIZE");
  ::SetWindowTextW(m_hWnd, title);
  if (ControlsScrolling())
    Fill();
  else
    ::EnableWindow(m_combo, FALSE);
  UpdateData(FALSE);
  return TRUE;
}

void CHandlerScrollDialog::DoDataExchange(CDataExchange* dx) {
  CXMLDialog::DoDataExchange(dx);
  m_combo = GetDlgItem(IDC_LINES);
}

void CHandlerScrollDialog::Fill() {
  if (!m_parser) return;
  ::SendMessageW(m_combo, CB_RESETCONTENT, 0, 0);
  auto add = [this](int value, const wchar_t* key, bool withNumber) {
    std::wstring text = m_parser->LoadStringW(key);
    if (withNumber) text = std::to_wstring(value) + L"  " + text;
    const LRESULT index = ::SendMessageW(m_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (index >= 0) ::SendMessageW(m_combo, CB_SETITEMDATA, index, static_cast<LPARAM>(value));
  };
  add(1, L"IDS_SCROLLLINE", true);
  add(3, L"IDS_SCROLLLINES", true);
  add(6, L"IDS_SCROLLLINES", true);
  add(kScreen, L"IDS_SCROLLLINE_SCREEN", false);
  add(0, L"IDS_SCROLLLINE_NONE", false);
  int current = 3;
  UINT lines = 0;
  if (SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) {
    const int value = static_cast<int>(lines);
    if (value == 0 || value == 1 || value == 3 || value == 6 || value == kScreen) {
      current = value;
    } else if (value >= 2 && value <= 100) {
      current = value;
      add(value, L"IDS_SCROLLLINES", true);
    } else {
      current = kScreen;
    }
  }
  const LRESULT count = ::SendMessageW(m_combo, CB_GETCOUNT, 0, 0);
  LRESULT chosen = 0;
  for (LRESULT i = 0; i < count; ++i)
    if (static_cast<int>(::SendMessageW(m_combo, CB_GETITEMDATA, i, 0)) == current) {
      chosen = i;
      break;
    }
  ::SendMessageW(m_combo, CB_SETCURSEL, chosen, 0);
}

void CHandlerScrollDialog::OnSelChange() {
  if (!m_parser || !ControlsScrolling()) return;
  const LRESULT index = ::SendMessageW(m_combo, CB_GETCURSEL, 0, 0);
  if (index < 0) return;
  const LRESULT length = ::SendMessageW(m_combo, CB_GETLBTEXTLEN, index, 0);
  std::wstring text(length > 0 ? static_cast<size_t>(length) : 0, L'\0');
  if (length > 0) ::SendMessageW(m_combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  const int value = static_cast<int>(::SendMessageW(m_combo, CB_GETITEMDATA, index, 0));
  const UINT flags = SPIF_SENDCHANGE | SPIF_UPDATEINIFILE;
  if (_wcsicmp(text.c_str(), m_parser->LoadStringW(L"IDS_SCROLLLINE_SCREEN")) == 0)
    SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, WHEEL_PAGESCROLL, nullptr, flags);
  else if (value != kScreen)
    SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, static_cast<UINT>(value), nullptr, flags);
}

// ---------------------------------------------------------------------------
IMacro* CHandlerkNav::Create() {
  auto* made = new (std::nothrow) CHandlerkNav;
  return made ? static_cast<IMacro*>(static_cast<IHandler*>(made)) : nullptr;
}

CHandlerkNav::CHandlerkNav() : m_dialog(nullptr, this) {
  DefineParamBool(L"ShowUIDlg", false);
  DefineParamText(L"ActionName", L"");
  StartZoomSupport();
}

CHandlerkNav::~CHandlerkNav() {
  EndZoomSupport();
  if (m_dialog.GetSafeHwnd()) m_dialog.DestroyWindow();
}

int CHandlerkNav::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"kNav\"  ";
  return 1;
}

int CHandlerkNav::Go(const wchar_t* argument, ITrigger* trigger) {
  const int n = argument ? _wtoi(argument) : 1;
  CStdStr<wchar_t> action;
  GetParam(L"ActionName", action);
  if (_wcsicmp(action.c_str(), L"KNAV") == 0) {
    auto* keyboard = trigger ? dynamic_cast<IKeyboardDevice*>(trigger->GetDevice()) : nullptr;
    IButton* wheel = keyboard ? keyboard->FindKNavWheelButton() : nullptr;
    if (ITrigger* wheelTrigger = wheel ? wheel->GetTrigger() : nullptr)
      wheelTrigger->SetDisabled(!wheelTrigger->IsDisabled());
  } else if (_wcsicmp(action.c_str(), L"KNAVWHEEL") == 0) {
    if (n * 120 != 0) ZoomStep(n * 120, nullptr);
  } else if (_wcsicmp(action.c_str(), L"KNAVMSCWWHEEL") == 0) {
    POINT at{};
    GetCursorPos(&at);
    CStdStr<wchar_t> name;
    if (HWND window = WindowFromPoint(at))
      if (CProcessFinder* finder = CProcessFinder::Instance(false)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        finder->GetProcessName(process, name);
      }
    std::wstring lower = name.c_str();
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    if (lower.find(L"medivane.exe") != std::wstring::npos)
      mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(n * 120), 0);
    else
      SendKeys(n <= 0 ? L"{DOWN}" : L"{UP}");
  } else if (_wcsicmp(action.c_str(), L"KNAVBACK") == 0) {
    if (GetAsyncKeyState(VK_SHIFT) == 0) {
      BrowserBack(nullptr, false);
    } else {
      for (int step = 0; step < 20 && GetAsyncKeyState(VK_SHIFT) != 0; ++step) Sleep(110);
      BrowserForward(nullptr, false);
    }
  }
  return 1;
}

bool CHandlerkNav::PanelWanted() {
  bool wanted = false;
  GetParamBool(L"ShowUIDlg", wanted);
  return wanted;
}

int CHandlerkNav::CreateConfigWindow(CWnd* parent, int x, int y) {
  if (!PanelWanted() || m_dialog.GetSafeHwnd()) return 0;
  return ShowEmbeddedPanel(m_dialog, CHandlerScrollDialog::IDD, parent, x, y);
}

int CHandlerkNav::DestroyConfigWindow() {
  if (PanelWanted() && m_dialog.GetSafeHwnd()) m_dialog.DestroyWindow();
  return 1;
}

CWnd* CHandlerkNav::GetConfigWindow() { return PanelWanted() ? &m_dialog : nullptr; }

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerNavigationWheelDlg, ornxml::CXMLDialog)
ON_BN_CLICKED(CHandlerNavigationWheelDlg::IDC_ON, OnAccelerationClicked)
ON_BN_CLICKED(CHandlerNavigationWheelDlg::IDC_OFF, OnAccelerationClicked)
END_MESSAGE_MAP()

CHandlerNavigationWheelDlg::CHandlerNavigationWheelDlg(CWnd* parent, CHandlerNavigationWheel* owner)
    : CXMLDialog(GetXMLParser(), IDD, parent), m_owner(owner) {}

BOOL CHandlerNavigationWheelDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_SCROLL_ACCELERATION"));
  UpdateData(FALSE);
  const bool on = m_owner && m_owner->GetAcceleration();
  CheckDlgButton(m_hWnd, on ? IDC_ON : IDC_OFF, BST_CHECKED);
  return TRUE;
}

void CHandlerNavigationWheelDlg::OnAccelerationClicked() {
  if (m_owner) m_owner->SetAcceleration(IsDlgButtonChecked(m_hWnd, IDC_ON) == BST_CHECKED);
}

IMacro* CHandlerNavigationWheel::Create() {
  auto* made = new (std::nothrow) CHandlerNavigationWheel;
  return made ? static_cast<IMacro*>(static_cast<IHandler*>(made)) : nullptr;
}

CHandlerNavigationWheel::CHandlerNavigationWheel() : m_dialog(nullptr, this) {}

CHandlerNavigationWheel::~CHandlerNavigationWheel() {
  if (m_dialog.GetSafeHwnd()) m_dialog.DestroyWindow();
}

int CHandlerNavigationWheel::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"NavigationWheel\"  ";
  return 1;
}

int CHandlerNavigationWheel::Go(const wchar_t*, ITrigger* trigger) {
  auto* keyboard = trigger ? dynamic_cast<IKeyboardDevice*>(trigger->GetDevice()) : nullptr;
  if (!keyboard) return 0;
  m_keyboard = keyboard;
  return 1;
}

int CHandlerNavigationWheel::CreateConfigWindowEx(CWnd* parent, int x, int y, IDevice* device) {
  m_keyboard = dynamic_cast<IKeyboardDevice*>(device);
  return CreateConfigWindow(parent, x, y);
}

int CHandlerNavigationWheel::CreateConfigWindow(CWnd* parent, int x, int y) {
  return ShowEmbeddedPanel(m_dialog, CHandlerNavigationWheelDlg::IDD, parent, x, y);
}

int CHandlerNavigationWheel::DestroyConfigWindow() {
  if (m_dialog.GetSafeHwnd()) m_dialog.DestroyWindow();
  return 1;
}

int CHandlerNavigationWheel::GetAcceleration() { return m_keyboard ? m_keyboard->GetNavigationWheelAccel() : 0; }

void CHandlerNavigationWheel::SetAcceleration(bool on) {
  if (m_keyboard) m_keyboard->SetNavigationWheelAccel(on ? 1 : 0);
}

}  // namespace orn
