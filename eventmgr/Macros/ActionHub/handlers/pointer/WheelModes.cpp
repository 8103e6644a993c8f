#include "WheelModes.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <algorithm>
#include <new>

#include "ActionHubModule.h"
#include "PowerHandlers.h"
#include "ProcessFinder.h"

namespace orn {

namespace {

constexpr wchar_t kTitle[] = L"IDS_SHIFTWELL_TECHNOLOGY";

// "<window>,<process>": what the panels apply with.
std::wstring PanelArgument(HWND window) {
  wchar_t text[48] = {};
  swprintf(text, 48, L"%d,%d", static_cast<int>(reinterpret_cast<INT_PTR>(window)),
           static_cast<int>(GetCurrentProcessId()));
  return text;
}

// The panel at (x, y) in its own size, made on first use; its height.
int ShowPanel(ornxml::CXMLDialog& panel, UINT templateId, CWnd* parent, int x, int y) {
  if (!panel.GetSafeHwnd() && !panel.Create(templateId, parent)) return 0;
  RECT rect{};
  panel.GetWindowRect(&rect);
  panel.SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  panel.ShowWindow(SW_SHOW);
  return rect.bottom - rect.top;
}

}  // namespace

int AutoShiftThreshold(int forceLevel) {
  static const int kTable[] = {160, 260, 400, 600, 0};
  const float q = std::clamp(static_cast<float>(forceLevel) / 33.0f, 0.0f, 3.0f);
  const int i = static_cast<int>(q);
  float f = q - static_cast<float>(i);
  if (!(f > 0.0f)) f = 0.0f;
  return kTable[i] + static_cast<int>(static_cast<float>(kTable[i + 1] - kTable[i]) * f);
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerShiftwellDialog, ornxml::CXMLDialog)
  ON_MESSAGE(WM_HSCROLL, OnHScroll)
  ON_CONTROL(BN_CLICKED, IDC_AUTO, OnAuto)
  ON_CONTROL(BN_CLICKED, IDC_CLICKS, OnClicks)
  ON_CONTROL(BN_CLICKED, IDC_FREE, OnFree)
  ON_CONTROL(BN_CLICKED, IDC_PRESS, OnPress)
END_MESSAGE_MAP()

CHandlerShiftwellDialog::CHandlerShiftwellDialog(CWnd* parent, CHandlerShiftwell* handler)
    : CXMLDialog(GetXMLParser(), IDD, parent), m_handler(handler) {}

BOOL CHandlerShiftwellDialog::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(kTitle));
  int level = 10, mode = 3;
  bool automatic = true;
  m_handler->GetParamInt(L"ForceLevel", level);
  m_handler->GetParamInt(L"EnabledShiftwellMode", mode);
  m_handler->GetParamBool(L"AutoGlideAtHighSpeed", automatic);
  ::SendDlgItemMessageW(m_hWnd, IDC_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(1, 100));
  ::SendDlgItemMessageW(m_hWnd, IDC_SLIDER, TBM_SETTICFREQ, 10, 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_SLIDER, TBM_SETPOS, TRUE, level);
  for (int id : {IDC_CLICKS, IDC_FREE, IDC_PRESS, IDC_AUTO}) ::CheckDlgButton(m_hWnd, id, BST_UNCHECKED);
  int checked = 0;
  if (automatic)
    checked = IDC_AUTO;
  else if (mode == 1 || mode == 4)
    checked = IDC_PRESS;
  else if (mode == 2)
    checked = IDC_FREE;
  else if (mode == 3)
    checked = IDC_CLICKS;
  if (checked) ::CheckDlgButton(m_hWnd, checked, BST_CHECKED);
  m_argument = PanelArgument(m_hWnd);
  return TRUE;
}

