#include "ZoomHandler.h"

#include <commctrl.h>

#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <new>
#include <string>

#include "ActionHubModule.h"
#include "EventNotifications.h"
#include "HandlerHelpLauncher.h"
#include "ProcessFinder.h"
#include "UniversalScrollWnd.h"
#include "WindowsHelper.h"
#include "ZoomRules.h"
#include "ZoomStepQueue.h"
#include "ZoomSupport.h"

namespace orn {

namespace {

constexpr ULONG kButtonEvent = 0x1000000;
constexpr ULONG kWheelEvent = 0x1000002;
constexpr int kZoomPicture = 15126;

// Library-wide: written on the event manager's thread, read by the
// device's callbacks and the worker.
std::atomic<int> g_live{0};
std::unique_ptr<ZoomStepQueue> g_queue;
std::atomic<CHandlerZoom*> g_current{nullptr};
std::atomic<int> g_eventsPerStep{1};
std::atomic<int> g_eventCount{0};

int RunStep(void*, int value, int) {
  if (g_current.load()) ZoomStep(value * 120, nullptr);
  return 0;
}

bool Contains(const CStdStr<wchar_t>& text, const std::wstring& part) {
  return !part.empty() && std::wstring(text.c_str()).find(part) != std::wstring::npos;
}

}  // namespace

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CHandlerZoomDlg, ornxml::CXMLDialog)
  ON_MESSAGE(WM_HSCROLL, OnHScroll)
END_MESSAGE_MAP()

CHandlerZoomDlg::CHandlerZoomDlg(CWnd* parent, IXMLSaved* owner, int minimum, int maximum)
    : CXMLDialog(GetXMLParser(), IDD, parent), m_minimum(minimum), m_maximum(maximum), m_owner(owner) {}

BOOL CHandlerZoomDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_ZOOM_CONTROL"));
  m_speed = GetDlgItem(IDC_SPEED);
  m_acceleration = GetDlgItem(IDC_ACCELERATION);
  if (m_owner) {
    m_owner->GetParamInt(L"ZoomFactor", m_zoomFactor);
    m_owner->GetParamInt(L"Acceleration", m_accelerationValue);
    const int page = std::abs(m_maximum - m_minimum) / 10;
    ::SendMessageW(m_speed, TBM_SETRANGE, TRUE, MAKELPARAM(m_minimum, m_maximum));
    ::SendMessageW(m_speed, TBM_SETPAGESIZE, 0, page);
    ::SendMessageW(m_speed, TBM_SETPOS, TRUE, m_zoomFactor);
    ::SendMessageW(m_acceleration, TBM_SETRANGE, TRUE, MAKELPARAM(0, 5));
    ::SendMessageW(m_acceleration, TBM_SETPOS, TRUE, m_accelerationValue);
  }
  UpdateData(FALSE);
  return TRUE;
}

void CHandlerZoomDlg::DoDataExchange(CDataExchange* dx) {
  CXMLDialog::DoDataExchange(dx);
  m_speed = GetDlgItem(IDC_SPEED);
  m_acceleration = GetDlgItem(IDC_ACCELERATION);
}

// Every move writes both values; the end of a drag writes nothing.
LRESULT CHandlerZoomDlg::OnHScroll(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) != SB_ENDSCROLL && m_owner) {
    m_owner->SetParamInt(L"ZoomFactor", std::abs(static_cast<int>(::SendMessageW(m_speed, TBM_GETPOS, 0, 0))));
    m_owner->SetParamInt(L"Acceleration", static_cast<int>(::SendMessageW(m_acceleration, TBM_GETPOS, 0, 0)));
  }
  return 0;
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CHandlerZoom::EndWindow, CHiddenWnd)
  ON_MESSAGE(CHandlerZoom::kEndMessage, OnEnd)
END_MESSAGE_MAP()

// The end of zoom mode that a button of the device asked for.
LRESULT CHandlerZoom::EndWindow::OnEnd(WPARAM, LPARAM) {
  if (!handler || !handler->m_active) return 0;
  IDevice* device = handler->m_device;
  handler->EndZoomMode();
  if (device)
    SendEventNotification(device->GetEventMgr(), MakeInformation(kZoomLevelInformation, QueryZoomPercent(), device->GetHandle()));
  handler->m_active = false;
  return 0;
}

