#include "ZoomHandler.h"

#include <atomic>
#include <cwchar>
#include <map>
#include <new>
#include <string>

#include "Composition.h"
#include "LibraryLock.h"
#include "ZoomSteps.h"

namespace pluggins {

namespace {

// What the last press decided, read by the main, the driver client's and
// the listener's threads.
std::atomic<zoom::Step> g_step{&zoom::Generic};
std::atomic<bool> g_wheelZoom{false};
std::atomic<CZoomHandler*> g_wheelZoomHandler{nullptr};
std::atomic<velmarisii::ITarvInput*> g_listener{nullptr};
// Ending wheel-zoom from the listener's thread and destroying its handler
// on the main thread go one at a time.
LibraryLock g_lock;
// The repeat timers' amounts (main thread only).
std::map<UINT_PTR, int> g_repeats;

}  // namespace

IMacro* CZoomHandler::Create() {
  auto* handler = new (std::nothrow) CZoomHandler;
  return handler ? static_cast<IMacro*>(static_cast<velmarisii::IHandler*>(handler)) : nullptr;
}

CZoomHandler::~CZoomHandler() {
  Locked locked(g_lock);
  EndWheelZoom(this);
  CZoomHandler* self = this;
  g_wheelZoomHandler.compare_exchange_strong(self, nullptr);
}

bool CZoomHandler::WheelZoomOn() { return g_wheelZoom; }

zoom::Step CZoomHandler::CurrentStep() { return g_step; }

int CZoomHandler::Execute(ActionContext* context) {
  if (!context) return 1;
  const int mode = ParamInt(context->parameters, L"mode");
  const bool generic = ParamIntOr(context->parameters, L"usegenerichandler", 1) != 0;
  g_listener = context->rawInput;
  g_step = generic ? &zoom::Generic : zoom::StepFor(context->foregroundProgram);
  zoom::SetEnglishLayout(zoom::ReadEnglishLayout());
  if (mode == 1)
    WheelZoomToggle(*context);
  else if (mode == 2)
    RepeatToggle(*context, WHEEL_DELTA);
  else if (mode == 3)
    RepeatToggle(*context, -WHEEL_DELTA);
  return 1;
}

int CZoomHandler::Stop(ActionContext* context) {
  if (!context) return 1;
  const int mode = ParamInt(context->parameters, L"mode");
  if (mode == 2 || mode == 3) KillRepeat();
  return 1;
}

bool CZoomHandler::PrepareTarget(const ActionContext& context) {
  if (!context.device) return false;
  m_device = context.device;
  GetCursorPos(&m_pointer);
  m_underPointer = WindowFromPoint(m_pointer);
  if (!m_underPointer || !context.foregroundWindow) return false;
  RECT front{};
  if (GetWindowRect(context.foregroundWindow, &front) && !PtInRect(&front, m_pointer))
    SetForegroundWindow(m_underPointer);
  std::wstring classes, excluded;
  velmarisii::GetParamString(context.parameters, L"ClassNames", classes);
  velmarisii::GetParamString(context.parameters, L"ExcludedApps", excluded);
  if (std::wcsstr(classes.c_str(), ClassOf(m_underPointer).c_str())) return true;
  std::wstring program = context.foregroundProgram;
  for (size_t at; (at = program.find(L".exe")) != std::wstring::npos;) program.erase(at, 4);
  return !std::wcsstr(excluded.c_str(), program.c_str());
}

void CZoomHandler::RepeatToggle(const ActionContext& context, int amount) {
  if (m_timer) {
    KillRepeat();
    return;
  }
  PrepareTarget(context);
  m_timer = SetTimer(nullptr, 0, kRepeatMs, &OnTimer);
  m_timerThread = GetCurrentThreadId();
  if (m_timer) g_repeats[m_timer] = amount;
}

void CZoomHandler::KillRepeat() {
  if (!m_timer) return;
  KillTimer(nullptr, m_timer);
  g_repeats.erase(m_timer);
  m_timer = 0;
}

void CALLBACK CZoomHandler::OnTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  const auto it = g_repeats.find(timer);
  if (it != g_repeats.end()) g_step.load()(it->second);
}

void CZoomHandler::WheelZoomToggle(const ActionContext& context) {
  if (g_wheelZoom) {
    // The handler that started it ends it, also at another button's press:
    // otherwise its wheel registration would zoom on with the mode off.
    Locked locked(g_lock);
    CZoomHandler* running = g_wheelZoomHandler.exchange(nullptr);
    EndWheelZoom(running ? running : this);
    return;
  }
  if (!PrepareTarget(context)) return;
  {
    // A click reported meanwhile finds the mode whole.
    Locked locked(g_lock);
    m_wheel = m_device->RegisterWheelCallback(&WheelCallback, reinterpret_cast<ULONGLONG>(this));
    if (!m_wheel) return;
    g_wheelZoom = true;
    g_wheelZoomHandler = this;
  }
  if (!Lock()) return;
  if (velmarisii::ITarvInput* listener = g_listener) listener->AddListener(&ListenerCallback);
  Unlock();
}

void CZoomHandler::EndWheelZoom(CZoomHandler* handler) {
  if (handler && handler->m_wheel && handler->m_device) {
    handler->m_device->UnregisterEvent(handler->m_wheel);
    handler->m_wheel = 0;
    if (velmarisii::ITarvInput* listener = g_listener) listener->RemoveListener(&ListenerCallback);
    g_wheelZoom = false;
    handler->m_device = nullptr;
  }
  // A repeat timer belongs to the thread that set it; the listener's thread
  // leaves it to the release.
  if (handler && handler->m_timer && GetCurrentThreadId() == handler->m_timerThread) handler->KillRepeat();
  g_wheelZoom = false;
}

ULONG CZoomHandler::WheelCallback(ULONGLONG handler, QD_EVENT_DATA* event) {
  if (!event || event->EventType != 0x1000002 || !handler) return 0;
  const short notches = static_cast<short>((event->Param >> 16) & 0xFFFF);
  g_step.load()(notches * WHEEL_DELTA);
  return 0;
}

void CZoomHandler::ListenerCallback(ULONG kind, ULONG code, ULONG, const wchar_t*) {
  const ULONG flags = code & 0xFFFF;
  if (!g_wheelZoom || kind != 1 || flags == 0 || flags == RI_MOUSE_WHEEL) return;
  Locked locked(g_lock);
  g_wheelZoom = false;
  EndWheelZoom(g_wheelZoomHandler.exchange(nullptr));
}

}  // namespace pluggins
