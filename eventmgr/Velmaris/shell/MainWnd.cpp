/*
 * Runs the hidden main window that ties the driver, the device model, the tray, the battery
 * manager and the settings library together. OnCreate builds these in a fixed order, WindowProc
 * turns posted messages and timers into calls on them, and StopDeviceServices takes the device
 * side down again. Arrivals and removals come from the queue's worker and are answered with
 * SignalDeviceProcessed. Handlers mostly run inside Guarded, so an exception ends one piece of
 * work and not the message loop. m_settings points to the current settings object, whose library
 * m_uiLibraries keeps.
 */
#include "MainWnd.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include <mmsystem.h>
#include <shellapi.h>

#include "CommunicationClient.h"
#include "Dib.h"
#include "DeviceQueue.h"
#include "DeviceInterfaces.h"
#include "Dialogs.h"
#include "FileName.h"
#include "Launch.h"
#include "Registry.h"
#include "StringCut.h"
#include "Wait.h"
#include "OrnApp.h"
#include "TarvLog.h"
#include "ZephWrapper.h"

namespace velmaris {

namespace {

CMainWnd* g_mainWindow = nullptr;
// Goes from false to true once and stays there; ShowSettings looks at it after its modal wait to
// avoid loading the settings into a closing program.
bool g_closing = false;
// Where the game-mark timer's expiry goes (set at window creation).
HWND g_gameMarkTarget = nullptr;

// The multimedia timer thread only hands the expiry to the window.
void CALLBACK GameMarkTimerExpired(UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  // The id is the one timeSetEvent returned, which lets OnTimer tell this expiry from the window's
  // own timers.
  if (g_gameMarkTarget) ::SendMessageW(g_gameMarkTarget, WM_TIMER, id, 0);
}
// Stands for no registration. The teardown compares with it before unregistering, and writes it
// back so that a second pass does nothing.
constexpr RegistrationHandle kInvalidRegistration = static_cast<RegistrationHandle>(static_cast<LONG>(0x8000000E));

// Runs a handler's work with the exceptions of the event manager, the
// devices and the settings interface caught.
template <typename Work>
void Guarded(Work work) {
  // Standard exceptions and MFC's thrown pointers end here, and the latter must be freed with
  // Delete. Results captured by reference keep the value they had when the exception was thrown,
  // so callers set their default first.
  try {
    work();
  } catch (const std::exception&) {
  } catch (CException* e) {
    e->Delete();
  }
}

}  // namespace

CMainWnd* GetMainWindow() { return g_mainWindow; }
bool ProgramClosing() { return g_closing; }

CMainWnd::CMainWnd()
    : m_refreshRegistration(kInvalidRegistration),
      m_cursorRegistration(kInvalidRegistration),
      m_removalRegistration(kInvalidRegistration),
      m_arrivalRegistration(kInvalidRegistration),
      m_unknownRegistration(kInvalidRegistration) {
  g_mainWindow = this;
}

CMainWnd::~CMainWnd() {
  // The timer is killed and the target cleared before the rest, so that a late expiry is not sent
  // to a window that is going away.
  if (m_gameMarkTimer) ::timeKillEvent(m_gameMarkTimer);
  g_gameMarkTarget = nullptr;
  StopDeviceServices();
  if (m_deviceListMutex) CloseHandle(m_deviceListMutex);
  if (g_mainWindow == this) g_mainWindow = nullptr;
}

BOOL CMainWnd::PreCreateWindow(CREATESTRUCTW& cs) {
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  return CHiddenWnd::PreCreateWindow(cs);
}

BOOL CMainWnd::PreTranslateMessage(MSG* msg) {
  // FALSE lets the message go on to normal dispatch while bypassing the base class's own handling
  // of these keys.
  if ((msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL)) ||
      (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4))
    return FALSE;
  return CHiddenWnd::PreTranslateMessage(msg);
}

// The window's address travels as the caller value and the callbacks cast it back, so each
// registration has to end before this object does. Success is read from the record's status, not
// from the handle.
RegistrationHandle CMainWnd::RegisterCallback(QD_EVENT event, QD_EVENT_CALLBACK callback) {
  QD_EVENT_REGISTRATION record = CallbackRegistration(0, event, callback, reinterpret_cast<ULONGLONG>(this));
  const QD_HANDLE handle = PQD_RegisterEvent(&record, true);
  return record.Status == QD_SUCCESS ? handle : kInvalidRegistration;
}

void CMainWnd::RegisterDeviceNotifications() {
  m_arrivalRegistration = RegisterCallback(static_cast<QD_EVENT>(0), &OnDriverDeviceArrival);
  m_removalRegistration = RegisterCallback(static_cast<QD_EVENT>(1), &OnDriverDeviceRemoval);
}

