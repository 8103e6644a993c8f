/*
 * Adjusts wheel scrolling to the program in the foreground. Go receives a window and process id,
 * puts the user's own line count back, applies the new one system-wide, and sends the device its
 * speed, acceleration and filter where they changed. The line count is shared by the handlers
 * through g_lines, while the values last sent to a device live in a slot that device owns, fetched
 * by LoadSettings. The dialog's sliders store parameters that Go reads at the next change of
 * process.
 */
#include "VerticalScroll.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <new>
#include <type_traits>

#include "ActionHubModule.h"
#include "HandlerHelpLauncher.h"
#include "ProcessFinder.h"
#include "WindowContext.h"

namespace orn {

namespace {

// Shared by every vertical-scroll handler of the library, on the event
// manager's thread.
struct WheelLines {
  UINT base = 0;     // the user's own value
  UINT applied = 0;  // the value in force
  CProcessFinder* finder = nullptr;
  int instances = 0;
  // Shared, so when several handlers hear of one foreground change, the first does the line work
  // and the others skip it.
  DWORD lastProcess = 0;
  HWND target = nullptr;  // the top-level window told of a changed value
  CStdStr<wchar_t> program;
};
WheelLines g_lines;

// The running system takes the value; the user's stored value is left
// alone (no SPIF_UPDATEINIFILE), and the notice is sent, not posted: a
// posted WM_WININICHANGE is refused as a synchronous-only message.
void SetScrollLines(UINT lines, HWND target) {
  SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, lines, nullptr, 0);
  if (target && IsWindow(target)) SendMessageAbortIfHung(target, WM_WININICHANGE, SPI_SETWHEELSCROLLLINES, 0, nullptr);
}

// The clamp also covers the value given for a missing parameter. With limits 0 and 20, -1 turns
// into 0xFFFFFFFF and yields 20, not 0.
DWORD ParamWithin(IXMLSaved* saved, const wchar_t* name, int missing, DWORD low, DWORD high) {
  int value = missing;
  saved->GetParamInt(name, value);
  // Compared unsigned: a negative value is past the top.
  return std::clamp(static_cast<DWORD>(value), low, high);
}

bool IsProgram(const CStdStr<wchar_t>& program, const wchar_t* name) { return _wcsicmp(program.c_str(), name) == 0; }

// The size field is the record's length in bytes: 4 + 4 + 4 here, 24 and 20 in the next two. A
// changed layout needs a changed size.
struct SpeedRecord {
  DWORD size = 12;
  float factor;
  float second;
};
struct AccelerationRecord {
  DWORD size = 24;
  DWORD values[3] = {};
  float factor = 0.0f;
  float second = 0.0f;
};
struct FilterRecord {
  DWORD size = 20;
  DWORD values[4] = {};
};

}  // namespace

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerVerticalScrollDialog, ornxml::CXMLDialog)
  ON_MESSAGE(WM_HSCROLL, OnHScroll)
  ON_BN_CLICKED(CHandlerVerticalScrollDialog::IDC_SMOOTH, OnSmooth)
END_MESSAGE_MAP()

CHandlerVerticalScrollDialog::CHandlerVerticalScrollDialog(CHandlerVerticalScroll* handler)
    : CXMLDialog(GetXMLParser(), IDD, nullptr), m_handler(handler) {}

// Maps 0 to step 0, 10 to step 1 and the maximum to the last step, scaling in between: with 19
// steps and maximum 100, 50 gives 40 * 19 / 90 + 1.5 = 9.9, so step 9.
int CHandlerVerticalScrollDialog::StepOfAcceleration(int acceleration, int steps, int maximum) {
  if (acceleration == 0) return 0;
  if (acceleration == 10) return 1;
  if (acceleration == maximum) return steps;
  return static_cast<int>(static_cast<double>(acceleration - 10) * steps / (maximum - 10) + 1.5);
}

// Not an exact inverse: with the same 19 steps, step 9 gives 90 * 8 / 19 + 10.5 = 48.4, so an
// acceleration of 50 comes back as 48 when the slider reports its step.
int CHandlerVerticalScrollDialog::AccelerationOfStep(int step, int steps, int maximum) {
  if (step == 0) return 0;
  if (step == 1) return 10;
  if (step == steps) return maximum;
  return static_cast<int>(static_cast<double>(maximum - 10) * (step - 1) / steps + 10.5);
}

