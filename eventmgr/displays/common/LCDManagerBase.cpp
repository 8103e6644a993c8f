/*
 * Does the work a display manager needs whatever its keyboard: binding the device, sending it
 * formats read from the localized texts, showing error boxes, and keeping the flash contents in
 * files. A hidden window ties the threads together: driver events and copies of the flash worker's
 * notices are posted to it and handled on the thread that made it. BindDevice has to succeed
 * before the device senders have an effect, and CreateHiddenWindow has to come before
 * RegisterDriverEvent. DestroyHiddenWindow belongs before destruction, while the derived class can
 * still take notices.
 */
#include "LCDManagerBase.h"

#include <shlobj.h>

#include <cstdlib>
#include <cwchar>
#include <new>
#include <string>

#include "Afx.h"
#include "DeviceFamily.h"
#include "FileSave.h"
#include "FlashUpdate.h"
#include "HandlerVolumeMonitor.h"
#include "MediaManager.h"
#include "Localization.h"
#include "OrnXML.h"
#include "QdFunctions.h"
#include "ResourceMgrBase.h"
#include "TarvLog.h"

// The linker places this symbol at the start of the module, so its address is the instance handle
// of the library this code is linked into.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace qk {

namespace {

constexpr LPARAM kAcknowledge = static_cast<LPARAM>(0xFFF5FFF5);

std::string Key(const char* prefix, const char* rest) { return std::string(prefix) + rest; }

}  // namespace

bool LocalizedIsOne(const char* key) { return LocalizedText(key) == cNarrow("1"); }

// The fallback covers a missing text, trailing characters and values below 1: "4" gives 4, while
// "4x" and "0" give 3.
ULONG LocalizedNumberOr3(const char* key) {
  const cNarrow text = LocalizedText(key);
  char* end = nullptr;
  const long value = strtol(text.c_str(), &end, 10);
  return text.empty() || *end || value <= 0 ? 3u : static_cast<ULONG>(value);
}

cLCDManagerBase::cLCDManagerBase(const char* keyPrefix, const wchar_t* flashName, const wchar_t* customization,
                                 const wchar_t* windowClass)
    : m_keyPrefix(keyPrefix), m_flashName(flashName), m_customization(customization), m_windowClass(windowClass) {}

cLCDManagerBase::~cLCDManagerBase() {
  // A null window means that DestroyHiddenWindow has already run, or that there never was one.
  if (!m_window) return;
  // Notices the derived manager could no longer take.
  MSG msg;
  while (PeekMessageW(&msg, m_window, kFlashNoticeMessage, kFlashNoticeMessage, PM_REMOVE))
    delete reinterpret_cast<cUpdateFlashEvent*>(msg.lParam);
  // With the pointer cleared, the messages sent during DestroyWindow find no manager and cannot
  // call into a half-destroyed object.
  SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
  DestroyWindow(m_window);
}

void cLCDManagerBase::SendModeCommand(int, int, int) {
  if (!m_device || !m_eventMgr) return;
  ULONG record[4] = {16, 3, 2, 0};
  m_eventMgr->DeviceControl(m_device->GetHandle(), QD_SET_DISPLAY_CONTROL, record);
}

void cLCDManagerBase::OnSettingsApplied() {
  if (m_device) SetInterruptMedia(m_device->GetInterruptMedia(false));
}

void cLCDManagerBase::OnSettingChange(UINT flag, WPARAM section, LPARAM) {
  const auto* name = reinterpret_cast<const wchar_t*>(section);
  // "intl" is the name Windows gives to a change of the regional settings. `section` is read as a
  // string only when the flag is 0.
  if (flag == 0 && name && _wcsicmp(name, L"intl") == 0) SendNumberFormat();
}

BOOL DisplayLibraryMain(HINSTANCE instance, DWORD reason) {
  // One per library: the static library is compiled into each.
  static AFX_EXTENSION_MODULE module;
  if (reason == DLL_PROCESS_ATTACH) {
    if (!AfxInitExtensionModule(module, instance)) return FALSE;
    // The object is not leaked: MFC links it into its chain of modules, and AfxTermExtensionModule
    // deletes it.
    new CDynLinkLibrary(module);
  } else if (reason == DLL_PROCESS_DETACH) {
    AfxTermExtensionModule(module);
  }
  return TRUE;
}

// --- the hidden window ---

bool cLCDManagerBase::CreateHiddenWindow() {
  if (m_window) return true;
  const HINSTANCE module = reinterpret_cast<HINSTANCE>(&__ImageBase);
  WNDCLASSW existing;
  // The class is registered once per module and stays registered, so a later manager with the same
  // class name finds it here.
  if (!GetClassInfoW(module, m_windowClass, &existing)) {
    WNDCLASSW wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &cLCDManagerBase::WindowProc;
    wc.hInstance = module;
    wc.lpszClassName = m_windowClass;
    RegisterClassW(&wc);
  }
  m_window = CreateWindowExW(0, m_windowClass, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, nullptr, nullptr, module, nullptr);
  // A window's messages arrive on the thread that created it; HandOverFlashNotice compares against
  // this id.
  m_windowThread = GetCurrentThreadId();
  // Messages sent during the creation find no manager yet and get the default handling.
  if (m_window) SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return m_window != nullptr;
}

