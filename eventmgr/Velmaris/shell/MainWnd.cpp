#include "MainWnd.h"

#include <stdexcept>

#include <mmsystem.h>
#include <shellapi.h>

#include "Dib.h"
#include "DeviceQueue.h"
#include "DeviceInterfaces.h"
#include "FileName.h"
#include "Registry.h"
#include "Wait.h"
#include "OrnApp.h"
#include "TarvLog.h"
#include "ZephWrapper.h"

namespace velmaris {

namespace {

CMainWnd* g_mainWindow = nullptr;
bool g_closing = false;
// Where the game-mark timer's expiry goes (set at window creation).
HWND g_gameMarkTarget = nullptr;

// The multimedia timer thread only hands the expiry to the window.
void CALLBACK GameMarkTimerExpired(UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  if (g_gameMarkTarget) ::SendMessageW(g_gameMarkTarget, WM_TIMER, id, 0);
}
constexpr RegistrationHandle kInvalidRegistration = static_cast<RegistrationHandle>(static_cast<LONG>(0x8000000E));

// Runs a handler's work with the exceptions of the event manager, the
// devices and the settings interface caught.
template <typename Work>
void Guarded(Work work) {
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
  if ((msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL)) ||
      (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4))
    return FALSE;
  return CHiddenWnd::PreTranslateMessage(msg);
}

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
  StartDeviceNotificationThread(&m_eventMgr, m_hWnd);
  m_eventMgr.SetKeyboardNoticeTarget(m_hWnd, WM_APP + 6);
  m_eventMgr.SetGameWindow(m_hWnd);
  m_eventMgr.SetMainWindow(m_hWnd);
  m_customization.SetCustomizationFile(CFileName(static_cast<HMODULE>(nullptr), L"orn", L".xml").c_str(), nullptr);
  m_eventMgr.SetCustomization(&m_customization);
  m_eventMgr.SetDriverMissingHandler([this] { m_devicesInitialised = 1; });
  m_eventMgr.SetNotificationSuspended(false);
  if (!m_eventMgr.Initialize()) return -1;
  TDib::s_bSupportOEM = _wtoi(m_customization.LoadStringW(L"OEM_CONFIGURE")) != 0;
  const Text folder = ProgramFolder();
  TDib::SetImagesDir((folder + L"Images\\").c_str());
  const wchar_t* images = m_customization.LoadStringW(L"IMAGES_DIR");
  if (images && wcscmp(images, L"IMAGES_DIR") != 0) TDib::SetImagesDir((folder + images).c_str());
  // The coexistence monitor, the battery manager, the tray icon, the
  // updater and the battery timer come with their own parts.
  const RegistrationHandle unknown = m_eventMgr.RegisterUnknownDeviceNotice(m_hWnd, WM_APP + 8, static_cast<QD_EVENT>(3), false);
  (void)unknown;  // its handle arrives with WM_APP+8
  RegisterDeviceNotifications();
  m_refreshRegistration = RegisterCallback(static_cast<QD_EVENT>(6), &OnDriverRefreshComplete);
  m_cursorRegistration = RegisterCallback(static_cast<QD_EVENT>(8), &OnDriverCursorSettingsChanged);
  PQD_DeviceControl(QD_GLOBAL_DUID, 11, nullptr);
  m_eventMgr.SetStatusNoticeTarget(m_hWnd, WM_APP + 5);
  RunSetupWizardOnce();
  g_gameMarkTarget = m_hWnd;
  return 0;
}

