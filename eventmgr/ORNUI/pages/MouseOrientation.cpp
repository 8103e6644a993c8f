#include "MouseOrientation.h"

#include <cmath>
#include <cstdlib>

#include "ChildView.h"
#include "Module.h"
#include "Wait.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 8110, kHelp = 8251, kMainText = 8113, kAnimation = 8111, kSetOrientation = 8059,
               kPrompt = 8068, kRestore = 8115, kOnlineHelp = 8114;
constexpr UINT_PTR kSampleTimer = 1;
constexpr UINT kSamplePeriodMs = 10;

// A text of the customisation file, empty when the file lacks it.
CString TextOrEmpty(const wchar_t* key) {
  CString text = LoadText(key);
  if (text.IsEmpty() || text.CompareNoCase(key) == 0) return CString();
  return text;
}

// An arc tangent in whole degrees, truncated.
int Degrees(double quotient) {
  constexpr double kPi = 3.14159265358979323846;
  // The tiny margin keeps an exact 45 from truncating to 44 by rounding.
  return static_cast<int>(std::atan(quotient) * 180.0 / kPi + 1e-9);
}

}  // namespace

POINT CMouseOrientationSettings::s_previous = {0, 0};

IMPLEMENT_DYNAMIC(CMouseOrientationSettings, CPageBase)

BEGIN_MESSAGE_MAP(CMouseOrientationSettings, CPageBase)
  ON_BN_CLICKED(kSetOrientation, OnSetOrientation)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kHelp, OnHelp)
  ON_BN_CLICKED(kOnlineHelp, OnOnlineHelp)
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_MESSAGE(kNoMovementMessage, OnNoMovement)
END_MESSAGE_MAP()

CMouseOrientationSettings::CMouseOrientationSettings(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr), m_silenceMs(ScaledWait(10000)) {
  m_firstTabStop = kSetOrientation;
  m_lastTabStop = kOnlineHelp;
}

CMouseOrientationSettings::~CMouseOrientationSettings() {
  StopTimer();
  // Whatever hid the cursor, it is visible once the page is gone.
  int count = ::ShowCursor(FALSE);
  while (count > 0) count = ::ShowCursor(FALSE);
  while (count < 0) count = ::ShowCursor(TRUE);
}

void CMouseOrientationSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_help.GetSafeHwnd() && GetDlgItem(kHelp)) m_help.SubclassDlgItem(kHelp, this);
}

IPointingDevice* CMouseOrientationSettings::Pointer() { return dynamic_cast<IPointingDevice*>(GetCurrentDevice()); }

bool CMouseOrientationSettings::IsDeviceSupported(IDevice* device) {
  auto* pointer = dynamic_cast<IPointingDevice*>(device);
  return pointer && pointer->IsTrackball();
}

BOOL CMouseOrientationSettings::OnInitDialog() {
  CPageBase::OnInitDialog();
  m_ready = 0;
  m_highlightId = kTitle;
  if (!m_animation.GetSafeHwnd() && GetDlgItem(kAnimation)) m_animation.SubclassDlgItem(kAnimation, this);
  m_animation.ResetAnimation();
  m_animation.SetFocus();
  RefreshControls(0);
  PlaceHelpButton(kTitle, kHelp, false);
  m_ready = 1;
  return FALSE;
}

void CMouseOrientationSettings::RefreshControls(int reset) {
  if (IPointingDevice* pointer = Pointer(); pointer && reset) {
    pointer->SetOrientation(0);
    m_savedOrientation = 0;
  }
  if (!s_pChildView) return;
  s_pChildView->RefreshWheelPage(this);
  s_pChildView->RefreshNotificationsPage(this);
  s_pChildView->RefreshTouchPadScrollPage(this);
  s_pChildView->RefreshConnectPage(this);
  s_pChildView->RefreshBatteryPage(this);
  s_pChildView->RefreshZoomPage(this);
  s_pChildView->RefreshReceiverInfoPage(this);
}

void CMouseOrientationSettings::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  if (!device) return;
  if (m_measuring) {
    StopTimer();
    SetCaptureMode(false);
    EndMeasurement();
  }
  RefreshControls(0);
  StoreTabDevice(GetCurrentDevice());
}

void CMouseOrientationSettings::OnRestoreDefaults() {
  if (GetCurrentDevice()) RefreshControls(1);
}

