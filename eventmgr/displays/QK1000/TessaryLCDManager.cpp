#include "TessaryLCDManager.h"

#include <ctime>
#include <cwchar>
#include <new>

#include "DeviceChannel.h"
#include "DeviceFamily.h"
#include "QdFunctions.h"
#include "Wait.h"

namespace qk1000 {

using orn::cEventNotificationHolder;
using qk::cNarrow;
using qk::cUpdateFlashEvent;

cTessaryLCDManager::cTessaryLCDManager() : m_queue(this), m_resources(new (std::nothrow) cResourceMgr) {}

cTessaryLCDManager::~cTessaryLCDManager() {
  Shutdown();
  if (m_timer) {
    m_timer->ShutdownTimer();
    delete m_timer;
    m_timer = nullptr;
  }
  DestroyHiddenWindow();
  delete m_resources;
}

// --- the screen timer ---

void cEventTimer::Start(int ms) {
  KillTimer();
  duration = ms;
  StartTimer(static_cast<int>(ScaledWait(static_cast<UINT>(ms))), &cEventTimer::Expired, reinterpret_cast<long long>(this));
}

void cEventTimer::ShutdownTimer() {
  KillTimer();
  if (m_hWnd) DestroyWindow();
}

void cEventTimer::Expired(long long self) {
  auto* timer = reinterpret_cast<cEventTimer*>(self);
  // Killed first: the screen that follows may start it again.
  timer->KillTimer();
  timer->m_manager->OnScreenTimeout();
}

void cTessaryLCDManager::OnScreenTimeout() {
  if (CurrentIsInformation()) CloseCurrent();
}

// --- the display-state manager ---

bool cTessaryLCDManager::Initialize() {
  for (LONG kind : {3, 13, 6}) Subscribe(kind);
  CDisplayStateMgr::Initialize();
  for (LONG kind : {11, 12, 14, 7, 15}) Subscribe(kind);
  return true;
}

bool cTessaryLCDManager::Uninitialize() {
  CDisplayStateMgr::Uninitialize();
  return true;
}

void cTessaryLCDManager::SetGreetingName(const CStdStr<wchar_t>& name) {
  if (!m_device) return;
  const cNarrow text = name.empty() ? GreetingName() : qk::ToNarrow(name.c_str());
  qk::cLCDDeviceChannel(m_device, m_resources).SetNameText(text);
}

bool cTessaryLCDManager::Attach(orn::IDisplayDevice* device) {
  if (!BindDevice(device)) return false;
  if (!m_resources) return false;
  if (!m_resources->SetDevice(device)) {
    ErrorBox(4);
    return false;
  }
  if (!m_builder.Attach(m_resources)) {
    ErrorBox(5);
    return false;
  }
  OnSettingsApplied();
  CreateHiddenWindow();
  if (Uninitialize()) Initialize();
  SendTimeFormat();
  SendNumberFormat();
  m_resources->cancel = false;
  if (!m_timer && (m_timer = new (std::nothrow) cEventTimer(device, this)) && !m_timer->Create(nullptr, nullptr)) {
    delete m_timer;
    m_timer = nullptr;
  }
  SendTimeFormat();
  SendNumberFormat();
  if (HDESK desk = OpenInputDesktop(0, FALSE, DESKTOP_ENUMERATE | DESKTOP_READOBJECTS)) {
    CloseDesktop(desk);
    if (!LoadResources()) {
      ErrorBox(6);
      return false;
    }
    WaitForSingleObject(m_resources->startedEvent, INFINITE);
  }
  return true;
}

// --- resources and their files ---

bool cTessaryLCDManager::LoadResources() {
  m_resources->Mutex().Lock();
  m_ready = false;
  m_greeting = cNarrow();
  const std::wstring image = DeviceImagePath();
  if (m_device) qk::cLCDDeviceChannel(m_device, m_resources).SetClock();
  bool loaded = false;
  const bool imageExists = !image.empty() && GetFileAttributesW(image.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (imageExists) {
    const std::wstring cache = CachePath();
    if (!cache.empty() && GetFileAttributesW(cache.c_str()) != INVALID_FILE_ATTRIBUTES) {
      loaded = m_resources->LoadCache(cache.c_str());
      m_cacheOrigin = 1;
    }
    if (!loaded) {
      loaded = m_resources->LoadCache(image.c_str());
      if (!loaded) ErrorBox(9);
    }
  }
  if (!loaded) {
    m_resources->ResetSectors();
    if (!m_resources->BuildResources()) {
      ErrorBox(17);
      m_resources->Mutex().Unlock();
      return false;
    }
    m_cacheOrigin = 0;
  }
  if (!m_builder.InitMenus(m_resources)) {
    ErrorBox(7);
    m_resources->Mutex().Unlock();
    return false;
  }
  m_resourceInterface = m_resources;
  m_device->SetDisplayControlEx(0, 1);
  m_device->SetDisplayControlEx(1, 1);
  SetMuteFromVolumeMonitor();
  const bool started = m_resources->StartFlashUpdate(m_cacheOrigin, 1);
  m_resources->Mutex().Unlock();
  return started;
}

void cTessaryLCDManager::FlashUpdateEnded(const cUpdateFlashEvent& notice) {
  if (notice.result) {
    SaveFlashCaches(*m_resources);
  } else {
    ErrorBox(18);
  }
  if (notice.reason == 1) PostInformation(2, 2000, m_greeting.empty() ? GreetingName() : m_greeting);
  else if (notice.reason == 2 && notice.result) PostInformation(5, 2500, cNarrow());
}

bool cTessaryLCDManager::PostInformation(LONG type, LONG duration, const cNarrow& text) {
  if (!m_notifications) return false;
  auto* info = new (std::nothrow) orn::cInformationEventNotification(type);
  if (!info) return false;
  info->m_duration = duration;
  info->m_detail = CStdStr<char>(text.c_str());
  auto* holder = new (std::nothrow) cEventNotificationHolder{info, 1};
  if (!holder) {
    delete info;
    return false;
  }
  m_notifications->Notify(&holder);
  orn::ReleaseNotificationHolder(holder);
  return true;
}

cNarrow cTessaryLCDManager::GreetingName() {
  CStdStr<wchar_t> name = m_device ? m_device->GetGreetingName(false) : CStdStr<wchar_t>();
  // The user's own name; an unnamed shell export is not called blindly:
  // what stands behind an ordinal differs between systems.
  if (name.empty()) {
    wchar_t buffer[260] = {};
    DWORD size = 260;
    if (GetUserNameW(buffer, &size)) name = buffer;
  }
  return qk::ToNarrow(name.c_str());
}

// --- notifications and the queue ---

void cTessaryLCDManager::OnEvent(cEventNotificationHolder* holder) {
  if (!holder || !holder->notification) return;
  orn::cEventNotification* n = holder->notification;
  if (n->m_kind == cUpdateFlashEvent::kKind) {
    // The worker's notices go to the window thread, in their order.
    if (!dynamic_cast<cUpdateFlashEvent*>(n) || HandOverFlashNotice(holder)) return;
    Queue(holder);
    return;
  }
  m_previousKind = m_currentKind;
  m_currentKind = n->m_kind;
  switch (n->m_kind) {
    case 6:
      m_device->SetDisplayControlEx(2, _wcsicmp(n->m_text.c_str(), L"TRUE") == 0 ? 2 : 1);
      return;
    case 7:
      qk::cLCDDeviceChannel(m_device, m_resources).SetClock();
      return;
    case orn::cInformationEventNotification::kKind: {
      auto* info = dynamic_cast<orn::cInformationEventNotification*>(n);
      if (!info) return;
      // While the keyboard is being written only the greeting and the
      // preset-saved notice wait for their turn.
      if (m_queue.queue.CurrentKind() == cUpdateFlashEvent::kKind) {
        if (info->m_type == 5 || info->m_type == 2) m_queue.queue.Push(holder, qk::PriorityOf(n->m_kind));
        return;
      }
      Queue(holder);
      return;
    }
    case 15:
      Queue(holder);
      return;
    default:
      return;
  }
}

void cTessaryLCDManager::Queue(cEventNotificationHolder* holder) {
  orn::cEventNotification* n = holder->notification;
  m_queue.queue.Push(holder, qk::PriorityOf(n->m_kind));
  n->m_reserved = 3;
  m_queue.queue.ShowTop();
}

void cTessaryLCDManager::ShowNotification(cEventNotificationHolder* holder) {
  orn::cEventNotification* n = holder ? holder->notification : nullptr;
  if (!n) return;
  if (n->m_kind == cUpdateFlashEvent::kKind) {
    auto* notice = static_cast<cUpdateFlashEvent*>(n);
    if (notice->phase == cUpdateFlashEvent::kStarted) {
      Show(m_builder.ComposePleaseWait());
      return;
    }
    m_ready = true;
    FlashUpdateEnded(*notice);
    if (m_queue.queue.CurrentKind() == cUpdateFlashEvent::kKind) CloseCurrent();
    return;
  }
  if (n->m_kind == orn::cInformationEventNotification::kKind) {
    if (auto* info = dynamic_cast<orn::cInformationEventNotification*>(n)) ShowInformation(*info);
    return;
  }
  // Nothing else has a screen here: it closes itself.
  CloseCurrent();
}

bool cTessaryLCDManager::Show(qk::cCommandSequence* screen) {
  if (!screen || !m_device) return false;
  return qk::cLCDDeviceChannel(m_device, m_resources).ShowScreen(screen->address);
}

void cTessaryLCDManager::ShowInformation(orn::cInformationEventNotification& info) {
  if (!m_timer) return;
  if (info.m_flag) {
    // Each notification acts once; shown again it gives way.
    if (info.m_type == 0 || info.m_type == 1) return;
    if ((info.m_type == 2 || info.m_type == 5 || info.m_type == 6) && CurrentIsInformation()) CloseCurrent();
    return;
  }
  auto startTimer = [&](int fallback) { m_timer->Start(info.m_duration > 0 ? info.m_duration : fallback); };
  switch (info.m_type) {
    case 0:
    case 1: {
      const orn::DeviceHandle own = m_device->GetHandle(), parent = m_device->GetParentHandle();
      if (info.m_device != own && info.m_device != parent) {
        if (CurrentIsInformation()) CloseCurrent();
        return;
      }
      info.m_flag = true;
      Show(m_builder.ComposeLevel(info.m_type == 1, info.m_value));
      startTimer(2000);
      return;
    }
    case 2: {
      info.m_flag = true;
      time_t now = time(nullptr);
      const tm* local = localtime(&now);
      Show(m_builder.ComposeGreeting(info.m_detail.c_str(), local ? local->tm_hour : -1));
      startTimer(2000);
      return;
    }
    case 5:
      info.m_flag = true;
      Show(m_builder.ComposePresetSaved());
      startTimer(2000);
      return;
    case 6:
      info.m_flag = true;
      if (Show(m_builder.ComposeClockSync())) startTimer(2500);
      return;
    default:
      return;
  }
}

void cTessaryLCDManager::CloseCurrent() {
  if (m_timer) m_timer->Stop();
  m_queue.queue.PopCurrent();
  if (!m_queue.queue.ShowTop()) ShowIdle();
}

void cTessaryLCDManager::ShowIdle() {
  if (!m_device || !m_resourceInterface) return;
  qk::cLCDDeviceChannel channel(m_device, m_resources);
  if (m_greeting.empty()) {
    m_greeting = GreetingName();
    if (!m_greeting.empty()) channel.SetNameText(m_greeting);
  }
  ShowBlankScreen(channel, m_builder, m_resourceInterface);
}

void cTessaryLCDManager::Shutdown() {
  if (!m_device || !m_resources) return;
  qk::cLCDDeviceChannel channel(m_device, m_resources);
  channel.SetNameText(cNarrow());
  if (m_resourceInterface) ShowBlankScreen(channel, m_builder, m_resourceInterface);
  m_resources->CancelFlashUpdate();
  Uninitialize();
  SetMuteFromVolumeMonitor();
  m_device->SetDisplayControlEx(0, 1);
  m_device->SetDisplayControlEx(1, 1);
}

}  // namespace qk1000
