#include "TessaryLCDManager.h"

#include <ctime>
#include <cwchar>
#include <new>
#include <vector>

#include "DeviceChannel.h"
#include "DeviceFamily.h"
#include "QdFunctions.h"
#include "Wait.h"

namespace qk1000 {

using qk::Exists;
using orn::cEventNotificationHolder;
using qk::cNarrow;
using qk::cUpdateFlashEvent;

namespace {

constexpr UINT kOpenMessage = 1198, kDismissMessage = 1199, kMenuItemMessage = 1200, kSessionMessage = 1201;
constexpr ULONG kOpenKey = 0x9000D, kDismissKey = 0x9000C;
constexpr ULONG kKeenkeyKeys[4] = {0x90038, 0x90039, 0x9003A, 0x9003B};
constexpr LONG kIgnoredMedia = 20;

}  // namespace

cTessaryLCDManager::cTessaryLCDManager() : m_queue(this), m_resources(new (std::nothrow) cResourceMgr) {}

cTessaryLCDManager::~cTessaryLCDManager() {
  // An update's end handled below would otherwise start the next one under
  // a manager that is being freed.
  BeginClosing(m_resources);
  if (m_device) {
    m_device->UnregisterButtonEvent(m_sessionRegistration);
    m_device->UnregisterButtonEvent(m_menuRegistration);
    m_device->UnregisterButtonEvent(m_openRegistration);
    m_device->UnregisterButtonEvent(m_dismissRegistration);
  }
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
  qk::cLCDDeviceChannel(m_device, m_resources).SetNameText(Cut12(text));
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
  if (CreateHiddenWindow()) {
    // The display's own events, and the keys of the keyboard it belongs to
    // (by its handle: the keyboard may arrive after its display).
    orn::IDevice* parent = device->GetParentDevice();
    const orn::DeviceHandle keyboard = device->GetParentHandle();
    if (keyboard && (!parent || dynamic_cast<orn::IKeyboardDevice*>(parent))) {
      m_openRegistration = RegisterDriverEvent(keyboard, QD_EVENT_KEYBOARD_KEY, 1u << 24 | (kOpenKey & 0xFFFFFF), kOpenMessage);
      m_dismissRegistration =
          RegisterDriverEvent(keyboard, QD_EVENT_KEYBOARD_KEY, 1u << 24 | (kDismissKey & 0xFFFFFF), kDismissMessage);
    }
    m_menuRegistration = RegisterDriverEvent(device->GetHandle(), QD_EVENT_MENU_ITEM, 0, kMenuItemMessage);
    m_sessionRegistration = RegisterDriverEvent(device->GetHandle(), QD_EVENT_USER_SESSION, 0, kSessionMessage);
  }
  Reinitialize();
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
  }
  return true;
}

// --- resources and their files ---

bool cTessaryLCDManager::LoadResources() {
  m_resources->Mutex().Lock();
  // The boxes wait until the lock is released and the update's worker holds
  // it: their message loop may hand an update's end over, which saves the
  // model, or start another update.
  std::vector<int> boxes;
  auto done = [&](bool started) { return EndLoad(*m_resources, started, boxes); };
  m_ready = false;
  m_greeting = cNarrow();
  const std::wstring image = DeviceImagePath();
  if (m_device) qk::cLCDDeviceChannel(m_device, m_resources).SetClock();
  // The per-user cache is taken whether or not the device folder holds an
  // image: a user who may not write that folder has none there.
  bool loaded = false;
  const std::wstring cache = CachePath();
  if (Exists(cache)) {
    loaded = m_resources->LoadCache(cache.c_str());
    m_cacheOrigin = 1;
  }
  if (!loaded && Exists(image)) {
    loaded = m_resources->LoadCache(image.c_str());
    if (!loaded) boxes.push_back(9);
  }
  if (!loaded) {
    m_resources->ResetSectors();
    if (!m_resources->BuildResources()) {
      boxes.push_back(17);
      return done(false);
    }
    m_cacheOrigin = 0;
  }
  if (!m_builder.InitMenus(m_resources)) {
    boxes.push_back(7);
    return done(false);
  }
  m_resourceInterface = m_resources;
  if (m_listsMissed && m_media) {
    // The presets announced before the menus could give out identifiers
    // (the load sets the generator from the cache) come again now, into
    // this load's update; their entries take the identifiers meanwhile.
    m_listsMissed = false;
    m_listsInLoad = true;
    m_media->AnnouncePresets(m_device);
    m_listsInLoad = false;
  }
  m_device->SetDisplayControlEx(0, 1);
  m_device->SetDisplayControlEx(1, 1);
  SetMuteFromVolumeMonitor();
  RefreshKeenkeyTexts();
  return done(m_resources->StartFlashUpdate(m_cacheOrigin, 1));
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
  auto* info = new (std::nothrow) orn::cInformationEventNotification(type);
  if (!info) return false;
  info->m_duration = duration;
  info->m_detail = CStdStr<char>(text.c_str());
  return Post(info);
}