RECT CMouseOrientationSettings::AnimationRect() {
  RECT rect{};
  if (HWND animation = ::GetDlgItem(m_hWnd, kAnimation)) {
    ::GetClientRect(animation, &rect);
    ::MapWindowPoints(animation, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  }
  return rect;
}

POINT CMouseOrientationSettings::AnimationCentre() {
  const RECT r = AnimationRect();
  return POINT{r.right - (r.right - r.left) / 2, r.bottom - (r.bottom - r.top) / 2};
}

void CMouseOrientationSettings::StartSampling() {
  m_lastMovement = static_cast<double>(::GetTickCount());
  if (!m_timer) m_timer = ::SetTimer(m_hWnd, kSampleTimer, kSamplePeriodMs, nullptr);
}

void CMouseOrientationSettings::StopTimer() {
  if (m_timer && m_hWnd) ::KillTimer(m_hWnd, kSampleTimer);
  m_timer = 0;
}

void CMouseOrientationSettings::OnSetOrientation() {
  if (m_measuring) return;
  m_measuring = false;
  m_firstSample = false;
  m_animation.ResetAnimation();
  StartSampling();
  ShowItems({kMainText, kSetOrientation}, false);
  // Escape comes to the page while the button is hidden.
  m_animation.SetFocus();
  const CString prompt = TextOrEmpty(L"IDS_ORIENT_CANCEL");
  if (!prompt.IsEmpty()) SetDlgItemTextW(kPrompt, prompt);
  SetCaptureMode(true);
  m_measuring = true;
  // The first sample at once, where the cursor was put: a move made before
  // the first tick would otherwise become the reference and be lost.
  s_previous = AnimationCentre();
  ProcessSample(s_previous);
}

void CMouseOrientationSettings::SetCaptureMode(bool enter) {
  const RECT r = AnimationRect();
  IPointingDevice* pointer = Pointer();
  if (enter) {
    if (m_cursorVisible) {
      ::ShowCursor(FALSE);
      m_cursorVisible = false;
    }
    const POINT centre = AnimationCentre();
    ::SetCursorPos(centre.x, centre.y);
    m_savedOrientation = m_savedAcceleration = 0;
    if (pointer) {
      m_savedOrientation = pointer->GetOrientation();
      pointer->SetOrientation(0);
      m_savedAcceleration = pointer->GetAcceleration();
      pointer->SetAcceleration(0);
    }
    m_animation.SetHighlight(true);
    m_animation.Invalidate();
    return;
  }
  ::SetCursorPos(r.right - (r.right - r.left) / 2, r.top);
  if (!m_cursorVisible) {
    ::ShowCursor(TRUE);
    m_cursorVisible = true;
  }
  if (pointer) {
    pointer->SetOrientation(m_savedOrientation);
    pointer->SetAcceleration(m_savedAcceleration);
    m_savedOrientation = m_savedAcceleration = 0;
  }
  m_animation.ResetAnimation();
}

void CMouseOrientationSettings::EndMeasurement() {
  if (!m_measuring) return;
  SetDlgItemTextW(kMainText, LoadText(L"IDS_ORIENT_MAINTEXT"));
  SetDlgItemTextW(kPrompt, L"");
  ShowItems({kMainText, kSetOrientation}, true);
  if (HWND button = ::GetDlgItem(m_hWnd, kSetOrientation)) ::SetFocus(button);
  if (IPointingDevice* pointer = Pointer(); pointer && m_savedAcceleration != 0) {
    pointer->SetAcceleration(m_savedAcceleration);
    m_savedAcceleration = 0;
  }
  m_measuring = false;
  m_firstSample = false;
}

void CMouseOrientationSettings::OnTimer(UINT_PTR id) {
  if (id != kSampleTimer) return;
  if (static_cast<double>(::GetTickCount()) - m_lastMovement > m_silenceMs) {
    // Stopped here so that no second notice is posted behind the first.
    StopTimer();
    PostMessage(kNoMovementMessage, 0, 0);
    return;
  }
  POINT at{};
  ::GetCursorPos(&at);
  if (at.x == s_previous.x && at.y == s_previous.y) ProcessSample(at);
  s_previous = at;
}

void CMouseOrientationSettings::ProcessSample(POINT at) {
  if (!m_measuring) return;
  if (!m_firstSample) {
    m_firstSample = true;
    m_reference = at;
    m_animation.ResetAnimation();
    m_weightedX = m_weightedY = m_rawX = m_rawY = 0;
  }
  const int dx = at.x - m_reference.x, dy = at.y - m_reference.y;
  m_rawX += dx;
  m_rawY += dy;
  if (dx || dy) {
    const POINT centre = AnimationCentre();
    ::SetCursorPos(centre.x, centre.y);
    m_reference = centre;
    m_lastMovement = static_cast<double>(::GetTickCount());
  }
  const double d = 2.0 * std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  const int w = std::abs(dx) + 2 * std::abs(dy);
  if (w > 0) {
    m_weightedX += static_cast<int>(d * dx / w);
    m_weightedY += static_cast<int>(d * dy / w);
  }
  if (!m_animation.StepUp(static_cast<int>(d) / 5)) return;

  StopTimer();
  const int travel = m_animation.GetDistance();
  if (0.9 * travel > std::abs(m_weightedX) + std::abs(m_weightedY)) {
    SetCaptureMode(false);
    int answer = IDNO;
    if (!AskWarning(L"IDS_ORIENT_NOTSTRAIGHT_ERROR", answer)) return;
    if (answer == IDYES) {
      StartSampling();
      SetCaptureMode(true);
    } else {
      EndMeasurement();
    }
    return;
  }
  IPointingDevice* pointer = Pointer();
  // Both sums 0 (the weighted steps passed while the raw ones cancelled):
  // no direction, the orientation stays.
  if (pointer && (m_rawX || m_rawY)) {
    pointer->SetOrientation(StrokeAngle(m_rawX, m_rawY));
    m_savedOrientation = 0;
  } else if (pointer) {
    pointer->SetOrientation(m_savedOrientation);
    m_savedOrientation = 0;
  }
  SetDlgItemTextW(kPrompt, L"");
  if (!m_cursorVisible) {
    ::ShowCursor(TRUE);
    m_cursorVisible = true;
  }
  m_animation.Rewind();
  EndMeasurement();
}

int CMouseOrientationSettings::StrokeAngle(int sumX, int sumY) {
  const double x = sumX, y = sumY;
  if (sumX == 0) return sumY < 0 ? 0 : 180;
  if (sumY == 0) return sumX < 0 ? 90 : 270;
  if (sumX > 0 && sumY > 0) return 270 - Degrees(y / x);
  if (sumX < 0 && sumY < 0) return 90 - Degrees(y / x);
  if (sumX < 0) return Degrees(-y / x) + 90;
  return Degrees(y / -x) + 270;
}

bool CMouseOrientationSettings::AskWarning(const wchar_t* key, int& answer) {
  m_warningOpen = true;
  IDevice* device = GetCurrentDevice();
  const DeviceHandle handle = device ? device->GetHandle() : DeviceHandle{};
  IEventMgr* host = device ? device->GetEventMgr() : s_pEventMgr;
  if (host) host->SetUpdateMode(1);
  const HWND self = m_hWnd;
  answer = ::MessageBoxW(self, LoadText(key), LoadText(L"IDS_WARNING"), MB_ICONWARNING | MB_YESNO);
  if (host) host->SetUpdateMode(0);
  if (!::IsWindow(self)) return false;
  if (device && (!s_pEventMgr || !s_pEventMgr->FindDeviceByHandle(handle))) return false;
  m_warningOpen = false;
  return true;
}

LRESULT CMouseOrientationSettings::OnNoMovement(WPARAM, LPARAM) {
  StopTimer();
  SetCaptureMode(false);
  int answer = IDNO;
  if (!AskWarning(L"IDS_ORIENT_NOMOVEMENT", answer)) return 0;
  if (!GetCurrentDevice()) return 0;
  if (answer == IDYES) {
    StartSampling();
    SetCaptureMode(true);
  } else {
    EndMeasurement();
  }
  return 0;
}

void CMouseOrientationSettings::OnCancel() {
  if (!m_measuring) return;
  StopTimer();
  SetCaptureMode(false);
  EndMeasurement();
}

BOOL CMouseOrientationSettings::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL) && m_measuring) {
    OnCancel();
    m_measuring = false;
    return TRUE;
  }
  return CPageBase::PreTranslateMessage(msg);
}

void CMouseOrientationSettings::OnDestroy() {
  if (m_warningOpen) {
    const CString caption = LoadText(L"IDS_WARNING");
    if (HWND box = ::FindWindowW(L"#32770", caption)) {
      DWORD_PTR ignored = 0;
      ::SendMessageTimeoutW(box, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored);
    }
    m_warningOpen = false;
  }
  if (m_measuring) {
    OnCancel();
    m_measuring = false;
  }
  CPageBase::OnDestroy();
}

}  // namespace ornui
