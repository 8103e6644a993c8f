#include "LEDDisplayStateMgr.h"

#include "Launch.h"
#include "OrnApp.h"

namespace velmaris {

namespace {

constexpr DWORD kFirstPhase = 10000;
constexpr DWORD kSlice = 100;

// The default value of a key, "" when there is none.
CStdStr<wchar_t> DefaultValue(HKEY root, const CStdStr<wchar_t>& path, REGSAM view) {
  wchar_t value[256] = {};  // 512 bytes
  DWORD size = sizeof value;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return {};
  const LONG status = RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return {};
  value[255] = 0;
  return value;
}

CStdStr<wchar_t> AnyView(HKEY root, const CStdStr<wchar_t>& path) {
  CStdStr<wchar_t> value = DefaultValue(root, path, 0);
  return value.empty() ? DefaultValue(root, path, KEY_WOW64_32KEY) : value;
}

}  // namespace

void StartMailProgram() {
  CStdStr<wchar_t> client = AnyView(HKEY_CURRENT_USER, L"Software\\Clients\\Mail");
  if (client.empty()) client = AnyView(HKEY_LOCAL_MACHINE, L"Software\\Clients\\Mail");
  if (client.empty()) return;
  CStdStr<wchar_t> command = AnyView(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\Clients\\Mail\\" + client + L"\\shell\\open\\command");
  if (command.empty()) command = AnyView(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Clients\\Mail\\" + client + L"\\shell\\open\\command");
  if (!command.empty()) ExecuteProgram(command, SW_SHOWNORMAL, false, nullptr);
}

// ---------------------------------------------------------------------------
cLEDState::~cLEDState() {
  m_stop = true;
  m_phase = 4;
  m_device->SetDisplayControlEx(m_lamp, 6);
  if (m_thread) m_thread->Wait();
  delete m_thread;
}

bool cLEDState::Start(ULONG duration) {
  m_phase = 0;
  m_duration = duration;
  if (m_thread) return false;
  m_thread = new cThreadMemberFunction<cLEDState>(this, &cLEDState::BlinkLoop);
  if (!m_thread->Create(0, 0)) return false;
  m_thread->SetPriority(THREAD_PRIORITY_NORMAL);
  return true;
}

bool cLEDState::Step(DWORD& wait) {
  LONG setting = 6, next = 4;
  wait = 0;
  switch (m_phase) {
    case 0:
      wait = ScaledWait(kFirstPhase), setting = 5, next = 1;
      break;
    case 1:
      if (const DWORD rest = m_duration > kFirstPhase ? (m_duration - kFirstPhase) / kSlice * kSlice : 0) {
        wait = ScaledWait(rest), setting = 4, next = 2;
      }
      break;
    default:
      break;
  }
  m_phase = next;
  m_device->SetDisplayControlEx(m_lamp, setting);
  return next != 4;
}

void cLEDState::BlinkLoop() {
  if (m_stop) return;
  for (;;) {
    DWORD wait = 0;
    if (!Step(wait) || wait == 0 || m_stop) return;
    for (DWORD slept = 0; slept < wait && !m_stop; slept += kSlice) cThread::Sleep(std::min(kSlice, wait - slept));
    if (m_stop) return;
  }
}

// ---------------------------------------------------------------------------
cLEDDisplayStateMgr::~cLEDDisplayStateMgr() {
  delete m_emailLamp;
  m_emailLamp = nullptr;
  delete m_messageLamp;
  m_messageLamp = nullptr;
}

bool cLEDDisplayStateMgr::Attach(IDisplayDevice* device) {
  if (!Store(device) || !Initialize()) return false;
  if (device->HasIconSetA()) Subscribe(kEmailLampAction);
  if (device->HasIconSetB()) Subscribe(kMessageLampAction);
  device->SetDisplayControlEx(0, 1);
  device->SetDisplayControlEx(1, 1);
  return true;
}

void cLEDDisplayStateMgr::Restart(cLEDState*& lamp, LONG index) {
  delete lamp;
  lamp = new cLEDState(m_device, index);
  lamp->Start(static_cast<ULONG>(m_device->GetNotificationDuration(false)));
}

void cLEDDisplayStateMgr::RunItem(const wchar_t* className, const CStdStr<wchar_t>& argument) {
  IMacro* macro = m_eventMgr ? m_eventMgr->CreateMacro(className) : nullptr;
  if (auto* handler = dynamic_cast<IHandler*>(macro)) handler->Go(argument.c_str(), nullptr);
  if (macro) macro->Release();
}

void cLEDDisplayStateMgr::OnEvent(cEventNotificationHolder* holder) {
  cEventNotification* notification = holder ? holder->notification : nullptr;
  if (!notification || !m_device) return;
  IDevice* attached = m_device;
  switch (notification->m_kind) {
    case kEmailNotification: {
      auto* mail = dynamic_cast<cEmailEventNotification*>(notification);
      if (!mail || !m_device->GetEnableEmailNotification(false) || IsFilteredOut(mail->m_sender)) return;
      Emailer() = mail->m_emailer;
      Item() = mail->m_item;
      Restart(m_emailLamp, 0);
      return;
    }
    case kInstantMessageNotification: {
      auto* message = dynamic_cast<cInstantMessageEventNotification*>(notification);
      if (!message || !m_device->GetEnableIMNotification(false) || message->m_contact.empty() ||
          IsFilteredOut(message->m_text))
        return;
      Contact() = message->m_contact;
      Restart(m_messageLamp, 1);
      return;
    }
    case kEmailLampAction: {
      auto* action = dynamic_cast<cLampActionEventNotification*>(notification);
      if (m_emailLamp && !m_emailLamp->Finished()) {
        delete m_emailLamp;
        m_emailLamp = nullptr;
        if (action && action->m_device == attached && !Emailer().empty() && !Item().empty())
          RunItem(L"EmailItem", L"Emailer=" + Emailer() + L";Item=" + Item());
      } else {
        StartMailProgram();
      }
      return;
    }
    case kMessageLampAction: {
      auto* action = dynamic_cast<cLampActionEventNotification*>(notification);
      if (m_messageLamp && !m_messageLamp->Finished()) {
        delete m_messageLamp;
        m_messageLamp = nullptr;
        if (action && action->m_device == attached) RunItem(L"IMItem", Contact());
      } else {
        RunItem(L"IMItem", L"Launch");
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace velmaris