LRESULT CHandlerShiftwellDialog::OnHScroll(WPARAM wParam, LPARAM lParam) {
  auto* slider = reinterpret_cast<HWND>(lParam);
  if (::GetDlgCtrlID(slider) != IDC_SLIDER) return 0;
  const int minimum = static_cast<int>(::SendMessageW(slider, TBM_GETRANGEMIN, 0, 0));
  const int maximum = static_cast<int>(::SendMessageW(slider, TBM_GETRANGEMAX, 0, 0));
  const int page = static_cast<int>(::SendMessageW(slider, TBM_GETPAGESIZE, 0, 0));
  int position = static_cast<int>(::SendMessageW(slider, TBM_GETPOS, 0, 0));
  switch (LOWORD(wParam)) {
    case SB_LINELEFT: position -= 1; break;
    case SB_LINERIGHT: position += 1; break;
    case SB_PAGELEFT: position -= page; break;
    case SB_PAGERIGHT: position += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: position = static_cast<short>(HIWORD(wParam)); break;
    case SB_LEFT: position = minimum; break;
    case SB_RIGHT: position = maximum; break;
    default: break;  // the end of a scroll moves nothing
  }
  ::SendMessageW(slider, TBM_SETPOS, TRUE, std::clamp(position, minimum, maximum));
  m_handler->SetParamInt(L"ForceLevel", static_cast<int>(::SendMessageW(slider, TBM_GETPOS, 0, 0)));
  Apply();
  return 0;
}

void CHandlerShiftwellDialog::OnAuto() {
  m_handler->SetParamBool(L"AutoGlideAtHighSpeed", true);
  Apply();
}

void CHandlerShiftwellDialog::SetMode(int mode) {
  m_handler->SetParamBool(L"AutoGlideAtHighSpeed", false);
  m_handler->SetParamInt(L"EnabledShiftwellMode", mode);
  Apply();
}

void CHandlerShiftwellDialog::Apply() { static_cast<IHandler*>(m_handler)->Go(m_argument.c_str(), nullptr); }

BEGIN_MESSAGE_MAP(CHandlerShiftwellDialog2, ornxml::CXMLDialog)
  ON_CONTROL(BN_CLICKED, IDC_INERTIA, OnInertia)
END_MESSAGE_MAP()

CHandlerShiftwellDialog2::CHandlerShiftwellDialog2(CWnd* parent, CHandlerShiftwell* handler)
    : CXMLDialog(GetXMLParser(), IDD, parent), m_handler(handler) {}

BOOL CHandlerShiftwellDialog2::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(kTitle));
  int mode = 3;
  m_handler->GetParamInt(L"EnabledShiftwellMode", mode);
  ::CheckDlgButton(m_hWnd, IDC_INERTIA, mode == 2 ? BST_CHECKED : BST_UNCHECKED);
  m_argument = PanelArgument(m_hWnd);
  return TRUE;
}

void CHandlerShiftwellDialog2::OnInertia() {
  m_handler->SetParamInt(L"EnabledShiftwellMode", ::IsDlgButtonChecked(m_hWnd, IDC_INERTIA) == BST_CHECKED ? 2 : 3);
  static_cast<IHandler*>(m_handler)->Go(m_argument.c_str(), nullptr);
}

// ---------------------------------------------------------------------------
CHandlerShiftwell::CHandlerShiftwell() : m_panel1(nullptr, this), m_panel2(nullptr, this) {
  DefineParamBool(L"AllowManualShift", true);
  DefineParamBool(L"AutoGlideAtHighSpeed", true);
  DefineParamInt(L"ForceLevel", 10);
  DefineParamInt(L"EnabledShiftwellMode", 3);
  DefineParamInt(L"ForcePercent", 85);
  DefineParamInt(L"ShowUIDlg", 1);
  CProcessFinder::Instance(false);
}

CHandlerShiftwell::~CHandlerShiftwell() { DestroyConfigWindow(); }

IMacro* CHandlerShiftwell::Create() { return new (std::nothrow) CHandlerShiftwell; }

int CHandlerShiftwell::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"Shiftwell\"  ";
  return 1;
}