bool cTessaryLCDManager::Post(orn::cEventNotification* notification) {
  cEventNotificationHolder* holder = m_notifications ? new (std::nothrow) cEventNotificationHolder{notification, 1} : nullptr;
  if (!holder) {
    delete notification;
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
    if (!dynamic_cast<cUpdateFlashEvent*>(n) || HandOverFlashNotice(holder, m_resources)) return;
    Queue(holder);
    return;
  }
  if (!m_device) return;
  m_previousKind = m_currentKind;
  m_currentKind = n->m_kind;
  switch (n->m_kind) {
    case orn::kEmailNotification: {
      auto* mail = dynamic_cast<orn::cEmailEventNotification*>(n);
      if (mail && m_device->GetEnableEmailNotification(false) && !IsFilteredOut(mail->m_sender)) Queue(holder);
      return;
    }
    case orn::kInstantMessageNotification:
      if (m_device->GetEnableIMNotification(false) && !IsFilteredOut(n->m_text)) Queue(holder);
      return;
    case orn::kMediaNotification:
      OnMedia(holder);
      return;
    case orn::kMuteNotification:
      m_device->SetDisplayControlEx(2, _wcsicmp(n->m_text.c_str(), L"TRUE") == 0 ? 2 : 1);
      return;
    case orn::kClockNotification:
      qk::cLCDDeviceChannel(m_device, m_resources).SetClock();
      return;
    case orn::cSetPlaylistNotification::kKind:
      if (auto* lists = dynamic_cast<orn::cSetPlaylistNotification*>(n)) OnPlaylists(*lists);
      return;
    case orn::cKeenkeyUpdateNotification::kKind:
      if (auto* key = dynamic_cast<orn::cKeenkeyUpdateNotification*>(n)) OnKeenkey(*key);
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
    case cShowMenuHelpEventNotification::kKind:
      Queue(holder);
      return;
    default:
      return;
  }
}

void cTessaryLCDManager::OnMedia(cEventNotificationHolder* holder) {
  auto* media = dynamic_cast<orn::cMediaEventNotification*>(holder->notification);
  if (!media || !m_resources || m_resources->busy) return;
  if (m_mediaDismissed) {
    // The user put the title away: it stays away for a while.
    if (GetTickCount64() - m_mediaDismissed < ScaledWait(15000)) {
      m_currentKind = kIgnoredMedia;
      return;
    }
    m_mediaDismissed = 0;
  }
  const LONG shown = m_queue.queue.CurrentKind();
  if (shown != -1 && shown != orn::kMediaNotification && m_device->GetInterruptMedia(false) && media->m_state != 0) {
    m_currentKind = kIgnoredMedia;
    return;
  }
  Queue(holder);
}

void cTessaryLCDManager::Queue(cEventNotificationHolder* holder) {
  orn::cEventNotification* n = holder->notification;
  m_queue.queue.Push(holder, qk::PriorityOf(n->m_kind));
  n->m_reserved = 3;
  if (n->m_kind == orn::kEmailNotification || n->m_kind == orn::kInstantMessageNotification) {
    if (m_device->GetAlertPlaySound(false)) m_device->SendDisplayModeCommand(0, 0, 0);
    m_device->SetDisplayControlEx(n->m_kind == orn::kEmailNotification ? 0 : 1, 3);
  }
  for (LONG kind : {orn::kEmailNotification, orn::kInstantMessageNotification}) {
    const auto& stack = m_queue.queue.Stack(kind);
    if (!stack.empty()) m_device->SetDisplayControlEx(kind - 1, stack.back().holder->notification->m_reserved);
  }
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
    if (ParentPending()) OnParentArrived();
    return;
  }
  if (!m_device) return;
  switch (n->m_kind) {
    case orn::kEmailNotification:
      if (auto* mail = dynamic_cast<orn::cEmailEventNotification*>(n)) ShowMail(*mail);
      return;
    case orn::kInstantMessageNotification:
      if (auto* message = dynamic_cast<orn::cInstantMessageEventNotification*>(n)) ShowMessage(*message);
      return;
    case orn::kMediaNotification:
      if (auto* media = dynamic_cast<orn::cMediaEventNotification*>(n)) ShowMedia(*media);
      return;
    case orn::cInformationEventNotification::kKind:
      if (auto* info = dynamic_cast<orn::cInformationEventNotification*>(n)) ShowInformation(*info);
      return;
    case cShowMenuHelpEventNotification::kKind:
      if (auto* help = dynamic_cast<cShowMenuHelpEventNotification*>(n)) Show(m_builder.ComposeMenuHelp(help->m_radio));
      return;
    default:
      return;
  }
}