CHandlerZoom::CHandlerZoom() : m_dialog(nullptr, this, 1, 100) {
  StartZoomSupport();
  DefineParamText(L"Apps", L"");
  DefineParamText(L"ClassNames", L"");
  DefineParamText(L"ExcludedApps", L"");
  DefineParamInt(L"ZoomFactor", 50);
  DefineParamInt(L"Acceleration", 0);
  DefineParamBool(L"ShowUIDlg", true);
  m_anchor = AcquireUniversalScrollWnd();
  if (g_live.load() == 0) g_queue = ZoomStepQueue::Create(1, &RunStep);
  ++g_live;
  g_current = this;
  m_endWindow.handler = this;
  m_endWindow.Create(nullptr, nullptr);
}

CHandlerZoom::~CHandlerZoom() {
  m_endWindow.handler = nullptr;
  if (m_active) EndZoomMode();
  m_active = false;
  if (--g_live == 0) g_queue.reset();
  CHandlerZoom* self = this;
  g_current.compare_exchange_strong(self, nullptr);
  // Kept as the rules have it: the first zoom handler gone ends the
  // support for every zoom-capable handler.
  EndZoomSupport();
  if (m_dialog.GetSafeHwnd()) m_dialog.DestroyWindow();
  if (m_anchor) m_anchor->Hide();
  ReleaseUniversalScrollWnd(m_anchor);
  m_endWindow.DestroyWindow();
}

IMacro* CHandlerZoom::Create() {
  auto* handler = new (std::nothrow) CHandlerZoom;
  return handler ? static_cast<IMacro*>(static_cast<IHandler*>(handler)) : nullptr;
}

ZoomStepQueue* CHandlerZoom::Queue() { return g_queue.get(); }
int CHandlerZoom::LiveCount() { return g_live.load(); }

int CHandlerZoom::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"zoom\"  ";
  return 1;
}

void CHandlerZoom::Fail() {
  if (m_device) m_device->SetSettleTime(true, 0);
}

bool CHandlerZoom::ProgramAllowsZoom(HWND underCursor, HWND foreground) {
  wchar_t className[261] = {};
  GetClassNameW(underCursor, className, 261);
  CStdStr<wchar_t> classes;
  GetParam(L"ClassNames", classes);
  if (Contains(classes, className)) return true;
  CProcessFinder* finder = CProcessFinder::Instance(false);
  std::wstring name = finder ? finder->GetForegroundProcessName(reinterpret_cast<ULONG_PTR>(foreground)).c_str() : L"";
  if (name.empty()) return true;
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
  if (name.size() > 4 && name.compare(name.size() - 4, 4, L".exe") == 0) name.resize(name.size() - 4);
  if (name == L"explorer" && cVistaHelper().IsVista()) return true;
  CStdStr<wchar_t> excluded, apps;
  GetParam(L"ExcludedApps", excluded);
  GetParam(L"Apps", apps);
  if (Contains(excluded, name)) return false;
  if (!Contains(apps, name)) {
    // A test zoom, which some programs need before they follow the wheel.
    LockWindowUpdate(underCursor);
    ZoomStep(120, nullptr);
    mouse_event(MOUSEEVENTF_MOVE, 1, 0, 0, 0);
    mouse_event(MOUSEEVENTF_MOVE, static_cast<DWORD>(-1), 0, 0, 0);
    ZoomStep(-120, nullptr);
    mouse_event(MOUSEEVENTF_MOVE, 1, 0, 0, 0);
    mouse_event(MOUSEEVENTF_MOVE, static_cast<DWORD>(-1), 0, 0, 0);
    LockWindowUpdate(nullptr);
  }
  return true;
}