int CHandlerShiftwell::Go(const wchar_t* argument, ITrigger* trigger) {
  if (!argument || !*argument) return 1;
  int mode = 3;
  GetParamBool(L"AllowManualShift", m_allowManualShift);
  GetParamBool(L"AutoGlideAtHighSpeed", m_autoGlide);
  GetParamInt(L"EnabledShiftwellMode", mode);
  WheelStateRecord record;
  bool known = true;
  if (m_autoGlide) {
    GetParamInt(L"ForceLevel", m_forceLevel);
    m_threshold[0] = m_threshold[1] = AutoShiftThreshold(m_forceLevel);
    record.mode = 5;
    record.first = static_cast<DWORD>(m_threshold[0]);
    record.second = static_cast<DWORD>(m_threshold[1]);
  } else {
    switch (mode) {
      case 1: record.mode = 8; break;
      case 2: record.mode = 3; break;
      case 3: record.mode = 4; break;
      case 4: record.mode = 8; record.first = 3; break;
      default: known = false; break;
    }
  }
  if (trigger) m_device = trigger->GetDevice();
  // A mode outside the table has no record to send.
  if (!m_device || !known) return 0;
  return m_device->Set3GWheelState(&record) == 0 ? 1 : 0;
}

int CHandlerShiftwell::CreateConfigWindowEx(CWnd* parent, int x, int y, IDevice* device) {
  int show = 1;
  GetParamInt(L"ShowUIDlg", show);
  if (!show) return 0;
  auto* pointing = dynamic_cast<IPointingDevice*>(device);
  if (pointing && pointing->IsAirCapable()) return ShowPanel(m_panel2, CHandlerShiftwellDialog2::IDD, parent, x, y);
  return ShowPanel(m_panel1, CHandlerShiftwellDialog::IDD, parent, x, y);
}

int CHandlerShiftwell::DestroyConfigWindow() {
  if (m_panel1.GetSafeHwnd()) m_panel1.DestroyWindow();
  if (m_panel2.GetSafeHwnd()) m_panel2.DestroyWindow();
  return 1;
}

CWnd* CHandlerShiftwell::GetConfigWindow() {
  if (m_panel1.GetSafeHwnd()) return &m_panel1;
  if (m_panel2.GetSafeHwnd()) return &m_panel2;
  return nullptr;
}

// ---------------------------------------------------------------------------
CHandlerSensitivity::CHandlerSensitivity() {
  DefineParamBool(L"SensitivityUp", false);
  DefineParamBool(L"SensitivityToggle", false);
}

IMacro* CHandlerSensitivity::Create() { return new (std::nothrow) CHandlerSensitivity; }

int CHandlerSensitivity::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"HandlerSensitivity\"  ";
  return 1;
}

int CHandlerSensitivity::Go(const wchar_t*, ITrigger* trigger) {
  bool up = false, toggle = false;
  if (!GetParamBool(L"SensitivityUp", up)) return 0;
  GetParamBool(L"SensitivityToggle", toggle);
  auto* pointing = trigger ? dynamic_cast<IPointingDevice*>(trigger->GetDevice()) : nullptr;
  if (!pointing) return 0;
  bool sound = false;
  if (IEventMgr* host = m_host ? m_host : trigger->GetHost()) host->GetOptionBool(L"GameModeNotification", sound, false);
  if (toggle) {
    pointing->CycleResolution();
    return 1;
  }
  if (up)
    pointing->IncreaseResolution();
  else
    pointing->DecreaseResolution();
  if (sound)
    PlaySoundThrough(up ? L"AG_IncreaseResolution" : L"AG_DecreaseResolution", nullptr,
                     SND_APPLICATION | SND_ALIAS | SND_ASYNC | SND_NODEFAULT);
  return 1;
}

// ---------------------------------------------------------------------------
IMacro* cHandlerManualShift::Create() { return new (std::nothrow) cHandlerManualShift; }

int cHandlerManualShift::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"HandlerManualShift\"  ";
  return 1;
}

int cHandlerManualShift::Go(const wchar_t*, ITrigger* trigger) {
  auto* pointing = trigger ? dynamic_cast<IPointingDevice*>(trigger->GetDevice()) : nullptr;
  IEventMgr* host = trigger ? trigger->GetHost() : nullptr;
  if (!pointing || !host) return 1;
  bool flag = false;
  ITriggerState* state = nullptr;
  IButton* button = pointing->FindShiftwellButton(flag, state);
  ITrigger* buttonTrigger = button ? button->GetTrigger() : nullptr;
  // The wheel's own handler is looked up; the press changes nothing.
  if (buttonTrigger) (void)dynamic_cast<CHandlerShiftwell*>(host->FindTriggerHandler(buttonTrigger, L"ButtonDownUp", false));
  return 1;
}

}  // namespace orn