void cTessaryLCDManager::MarkShown(orn::cEventNotification& n, int item) {
  if (n.m_reserved == 3) {
    n.m_reserved = 2;
    m_device->SetDisplayControlEx(item, 3);
  } else {
    m_device->SetDisplayControlEx(item, 2);
  }
}

void cTessaryLCDManager::ShowMail(orn::cEmailEventNotification& mail) {
  if (!m_device->GetEnableEmailNotification(false)) {
    m_device->SetDisplayControlEx(0, 1);
    CloseCurrent();
    return;
  }
  if (IsFilteredOut(mail.m_sender)) return;
  qk::cLCDDeviceChannel channel(m_device, m_resources);
  ShowBlankScreen(channel, m_builder, m_resourceInterface);
  InformationItem item;
  item.title = qk::ToNarrow(mail.m_sender.c_str());
  item.body = qk::ToNarrow(mail.m_text.c_str());
  item.labels[0] = 1;
  item.labels[1] = 2;
  Show(m_builder.ComposeInfoKind1(item));
  MarkShown(mail, 0);
}

void cTessaryLCDManager::ShowMessage(orn::cInstantMessageEventNotification& message) {
  if (!m_device->GetEnableIMNotification(false)) {
    m_device->SetDisplayControlEx(1, 1);
    CloseCurrent();
    return;
  }
  if (IsFilteredOut(message.m_text)) {
    m_messageItem.Empty();
    return;
  }
  if (m_messageItem != message.m_contact) m_messageItem = message.m_contact;
  qk::cLCDDeviceChannel channel(m_device, m_resources);
  ShowBlankScreen(channel, m_builder, m_resourceInterface);
  InformationItem item;
  item.body = qk::ToNarrow(message.m_text.c_str());
  item.labels[0] = 1;
  item.labels[1] = message.m_contact.empty() ? 0 : 2;
  Show(m_builder.ComposeInfoKind2(item));
  MarkShown(message, 1);
}

orn::MediaState cTessaryLCDManager::MediaStateOf(const orn::cMediaEventNotification& media) const {
  orn::MediaState state;
  state.listName = media.m_entryName;
  state.radio = media.m_radio;
  state.playerIndex = media.m_entryIndex;
  return state;
}