int CHandlerZoom::Go(const wchar_t*, ITrigger* trigger) {
  if (m_active) return 0;
  IDevice* device = trigger ? trigger->GetDevice() : nullptr;
  if (!device) return 0;
  m_device = device;
  device->SetSettleTime(false, GetTickCount());
  GetCursorPos(&m_start);
  m_underCursor = WindowFromPoint(m_start);
  if (!m_underCursor) {
    Fail();
    return 0;
  }
  HWND foreground = GetForegroundWindow();
  RECT rect{};
  if (!foreground || !GetWindowRect(foreground, &rect) || !PtInRect(&rect, m_start))
    SetForegroundWindow(m_underCursor);
  if (!ProgramAllowsZoom(m_underCursor, foreground)) {
    Fail();
    return 0;
  }
  g_eventsPerStep = 1;
  g_eventCount = 0;
  if (device->HasHighResWheel()) {
    ULONG kept = 0;
    device->GetWheelResolution(kept);
    if (kept != 0) {
      ULONG queried = 0;
      device->QueryWheelResolution(queried);
      g_eventsPerStep = queried ? static_cast<int>(queried) : 1;
    }
  }
  const auto context = reinterpret_cast<ULONGLONG>(static_cast<IHandler*>(this));
  m_ending = false;
  m_wheelListener = device->AddWheelListener(&OnWheel, context);
  if (!m_wheelListener) {
    Fail();
    return 0;
  }
  if (m_anchor && m_anchor->ChangeBitmap(kZoomPicture)) m_anchor->ShowAtCursor();
  m_buttonRegistration = device->RegisterButtonCallback(0, 1, &OnButton, context, 0x20000);
  if (!m_buttonRegistration) {
    device->RemoveWheelListener(m_wheelListener);
    m_wheelListener = 0;
    if (m_anchor) m_anchor->Hide();
    Fail();
    return 0;
  }
  if (!m_anchor || !m_anchor->ChangeBitmap(kZoomPicture)) {
    device->UnregisterButtonEvent(m_buttonRegistration);
    device->RemoveWheelListener(m_wheelListener);
    m_buttonRegistration = 0;
    m_wheelListener = 0;
    if (m_anchor) m_anchor->Hide();
    Fail();
    return 0;
  }
  m_anchor->ShowAtCursor();
  m_active = true;
  g_current = this;
  return 1;
}

ULONG CHandlerZoom::OnWheel(ULONGLONG context, DeviceEventRecord* event) {
  if (!event || !context || static_cast<ULONG>(event->EventType) != kWheelEvent) return 1;
  auto* handler = static_cast<CHandlerZoom*>(reinterpret_cast<IHandler*>(context));
  if (handler->m_ending) return 1;  // the end is on its way
  if (++g_eventCount < g_eventsPerStep) return 1;
  g_eventCount = 0;
  g_current = handler;
  if (g_queue) g_queue->Push(-static_cast<SHORT>(HIWORD(static_cast<ULONG>(event->Param))));
  return 1;
}

ULONG CHandlerZoom::OnButton(ULONGLONG context, DeviceEventRecord* event) {
  if (event && static_cast<ULONG>(event->EventType) == kButtonEvent) {
    const auto param = static_cast<ULONG>(event->Param);
    const ULONG button = (param & 0xFFFF) | ((param >> 8) & 0xFF0000);
    if (button == 7 || button == 8) return 0;
  }
  if (!context) return 1;
  // Registrations, the picture and the notification belong to the
  // handler's thread.
  auto* handler = static_cast<CHandlerZoom*>(reinterpret_cast<IHandler*>(context));
  if (!handler->m_ending.exchange(true))
    ::PostMessageW(handler->m_endWindow.GetSafeHwnd(), kEndMessage, 0, 0);
  return 1;
}

void CHandlerZoom::EndZoomMode() {
  if (!m_active) return;
  m_ending = true;
  if (m_device) {
    m_device->SetSettleTime(true, 0);
    if (m_buttonRegistration) m_device->UnregisterButtonEvent(m_buttonRegistration);
    if (m_wheelListener) m_device->RemoveWheelListener(m_wheelListener);
  }
  m_buttonRegistration = 0;
  m_wheelListener = 0;
  if (m_anchor) m_anchor->Hide();
}

void CHandlerZoom::Cancel(ITrigger*) {
  if (!m_active) return;
  EndZoomMode();
  m_active = false;
}

// The panel belongs to the device's zoom button (or any button of a
// device without one).
bool CHandlerZoom::PanelRefused() {
  ITrigger* trigger = m_owner ? m_owner->GetTrigger() : nullptr;
  IDevice* device = trigger ? trigger->GetDevice() : nullptr;
  if (!device) return false;
  bool flag = false;
  ITriggerState* state = nullptr;
  ITriggerState* second = nullptr;
  IButton* zoomButton = device->FindZoomButton(flag, state, second, nullptr);
  return zoomButton && zoomButton != m_owner;
}

int CHandlerZoom::CreateConfigWindow(CWnd* parent, int x, int y) {
  if (PanelRefused()) return 0;
  return ShowEmbeddedPanel(m_dialog, CHandlerZoomDlg::IDD, parent, x, y);
}

int CHandlerZoom::DestroyConfigWindow() {
  if (m_dialog.GetSafeHwnd()) m_dialog.DestroyWindow();
  return 1;
}

CWnd* CHandlerZoom::GetConfigWindow() { return PanelRefused() ? nullptr : &m_dialog; }

}  // namespace orn
