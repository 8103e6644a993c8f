#include "TessaryLCDManager.h"

#include <shlobj.h>

#include <cwchar>
#include <new>

#include "Afx.h"
#include "DeviceChannel.h"
#include "DeviceFamily.h"
#include "HandlerVolumeMonitor.h"
#include "Localization.h"
#include "OrnXML.h"
#include "QdApi.h"
#include "QdFunctions.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace qk1000 {

using orn::cEventNotificationHolder;
using qk::cNarrow;
using qk::cUpdateFlashEvent;

namespace {

constexpr wchar_t kWindowClass[] = L"QK1000Reg";
constexpr LPARAM kAcknowledge = static_cast<LPARAM>(0xFFF5FFF5);

bool IsOne(const char* key) { return qk::LocalizedText(key) == cNarrow("1"); }
ULONG NumberOr3(const char* key) {
  const cNarrow text = qk::LocalizedText(key);
  char* end = nullptr;
  const long value = strtol(text.c_str(), &end, 10);
  return text.empty() || *end || value <= 0 ? 3u : static_cast<ULONG>(value);
}

}  // namespace

void cTessaryPriorityQueueAdapter::Show(cEventNotificationHolder* holder, int, int) { m_manager->ShowNotification(holder); }

cTessaryLCDManager::cTessaryLCDManager() : m_queue(this), m_resources(new (std::nothrow) cResourceMgr) {}

cTessaryLCDManager::~cTessaryLCDManager() {
  Shutdown();
  if (m_window) {
    DrainFlashNotices();
    DestroyWindow(m_window);
  }
  delete m_resources;
}

// --- the window thread's hidden window ---

bool cTessaryLCDManager::CreateHiddenWindow() {
  const HINSTANCE module = reinterpret_cast<HINSTANCE>(&__ImageBase);
  WNDCLASSW existing;
  if (!GetClassInfoW(module, kWindowClass, &existing)) {
    WNDCLASSW wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &cTessaryLCDManager::WindowProc;
    wc.hInstance = module;
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);
  }
  m_window = CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, nullptr, nullptr, module, nullptr);
  m_windowThread = GetCurrentThreadId();
  if (m_window) SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return m_window != nullptr;
}