int CMainWnd::OnCreate() {
  m_eventMgr.ReadScrollingController(true);
  m_deviceListMutex = CreateMutexW(nullptr, FALSE, L"VelmarisDeviceListMutex");
  ::SetTimer(m_hWnd, kSettleTimer, ScaledWait(4500), nullptr);
  // Started before the driver callbacks are registered further down: Append needs the queue's
  // mutex, and a record needs a worker to deliver it.
  StartDeviceNotificationThread(&m_eventMgr, m_hWnd);
  m_eventMgr.SetKeyboardNoticeTarget(m_hWnd, WM_APP + 6);
  m_eventMgr.SetGameWindow(m_hWnd);
  m_eventMgr.SetMainWindow(m_hWnd, this);
  m_customization.SetCustomizationFile(CFileName(static_cast<HMODULE>(nullptr), L"orn", L".xml").c_str(), nullptr);
  m_eventMgr.SetCustomization(&m_customization);
  // Without a driver no refresh-complete event would set this flag, and each settings request
  // would wait in the initialising dialog.
  m_eventMgr.SetDriverMissingHandler([this] { m_devicesInitialised = 1; });
  m_eventMgr.SetNotificationSuspended(false);
  // -1 from WM_CREATE makes the window's creation fail. The steps above have already run by then,
  // so the destructor has to undo them.
  if (!m_eventMgr.Initialize()) return -1;
  TDib::s_bSupportOEM = _wtoi(m_customization.LoadStringW(L"OEM_CONFIGURE")) != 0;
  const Text folder = ProgramFolder();
  TDib::SetImagesDir((folder + L"Images\\").c_str());
  const wchar_t* images = m_customization.LoadStringW(L"IMAGES_DIR");
  // An answer equal to the key's own name counts as no entry and leaves the default Images folder
  // in place.
  if (images && wcscmp(images, L"IMAGES_DIR") != 0) TDib::SetImagesDir((folder + images).c_str());
  StartCoexistenceMonitor(2);
  // The handle comes back now, or later with WM_APP+8; it goes at the end
  // of the device services.
  if (const RegistrationHandle unknown =
          m_eventMgr.RegisterUnknownDeviceNotice(m_hWnd, WM_APP + 8, static_cast<QD_EVENT>(3), false))
    m_unknownRegistration = unknown;
  RegisterDeviceNotifications();
  m_refreshRegistration = RegisterCallback(static_cast<QD_EVENT>(6), &OnDriverRefreshComplete);
  m_cursorRegistration = RegisterCallback(static_cast<QD_EVENT>(8), &OnDriverCursorSettingsChanged);
  // Sent after the callbacks are registered, so that what the driver reports in answer has
  // somewhere to go. Reinitialize sends the same request to get the devices reported again.
  PQD_DeviceControl(QD_GLOBAL_DUID, 11, nullptr);
  m_battery.SetCustomization(&m_customization);
  m_battery.LoadConfiguration(m_hWnd, WM_APP + 4);
  m_eventMgr.SetBatteryManager(&m_battery);
  BuildTrayMenu();
  ApplyTrayVisibility();
  m_eventMgr.SetStatusNoticeTarget(m_hWnd, WM_APP + 5);
  RunSetupWizardOnce();
  m_updaterTimer = ::SetTimer(m_hWnd, kUpdaterTimer, ScaledWait(20000), nullptr);
  int remaining = 0;
  // The remaining time is in seconds and SetTimer takes milliseconds: 90 gives 90000. A check
  // already due waits 15 seconds, scaled, rather than running during start-up.
  const UINT firstCheck = IsBatteryCheckDue(remaining) ? ScaledWait(15000) : static_cast<UINT>(remaining) * 1000u;
  m_batteryTimer = ::SetTimer(m_hWnd, kBatteryTimer, firstCheck, nullptr);
  g_gameMarkTarget = m_hWnd;
  return 0;
}