BOOL CHandlerVerticalScrollDialog::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_VERTICALSCROLL"));
  m_factorSlider = GetDlgItem(IDC_FACTOR);
  m_accelerationSlider = GetDlgItem(IDC_ACCELERATION);
  m_smoothBox = GetDlgItem(IDC_SMOOTH);
  if (m_handler) {
    ::ShowWindow(m_accelerationSlider, SW_SHOW);
    bool flag = false;
    ITriggerState* state = nullptr;
    IDevice* device = m_handler->m_device;
    if (device && device->FindShiftwellButton(flag, state)) {
      ::ShowWindow(m_smoothBox, SW_HIDE);
    } else {
      bool show = false, smooth = false;
      m_handler->GetParamBool(L"ShowSmoothScroll", show);
      if (show) {
        m_handler->GetParamBool(L"AllowSmoothScroll", smooth);
        m_smooth = smooth ? 1 : 0;
        ::SendMessageW(m_smoothBox, BM_SETCHECK, smooth ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      ::ShowWindow(m_smoothBox, show ? SW_SHOW : SW_HIDE);
    }
    const int maxFactor = static_cast<int>(m_handler->m_maxScrollFactor);
    const int maxAcceleration = static_cast<int>(m_handler->m_maxAcceleration);
    m_factor = 1;
    m_handler->GetParamInt(L"ScrollFactor", m_factor);
    m_factor = std::clamp(m_factor, 1, maxFactor);
    ::SendMessageW(m_factorSlider, TBM_SETRANGE, TRUE, MAKELPARAM(1, maxFactor));
    ::SendMessageW(m_factorSlider, TBM_SETTICFREQ, 1, 0);
    ::SendMessageW(m_factorSlider, TBM_SETPOS, TRUE, m_factor);
    m_acceleration = 0;
    m_handler->GetParamInt(L"Acceleration", m_acceleration);
    // The slider has no step between 0 and 10, so 1 to 9 are shown as 10; the stored parameter is
    // not changed by this.
    if (m_acceleration >= 1 && m_acceleration <= 9) m_acceleration = 10;
    m_acceleration = std::min(m_acceleration, maxAcceleration);
    // At most 19 steps above zero, fewer for a short range: a maximum of 15 leaves 6, one for each
    // value from 10 to 15.
    m_steps = std::min(maxAcceleration - 9, 19);
    ::SendMessageW(m_accelerationSlider, TBM_SETRANGE, TRUE, MAKELPARAM(0, m_steps));
    ::SendMessageW(m_accelerationSlider, TBM_SETTICFREQ, 1, 0);
    ::SendMessageW(m_accelerationSlider, TBM_SETPOS, TRUE,
                   StepOfAcceleration(m_acceleration, m_steps, maxAcceleration));
  }
  UpdateData(FALSE);
  return TRUE;
}

void CHandlerVerticalScrollDialog::DoDataExchange(CDataExchange* dx) {
  CXMLDialog::DoDataExchange(dx);
  m_factorSlider = GetDlgItem(IDC_FACTOR);
  m_accelerationSlider = GetDlgItem(IDC_ACCELERATION);
  m_smoothBox = GetDlgItem(IDC_SMOOTH);
}

LRESULT CHandlerVerticalScrollDialog::OnHScroll(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == SB_ENDSCROLL || !m_handler) return 0;
  const auto slider = reinterpret_cast<HWND>(lParam);
  const int position = static_cast<int>(::SendMessageW(slider, TBM_GETPOS, 0, 0));
  if (slider == m_factorSlider) {
    m_factor = position;
    m_handler->SetParamUInt(L"ScrollFactor", static_cast<DWORD>(m_factor));
    // Taken as in force; the system hears of it at the next foreground change.
    g_lines.applied = static_cast<UINT>(m_factor);
  } else if (slider == m_accelerationSlider) {
    m_acceleration = AccelerationOfStep(position, m_steps, static_cast<int>(m_handler->m_maxAcceleration));
    // The device itself is not told here; Go sends the new value when the process next changes.
    m_handler->SetParamInt(L"Acceleration", m_acceleration);
    m_handler->m_acceleration = m_acceleration;
  }
  return 0;
}

