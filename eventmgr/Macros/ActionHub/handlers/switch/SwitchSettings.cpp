/*
 * Puts two switches behind settings panels. For the resolution switch, the panel writes presets 0
 * and 1 straight to the device as a slider moves, and a press merely asks the device to sync its
 * resolution index. The cruise switch drives one "cruise" handler kept for the whole class: Go
 * copies its own parameters into it and marks the running position, and Stop ends the action and
 * clears the mark. Presses that come while the mark is set are ignored.
 */
#include "SwitchSettings.h"

#include <commctrl.h>

#include <new>

#include "ActionHubModule.h"
#include "DeviceFamily.h"
#include "HandlerHelpLauncher.h"

namespace orn {

namespace {

// Only an exact table value matches: 1200 gives 4, while 900 is not in the table and gives the
// caller's fallback.
int IndexOf(int resolution, int otherwise) {
  for (int i = 0; i < 7; ++i)
    if (CHandlerTwoSwitchDPISettingsDlg::kResolutions[i] == resolution) return i;
  return otherwise;
}

}  // namespace

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerTwoSwitchDPISettingsDlg, ornxml::CXMLDialog)
ON_MESSAGE(WM_HSCROLL, OnHScroll)
END_MESSAGE_MAP()

CHandlerTwoSwitchDPISettingsDlg::CHandlerTwoSwitchDPISettingsDlg(CHandlerTwoSwitchDPISettings* handler)
    : CXMLDialog(GetXMLParser(), IDD, nullptr), m_handler(handler) {}

BOOL CHandlerTwoSwitchDPISettingsDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_DPI_SENSITIVITY"));
  m_plus = GetDlgItem(IDC_PLUS);
  m_minus = GetDlgItem(IDC_MINUS);
  if (m_handler) {
    // These stand when no pointing device can be reached; they land on slider positions 6 and 2,
    // the same as the fallbacks given to IndexOf below.
    int plus = 1600, minus = 800;
    IButton* owner = m_handler->GetOwner();
    ITrigger* trigger = owner ? owner->GetTrigger() : nullptr;
    // A device of another kind leaves this null, and OnHScroll then writes nothing.
    m_device = trigger ? dynamic_cast<IPointingDevice*>(trigger->GetDevice()) : nullptr;
    if (m_device) {
      plus = m_device->GetDPIPreset(1);
      minus = m_device->GetDPIPreset(0);
    }
    ::SendMessageW(m_plus, TBM_SETRANGE, TRUE, MAKELPARAM(0, 6));
    ::SendMessageW(m_plus, TBM_SETPOS, TRUE, IndexOf(plus, 6));
    ::SendMessageW(m_minus, TBM_SETRANGE, TRUE, MAKELPARAM(0, 6));
    ::SendMessageW(m_minus, TBM_SETPOS, TRUE, IndexOf(minus, 2));
  }
  UpdateData(FALSE);
  return TRUE;
}

// UpdateData comes through here, so the slider handles are fetched again at each exchange.
void CHandlerTwoSwitchDPISettingsDlg::DoDataExchange(CDataExchange* dx) {
  CXMLDialog::DoDataExchange(dx);
  m_plus = GetDlgItem(IDC_PLUS);
  m_minus = GetDlgItem(IDC_MINUS);
}

LRESULT CHandlerTwoSwitchDPISettingsDlg::OnHScroll(WPARAM wParam, LPARAM lParam) {
  const auto slider = reinterpret_cast<HWND>(lParam);
  // The end-of-scroll notice is dropped because the moves before it have already written their
  // position.
  if (LOWORD(wParam) == SB_ENDSCROLL || !m_handler || (slider != m_plus && slider != m_minus)) return 0;
  const int position = static_cast<int>(::SendMessageW(slider, TBM_GETPOS, 0, 0));
  // Position 3 on the "+" slider, for example, writes 1000 to preset 1.
  if (position >= 0 && position <= 6 && m_device)
    m_device->SetDPIPreset(slider == m_plus ? 1 : 0, kResolutions[position]);
  return 0;
}