LRESULT CALLBACK cTessaryLCDManager::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (lParam == kAcknowledge) return 1;
  auto* self = reinterpret_cast<cTessaryLCDManager*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kFlashNoticeMessage) {
    auto* notice = reinterpret_cast<cUpdateFlashEvent*>(lParam);
    if (self) self->TakeFlashNotice(notice);
    else delete notice;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void cTessaryLCDManager::TakeFlashNotice(cUpdateFlashEvent* notice) {
  auto* holder = new (std::nothrow) cEventNotificationHolder{notice, 1};
  if (!holder) {
    delete notice;
    return;
  }
  Queue(holder);
  orn::ReleaseNotificationHolder(holder);
}

void cTessaryLCDManager::DrainFlashNotices() {
  MSG msg;
  while (PeekMessageW(&msg, m_window, kFlashNoticeMessage, kFlashNoticeMessage, PM_REMOVE))
    TakeFlashNotice(reinterpret_cast<cUpdateFlashEvent*>(msg.lParam));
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

void cTessaryLCDManager::SendModeCommand(int, int, int) {
  if (!m_device || !m_eventMgr) return;
  ULONG record[4] = {16, 3, 2, 0};
  m_eventMgr->DeviceControl(m_device->GetHandle(), QD_SET_DISPLAY_CONTROL, record);
}

void cTessaryLCDManager::OnSettingsApplied() {
  if (m_device) qk::SetInterruptMedia(m_device->GetInterruptMedia(false));
}

void cTessaryLCDManager::OnSettingChange(UINT flag, WPARAM section, LPARAM) {
  const auto* name = reinterpret_cast<const wchar_t*>(section);
  if (flag == 0 && name && _wcsicmp(name, L"intl") == 0) SendNumberFormat();
}

void cTessaryLCDManager::SetGreetingName(const CStdStr<wchar_t>& name) {
  if (!m_device) return;
  const cNarrow text = name.empty() ? GreetingName() : qk::ToNarrow(name.c_str());
  qk::cLCDDeviceChannel(m_device, m_resources).SetNameText(text);
}

void cTessaryLCDManager::ErrorBox(int code) {
  const char* key = "QK1000_ERR_INITFAILED";
  switch (code) {
    case 1: key = "QK1000_ERR_XMLNOTFOUND"; break;
    case 9: key = "QK1000_ERR_LOADRESOURCES"; break;
    case 16: key = "QK1000_ERR_SAVERESOURCES"; break;
    case 17: key = "QK1000_ERR_FIRSTTIMEINIT"; break;
    case 18: key = "QK1000_ERR_FLASHUPDATE"; break;
    default: break;
  }
  CStdStr<wchar_t> text = qk::LocalizedWide(CStdStr<wchar_t>(key).c_str());
  if (code >= 2 && code <= 6) {
    wchar_t formatted[512];
    swprintf(formatted, 512, text.c_str(), code);
    text = formatted;
  }
  AfxMessageBox(text.c_str(), MB_OK);
}

void cTessaryLCDManager::SendTimeFormat() {
  if (!m_device || !m_eventMgr) return;
  ULONG record[9] = {36,
                     IsOne("QK1000_PRIMARYLANG_ID"),
                     IsOne("QK1000_TIME_FORMAT"),
                     IsOne("QK1000_LEAD_0_TIME"),
                     IsOne("QK1000_BLINK_DOTS"),
                     0,
                     NumberOr3("QK1000_MONTH_LENGTH"),
                     NumberOr3("QK1000_START_POS"),
                     0};
  m_eventMgr->DeviceControl(m_device->GetHandle(), QD_SET_DISPLAY_TIME_FORMAT, record);
}

void cTessaryLCDManager::SetMuteFromVolumeMonitor() {
  orn::IMacro* macro = m_eventMgr ? m_eventMgr->CreateMacro(L"VolumeMonitor") : nullptr;
  if (auto* volume = dynamic_cast<orn::IHandlerVolumeMonitor*>(macro)) m_device->SetDisplayControlEx(2, volume->IsMuted() ? 2 : 1);
  if (macro) macro->Release();
}

bool cTessaryLCDManager::Attach(orn::IDisplayDevice* device) {
  if (!device) {
    ErrorBox(2);
    return false;
  }
  wchar_t model[16];
  swprintf(model, 16, L"%x", static_cast<unsigned>(device->GetModelId()));
  CStdStr<wchar_t> folder;
  if (!device->GetDeviceXMLPath(device->GetDeviceClass(), CStdStr<wchar_t>(model), folder) ||
      !qk::Localization().SetCustomizationFile((folder + L"\\QK1000.xml").c_str(), nullptr)) {
    ErrorBox(1);
    return false;
  }
  if (!Store(device) || !m_notifications || !(m_media = m_eventMgr->GetMediaManager())) {
    ErrorBox(3);
    return false;
  }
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

std::wstring cTessaryLCDManager::CachePath() const {
  wchar_t appData[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE)) return {};
  std::wstring path = std::wstring(appData) + L"\\" + qk::LocalizedWide(L"Tarvello").c_str() + L"\\";
  _wmkdir(path.c_str());
  path += L"Velmaris\\";
  _wmkdir(path.c_str());
  return path + L"qk1000-flash.bin";
}

std::wstring cTessaryLCDManager::DeviceImagePath() const {
  if (!m_device || !m_eventMgr) return {};
  const cNarrow folder = m_resources->GetDeviceFolder();
  QD_DEVICEINFO info = {};
  info.Size = sizeof info;
  if (folder.empty() || m_eventMgr->GetDeviceInfo(m_device->GetHandle(), &info) != QD_SUCCESS) return {};
  std::string name(info.sName, strnlen(info.sName, sizeof info.sName));
  for (size_t at; (at = name.find("LCD")) != std::string::npos;) name.erase(at, 3);
  // The driver's name may hold characters no file name may.
  for (char& c : name)
    if (strchr(":<>\"/\\|?*", c) || static_cast<unsigned char>(c) < 32) c = '-';
  return std::wstring(qk::ToWide(folder).c_str()) + L"qk1000-flash" + qk::ToWide(cNarrow(name.c_str())).c_str() + L".bin";
}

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
    const std::wstring cache = CachePath(), image = DeviceImagePath();
    m_resources->Mutex().Lock();
    if (!cache.empty()) {
      if (GetFileAttributesW(cache.c_str()) != INVALID_FILE_ATTRIBUTES) {
        const size_t slash = cache.rfind(L'\\');
        const std::wstring backup = cache.substr(0, slash + 1) + L"last_" + cache.substr(slash + 1);
        MoveFileExW(cache.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING);
      }
      m_resources->SaveCache(cache.c_str(), false);
    }
    if (!image.empty()) m_resources->SaveCache(image.c_str(), true);
    m_resources->Mutex().Unlock();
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
    auto* notice = dynamic_cast<cUpdateFlashEvent*>(n);
    if (!notice) return;
    if (GetCurrentThreadId() == m_windowThread || !m_window) {
      Queue(holder);
      return;
    }
    auto* copy = new (std::nothrow) cUpdateFlashEvent(notice->phase, notice->reason, notice->result);
    if (copy && !PostMessageW(m_window, kFlashNoticeMessage, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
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
    if (notice->phase == cUpdateFlashEvent::kStarted) return;
    m_ready = true;
    FlashUpdateEnded(*notice);
    if (m_queue.queue.CurrentKind() == cUpdateFlashEvent::kKind) CloseCurrent();
    return;
  }
  // Nothing else has a screen here: it closes itself.
  CloseCurrent();
}

void cTessaryLCDManager::CloseCurrent() {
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
