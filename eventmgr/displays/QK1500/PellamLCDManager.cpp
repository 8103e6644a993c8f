#include "PellamLCDManager.h"

#include <cstring>
#include <ctime>
#include <cwchar>
#include <new>
#include <vector>

#include "DeviceFamily.h"
#include "FlashUpdate.h"
#include "Localization.h"
#include "Qk1500Names.h"
#include "QdFunctions.h"

namespace qk1500 {

using qk::Exists;
using orn::cEventNotification;
using orn::cEventNotificationHolder;
using qk::cNarrow;
using qk::cUpdateFlashEvent;

namespace {

constexpr UINT kMenuItemMessage = 1200, kSessionMessage = 1201, kDisplayStatusMessage = 1202;
constexpr LONG kFavoriteKinds = 12;
constexpr long kFavoriteKeys[4] = {0x90038, 0x90039, 0x9003A, 0x9003B};

// The unread-mail record kept for the whole process.
cUnreadMailNotification& SavedMail() {
  static cUnreadMailNotification mail;
  return mail;
}


}  // namespace

void cUnreadMailNotification::ReadFrom(orn::IEventMgr* eventMgr) {
  valueA = valueB = unread = -1;
  BYTE record[12];
  if (!eventMgr || !eventMgr->GetSavedRecord(record)) return;
  memcpy(&valueA, record, 4);
  memcpy(&valueB, record + 4, 4);
  memcpy(&unread, record + 8, 4);
}

cPellamLCDManager::cPellamLCDManager()
    : m_queue(this), m_resources(new (std::nothrow) cPellamResourceMgr), m_display(m_resources) {}

cPellamLCDManager::~cPellamLCDManager() {
  // An update's end handled below would otherwise start the next one under
  // a manager that is being freed.
  BeginClosing(m_resources);
  if (m_device) {
    m_device->UnregisterButtonEvent(m_sessionRegistration);
    m_device->UnregisterButtonEvent(m_menuRegistration);
    m_device->UnregisterButtonEvent(m_statusRegistration);
  }
  ResetDisplay();
  DestroyHiddenWindow();
  CDisplayStateMgr::Uninitialize();
  delete m_resources;
}

// --- the display-state manager ---

bool cPellamLCDManager::Initialize() {
  for (LONG kind : {13, 3, 6}) Subscribe(kind);
  CDisplayStateMgr::Initialize();
  for (LONG kind : {kFavoriteKinds, cUpdateFlashEvent::kKind, cUnreadMailNotification::kKind, 7L}) Subscribe(kind);
  return true;
}

bool cPellamLCDManager::Uninitialize() { return CDisplayStateMgr::Uninitialize(); }

orn::IDevice* cPellamLCDManager::ParentKeyboard() const {
  if (!m_device || !m_eventMgr) return nullptr;
  orn::IDevice* parent = m_eventMgr->FindDeviceByHandle(m_device->GetParentHandle());
  return dynamic_cast<orn::IKeyboardDevice*>(parent) ? parent : nullptr;
}

// The display's own events. Its keyboard may arrive after it (at every
// start but the first): a parent not yet known is no reason to go without
// its session, menu and status events; one known to be no keyboard is.
void cPellamLCDManager::RegisterDisplayEvents() {
  orn::IDevice* parent = m_device->GetParentDevice();
  if (!CreateHiddenWindow() || (parent && !dynamic_cast<orn::IKeyboardDevice*>(parent))) return;
  m_menuRegistration = RegisterDriverEvent(m_device, QD_EVENT_MENU_ITEM, 0, kMenuItemMessage);
  m_sessionRegistration = RegisterDriverEvent(m_device, QD_EVENT_USER_SESSION, 0, kSessionMessage);
  m_statusRegistration = RegisterDriverEvent(m_device, QD_EVENT_DISPLAY_STATUS, 3, kDisplayStatusMessage);
}

bool cPellamLCDManager::Attach(orn::IDisplayDevice* device) {
  if (!BindDevice(device)) return false;
  if (!m_resources || !m_display.Attach(m_eventMgr, m_resources, device)) {
    ErrorBox(5);
    return false;
  }
  m_codePage = CodePageOfTable(qk::LocalizedWide(L"CHARACTERTABLE_FILE1").c_str());
  m_display.Builder().SetCodePage(m_codePage);
  RegisterDisplayEvents();
  if (!m_favorites.AttachFavorites(m_resources)) return false;
  if (HDESK desk = OpenInputDesktop(0, FALSE, DESKTOP_ENUMERATE | DESKTOP_READOBJECTS)) {
    CloseDesktop(desk);
    if (m_display.IsDisplayAnswering()) {
      if (!LoadResources()) {
        m_ready = false;
        return false;
      }
    }
  }
  return true;
}

// --- resources and their files ---

bool cPellamLCDManager::LoadResources() {
  cPellamResourceMgr& r = *m_resources;
  r.Mutex().Lock();
  // The boxes wait until the lock is released and the update's worker holds
  // it: their message loop may hand an update's end over, which saves the
  // model, or start another update.
  std::vector<int> boxes;
  auto done = [&](bool started) { return EndLoad(r, started, boxes); };
  if (Uninitialize()) Initialize();
  SendTimeFormat();
  SendNumberFormat();
  // Every placed screen goes with the memory it lives in.
  m_display.Builder().Forget();
  r.cancel = false;
  m_locked = false;
  if (!r.SetDevice(m_device)) return done(false);
  m_display.Builder().SetPictureFolder(qk::ToWide(r.GetDeviceFolder()).c_str());
  m_display.UpdateDateTime();
  m_currentMode = 1;
  if (m_device->HasProgrammableTemperature()) m_device->SetUseCelsius(m_device->GetUseCelsius(false));
  m_ready = true;

  const std::wstring image = DeviceImagePath();
  // The per-user cache is taken whether or not the device folder holds an
  // image: a user who may not write that folder has none there.
  bool loaded = false;
  const std::wstring cache = CachePath();
  if (Exists(cache)) {
    m_fromCache = 1;
    loaded = r.LoadCache(cache.c_str());
  }
  if (!loaded && Exists(image)) {
    loaded = r.LoadCache(image.c_str());
    if (!loaded) boxes.push_back(9);
  }
  if (!loaded) {
    if (!r.BuildResources()) {
      boxes.push_back(17);
      return done(false);
    }
    m_fromCache = 0;
  }

  {
    qk::cLCDDeviceChannel channel = m_display.Channel();
    m_display.Builder().HideScreens(channel);
  }
  SetMuteFromVolumeMonitor();
  m_device->SetDisplayControlEx(0, 1);

  LoadFavorites(!loaded);
  r.ClearScratchSectors(0);
  cCommandBuilder& b = m_display.Builder();
  bool started = false;
  if (b.BuildPleaseWaitScreen() && b.BuildInboxScreen() && b.BuildMediaScreen() && m_display.WriteRamSector(0))
    started = r.StartFlashUpdate(m_fromCache ? 1 : 0, 1);
  return done(started);
}

bool cPellamLCDManager::LoadAndQuery() {
  if (!LoadResources()) return false;
  QueryUnreadMail();
  return true;
}

bool cPellamLCDManager::LoadFavorites(bool built) {
  cNarrow defaults[4];
  for (int i = 0; i < 4; ++i) defaults[i] = qk::LocalizedText(("FAVORITES_KEY" + std::to_string(i + 1)).c_str());
  // A keyboard the event manager does not know yet (the driver may report
  // the display first) tells nothing of its actions: the labels a cache
  // brings stay as the keyboard holds them, and the ones just built get the
  // defaults, as a keyboard without actions gives them, so that the first
  // update writes the same labels whichever came first; its arrival writes
  // only what its actions change.
  orn::IDevice* keyboard = m_eventMgr ? m_eventMgr->FindDeviceByHandle(m_device->GetParentHandle()) : nullptr;
  if (!keyboard && !built) return false;
  // The labels as they were: a keyboard arriving with the labels the cache
  // holds writes nothing.
  const qk::cBaseResource* labels = m_resources->GetFavoriteStrings();
  const std::vector<uint8_t> before = labels ? std::vector<uint8_t>(labels->content.data, labels->content.data + labels->content.length)
                                             : std::vector<uint8_t>();
  for (int i = 0; i < 4; ++i) {
    CStdStr<wchar_t> details;
    cNarrow text = defaults[i];
    if (keyboard && m_eventMgr->GetButtonActionDetails(keyboard, static_cast<int>(kFavoriteKeys[i]), details) && !details.empty()) {
      const cNarrow description = qk::ToNarrow(details.c_str());
      if (!qk::EqualsIgnoringCase(description, defaults[i]) || description.size() != defaults[i].size())
        text = description;
    }
    m_favorites.SetFavoriteKeyText(kFavoriteKeys[i], text);
  }
  labels = m_resources->GetFavoriteStrings();
  return labels && std::vector<uint8_t>(labels->content.data, labels->content.data + labels->content.length) != before;
}

void cPellamLCDManager::OnParentArrived() {
  // Before any load the next one takes the labels.
  if (m_resources && m_ready) RefreshFromParent(*m_resources, [this] { return LoadFavorites(); });
}

void cPellamLCDManager::FlashUpdateEnded(const cUpdateFlashEvent& notice) {
  if (notice.result) SaveFlashCaches(*m_resources);
  else ErrorBox(18);
}

// --- notifications ---

void cPellamLCDManager::OnEvent(cEventNotificationHolder* holder) {
  if (!holder || !holder->notification) return;
  cEventNotification* n = holder->notification;
  // The worker's notices go to the window thread, in their order, and are
  // never dropped: an update's end saves the caches and clears its entry.
  if (n->m_kind == cUpdateFlashEvent::kKind) {
    if (!dynamic_cast<cUpdateFlashEvent*>(n) || HandOverFlashNotice(holder, m_resources)) return;
    Queue(holder);
    return;
  }
  m_previousKind = m_currentKind;
  m_currentKind = n->m_kind;
  if (m_locked && n->m_kind != orn::kMediaNotification && n->m_kind != cUnreadMailNotification::kKind) return;
  switch (n->m_kind) {
    case orn::kMediaNotification:
      OnMedia(holder);
      return;
    case orn::kMuteNotification:
      if (m_device) m_device->SetDisplayControlEx(2, _wcsicmp(n->m_text.c_str(), L"TRUE") == 0 ? 2 : 1);
      return;
    case orn::kClockNotification:
      m_display.UpdateDateTime();
      return;
    case kFavoriteKinds:
      OnFavoriteKey(*n);
      return;
    case orn::cInformationEventNotification::kKind:
      return;
    case cUnreadMailNotification::kKind: {
      if (!m_device || !m_device->GetEnableEmailNotification(false)) return;
      // Another module's record is only a signal: the values are the saved
      // record's.
      if (auto* own = dynamic_cast<cUnreadMailNotification*>(n)) {
        ShowUnreadMail(*own);
      } else {
        cUnreadMailNotification mail;
        mail.ReadFrom(m_eventMgr);
        ShowUnreadMail(mail);
      }
      return;
    }
    default:
      Queue(holder);
      return;
  }
}

void cPellamLCDManager::OnFlashNotice(cEventNotificationHolder* holder) { Queue(holder); }

void cPellamLCDManager::Queue(cEventNotificationHolder* holder) {
  m_queue.queue.Push(holder, qk::PriorityOf(holder->notification->m_kind));
  m_queue.queue.ShowTop();
}

void cPellamLCDManager::OnMedia(cEventNotificationHolder* holder) {
  if (!m_resources || m_resources->busy) return;
  const cNarrow rule = qk::LocalizedText("PELLAM_PRIMARYLANG_ID");
  const bool holdsBack = rule == cNarrow("F") || rule == cNarrow("G") || rule == cNarrow("H") || rule == cNarrow("I") ||
                         (m_eventMgr && m_eventMgr->UseJapaneseLogo());
  if (orn::IDevice* keyboard = holdsBack ? ParentKeyboard() : nullptr) {
    // A notification right after a key press on the keyboard is the
    // keyboard's own media key echoed back.
    m_holdBackTime = keyboard->GetTimeStamp();
    if (m_holdBackTime && _time64(nullptr) - m_holdBackTime < 2) {
      m_currentKind = 20;
      return;
    }
    m_holdBackTime = 0;
    keyboard->UpdateTimeStamp(false);
  }
  Queue(holder);
}

void cPellamLCDManager::OnFavoriteKey(const cEventNotification& n) {
  const auto* key = dynamic_cast<const orn::cKeenkeyUpdateNotification*>(&n);
  if (!key || !m_resources) return;
  m_resources->Mutex().Lock();
  cNarrow text = qk::ToNarrowExact(key->m_name.c_str(), m_codePage);
  for (char& c : text)
    if (c == '?') c = ' ';
  bool started = false;
  if (m_favorites.SetFavoriteKeyText(static_cast<long>(key->m_button), text)) started = m_resources->StartFlashUpdate(2, 0);
  m_resources->Mutex().Unlock();
  if (started) WaitForSingleObject(m_resources->startedEvent, INFINITE);
}

void cPellamLCDManager::ShowNotification(cEventNotificationHolder* holder) {
  cEventNotification* n = holder ? holder->notification : nullptr;
  if (!n) return;
  if (n->m_kind == orn::kMediaNotification) {
    ShowMedia(n);
    return;
  }
  if (n->m_kind == cUnreadMailNotification::kKind) {
    auto* mail = dynamic_cast<cUnreadMailNotification*>(n);
    if (mail && m_device && m_device->GetEnableEmailNotification(false)) ShowUnreadMail(*mail);
    return;
  }
  auto* notice = dynamic_cast<cUpdateFlashEvent*>(n);
  if (!notice) return;
  if (notice->phase == cUpdateFlashEvent::kStarted) {
    if (qk::cCommandSequence* wait = m_display.Builder().PleaseWait()) m_display.Channel().RunSequence(wait->address);
    return;
  }
  m_ready = true;
  m_scrollRestart = true;
  {
    // The update passed its sectors through the one the title's picture
    // lives in: the media screen would draw flash bytes until its next
    // title. Under the lock: another update may have started before this
    // notice came, and the picture written into its transfer would land
    // in the flash sector it copies.
    qk::cLCDDeviceChannel channel = m_display.Channel();
    m_resources->Mutex().Lock();
    m_display.Builder().RestorePicture(channel);
    m_resources->Mutex().Unlock();
  }
  FlashUpdateEnded(*notice);
  if (m_queue.queue.CurrentKind() == cUpdateFlashEvent::kKind) {
    m_queue.queue.PopCurrent();
    m_queue.queue.ShowTop();
    m_display.SetDisplayMode(m_currentMode);
  }
  if (notice->reason == 1 && m_eventMgr) {
    cUnreadMailNotification& saved = SavedMail();
    saved.ReadFrom(m_eventMgr);
    saved.valueB = -1;
    m_display.Builder().SetShownCount(0);
    cUnreadMailNotification mail;
    mail.valueA = saved.valueA;
    mail.valueB = saved.valueB;
    mail.unread = saved.unread;
    ShowUnreadMail(mail);
  }
  if (ParentPending()) OnParentArrived();
}

void cPellamLCDManager::ShowMedia(cEventNotification* n) {
  if (!m_resources || m_resources->busy) return;
  auto* media = dynamic_cast<orn::cMediaEventNotification*>(n);
  if (!media) return;
  if (media->m_state == 0) {
    if (m_display.HideScreen(kMediaSlot)) m_fullResend = true;
    m_mediaShown = false;
    m_scrollRestart = true;
    if (m_restoreMode >= 1 && m_restoreMode <= 6 && m_restoreMode != m_currentMode && m_display.SetDisplayMode(m_restoreMode))
      m_currentMode = m_restoreMode;
    return;
  }
  // The user chose another mode while the title plays: it stays.
  if (m_mediaShown && m_currentMode != 2) return;
  if (!m_mediaShown) {
    m_rememberMode = true;
    m_restoreMode = m_currentMode;
  }
  if (m_display.ShowMedia(n, m_previousKind, &m_currentMode, m_fullResend, m_scrollRestart, m_rememberMode)) {
    m_fullResend = m_rememberMode = m_scrollRestart = false;
    m_mediaShown = true;
  }
}

void cPellamLCDManager::ShowUnreadMail(const cUnreadMailNotification& mail) {
  if (mail.valueA == -1) return;
  int level = 2;
  bool alert = false;
  if (mail.unread == -2 || mail.unread == 0) {
    level = 1;
  } else if (mail.valueB != -1 && mail.valueA >= mail.valueB) {
    level = 3;
    alert = true;
  }
  SetMailIndicator(level, alert);
  UpdateInboxCount(mail.unread);
}

void cPellamLCDManager::SetMailIndicator(int level, bool alert) {
  if (!m_device || !m_device->GetEnableEmailNotification(false)) return;
  if (alert && m_device->GetAlertPlaySound(false)) m_device->SendDisplayModeCommand(0, 0, 0);
  m_device->SetDisplayControlEx(0, level);
}

void cPellamLCDManager::UpdateInboxCount(int count) {
  qk::cLCDDeviceChannel channel = m_display.Channel();
  if (count < 0) {
    if (m_display.HideScreen(kInboxSlot)) m_inboxNeedsAddress = true;
    return;
  }
  if (m_display.Builder().UpdateInbox(count, m_inboxNeedsAddress, channel)) m_inboxNeedsAddress = false;
}

void cPellamLCDManager::QueryUnreadMail() {
  if (!m_eventMgr) return;
  cUnreadMailNotification mail;
  mail.ReadFrom(m_eventMgr);
  ShowUnreadMail(mail);
}

// --- the keyboard's own events ---

void cPellamLCDManager::OnDriverMessage(UINT message, WPARAM wParam) {
  switch (message) {
    case kMenuItemMessage: OnDisplayModeKey(wParam); break;
    case kSessionMessage: OnSessionEvent(wParam); break;
    case kDisplayStatusMessage: OnDisplayStatus(); break;
    default: break;
  }
}

void cPellamLCDManager::OnDisplayModeKey(WPARAM value) {
  if (value < 256 || value > 1536 || value % 256) return;
  m_restoreMode = m_currentMode = static_cast<int>(value / 256);
}

void cPellamLCDManager::OnSessionEvent(WPARAM state) {
  switch (state) {
    case 1:
      m_locked = true;
      break;
    case 2:
      qk::ResumeDeviceIO();
      m_locked = false;
      if (!m_ready) LoadAndQuery();
      break;
    case 3:
      ResetDisplay();
      m_display.Channel().SetNameText(cNarrow());
      qk::SuspendDeviceIO();
      break;
    case 4:
      qk::ResumeDeviceIO();
      LoadAndQuery();
      break;
    default:
      break;
  }
}

void cPellamLCDManager::OnDisplayStatus() {
  if (!m_resources || m_resources->busy || !m_display.IsDisplayAnswering()) return;
  qk::ResumeDeviceIO();
  LoadAndQuery();
}

void cPellamLCDManager::ResetDisplay() {
  if (!m_device || !m_resources) return;
  m_resources->CancelFlashUpdate();
  Uninitialize();
  qk::cLCDDeviceChannel channel = m_display.Channel();
  m_display.Builder().HideScreens(channel);
  SetMuteFromVolumeMonitor();
  m_device->SetDisplayControlEx(0, 1);
  m_fullResend = m_rememberMode = m_scrollRestart = true;
  m_mediaShown = m_ready = m_locked = false;
  m_inboxNeedsAddress = true;
}

}  // namespace qk1500