void cLCDManagerBase::DestroyHiddenWindow() {
  if (!m_window) return;
  MSG msg;
  // Waiting notices are taken and not dropped, so an update that has just finished still gets its
  // files saved. PeekMessageW and DestroyWindow work only for the calling thread's windows, so
  // this must run on the thread that created the window.
  while (PeekMessageW(&msg, m_window, kFlashNoticeMessage, kFlashNoticeMessage, PM_REMOVE))
    TakeFlashNotice(reinterpret_cast<cUpdateFlashEvent*>(msg.lParam));
  SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
  DestroyWindow(m_window);
  m_window = nullptr;
}

LRESULT CALLBACK cLCDManagerBase::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // This value is answered before anything else is looked at, so it must come before the code that
  // treats lParam as a pointer.
  if (lParam == kAcknowledge) return 1;
  auto* self = reinterpret_cast<cLCDManagerBase*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kFlashNoticeMessage) {
    // The message brings ownership of the notice: TakeFlashNotice takes it over, and without a
    // manager it is deleted here.
    auto* notice = reinterpret_cast<cUpdateFlashEvent*>(lParam);
    if (self) self->TakeFlashNotice(notice);
    else delete notice;
    return 0;
  }
  // The driver's events carry the manager as their user data; one without
  // is answered and left alone. The manager is the window's own, never the
  // pointer a message brings.
  if (message >= 1198 && message <= 1202) {
    if (self && lParam) self->OnDriverMessage(message, wParam);
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Owns the notice from here on: each path deletes it or puts it into a holder. While closing,
// OnFlashNotice is no longer called.
void cLCDManagerBase::TakeFlashNotice(orn::cEventNotification* notice) {
  if (m_closing) {
    // The keyboard holds what the update wrote: the files say so too.
    auto* flash = dynamic_cast<cUpdateFlashEvent*>(notice);
    // Only a finished update that succeeded counts; after a failed one the files would claim
    // contents the keyboard may not have.
    if (flash && flash->phase != cUpdateFlashEvent::kStarted && flash->result) SaveFlashCaches(*m_closing);
    delete notice;
    return;
  }
  // The holder starts with one reference, this method's own, which is given back after
  // OnFlashNotice. From here the notice belongs to the holder and must not be deleted directly.
  auto* holder = new (std::nothrow) orn::cEventNotificationHolder{notice, 1};
  if (!holder) {
    delete notice;
    return;
  }
  OnFlashNotice(holder);
  orn::ReleaseNotificationHolder(holder);
}

// True means the caller has nothing left to do: the notice came from another keyboard's resource
// manager or was handed to the window's thread. False means the caller handles it itself, as it is
// of another kind, there is no window, or this already is the window's thread.
bool cLCDManagerBase::HandOverFlashNotice(orn::cEventNotificationHolder* holder, const cResourceMgrBase* own) {
  auto* notice = dynamic_cast<cUpdateFlashEvent*>(holder->notification);
  if (notice && notice->source != static_cast<const void*>(own)) return true;
  if (!notice || !m_window || GetCurrentThreadId() == m_windowThread) return false;
  // The message is read after this call has returned, when the sender's holder may be gone, and
  // its receiver deletes what it gets. So a copy travels, which is deleted here if it cannot be
  // posted.
  auto* copy = new (std::nothrow) cUpdateFlashEvent(notice->phase, notice->reason, notice->result, notice->source);
  if (copy && !PostMessageW(m_window, kFlashNoticeMessage, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
  return true;
}

orn::RegistrationHandle cLCDManagerBase::RegisterDriverEvent(orn::IDevice* device, QD_EVENT type, ULONG param,
                                                             UINT message) {
  return device ? RegisterDriverEvent(device->GetHandle(), type, param, message) : kInvalidRegistration;
}

orn::RegistrationHandle cLCDManagerBase::RegisterDriverEvent(orn::DeviceHandle device, QD_EVENT type, ULONG param,
                                                             UINT message) {
  if (!device || !m_eventMgr || !m_window) return kInvalidRegistration;
  QD_EVENT_REGISTRATION r = {};
  r.Size = QD_EVENT_REGISTRATION_SIZE;
  r.DUID = device;
  r.EventType = type;
  r.Param = param;
  r.UserData = reinterpret_cast<ULONGLONG>(this);
  // Events come as posted messages and so run in WindowProc on the window's thread, not on one of
  // the driver's.
  r.Flags = QD_EVENT_FLAG_POST_MESSAGE;
  r.hWnd = m_window;
  r.Message = message;
  const orn::RegistrationHandle handle = m_eventMgr->RegisterEvent(&r, true);
  // The status decides, even if a handle came back.
  return r.Status != 0 ? kInvalidRegistration : handle;
}

// --- settings, boxes and records ---

bool cLCDManagerBase::BindDevice(orn::IDisplayDevice* device) {
  if (!device) {
    ErrorBox(2);
    return false;
  }
  // The text file comes first: a device without one never reaches Store.
  if (!SetCustomization(device)) {
    ErrorBox(1);
    return false;
  }
  if (!Store(device) || !m_notifications || !(m_media = m_eventMgr->GetMediaManager())) {
    ErrorBox(3);
    return false;
  }
  return true;
}

bool cLCDManagerBase::SetCustomization(orn::IDisplayDevice* device) {
  wchar_t model[16];
  // The model's folder is named in hexadecimal without a prefix: a model id of 0x1500 gives
  // "1500".
  swprintf(model, 16, L"%x", static_cast<unsigned>(device->GetModelId()));
  CStdStr<wchar_t> folder;
  return device->GetDeviceXMLPath(device->GetDeviceClass(), CStdStr<wchar_t>(model), folder) &&
         Localization().SetCustomizationFile((folder + m_customization).c_str(), nullptr);
}

void cLCDManagerBase::ErrorBox(int code) {
  // Codes without a case of their own, such as BindDevice's 2 and 3, show this text, and the
  // number in it tells them apart.
  const char* rest = "_ERR_INITFAILED";
  switch (code) {
    case 1: rest = "_ERR_XMLNOTFOUND"; break;
    case 9: rest = "_ERR_LOADRESOURCES"; break;
    case 16: rest = "_ERR_SAVERESOURCES"; break;
    case 17: rest = "_ERR_FIRSTTIMEINIT"; break;
    case 18: rest = "_ERR_FLASHUPDATE"; break;
    default: break;
  }
  CStdStr<wchar_t> text = LocalizedWide(CStdStr<wchar_t>(Key(m_keyPrefix, rest).c_str()).c_str());
  if (code >= 2 && code <= 6) {
    // The text is a format of one number; anything else in it stays text.
    std::wstring formatted;
    // Replaced by hand, because a printf call would read arguments that do not exist if a
    // translation held "%s". With code 3, "Error %d, 100%%" becomes "Error 3, 100%".
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == L'%' && i + 1 < text.size() && (text[i + 1] == L'd' || text[i + 1] == L'i')) {
        formatted += std::to_wstring(code);
        ++i;
      } else if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L'%') {
        formatted += L'%';
        ++i;
      } else {
        formatted += text[i];
      }
    }
    text = formatted.c_str();
  }
  AfxMessageBox(text.c_str(), MB_OK);
}