void cTessaryLCDManager::ShowMedia(orn::cMediaEventNotification& media) {
  if (media.m_state == 0) {
    CloseCurrent();
    m_playListChosen = false;
    return;
  }
  MediaTrack track;
  track.title = media.m_first;
  track.artist = media.m_second;
  track.length = media.m_length;
  track.position = media.m_position;
  track.state = media.m_state;
  track.labels[0] = 4;
  track.labels[1] = m_media && m_media->IsUnknownList(m_device, MediaStateOf(media)) ? 11 : 0;
  qk::cCommandSequence* full = nullptr;
  qk::cBaseResource* progress =
      m_builder.ComposeMedia(track, m_previousKind != orn::kMediaNotification, m_playListChosen, &full);
  // The title shown again goes on from where it was.
  media.m_position = track.position;
  qk::cLCDDeviceChannel channel(m_device, m_resources);
  if (progress) WriteResource(channel, progress);
  else Show(full);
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
    if (!m_greeting.empty()) channel.SetNameText(Cut12(m_greeting));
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

// --- the keyboard's own events ---

void cTessaryLCDManager::OnDriverMessage(UINT message, WPARAM wParam) {
  switch (message) {
    case kOpenMessage: OpenKey(); break;
    case kDismissMessage: DismissKey(); break;
    case kMenuItemMessage: MenuItem(static_cast<int64_t>(wParam)); break;
    case kSessionMessage: SessionEvent(wParam); break;
    default: break;
  }
}

void cTessaryLCDManager::DismissKey() {
  cEventNotificationHolder* current = m_queue.queue.Current();
  if (!current || !current->notification || !m_device) return;
  orn::cEventNotification* n = current->notification;
  switch (n->m_kind) {
    case orn::kEmailNotification:
    case orn::kInstantMessageNotification:
      m_device->SetDisplayControlEx(n->m_kind - 1, 1);
      CloseCurrent();
      return;
    case orn::kMediaNotification:
      m_mediaDismissed = GetTickCount64();
      CloseCurrent();
      return;
    case cShowMenuHelpEventNotification::kKind:
      CloseCurrent();
      return;
    case orn::cInformationEventNotification::kKind: {
      auto* info = dynamic_cast<orn::cInformationEventNotification*>(n);
      if (info && (info->m_type == 2 || info->m_type == 6)) CloseCurrent();
      return;
    }
    default:
      return;
  }
}

void cTessaryLCDManager::OpenKey() {
  cEventNotificationHolder* current = m_queue.queue.Current();
  if (!current || !current->notification || !m_device || !m_eventMgr) return;
  orn::cEventNotification* n = current->notification;
  // The mail program or messenger opens the item; a handler of the class
  // comes only from an action plug-in that serves it.
  auto open = [&](const wchar_t* className, const CStdStr<wchar_t>& parameter, orn::ITrigger* trigger) {
    orn::IMacro* macro = m_eventMgr->CreateMacro(className);
    if (auto* handler = dynamic_cast<orn::IHandler*>(macro)) {
      handler->SetContext(m_eventMgr, nullptr);
      handler->Go(parameter.c_str(), trigger);
    }
    if (macro) macro->Release();
  };
  switch (n->m_kind) {
    case orn::kEmailNotification:
      if (auto* mail = dynamic_cast<orn::cEmailEventNotification*>(n))
        open(L"EmailItem", CStdStr<wchar_t>(L"Emailer=") + mail->m_emailer + L";Item=" + mail->m_item,
             m_device->GetTrigger(0));
      DismissKey();
      return;
    case orn::kInstantMessageNotification:
      open(L"IMItem", m_messageItem, nullptr);
      DismissKey();
      return;
    case orn::kMediaNotification: {
      auto* media = dynamic_cast<orn::cMediaEventNotification*>(n);
      if (!media || !m_media) return;
      const orn::MediaState state = MediaStateOf(*media);
      if (!m_media->IsUnknownList(m_device, state)) return;
      const bool current = m_media->IsPresetPlayer(m_device, state);
      qk::cLCDDeviceChannel channel(m_device, m_resources);
      ShowBlankScreen(channel, m_builder, m_resourceInterface);
      m_media->AddCurrentListToPresets(m_device, state);
      if (!current) PostInformation(5, 2500, cNarrow());
      return;
    }
    case cShowMenuHelpEventNotification::kKind:
      if (KnownParent()) m_eventMgr->ShowHelpTopic(L"keyboard_tp", L"kbd_lcd_set_up_playlist");
      return;
    default:
      return;
  }
}

orn::IDevice* cTessaryLCDManager::KnownParent() const {
  return m_device && m_eventMgr ? m_eventMgr->FindDeviceByHandle(m_device->GetParentHandle()) : nullptr;
}

bool cTessaryLCDManager::PostMenuHelp(bool radio) {
  auto* help = new (std::nothrow) cShowMenuHelpEventNotification(radio);
  return help && Post(help);
}

void cTessaryLCDManager::MenuItem(int64_t id) {
  if (!m_resourceInterface || !m_device) return;
  if (m_builder.IsRootItem(id, 2)) {
    PostMenuHelp(true);
  } else if (m_builder.IsRootItem(id, 1)) {
    PostMenuHelp(false);
  } else if (m_builder.IsInSubmenu(id, 0)) {
    // A Keenkey's own entry: the keyboard shows it.
  } else if (m_builder.IsInSubmenu(id, 2)) {
    if (m_media) m_media->PlayRadio(m_device, static_cast<int>(id));
  } else if (m_builder.IsInSubmenu(id, 1)) {
    if (m_media) m_media->PlayPlaylist(m_device, static_cast<int>(id));
    m_playListChosen = true;
  }
}

void cTessaryLCDManager::Reinitialize() {
  if (!m_device || !m_resources) return;
  if (Uninitialize()) Initialize();
  SendTimeFormat();
  SendNumberFormat();
  m_resources->cancel = false;
}

void cTessaryLCDManager::SessionEvent(WPARAM code) {
  qk::cLCDDeviceChannel channel(m_device, m_resources);
  switch (code) {
    case 1:
      channel.SetNameText(cNarrow());
      qk::SuspendDeviceIO();
      return;
    case 2:
      qk::ResumeDeviceIO();
      if (!m_ready) LoadResources();
      return;
    case 3:
      Shutdown();
      channel.SetNameText(cNarrow());
      qk::SuspendDeviceIO();
      return;
    case 4:
      qk::ResumeDeviceIO();
      Reinitialize();
      LoadResources();
      return;
    default:
      return;
  }
}

// --- menus and Keenkey texts ---

void cTessaryLCDManager::OnPlaylists(orn::cSetPlaylistNotification& lists) {
  if (!m_resources) return;
  m_resources->Mutex().Lock();
  if (lists.m_device != static_cast<orn::IDevice*>(m_device)) {
    m_resources->Mutex().Unlock();
    return;
  }
  if (!m_resourceInterface) {
    // No menus yet, and no identifiers to give: the next load asks the
    // media manager for the presets again.
    m_listsMissed = true;
    m_resources->Mutex().Unlock();
    return;
  }
  // A menu changes when there was one or there is one now.
  bool changed = false;
  auto replace = [&](int position, orn::MusicList* entries) {
    if (!entries) return;
    const bool had = m_builder.GetSubmenu(position) != nullptr;
    // Each entry takes its menu item's identifier, by which the media
    // manager plays it when the item is chosen. A menu that could not be
    // built still took the old one away: the keyboard loses it too.
    m_builder.ReplacePlayListMenu(position, *entries);
    if (had || m_builder.GetSubmenu(position)) changed = true;
  };
  replace(1, lists.m_playlists);
  replace(2, lists.m_radioLists);
  bool started = false;
  // Asked for by a load, whose own update writes the menus.
  if (changed && !m_listsInLoad) {
    if (lists.m_fromCapture) {
      started = m_resources->StartFlashUpdate(2, 2);
    } else {
      if (!m_queue.queue.Stack(orn::kMediaNotification).empty()) {
        qk::cLCDDeviceChannel channel(m_device, m_resources);
        ShowBlankScreen(channel, m_builder, m_resourceInterface);
      }
      started = m_resources->StartFlashUpdate(2, 0);
    }
  }
  m_resources->Mutex().Unlock();
  // Taken here, the started signal cannot wake the next start's wait
  // before that update holds the lock.
  if (started) WaitForSingleObject(m_resources->startedEvent, INFINITE);
}

void cTessaryLCDManager::OnKeenkey(orn::cKeenkeyUpdateNotification& key) {
  if (!m_resources || !m_resourceInterface) return;
  m_resources->Mutex().Lock();
  bool started = false;
  if (m_builder.RenameKeenkey(key.m_button, qk::ToNarrow(key.m_name.c_str())))
    started = m_resources->StartFlashUpdate(2, 0);
  m_resources->Mutex().Unlock();
  if (started) WaitForSingleObject(m_resources->startedEvent, INFINITE);
}

bool cTessaryLCDManager::RefreshKeenkeyTexts() {
  orn::IDevice* parent = KnownParent();
  if (!parent) return false;
  bool changed = false;
  for (ULONG key : kKeenkeyKeys) {
    CStdStr<wchar_t> details;
    if (m_eventMgr->GetButtonActionDetails(parent, static_cast<int>(key), details) &&
        m_builder.RenameKeenkey(key, qk::ToNarrow(details.c_str())))
      changed = true;
  }
  return changed;
}

void cTessaryLCDManager::OnParentArrived() {
  // Before any load the next one takes the texts.
  if (m_resources && m_resourceInterface) RefreshFromParent(*m_resources, [this] { return RefreshKeenkeyTexts(); });
}

}  // namespace qk1000