void CMainWnd::RunSetupWizardOnce() {
  CRegistry key(HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris", false);
  Text installed;
  // The value's presence is the request. It is deleted below even when the wizard's file is
  // missing, so the attempt is made once.
  if (!key.IsValid() || key.ReadStringValue(L"OTWInstalled", installed) != 0) return;
  const Text wizard = ProgramFolder() + L"OtWizard.exe";
  if (CFileName::FileExists(wizard.c_str()))
    ::ShellExecuteW(nullptr, nullptr, wizard.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  key.DeleteValue(L"OTWInstalled");
}

void CMainWnd::OnGameMark(WPARAM wParam, LPARAM lParam) {
  // The state is the third byte of wParam: 0x00010000 gives 1 and 0x00020000 gives 2. State 1
  // starts a 600 ms one-shot timer and state 2 cancels it, so the mark happens only when 600 ms
  // pass between them.
  const BYTE state = static_cast<BYTE>(wParam >> 16);
  if (state == 1) {
    Guarded([&] { m_eventMgr.MarkForegroundAppAsPotentialGame(); });
    m_gameMarkTimer = ::timeSetEvent(600, 20, &GameMarkTimerExpired, 0, TIME_ONESHOT);
    m_gameMarkDevice = static_cast<DeviceHandle>(lParam);
  } else if (state == 2 && m_gameMarkTimer) {
    ::timeKillEvent(m_gameMarkTimer);
    // OnTimer also zeroes this at the expiry, so a state 2 that comes afterwards does nothing.
    m_gameMarkTimer = 0;
    m_gameMarkDevice = 0;
  }
}

bool CMainWnd::OnGameResolutionStep(bool up, DeviceHandle handle) {
  bool known = false;
  Guarded([&] {
    IDevice* device = m_eventMgr.FindDeviceByHandle(handle);
    auto* pointing = device ? dynamic_cast<IPointingDevice*>(device) : nullptr;
    if (!pointing) return;
    // Set before the sound and the update, so an exception in either still reports the device as
    // known.
    known = true;
    bool notify = false;
    if (m_eventMgr.GetOptionBool(L"GameModeNotification", notify, false) && notify) {
      cWave sound;
      sound.play(up ? L"AG_IncreaseResolution" : L"AG_DecreaseResolution", cWave::PLAY_ONCE);
    }
    pointing->UpdateResolutionLevel();
  });
  return known;
}

void CMainWnd::PerformGameMark() {
  Guarded([&] {
    // Looked up by handle again because the device may have been removed while the timer ran.
    IDevice* device = m_eventMgr.FindDeviceByHandle(m_gameMarkDevice);
    if (!device || device->GetDeviceClass() != kPointingDevice) return;
    m_eventMgr.NotifyGameModule();
    bool notify = false;
    if (m_eventMgr.GetOptionBool(L"GameModeNotification", notify, false) && notify) {
      cWave sound;
      sound.play(L"AG_MarkGame", cWave::PLAY_ONCE);
    }
  });
}

void CMainWnd::OnClose() {
  // Set even on a repeated close; the rest runs once, guarded by m_closed. That flag is set before
  // the default handling, which destroys the window and can bring further messages in.
  g_closing = true;
  if (m_batteryTimer) ::KillTimer(m_hWnd, m_batteryTimer);
  if (m_closed) return;
  m_closed = 1;
  CHiddenWnd::DefWindowProc(WM_CLOSE, 0, 0);
  CloseSatellites();
}

// The child dialog is closed before its parent, and each send gives up after a second so that a
// hung window cannot block the exit. The answer tells only whether the event manager's own dialog
// was open; the exit command uses it to choose between WM_QUIT and WM_CLOSE.
bool CMainWnd::CloseOpenDialogs() {
  HWND dialog = m_eventMgr.GetDialogWindow();
  const bool open = dialog && ::IsWindow(dialog);
  DWORD_PTR ignored = 0;
  if (open) {
    for (HWND window : {m_eventMgr.GetChildDialogWindow(), dialog})
      if (window && ::IsWindow(window))
        ::SendMessageTimeoutW(window, WM_COMMAND, 16, 0, SMTO_ABORTIFHUNG, 1000, &ignored);
  }
  if (HWND first = ::FindWindowW(L"BrantorMainWndClass", nullptr)) {
    wchar_t title[257] = {};
    ::GetWindowTextW(first, title, 256);
    wchar_t* end = nullptr;
    // The window's title is read as a handle in hexadecimal: "1A2B" gives 0x1A2B. The whole title
    // has to be digits, so "1A2Bx" is ignored, and the result must name a visible window.
    const auto value = wcstoull(title, &end, 16);
    auto* target = reinterpret_cast<HWND>(static_cast<UINT_PTR>(value));
    if (title[0] && end && !*end && ::IsWindow(target) && ::IsWindowVisible(target))
      ::SendMessageTimeoutW(target, WM_COMMAND, IDCANCEL, 0, SMTO_ABORTIFHUNG, 1000, &ignored);
  }
  return open;
}

void CMainWnd::CloseSatellites() {
  CloseOpenDialogs();
  // Cleared before the objects are closed, so that a message handled meanwhile does not use one.
  // The map still holds them for the loop below.
  m_settings = nullptr;
  // The libraries stay loaded until the process ends: their windows may
  // still get messages while the program closes.
  for (auto& [object, library] : m_uiLibraries)
    Guarded([&] {
      if (object->IsOpen()) {
        object->Close();
        object->Release();
      }
    });
  m_uiLibraries.clear();
  if (HWND setup = ::FindWindowW(L"GearSetupMainWndClass", nullptr)) ::PostMessageW(setup, WM_CLOSE, 0, 0);
  if (s_VesmiraConfigHwnd) ::PostMessageW(s_VesmiraConfigHwnd, WM_CLOSE, 0, 0);
}

// The media keyboard's display: 0 on an audio device's arrival and on
// resume, 5 when the device services stop.
void CMainWnd::SetKeyboardDisplayControl(int code) {
  IDevice* keyboard = m_eventMgr.FindModel2000053();
  IDisplayDevice* display = keyboard ? keyboard->GetChildDisplayDevice() : nullptr;
  if (display && (code == 0 || code == 5)) display->SetDisplayControl(code == 0 ? 0x1121 : 0x1112);
}

// The order matters: the callbacks end first so that nothing new is queued, then the worker, and
// the battery manager lets go of its devices before the event manager releases them. It may run
// more than once, for example at the session's end and again in the destructor.
void CMainWnd::StopDeviceServices() {
  for (RegistrationHandle* registration :
       {&m_refreshRegistration, &m_cursorRegistration, &m_removalRegistration, &m_arrivalRegistration}) {
    if (*registration == kInvalidRegistration) continue;
    PQD_UnregisterEvent(*registration);
    *registration = kInvalidRegistration;
  }
  StopDeviceNotificationThread();
  StopCoexistenceMonitor();
  if (m_unknownRegistration != kInvalidRegistration) {
    m_eventMgr.UnregisterEvent(m_unknownRegistration);
    m_unknownRegistration = kInvalidRegistration;
  }
  m_pending.clear();
  SetKeyboardDisplayControl(5);
  m_battery.ClearDevices();
  m_eventMgr.ReleaseDevices();
  DeleteDeviceInitializingDlg();
}

// Answers 1 for a device newly added, and 0 for one that is known, is already being added or could
// not be made. An exception leaves the answer as it was, which is 1.
int CMainWnd::AddNotifiedDevice(DeviceHandle handle) {
  int answer = 1;
  Guarded([&] {
    if (m_eventMgr.FindDeviceByHandle(handle)) {
      answer = 0;
      return;
    }
    const bool locked = WaitForSingleObject(m_deviceListMutex, 4000) != WAIT_TIMEOUT;
    if (locked) {
      // The handle is marked before AddDevice starts, so a second notice of the same device during
      // that call is refused. When the mutex cannot be had in 4 seconds, the device is added
      // without the mark.
      const bool pending = std::find(m_pending.begin(), m_pending.end(), handle) != m_pending.end();
      if (!pending) m_pending.push_back(handle);
      ReleaseMutex(m_deviceListMutex);
      if (pending) {
        answer = 0;
        return;
      }
    }
    IDevice* device = m_eventMgr.AddDevice(handle);
    if (WaitForSingleObject(m_deviceListMutex, 4000) != WAIT_TIMEOUT) {
      m_pending.remove(handle);
      ReleaseMutex(m_deviceListMutex);
    }
    if (!device) {
      answer = 0;
      return;
    }
    if (device->GetModelId() == 0x200005D && !m_trayPaused) {
      m_trayPaused = true;
      ::SetTimer(m_hWnd, kTrayPauseTimer, 5000, nullptr);
    }
    const LONG deviceClass = device->GetDeviceClass();
    if (deviceClass == kAudioDevice) SetKeyboardDisplayControl(0);
    // The settings object in this process is told directly. Otherwise the settings window gets a
    // message, unless the setup window is open.
    if (m_settings) m_settings->OnDeviceArrival(handle, deviceClass);
    else if (!::FindWindowW(L"GearSetupMainWndClass", nullptr))
      if (HWND settings = SettingsWindow()) ::PostMessageW(settings, 0x8D1C, handle, deviceClass);
    m_battery.AddDevice(device, handle, deviceClass, device->GetBaseDeviceName(), device->GetDisplayName());
    // A connected device brings the tray menu back after an earlier rebuild left out its item.
    if (m_menuItemRemoved && device->IsConnected()) {
      BuildTrayMenu();
      ApplyTrayVisibility();
    }
  });
  return answer;
}

int CMainWnd::RemoveNotifiedDevice(DeviceHandle handle) {
  int answer = 1;
  Guarded([&] {
    IDevice* device = m_eventMgr.FindDeviceByHandle(handle);
    if (!device) {
      answer = 0;
      return;
    }
    // These facts are read now because RemoveDevice below ends the device, and they are needed
    // both for the notices and after it.
    const bool bluetooth = device->IsConnected() != FALSE;
    const bool weave4 = device->GetDeviceClass() == kReceiverDevice && device->IsWeaveLevel4();
    // The model's low word goes above the class: model 0x200005D with class 1 gives 0x005D0001.
    const LPARAM modelAndClass =
        static_cast<LPARAM>(((device->GetModelId() & 0xFFFF) << 16) | (device->GetDeviceClass() & 0xFFFF));
    // The battery manager is given the device pointer, so it has to let go while the device still
    // exists.
    m_battery.RemoveDevice(device);
    m_tray.RemoveAllById(handle);
    bool handled = true;
    if (m_settings) {
      handled = m_settings->OnDeviceRemoval(handle, static_cast<LONG>(modelAndClass));
    } else if (!::FindWindowW(L"GearSetupMainWndClass", nullptr)) {
      if (HWND settings = SettingsWindow()) {
        DWORD_PTR result = 0;
        // Sent rather than posted, so the settings window can drop the device before it is removed
        // below. No answer within 5 seconds counts as not handled.
        handled = ::SendMessageTimeoutW(settings, 0x8D1D, handle, modelAndClass, SMTO_ABORTIFHUNG, 5000, &result) &&
                  result != 0;
      }
    }
    m_eventMgr.RemoveDevice(handle);
    if (!handled && m_settings) m_settings->RebuildTats();
    if (weave4 && m_settings) m_settings->RebuildTats();
    // Asked after the removal, so only the remaining devices count: the menu changes when the last
    // connected one goes.
    if (bluetooth && !m_eventMgr.AnyDeviceConnected()) {
      BuildTrayMenu();
      ApplyTrayVisibility();
    }
  });
  return answer;
}

void CMainWnd::Reinitialize() {
  // A handler's message loop may run it: the model goes once the dispatch
  // has returned.
  if (m_eventMgr.Dispatching()) {
    m_eventMgr.DeferReinitialize();
    return;
  }
  // The devices go as if unplugged, so that the battery manager, the
  // notices and the settings window let go of them, and the driver reports
  // them again as arrivals to the model read anew.
  std::vector<DeviceHandle> handles;
  // The handles are copied first because RemoveNotifiedDevice takes devices out of the list being
  // walked.
  for (IDevice* device : m_eventMgr.Devices()) handles.push_back(device->GetHandle());
  for (DeviceHandle handle : handles) RemoveNotifiedDevice(handle);
  Guarded([&] { m_eventMgr.Initialize(); });
  PQD_DeviceControl(QD_GLOBAL_DUID, 11, nullptr);
}

// Null means that nothing may be shown: the interface is disabled, the wait dialog is already up,
// the program is closing, or only the check was asked for. The object is loaded once and reused
// while m_settings is set.
IORNUI* CMainWnd::ShowSettings(bool onlyCheck) {
  if (!m_eventMgr.IsUIEnabled()) return nullptr;
  if (!m_devicesInitialised) {
    CDeviceInitializingMsgDlg* dialog = GetDeviceInitializingDlg(this);
    if (HWND shown = DeviceInitializingWindow(); shown && ::IsWindowVisible(shown)) {
      ::SetWindowPos(shown, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      ::SetForegroundWindow(shown);
      return nullptr;
    }
    ::SetTimer(m_hWnd, kInitDialogTimer, ScaledWait(30000), nullptr);
    // Blocks in a modal loop while other messages are still handled. It ends by the
    // refresh-complete callback, the user or the timer set above; after each of these the settings
    // are loaded even if the devices are not ready, unless the program is closing.
    RunDeviceInitializingDlg(dialog);
    if (ProgramClosing()) return nullptr;
  }
  if (onlyCheck) return nullptr;
  if (!m_settings) {
    m_settings = LoadSettingsLibrary(L"ornui.dll");
    if (m_settings) m_settings->Initialize(&m_eventMgr, m_eventMgr.GetBatteryManager(), &m_customization);
  }
  return m_settings;
}

// OK and Cancel hide the window and post the library's unloading (0x8D28),
// OK and Apply the reading of the settings (0x8D2D) where they ask for it;
// a request to show the window that overtakes them (a sent message is
// handled before posted ones) would show the hidden window the unloading
// then closes, or a window whose edits the reading goes over.
void CMainWnd::FinishPendingSettingsRequests() {
  // A visible window has no pending hide to finish, so its messages stay queued for their normal
  // turn.
  if (HWND settings = SettingsWindow(); settings && ::IsWindowVisible(settings)) return;
  MSG message;
  while (::PeekMessageW(&message, m_hWnd, 0x8D2D, 0x8D2D, PM_REMOVE)) Guarded([&] { m_eventMgr.ReloadSettings(); });
  while (::PeekMessageW(&message, m_hWnd, 0x8D28, 0x8D28, PM_REMOVE))
    if (message.wParam == 0) Guarded([&] { UnloadSettingsLibrary(); });
}

void CMainWnd::TellOfUnreadableUserFile() {
  Text path, copy;
  // Taking the notice also decides whether there is one to show. An empty copy path picks the text
  // that says the settings were not kept; otherwise the path of the copy is filled in.
  if (!m_eventMgr.TakeUnreadableUserFileNotice(path, copy)) return;
  Text text = FillFirstText(m_eventMgr.CustomText(L"IDS_USER_SETTINGS_UNREADABLE"), path);
  text += L" " + (copy.empty() ? m_eventMgr.CustomText(L"IDS_USER_SETTINGS_NOT_KEPT")
                               : FillFirstText(m_eventMgr.CustomText(L"IDS_USER_SETTINGS_KEPT"), copy));
  ::MessageBoxW(nullptr, text.c_str(), m_eventMgr.CustomText(L"IDS_VELMARIS_CAPTION").c_str(),
                MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
}

// The wanted pointer is only compared, never followed, so a button that is already gone simply
// gives a place with nothing found.
CMainWnd::ButtonPlace CMainWnd::FindButton(IButton* wanted) {
  for (IDevice* device : m_eventMgr.Devices())
    for (int i = 0; i < device->GetButtonCount(); ++i)
      if (IButton* button = device->GetButton(i); button && button == wanted)
        return {device->GetHandle(), button->GetNumber(), true};
  return {};
}

// The way back from FindButton: the device is looked up again by handle, and null comes back when
// it or the button no longer exists.
IButton* CMainWnd::ButtonAt(const ButtonPlace& place) {
  IDevice* device = place.found ? m_eventMgr.FindDeviceByHandle(place.device) : nullptr;
  for (int i = 0; device && i < device->GetButtonCount(); ++i)
    if (IButton* button = device->GetButton(i); button && button->GetNumber() == place.number) return button;
  return nullptr;
}

IORNUI* CMainWnd::SettingsForShowing() {
  // The old requests are finished first; otherwise a queued unload could close the settings object
  // that ShowSettings returns.
  FinishPendingSettingsRequests();
  IORNUI* settings = ShowSettings(false);
  if (settings) TellOfUnreadableUserFile();
  return settings;
}

IORNUI* CMainWnd::LoadSettingsLibrary(const Text& name) {
  auto* library = new CUIDLL(name);
  IORNUI* object = library->CreateUI();
  if (!object) {
    TARVLOG(logWARNING, L"CMainWnd::LoadSettingsLibrary") << L"no settings: " << name << L" "
                                                         << (library->Loaded() ? L"made no settings object" : L"could not be loaded");
    delete library;
    return nullptr;
  }
  // The map ties the object to the library that made it, and UnloadSettingsLibrary finds the one
  // to delete here.
  m_uiLibraries[object] = library;
  return object;
}

void CMainWnd::UnloadSettingsLibrary() {
  // An object that is not open is left loaded, so a repeated unload request changes nothing.
  if (!m_settings || !m_settings->IsOpen()) return;
  auto it = m_uiLibraries.find(m_settings);
  if (it == m_uiLibraries.end()) return;
  CUIDLL* library = it->second;
  m_uiLibraries.erase(it);
  // The object is closed and released before its library is deleted, since its code lives in that
  // library.
  m_settings->Close();
  m_settings->Release();
  m_settings = nullptr;
  delete library;
}

bool CMainWnd::GetSettingsObject(ornxml::CXMLParser** parser) {
  IORNUI* settings = ShowSettings(false);
  return settings && settings->GetXMLParser(parser);
}

bool CMainWnd::ShowButtonSettings(int button, IDevice* device) {
  IORNUI* settings = ShowSettings(false);
  return settings && settings->ShowButtonSettings(button, device);
}

bool CMainWnd::ShowDeviceTopic(int topic, IDevice* device) {
  IORNUI* settings = ShowSettings(false);
  return settings && settings->ShowDeviceTopic(topic, device);
}

// lParam packs two words: 0x0002005D asks for button 2 on the first device whose model ends in
// 0x005D. When no such device is present, the settings are loaded but nothing is shown.
void CMainWnd::OnDeviceSettings(WPARAM wParam, LPARAM lParam) {
  Guarded([&] {
    m_eventMgr.BackupDeviceTriggerStates(nullptr);
    IORNUI* settings = SettingsForShowing();
    if (!settings) return;
    // The request carries the low 16 bits of the model, the top byte of
    // which is its type: the first device whose model ends in them.
    const LONG model = static_cast<LONG>(lParam & 0xFFFF);
    IDevice* device = nullptr;
    for (IDevice* candidate : m_eventMgr.Devices())
      if ((candidate->GetModelId() & 0xFFFF) == model) {
        device = candidate;
        break;
      }
    if (!device) return;
    // 0xFFFF is a request without a button.
    const int button = static_cast<int>((lParam >> 16) & 0xFFFF);
    // With no button given, the low word of wParam picks the topic instead.
    if (button != 0 && button != 0xFFFF) settings->ShowButtonSettings(button, device);
    else settings->ShowDeviceTopic(static_cast<int>(wParam & 0xFFFF), device);
  });
}

// The answer says whether a device of this model exists, and WindowProc returns it to the sender
// as 1 or 0.
bool CMainWnd::OnDeviceStatusChanged(LONG model) {
  bool known = false;
  Guarded([&] {
    IDevice* device = m_eventMgr.FindDeviceByModelId(model);
    if (!device) return;
    known = true;
    if (m_settings) m_settings->OnDeviceStatusChanged(device->GetHandle(), device->GetDeviceClass());
    else if (HWND settings = SettingsWindow())
      ::PostMessageW(settings, 0x8D2C, device->GetHandle(), device->GetDeviceClass());
  });
  return known;
}

void CMainWnd::OpenSettings() {
  FinishPendingSettingsRequests();
  // An existing settings window is restored or brought to the front, so a second one is not
  // opened.
  if (HWND settings = SettingsWindow()) {
    if (::IsIconic(settings)) ::PostMessageW(settings, WM_SYSCOMMAND, SC_RESTORE, 0);
    else ::SetForegroundWindow(settings);
    return;
  }
  Guarded([&] {
    m_eventMgr.BackupDeviceTriggerStates(nullptr);
    if (IORNUI* settings = SettingsForShowing()) settings->Show();
    // The program may have been closed while the settings were up; the device services are then
    // stopped here.
    if (m_closed) StopDeviceServices();
  });
}

void CMainWnd::OnTimer(UINT_PTR id) {
  // Checked before the window's own timers because this id is chosen by the multimedia timer. It
  // is zeroed before the work, so a later state 2 does not try to kill an expired timer.
  if (m_gameMarkTimer && id == m_gameMarkTimer) {
    m_gameMarkTimer = 0;
    PerformGameMark();
    return;
  }
  switch (id) {
    case kSettleTimer:
      // An open request that came before this point was only noted in m_settingsRequested and is
      // carried out now, once.
      m_settled = true;
      if (m_settingsRequested) {
        m_settingsRequested = false;
        OpenSettings();
      }
      ::KillTimer(m_hWnd, kSettleTimer);
      break;
    case kDeviceSettledTimer:
      ::KillTimer(m_hWnd, kDeviceSettledTimer);
      Guarded([&] {
        m_eventMgr.WriteDefaultLinesPerScroll();
        // At most one notice appears: the new-feature one is tried only when there was no
        // unsupported device to report.
        if (!m_eventMgr.ShowUnsupportedDeviceNotice()) m_eventMgr.ShowNewFeatureNotice();
      });
      break;
    case kUpdaterTimer:
      ::KillTimer(m_hWnd, kUpdaterTimer);
      m_updaterTimer = 0;
      Guarded([&] { m_eventMgr.LaunchUpdater(L" /po:0 ", false); });
      break;
    case kBatteryTimer:
      OnBatteryTimer();
      break;
    case kTrayPauseTimer:
      ::KillTimer(m_hWnd, kTrayPauseTimer);
      m_trayPaused = false;
      break;
    case kInitDialogTimer:
      ::KillTimer(m_hWnd, kInitDialogTimer);
      // Ends a wait for the driver that has lasted the whole interval; ShowSettings then goes on
      // behind it.
      if (HWND dialog = DeviceInitializingWindow(); dialog && ::IsWindowVisible(dialog))
        GetDeviceInitializingDlg(this)->EndDialog(0);
      break;
    default:
      break;
  }
}

LRESULT CMainWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const RegisteredMessages& registered = Messages();
  auto* app = static_cast<CORNApp*>(AfxGetApp());
  // Registered messages get their numbers at run time, so they are compared here and cannot be
  // cases of the switch below.
  if (message == registered.startLogging || message == registered.stopLogging) {
    if (app) message == registered.startLogging ? app->OpenLogFile() : app->CloseLogFile();
    return 1;
  }
  if (message == registered.debugOn || message == registered.debugOff) {
    if (app) message == registered.debugOn ? EnableDebugStrings() : DisableDebugStrings();
    return 1;
  }
  if (message == registered.taskbarCreated) {
    // The new taskbar refuses the modify, which clears the shown icon; the
    // visibility rule then adds it again.
    m_tray.SetIconById(128);
    ApplyTrayVisibility();
    return 1;
  }
  // The communication manager's own announcements.
  if (message == registered.forceClose) {
    DestroyQCMWrapper();
    return 1;
  }
  if (message == registered.stonvaleStarted) {
    OnCommunicationManagerStarted(&m_eventMgr);
    return 1;
  }
  switch (message) {
    case WM_CREATE:
      if (CHiddenWnd::WindowProc(message, wParam, lParam) == -1) return -1;
      return OnCreate();
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return CHiddenWnd::WindowProc(message, wParam, lParam);
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // Windows may end the process once this message is answered, so everything is closed here
      // without waiting for WM_CLOSE. A zero wParam means the session goes on.
      if (wParam) {
        TarvLog().Get(logINFO, L".\\MainWnd", 926, L"CMainWnd::OnEndSession") << L"log off";
        CloseSatellites();
        StopDeviceServices();
        TarvLog().Get(logINFO, L".\\MainWnd", 929, L"CMainWnd::OnEndSession") << L"log done";
      }
      return 0;
    case WM_SETTINGCHANGE:
      if (wParam == 0) Guarded([&] { m_eventMgr.BroadcastSettingChange(wParam, lParam); });
      return 0;
    case WM_POWERBROADCAST:
      // These are the suspend question and the suspend itself; the settings are closed before the
      // machine sleeps.
      if (wParam == 0 || wParam == 4) CloseSatellites();
      if (wParam == PBT_APMRESUMESUSPEND) SetKeyboardDisplayControl(0);
      return TRUE;
    case WM_TIMER:
      OnTimer(wParam);
      return CHiddenWnd::WindowProc(message, wParam, lParam);
    case WM_COMMAND:
      if (wParam == 132) {
        // Until the settle timer has fired the request is only remembered, and repeated requests
        // become one.
        if (m_settled) OpenSettings();
        else m_settingsRequested = true;
        return 1;
      }
      if (wParam == 131) {
        g_closing = true;
        ::PostMessageW(m_hWnd, CloseOpenDialogs() ? WM_QUIT : WM_CLOSE, 0, 0);
        return 1;
      }
      if (HIWORD(wParam) == 0 && OnMenuCommand(LOWORD(wParam))) return 1;
      break;
    case WM_APP + 1:
      return OnTrayCallback(wParam, lParam);
    case WM_APP + 2:
      AddNotifiedDevice(static_cast<DeviceHandle>(wParam));
      // Signalled even when adding failed, since exceptions are caught inside; without it the
      // worker would hold the next record for 30 seconds. The timer below restarts with each
      // arrival, so its notices come only after the last device of a burst.
      SignalDeviceProcessed();
      ::SetTimer(m_hWnd, kDeviceSettledTimer, ScaledWait(20000), nullptr);
      return 1;
    case WM_APP + 3:
      RemoveNotifiedDevice(static_cast<DeviceHandle>(wParam));
      SignalDeviceProcessed();
      return 1;
    case WM_APP + 4:
      Guarded([&] { OnBatteryNoticeClicked(static_cast<DeviceHandle>(wParam), static_cast<UINT>(lParam)); });
      return 1;
    case WM_APP + 5:
      Guarded([&] {
        if (!m_eventMgr.GetShowLowBatteryIcon()) return;
        if (IDevice* device = m_eventMgr.FindDeviceByHandle(static_cast<DeviceHandle>(lParam)))
          m_battery.ShowDeviceBatteryWarning(device);
      });
      return 1;
    case WM_APP + 6:
      OnReceiverStatus(wParam, static_cast<DeviceHandle>(lParam));
      return 1;
    case WM_APP + 7:
      Guarded([&] {
        m_eventMgr.BackupDeviceTriggerStates(nullptr);
        // The button is known by its device and number, not by the posted
        // pointer: its device may go before the message or while the
        // settings come.
        const ButtonPlace place = FindButton(reinterpret_cast<IButton*>(lParam));
        IORNUI* settings = SettingsForShowing();
        if (!settings) return;
        if (IButton* button = ButtonAt(place)) settings->ShowButtonPage(button, wParam == 1);
        else settings->Show();
      });
      if (m_closed) StopDeviceServices();
      return 1;
    case WM_APP + 8:
      // This marker in lParam means that wParam is the late registration handle; with other values
      // its low word is the model to look up an update for.
      if (static_cast<DWORD>(lParam) == 0xFFF5FFF5)
        m_unknownRegistration = wParam;
      else
        Guarded([&] { m_eventMgr.LaunchUpdaterForModel(static_cast<LONG>(wParam & 0xFFFF)); });
      return 1;
    case WM_APP + 9:
      return 1;
    case WM_APP + 10:
      return OnDeviceStatusChanged(static_cast<LONG>(wParam)) ? 1 : 0;
    case WM_APP + 12:
      return 0;
    case WM_APP + 13:
      Guarded([&] { m_eventMgr.ReadScrollingController(true); });
      return 1;
    case WM_APP + 0x88:
      Reinitialize();
      return 0;
    case 0x061B:
      Guarded([&] {
        if (wParam)
          m_eventMgr.EnterGameMode();
        else
          m_eventMgr.LeaveGameMode();
      });
      return 1;
    case 0x061C:
    case 0x061D:
      return OnGameResolutionStep(message == 0x061C, static_cast<DeviceHandle>(lParam)) ? 1 : 0;
    case 0x061E:
      OnGameMark(wParam, lParam);
      return 1;
    case kCursorSettingsMessage: {
      // Takes over the heap copy made in the driver callback, so it is freed on each way out,
      // including after an exception.
      std::unique_ptr<CursorSettingsChange> change(reinterpret_cast<CursorSettingsChange*>(lParam));
      ULONG answer = 0;
      if (change) Guarded([&] { answer = ApplyCursorSettingsChange(*this, *change); });
      return answer;
    }
    case 0x8D1E:
      // lParam asks for hiding, so a nonzero value stores "0". With wParam zero the option stays
      // as it is and only the visibility is applied again.
      if (wParam) m_eventMgr.SetOptionText(L"ShowTrayIcon", lParam ? L"0" : L"1");
      ApplyTrayVisibility();
      return 0;
    case 0x8D25:
      StartRadioPairingWizard(static_cast<DeviceHandle>(wParam));
      return 1;
    case 0x8D28:
      if (wParam == 0) Guarded([&] { UnloadSettingsLibrary(); });
      return 0;
    case 0x8D29:
      OnDeviceSettings(wParam, lParam);
      return 1;
    case 0x8D2D:
      ::OutputDebugStringW(L"Begin CMainWnd::OnUISettingsChanged");
      Guarded([&] { m_eventMgr.ReloadSettings(); });
      ::OutputDebugStringW(L"End CMainWnd::OnUISettingsChanged");
      return 1;
    default:
      break;
  }
  return CHiddenWnd::WindowProc(message, wParam, lParam);
}

}  // namespace velmaris