void cLCDManagerBase::SendTimeFormat() {
  if (!m_device || !m_eventMgr) return;
  auto key = [&](const char* rest) { return Key(m_keyPrefix, rest); };
  // The first field is the record's size in bytes: nine ULONGs of 4.
  ULONG record[9] = {36,
                     LocalizedIsOne(key("_PRIMARYLANG_ID").c_str()),
                     LocalizedIsOne(key("_TIME_FORMAT").c_str()),
                     LocalizedIsOne(key("_LEAD_0_TIME").c_str()),
                     LocalizedIsOne(key("_BLINK_DOTS").c_str()),
                     0,
                     LocalizedNumberOr3(key("_MONTH_LENGTH").c_str()),
                     LocalizedNumberOr3(key("_START_POS").c_str()),
                     0};
  m_eventMgr->DeviceControl(m_device->GetHandle(), QD_SET_DISPLAY_TIME_FORMAT, record);
}

void cLCDManagerBase::SetMuteFromVolumeMonitor() {
  if (!m_device) return;
  orn::IMacro* macro = m_eventMgr ? m_eventMgr->CreateMacro(L"VolumeMonitor") : nullptr;
  // `volume` is the same object as `macro` under another interface, so it is used before the
  // release and not released itself. Without a volume monitor the device's mute state is left
  // alone.
  if (auto* volume = dynamic_cast<orn::IHandlerVolumeMonitor*>(macro)) m_device->SetDisplayControlEx(2, volume->IsMuted() ? 2 : 1);
  if (macro) macro->Release();
}

// --- the flash files ---

std::wstring cLCDManagerBase::CachePath() const {
  wchar_t appData[MAX_PATH] = {};
  // An empty path tells SaveFlashCaches to skip the cache.
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE)) return {};
  std::wstring path = std::wstring(appData) + L"\\" + LocalizedWide(L"Tarvello").c_str() + L"\\";
  // _wmkdir makes one level at a time, so the outer folder comes first. Its result is ignored,
  // since the folder usually exists already.
  _wmkdir(path.c_str());
  path += L"Velmaris\\";
  _wmkdir(path.c_str());
  return path + m_flashName + L".bin";
}

