/*
 * Scrolls by injecting mouse wheel notches, paced by a cruise window that the constructor acquires
 * and Release gives back. Go checks the device, the parameters, the window and the excluded
 * programs in turn and starts the window near the end, undoing its earlier steps when a later one
 * fails. During a run OnTick sends one notch and OnCancel takes the run down; m_running tells a
 * run from a setup still in progress. The settings panel writes into the handler's own parameters,
 * from which Go takes the period and acceleration when the next run starts.
 */
#include "CruiseControl.h"

#include <commctrl.h>

#include <cwchar>
#include <new>

#include "ActionHubModule.h"
#include "HandlerHelpLauncher.h"
#include "ProcessFinder.h"
#include "StdStrUtil.h"

namespace orn {

namespace {

constexpr int kUpPicture = 15007;
constexpr int kDownPicture = 15010;
constexpr int kPeriodMinimum = 50;
constexpr int kPeriodMaximum = 200;

}  // namespace

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerCruiseControlSettingsDialog, ornxml::CXMLDialog)
  ON_MESSAGE(WM_HSCROLL, OnHScroll)
  ON_CONTROL(BN_CLICKED, IDC_NONE, OnAcceleration)
  ON_CONTROL(BN_CLICKED, IDC_LOW, OnAcceleration)
  ON_CONTROL(BN_CLICKED, IDC_MEDIUM, OnAcceleration)
  ON_CONTROL(BN_CLICKED, IDC_HIGH, OnAcceleration)
END_MESSAGE_MAP()

CHandlerCruiseControlSettingsDialog::CHandlerCruiseControlSettingsDialog(CWnd* parent, IXMLSaved* owner,
                                                                         int minimum, int maximum, int accelMin,
                                                                         int accelMax, UINT templateId, int mirror,
                                                                         int fallbackAcceleration)
    : CXMLDialog(GetXMLParser(), templateId, parent),
      m_owner(owner),
      m_minimum(minimum),
      m_maximum(maximum),
      m_accelMin(accelMin),
      m_accelMax(accelMax),
      m_mirror(mirror ? mirror : minimum + maximum),
      m_fallbackAcceleration(fallbackAcceleration) {}

BOOL CHandlerCruiseControlSettingsDialog::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_CRUISE_CONTROL"));
  m_slider = GetDlgItem(IDC_SPEED);
  if (m_owner) {
    m_owner->GetParamInt(L"ElapseTime", m_period);
    m_owner->GetParamInt(L"Acceleration", m_acceleration);
    // With the handler's range of 50 to 200 this is 150 / 16, a tick mark every 9 positions.
    m_tickSpacing = (m_maximum - m_minimum) / 16;
    ::SendMessageW(m_slider, TBM_SETRANGE, TRUE, MAKELPARAM(m_minimum, m_maximum));
    ::SendMessageW(m_slider, TBM_SETTICFREQ, m_tickSpacing, 0);
    // The right end is the shortest period: the fastest pace.
    ::SendMessageW(m_slider, TBM_SETPOS, TRUE, m_mirror - m_period);
    // The radio button is found by adding the level to IDC_NONE, so a level outside the range
    // would address some other control. The four ids have to stay consecutive and in order of
    // level.
    if (m_acceleration < m_accelMin || m_acceleration > m_accelMax) m_acceleration = m_fallbackAcceleration;
    CheckDlgButton(m_hWnd, IDC_NONE + m_acceleration, BST_CHECKED);
  }
  UpdateData(FALSE);
  return TRUE;
}

void CHandlerCruiseControlSettingsDialog::DoDataExchange(CDataExchange* dx) {
  CXMLDialog::DoDataExchange(dx);
  m_slider = GetDlgItem(IDC_SPEED);
}

// Stores the period on each slider movement, without an OK step. The handler's mirror is 50 + 200
// = 250, so position 175 stores 75 and the right end, 200, stores the shortest period, 50. The
// end-of-scroll notice and messages from other controls are ignored.
LRESULT CHandlerCruiseControlSettingsDialog::OnHScroll(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == SB_ENDSCROLL || reinterpret_cast<HWND>(lParam) != m_slider) return 0;
  m_period = m_mirror - static_cast<int>(::SendMessageW(m_slider, TBM_GETPOS, 0, 0));
  if (m_owner) m_owner->SetParamInt(L"ElapseTime", m_period);
  return 0;
}

void CHandlerCruiseControlSettingsDialog::OnAcceleration() {
  m_acceleration = 0;
  // The inverse of OnInitDialog: IDC_MEDIUM, 17016, minus IDC_NONE, 17014, stores level 2. With no
  // button checked the level stays 0.
  for (int id = IDC_NONE; id <= IDC_HIGH; ++id)
    if (IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED) m_acceleration = id - IDC_NONE;
  if (m_owner) m_owner->SetParamInt(L"Acceleration", m_acceleration);
}

// ---------------------------------------------------------------------------
IMacro* CHandlerCruiseControl::Create() {
  auto* handler = new (std::nothrow) CHandlerCruiseControl;
  return handler ? static_cast<IMacro*>(static_cast<IHandler*>(handler)) : nullptr;
}

CHandlerCruiseControl::CHandlerCruiseControl()
    : m_panel(nullptr, this, kPeriodMinimum, kPeriodMaximum, 0, 3) {
  DefineParamInt(L"ElapseTime", m_defaultPeriod);
  DefineParamInt(L"Acceleration", m_defaultAcceleration);
  DefineParamBool(L"Up", false);
  DefineParamText(L"ExcludedApps", L"");
  m_cruise = AcquireCruiseControlWnd();
  m_finder = CProcessFinder::Instance(false);
}