void CMainWnd::RunSetupWizardOnce() {
  CRegistry key(HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris", false);
  Text installed;
  if (!key.IsValid() || key.ReadStringValue(L"OTWInstalled", installed) != 0) return;
  const Text wizard = ProgramFolder() + L"OtWizard.exe";
  if (CFileName::FileExists(wizard.c_str()))
    ::ShellExecuteW(nullptr, nullptr, wizard.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  key.DeleteValue(L"OTWInstalled");
}

void CMainWnd::OnGameMark(WPARAM wParam, LPARAM lParam) {
  const BYTE state = static_cast<BYTE>(wParam >> 16);
  if (state == 1) {
    Guarded([&] { m_eventMgr.MarkForegroundAppAsPotentialGame(); });
    m_gameMarkTimer = ::timeSetEvent(600, 20, &GameMarkTimerExpired, 0, TIME_ONESHOT);
    m_gameMarkDevice = static_cast<DeviceHandle>(lParam);
  } else if (state == 2 && m_gameMarkTimer) {
    ::timeKillEvent(m_gameMarkTimer);
    m_gameMarkTimer = 0;
    m_gameMarkDevice = 0;
  }
}

void CMainWnd::PerformGameMark() {
  Guarded([&] {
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
  g_closing = true;
  if (m_closed) return;
  m_closed = 1;
  CHiddenWnd::DefWindowProc(WM_CLOSE, 0, 0);
  CloseSatellites();
}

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
    const auto value = wcstoull(title, &end, 16);
    auto* target = reinterpret_cast<HWND>(static_cast<UINT_PTR>(value));
    if (title[0] && end && !*end && ::IsWindow(target) && ::IsWindowVisible(target))
      ::SendMessageTimeoutW(target, WM_COMMAND, IDCANCEL, 0, SMTO_ABORTIFHUNG, 1000, &ignored);
  }
  return open;
}

void CMainWnd::CloseSatellites() {
  CloseOpenDialogs();
  if (HWND setup = ::FindWindowW(L"GearSetupMainWndClass", nullptr)) ::PostMessageW(setup, WM_CLOSE, 0, 0);
}

void CMainWnd::StopDeviceServices() {
  for (RegistrationHandle* registration :
       {&m_refreshRegistration, &m_cursorRegistration, &m_removalRegistration, &m_arrivalRegistration}) {
    if (*registration == kInvalidRegistration) continue;
    PQD_UnregisterEvent(*registration);
    *registration = kInvalidRegistration;
  }
  StopDeviceNotificationThread();
  if (m_unknownRegistration != kInvalidRegistration) {
    m_eventMgr.UnregisterEvent(m_unknownRegistration);
    m_unknownRegistration = kInvalidRegistration;
  }
  m_pending.clear();
  m_eventMgr.ReleaseDevices();
}

int CMainWnd::AddNotifiedDevice(DeviceHandle handle) {
  int answer = 1;
  Guarded([&] {
    if (m_eventMgr.FindDeviceByHandle(handle)) {
      answer = 0;
      return;
    }
    const bool locked = WaitForSingleObject(m_deviceListMutex, 4000) != WAIT_TIMEOUT;
    if (locked) {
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
    // Telling the settings interface, the battery manager and the tray
    // about the device comes with their parts.
  });
  return answer;
}

int CMainWnd::RemoveNotifiedDevice(DeviceHandle handle) {
  int answer = 1;
  Guarded([&] {
    if (!m_eventMgr.FindDeviceByHandle(handle)) {
      answer = 0;
      return;
    }
    m_eventMgr.RemoveDevice(handle);
  });
  return answer;
}

void CMainWnd::OpenSettings() {
  if (HWND settings = ::FindWindowW(L"ORNUIMainWndClass", nullptr)) {
    if (::IsIconic(settings)) ::PostMessageW(settings, WM_SYSCOMMAND, SC_RESTORE, 0);
    else ::SetForegroundWindow(settings);
    return;
  }
  // Without the settings library there is nothing to open: the backup of
  // the options stays as the first step of the request.
  Guarded([&] { m_eventMgr.BackupDeviceTriggerStates(nullptr); });
}

void CMainWnd::OnTimer(UINT_PTR id) {
  if (m_gameMarkTimer && id == m_gameMarkTimer) {
    m_gameMarkTimer = 0;
    PerformGameMark();
    return;
  }
  switch (id) {
    case kSettleTimer:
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
        if (!m_eventMgr.ShowUnsupportedDeviceNotice()) m_eventMgr.ShowNewFeatureNotice();
      });
      break;
    case kInitDialogTimer:
      ::KillTimer(m_hWnd, kInitDialogTimer);
      break;
    default:
      break;
  }
}

LRESULT CMainWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const RegisteredMessages& registered = Messages();
  auto* app = static_cast<CORNApp*>(AfxGetApp());
  if (message == registered.startLogging || message == registered.stopLogging) {
    if (app) message == registered.startLogging ? app->OpenLogFile() : app->CloseLogFile();
    return 1;
  }
  if (message == registered.debugOn || message == registered.debugOff) {
    if (app) message == registered.debugOn ? EnableDebugStrings() : DisableDebugStrings();
    return 1;
  }
  if (message == registered.taskbarCreated || message == registered.forceClose || message == registered.stonvaleStarted)
    return 1;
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
      if (wParam == 0 || wParam == 4) CloseSatellites();
      return TRUE;
    case WM_TIMER:
      OnTimer(wParam);
      return CHiddenWnd::WindowProc(message, wParam, lParam);
    case WM_COMMAND:
      if (wParam == 132) {
        if (m_settled) OpenSettings();
        else m_settingsRequested = true;
        return 1;
      }
      if (wParam == 131) {
        g_closing = true;
        ::PostMessageW(m_hWnd, CloseOpenDialogs() ? WM_QUIT : WM_CLOSE, 0, 0);
        return 1;
      }
      break;
    case WM_APP + 2:
      AddNotifiedDevice(static_cast<DeviceHandle>(wParam));
      SignalDeviceProcessed();
      ::SetTimer(m_hWnd, kDeviceSettledTimer, ScaledWait(20000), nullptr);
      return 1;
    case WM_APP + 3:
      RemoveNotifiedDevice(static_cast<DeviceHandle>(wParam));
      SignalDeviceProcessed();
      return 1;
    case WM_APP + 7:
      Guarded([&] { m_eventMgr.BackupDeviceTriggerStates(nullptr); });
      if (m_closed) StopDeviceServices();
      return 1;
    case WM_APP + 8:
      if (static_cast<DWORD>(lParam) == 0xFFF5FFF5) m_unknownRegistration = wParam;
      return 1;
    case WM_APP + 9:
      return 1;
    case WM_APP + 12:
      return 0;
    case WM_APP + 13:
      Guarded([&] { m_eventMgr.ReadScrollingController(true); });
      return 1;
    case WM_APP + 0x88:
      Guarded([&] { m_eventMgr.Initialize(); });
      return 0;
    case 0x061E:
      OnGameMark(wParam, lParam);
      return 1;
    case 0x8D1E:
      if (wParam) m_eventMgr.SetOptionText(L"ShowTrayIcon", lParam ? L"0" : L"1");
      return 0;
    case 0x8D29:
      // The settings library shows the device's page; without it the
      // request backs the options up and ends there.
      Guarded([&] { m_eventMgr.BackupDeviceTriggerStates(nullptr); });
      return 1;
    default:
      break;
  }
  return CHiddenWnd::WindowProc(message, wParam, lParam);
}

}  // namespace velmaris