IMacro* CHandlerTwoSwitchDPISettings::Create() { return AsMacro(new (std::nothrow) CHandlerTwoSwitchDPISettings); }

CHandlerTwoSwitchDPISettings::CHandlerTwoSwitchDPISettings() : m_panel(this) {}

CHandlerTwoSwitchDPISettings::~CHandlerTwoSwitchDPISettings() {
  // The window must go while the panel object still exists; the member itself is destroyed after
  // this body.
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
}

int CHandlerTwoSwitchDPISettings::Go(const wchar_t* argument, ITrigger* trigger) {
  auto* device = trigger ? dynamic_cast<IPointingDevice*>(trigger->GetDevice()) : nullptr;
  const int position = SwitchPosition(argument);
  if (device && (position == 9 || position == 10)) device->SyncResolutionIndex();
  return 1;
}

int CHandlerTwoSwitchDPISettings::CreateConfigWindow(CWnd* parent, int x, int y) {
  return ShowEmbeddedPanel(m_panel, CHandlerTwoSwitchDPISettingsDlg::IDD, parent, x, y);
}

int CHandlerTwoSwitchDPISettings::DestroyConfigWindow() {
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
  return 1;
}

// ---------------------------------------------------------------------------
HandlerTwoSwitchCruiseControlSettingsDialog::HandlerTwoSwitchCruiseControlSettingsDialog(IXMLSaved* owner)
    : CHandlerCruiseControlSettingsDialog(nullptr, owner, 40, 175, 0, 3, IDD, 175, 2) {}

IMacro* cHandlerTwoSwitchCruise::Create() { return AsMacro(new (std::nothrow) cHandlerTwoSwitchCruise); }

// These defaults are what Go reads until the panel or saved settings replace them.
cHandlerTwoSwitchCruise::cHandlerTwoSwitchCruise() : m_panel(this) {
  DefineParamInt(L"ElapseTime", 75);
  DefineParamInt(L"Acceleration", 2);
}

cHandlerTwoSwitchCruise::~cHandlerTwoSwitchCruise() {
  // The driven handler belongs to the class, not to this object; another object's next Go makes a
  // new one.
  State::ReleaseDriven();
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
}

int cHandlerTwoSwitchCruise::Go(const wchar_t* argument, ITrigger* trigger) {
  // A run is in progress, perhaps from another object of the class, so its parameters must not be
  // changed under it.
  if (State::active != 0) return 1;
  int elapse = 0, acceleration = 0;
  GetParamInt(L"ElapseTime", elapse);
  GetParamInt(L"Acceleration", acceleration);
  IHandler* cruise = EnsureDriven<IHandler>(State::driven[0], m_host, L"cruise");
  if (!cruise) return 0;
  // The shared handler may have been made by another object, so it is given this object's host
  // before each run.
  cruise->SetContext(m_host, nullptr);
  const bool up = SwitchPosition(argument) == 9;
  // Marked only once the driven handler exists; a failure above leaves the class free for the next
  // press.
  State::active = up ? 1 : 2;
  cruise->SetParamBool(L"Up", up);
  cruise->SetParamInt(L"ElapseTime", elapse);
  cruise->SetParamInt(L"Acceleration", acceleration);
  DriveGo(cruise, trigger);
  return 1;
}

// The release of either position ends the run, whichever of them began it.
int cHandlerTwoSwitchCruise::Stop(const wchar_t* argument, ITrigger* trigger, int) {
  if (State::active == 0) return 1;
  const int position = SwitchPosition(argument);
  if (position == 9 || position == 10) DriveStop(State::driven[0], trigger);
  State::active = 0;
  return 1;
}

int cHandlerTwoSwitchCruise::CreateConfigWindow(CWnd* parent, int x, int y) {
  return ShowEmbeddedPanel(m_panel, HandlerTwoSwitchCruiseControlSettingsDialog::IDD, parent, x, y);
}

int cHandlerTwoSwitchCruise::DestroyConfigWindow() {
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
  return 1;
}

}  // namespace orn