CHandlerCruiseControl::~CHandlerCruiseControl() {
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
}

void CHandlerCruiseControl::Release() {
  // The run has to end while m_cruise is still held, because OnCancel hides and stops that window
  // and takes back the device registration.
  if (m_running) OnCancel(0);
  ReleaseCruiseControlWnd(m_cruise);
  m_cruise = nullptr;
  delete this;
}

int CHandlerCruiseControl::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"cruise\"  ";
  return 1;
}

// Takes back what Go has done to the device before the run counts as started. It works with or
// without a registration, but device must not be null.
void CHandlerCruiseControl::Undo(IDevice* device) {
  if (m_registration) device->UnregisterButtonEvent(m_registration);
  device->SetSettleTime(true, 0);
  m_registration = 0;
  m_device = nullptr;
}

int CHandlerCruiseControl::Go(const wchar_t*, ITrigger* trigger) {
  if (m_running || !m_cruise) return 0;
  IDevice* device = trigger ? trigger->GetDevice() : nullptr;
  if (!device) return 0;
  // Paired with SetSettleTime(true, 0): each later exit of Go that returns 0 makes that call,
  // directly or through Undo, and a started run leaves it to OnCancel. A new early return needs it
  // too.
  device->SetSettleTime(false, GetTickCount());
  int period = 0, acceleration = 0;
  bool up = false;
  if (!GetParamInt(L"ElapseTime", period) || !GetParamInt(L"Acceleration", acceleration) ||
      !GetParamBool(L"Up", up)) {
    device->SetSettleTime(true, 0);
    return 0;
  }
  GetCursorPos(&m_start);
  m_target = WindowFromPoint(m_start);
  if (!m_cruise->CreateAtCursor()) {
    device->SetSettleTime(true, 0);
    return 0;
  }
  m_device = device;
  HWND window = m_cruise->GetWindow();
  // A visible window belongs to another run.
  if (!window || IsWindowVisible(window)) {
    Undo(device);
    return 0;
  }
  // From here on a failure has to go through Undo, since the registration names the shared window
  // as its receiver and would outlive the failed start.
  m_registration = device->RegisterButtonMessage(0, 3, window, CCruiseControlWnd::kDeviceButtonMessage, 0x10000, true);

  CProcessFinder::WaitForegroundWindow();
  CStdStr<wchar_t> name = m_finder ? m_finder->GetForegroundProcessName(0) : CStdStr<wchar_t>();
  StdStrMakeLower(name);
  // "Notepad.EXE" becomes "notepad", which is then looked up as a substring of the whole
  // ExcludedApps text, so the list needs no particular separator.
  StdStrReplace(name, L".exe", nullptr);
  CStdStr<wchar_t> excluded;
  GetParam(L"ExcludedApps", excluded);
  // An unknown program is not excluded: the empty name occurs in any text.
  if (!name.empty() && wcsstr(excluded.c_str(), name.c_str())) {
    Undo(device);
    return 0;
  }

  // The picture is loaded before the arrow is shown; when loading fails, the show call is skipped
  // and shown is false, so there is nothing to hide below.
  const bool shown = up ? (m_cruise->LoadUpImage(kUpPicture) && m_cruise->ShowUp())
                        : (m_cruise->LoadDownImage(kDownPicture) && m_cruise->ShowDown());
  if (!shown || !m_cruise->Start(this, static_cast<UINT>(period), acceleration, m_target)) {
    if (shown) m_cruise->Hide();
    Undo(device);
    return 0;
  }
  OnTick();  // the first notch does not wait for the timer
  m_running = true;
  return 1;
}

int CHandlerCruiseControl::Stop(const wchar_t*, ITrigger*, int) {
  OnCancel(0);
  return 1;
}

void CHandlerCruiseControl::Cancel(ITrigger*) { Stop(nullptr, nullptr, 0); }

// Reads "Up" afresh on each tick, so a changed direction takes effect during a run. The notch is
// injected as system input and is not addressed to m_target.
void CHandlerCruiseControl::OnTick() {
  bool up = false;
  GetParamBool(L"Up", up);
  mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(up ? WHEEL_DELTA : -WHEEL_DELTA), 0);
}

// Can be called again after the run has ended: the teardown is guarded by m_running, and the
// device and registration are cleared at the end. The device calls come before that clearing
// because they need both values.
void CHandlerCruiseControl::OnCancel(UINT) {
  if (m_cruise && m_cruise->GetWindow() && m_running) {
    if (IsWindowVisible(m_cruise->GetWindow())) m_cruise->Hide();
    m_cruise->Stop();
    if (m_device) {
      m_device->SetSettleTime(true, 0);
      if (m_registration) m_device->UnregisterButtonEvent(m_registration);
    }
    m_running = false;
  }
  m_device = nullptr;
  m_registration = 0;
}

int CHandlerCruiseControl::CreateConfigWindow(CWnd* parent, int x, int y) {
  return ShowEmbeddedPanel(m_panel, CHandlerCruiseControlSettingsDialog::IDD, parent, x, y);
}

int CHandlerCruiseControl::DestroyConfigWindow() {
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
  return 1;
}

CWnd* CHandlerCruiseControl::GetConfigWindow() { return &m_panel; }

}  // namespace orn