std::wstring cLCDManagerBase::DeviceImagePath(const cNarrow& folder) const {
  if (!m_device || !m_eventMgr) return {};
  QD_DEVICEINFO info = {};
  info.Size = sizeof info;
  if (folder.empty() || m_eventMgr->GetDeviceInfo(m_device->GetHandle(), &info) != QD_SUCCESS) return {};
  // The name need not end in a zero within its array, so the length is bounded by the array's
  // size.
  std::string name(info.sName, strnlen(info.sName, sizeof info.sName));
  // The search starts again from the front after each removal, so a match formed by a removal goes
  // too: "LLCDCD" becomes "LCD" and then empty.
  for (size_t at; (at = name.find("LCD")) != std::string::npos;) name.erase(at, 3);
  // The driver's name may hold characters no file name may.
  for (char& c : name)
    if (strchr(":<>\"/\\|?*", c) || static_cast<unsigned char>(c) < 32) c = '-';
  return std::wstring(ToWide(folder).c_str()) + m_flashName + ToWide(cNarrow(name.c_str())).c_str() + L".bin";
}

const std::wstring& cLCDManagerBase::KeepDeviceImagePath(const cNarrow& deviceFolder) {
  // The path is kept because SaveFlashCaches uses it later without asking the device. An empty one
  // means that no image is saved.
  return m_imagePath = DeviceImagePath(deviceFolder);
}

void cLCDManagerBase::RefreshFromParent(cResourceMgrBase& resources, const std::function<bool()>& takeFromParent) {
  if (m_closing) return;
  // A running update is not disturbed; the request is only remembered in m_parentPending.
  if (resources.busy) {
    m_parentPending = true;
    return;
  }
  m_parentPending = false;
  resources.Mutex().Lock();
  // Taking the data and starting the update share one lock, so no other holder of the mutex can
  // change the resources in between. Mode 2 writes just the sectors that have changed.
  const bool started = takeFromParent() && resources.StartFlashUpdate(2, 0);
  resources.Mutex().Unlock();
  // The wait comes after the unlock: a worker that needs the mutex to get started would otherwise
  // never set the event.
  if (started) WaitForSingleObject(resources.startedEvent, INFINITE);
}

// The caller must hold the resources' mutex; it is released here. The boxes come last because each
// one waits for the user, and neither the lock nor the start of the worker should depend on that.
bool cLCDManagerBase::EndLoad(cResourceMgrBase& resources, bool started, const std::vector<int>& boxes) {
  resources.Mutex().Unlock();
  if (started) WaitForSingleObject(resources.startedEvent, INFINITE);
  for (int code : boxes) ErrorBox(code);
  return started;
}

void cLCDManagerBase::SaveFlashCaches(cResourceMgrBase& resources) {
  const std::wstring cache = CachePath(), image = m_imagePath;
  // A save that did not happen (another program holding the file) leaves
  // the old file whole; it is logged, and the next update saves again.
  const auto save = [&resources](const std::wstring& path, bool shared) {
    if (resources.SaveCache(path.c_str(), shared)) return;
    // Read at once, before the logging can change the thread's last error.
    const DWORD error = GetLastError();
    TARVLOG(logERROR, L"cLCDManagerBase::SaveFlashCaches") << L"flash cache not saved: " << path << L" error " << error;
  };
  // The lock covers both files, so cache and image are written from the same state of the
  // resources.
  resources.Mutex().Lock();
  if (!cache.empty()) {
    // The previous cache stays beside it as the backup, copied whole: the
    // cache itself is kept until its own save replaces it.
    if (GetFileAttributesW(cache.c_str()) != INVALID_FILE_ATTRIBUTES) {
      // "flash.bin" gets the backup "last_flash.bin" in the same folder.
      const size_t slash = cache.rfind(L'\\');
      const std::wstring backup = cache.substr(0, slash + 1) + L"last_" + cache.substr(slash + 1);
      std::string old;
      // This has to come before the new save, or the backup would be a copy of the new contents. A
      // failed backup is logged and does not keep the cache from being saved.
      if (!filesave::ReadWhole(cache, old) || !filesave::SaveWhole(backup, old.data(), old.size(), L"qkc")) {
        const DWORD error = GetLastError();
        TARVLOG(logERROR, L"cLCDManagerBase::SaveFlashCaches") << L"flash cache backup not saved: " << backup
                                                               << L" error " << error;
      }
    }
    save(cache, false);
  }
  if (!image.empty()) save(image, true);
  resources.Mutex().Unlock();
}

}  // namespace qk