void CHandlerVerticalScrollDialog::OnSmooth() {
  m_smooth = ::SendMessageW(m_smoothBox, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
  if (m_handler) {
    m_handler->SetParamBool(L"AllowSmoothScroll", m_smooth != 0);
    // The member is set as well, because LoadSettings reads the parameter just once per handler.
    m_handler->m_smoothAllowed = m_smooth != 0;
  }
  UpdateData(FALSE);
}

// ---------------------------------------------------------------------------
IMacro* CHandlerVerticalScroll::Create() {
  auto* handler = new (std::nothrow) CHandlerVerticalScroll;
  return handler ? static_cast<IMacro*>(static_cast<IHandler*>(handler)) : nullptr;
}

CHandlerVerticalScroll::CHandlerVerticalScroll() : m_dialog(this) {
  // The user's value must be read before a handler changes it, so the first instance takes it and
  // later ones share it.
  if (g_lines.instances == 0) {
    UINT lines = 0;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    g_lines.base = g_lines.applied = lines;
    g_lines.finder = CProcessFinder::Instance(false);
  }
  ++g_lines.instances;
  DefineParamInt(L"ScrollFactor", 3);
  DefineParamInt(L"Acceleration", 0);
  DefineParamInt(L"ForceScrollFactor", 0);
  DefineParamBool(L"AllowSmoothScroll", false);
  DefineParamInt(L"MaxAcceleration", 100);
  DefineParamInt(L"MaxScrollFactor", 20);
  DefineParamBool(L"AllowReverseScroll", false);
  DefineParamBool(L"ShowSmoothScroll", false);
}

CHandlerVerticalScroll::~CHandlerVerticalScroll() {
  // Puts the user's line count back even while other handlers remain. The last one also resets the
  // shared record, so the next first instance reads the system afresh.
  ApplyWheelScrollLines();
  if (--g_lines.instances == 0) g_lines = WheelLines{};
  if (m_dialog.GetSafeHwnd()) m_dialog.DestroyWindow();
}

int CHandlerVerticalScroll::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"VerticalScroll\"  ";
  return 1;
}

// Returns to the user's value and forgets the window that was told. The system is called only if a
// window is recorded, base is not 0 and the two values differ.
int CHandlerVerticalScroll::ApplyWheelScrollLines() {
  if (g_lines.target && g_lines.base != 0 && g_lines.applied != g_lines.base)
    SetScrollLines(g_lines.base, g_lines.target);
  g_lines.target = nullptr;
  g_lines.applied = g_lines.base;
  return 1;
}

// Finds the device through the owner's trigger and reads the limits once; later calls just fetch
// the slots. Null means no device, no second slot or no memory. The state stays with the device,
// so it can outlive this handler.
VerticalScrollDeviceState* CHandlerVerticalScroll::LoadSettings() {
  if (!m_device) {
    ITrigger* trigger = m_owner ? m_owner->GetTrigger() : nullptr;
    IDevice* device = trigger ? trigger->GetDevice() : nullptr;
    if (!device) return nullptr;
    m_device = device;
    GetParamBool(L"AllowSmoothScroll", m_smoothAllowed);
    m_maxAcceleration = ParamWithin(this, L"MaxAcceleration", 100, 10, 100);
    m_maxScrollFactor = ParamWithin(this, L"MaxScrollFactor", 20, 1, 20);
    int forced = 0;
    GetParamInt(L"ForceScrollFactor", forced);
    m_forcedFactor = std::clamp(forced, 0, 20);
    GetParamBool(L"AllowReverseScroll", m_reverseAllowed);
  }
  if (void** first = m_device->LockWheelSettingsA()) m_firstPlace = *first;
  void** second = m_device->LockWheelSettingsB();
  if (!second) return nullptr;
  // The device owns the slot and frees it with operator delete: made with
  // new, zeroed, never freed here.
  static_assert(std::is_trivially_destructible_v<VerticalScrollDeviceState>);
  if (!*second) *second = new (std::nothrow) VerticalScrollDeviceState{};
  return static_cast<VerticalScrollDeviceState*>(*second);
}

void CHandlerVerticalScroll::SendSpeed(const VerticalScrollDeviceState& state) {
  SpeedRecord record{12, static_cast<float>(state.speedFactor), 1.0f};
  m_device->SetWheelSpeed(&record);
}

int CHandlerVerticalScroll::Go(const wchar_t* argument, ITrigger*) {
  VerticalScrollDeviceState* state = LoadSettings();
  if (!state) return 1;
  // Only the foreground trigger's "<window>,<process id>" names a program;
  // any other text (a button's state, say) counts as none.
  if (!argument || !wcschr(argument, L',')) {
    // With no program to choose by, the device is just sent the speed recorded in its state.
    SendSpeed(*state);
    return 1;
  }
  wchar_t text[91] = {};
  wcsncpy(text, argument, 90);
  wchar_t* comma = wcschr(text, L',');
  *comma = 0;
  // "65804,4321" has been cut at the comma into window and process id. Window handles have 32
  // significant bits, so a long can hold one and LONG_PTR widens it.
  const auto window = reinterpret_cast<HWND>(static_cast<LONG_PTR>(wcstol(text, nullptr, 10)));
  const auto processId = static_cast<DWORD>(wcstoul(comma + 1, nullptr, 10));
  g_lines.program.clear();
  if (g_lines.finder) g_lines.finder->GetProcessName(processId, g_lines.program);
  const bool dwm = IsProgram(g_lines.program, L"dwm.exe");

  // Line count, handled once per change of process. The old value is undone first, while target
  // still names the previous program's window; done later, it would undo the new value.
  if (processId != g_lines.lastProcess) {
    g_lines.lastProcess = processId;
    ApplyWheelScrollLines();
    if (m_forcedFactor) {
      g_lines.applied = static_cast<UINT>(m_forcedFactor);
    } else {
      g_lines.applied = ParamWithin(this, L"ScrollFactor", static_cast<int>(g_lines.base), 0, m_maxScrollFactor);
    }
    if (IsProgram(g_lines.program, L"rundll32.exe")) {
      g_lines.applied = g_lines.base;
    } else {
      if (dwm) g_lines.applied = 1;
      if (g_lines.applied != g_lines.base) {
        // Climbs to the outermost window, which is told of the change now and of its undoing
        // later.
        HWND top = window;
        while (HWND parent = top ? GetParent(top) : nullptr) top = parent;
        g_lines.target = top;
        if (g_lines.applied) SetScrollLines(g_lines.applied, g_lines.target);
      }
    }
  }

  // Judged by the device's own state: with two devices, the second handler skips the shared lines
  // above but still has to update its device.
  if (processId != state->processId) {
    state->processId = processId;
    LONG speed = 1;
    // With a forced line count, ScrollFactor goes to the device as its speed: forced 3 and factor
    // 5 mean 3 lines at speed 5. Otherwise the lines carry the factor and the speed stays 1.
    if (m_forcedFactor) speed = static_cast<LONG>(ParamWithin(this, L"ScrollFactor", 1, 0, m_maxScrollFactor));
    const float second = 1.0f;
    int acceleration = 0;
    GetParamInt(L"Acceleration", acceleration);
    if (dwm) {
      acceleration = 0;
      speed = 1;
    }
    // Compared with what was last sent, so unchanged values cause no call to the device;
    // acceleration and filter below work the same way.
    if (speed != state->speedFactor || second != state->speedValue) {
      state->speedFactor = speed;
      state->speedValue = second;
      SendSpeed(*state);
    }
    if (acceleration != 0) {
      // Stretches the setting towards a scale of 100, less so for high line counts. With maxima 50
      // and 20, an acceleration of 30 becomes min(2, 20 / 5) * 30 = 60 at 5 lines, but min(2, 20 /
      // 16) * 30 = 37 at 16.
      const DWORD m = m_forcedFactor ? static_cast<DWORD>(speed) : g_lines.applied;
      if (m != 0 && m_maxAcceleration >= 1 && m_maxAcceleration <= 99)
        acceleration = static_cast<int>(std::min(100.0 / m_maxAcceleration, static_cast<double>(m_maxScrollFactor) / m) *
                                        acceleration);
      acceleration = std::clamp(acceleration, 10, 100);
    }
    if (acceleration != state->acceleration) {
      state->acceleration = acceleration;
      AccelerationRecord record;
      // For 0 the record goes out with zeros after its size; 60 gives a factor of 6.0.
      if (acceleration) {
        record.values[0] = 1;
        record.values[1] = 100;
        record.values[2] = 1000;
        record.factor = static_cast<float>(acceleration) / 10.0f;
        record.second = 1.0f;
      }
      m_device->SetWheelAcceleration(&record);
    }
    const BYTE reverse = m_reverseAllowed ? 1 : 0;
    if (reverse != state->reverse) {
      state->reverse = reverse;
      FilterRecord record;
      if (reverse) record.values[0] = record.values[1] = 200;
      m_device->SetWheelFilter(&record);
    }
  }
  return 1;
}

// Takes a new base from a plain positive number; other text changes nothing. "5" is accepted, "5x"
// fails the end test, and " 5" or "+5", which wcstol would read, fail the first-digit test. The
// system setting is not touched here.
int CHandlerVerticalScroll::Stop(const wchar_t* argument, ITrigger*, int) {
  if (argument && *argument) {
    wchar_t* end = nullptr;
    const long value = wcstol(argument, &end, 10);
    if (*end == 0 && value > 0 && iswdigit(argument[0])) g_lines.base = static_cast<UINT>(value);
  }
  return 1;
}

void CHandlerVerticalScroll::Cancel(ITrigger*) { Stop(nullptr, nullptr, 0); }

int CHandlerVerticalScroll::CreateConfigWindow(CWnd* parent, int x, int y) {
  // Loaded first because the dialog takes its slider limits from these values. The result is 0
  // without a device or when the window is already open.
  LoadSettings();
  if (!m_device || m_dialog.GetSafeHwnd()) return 0;
  return ShowEmbeddedPanel(m_dialog, CHandlerVerticalScrollDialog::IDD, parent, x, y);
}

int CHandlerVerticalScroll::DestroyConfigWindow() {
  if (m_dialog.GetSafeHwnd()) m_dialog.DestroyWindow();
  return 1;
}

CWnd* CHandlerVerticalScroll::GetConfigWindow() { return &m_dialog; }

}  // namespace orn
