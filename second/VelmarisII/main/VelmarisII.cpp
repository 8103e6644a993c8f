// The older event manager's entry, start-up, main window and shutdown. It
// runs hidden for the user's session: the driver layer posts its events to
// the main window, which hands them to the event manager.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "Battery.h"
#include "CommandLine.h"
#include "DrvApi.h"
#include "EventMgr.h"
#include "InstanceCheck.h"
#include "Monitor.h"
#include "Names.h"
#include "PointingDevice.h"
#include "QdFunctions.h"
#include "Registration.h"
#include "Settings.h"
#include "StringsXml.h"
#include "SystemTray.h"
#include "TarvOSD.h"
#include "Updater.h"
#include "WindowHelpers.h"
#include "resource.h"

using namespace velmarisii;

namespace {

QECommandLineInfo g_commandLine;
CEventMgr g_eventMgr;
CSystemTray g_tray;
tDeviceFolders g_folders;
HANDLE g_updateEvent = nullptr;
HWND g_mainWindow = nullptr;
HINSTANCE g_instance = nullptr;
wchar_t g_title[100];
wchar_t g_windowClass[100];

// Device arrival, device removal, unrecognised device, user session.
QD_HANDLE g_arrivalHandle = 0, g_removalHandle = 0, g_unknownHandle = 0, g_sessionHandle = 0;
UINT_PTR g_batteryTimer = 0;
HANDLE g_updaterThread = nullptr;

UINT g_refreshProfile = 0, g_showTrayIcon = 0, g_associateDevice = 0, g_previewRestore = 0, g_burnWarn = 0,
     g_updateLink = 0;

// The record a move callback gets, as the driver's callback records are.
QD_EVENT_DATA g_moveEvent = {sizeof(QD_EVENT_DATA), QD_EVENT_MOUSE_MOVE, 0, 0, nullptr, 0};

QD_HANDLE RegisterGlobal(QD_EVENT type, UINT message) {
  return RegisterDriverEvent({0, type, 0, 0, QD_EVENT_FLAG_POST_MESSAGE, g_mainWindow, message});
}

void Unregister(QD_HANDLE& handle) {
  if (handle) PQD_UnregisterEvent(handle);
  handle = 0;
}

void ReportEveryDevice() { PQD_DeviceControl(QD_GLOBAL_DUID, QD_FAKE_DEVICE_ARRIVAL, nullptr); }

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  const size_t slash = folder.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

void OpenSettingsProgram() {
  if (HWND settings = FindWindowW(kSettingsWindowClass, nullptr)) {
    tarvtools::BringWindowForward(settings);
    return;
  }
  const std::wstring folder = ProgramFolder();
  const std::wstring program = folder + kSettingsProgram;
  if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  ShellExecuteW(nullptr, nullptr, program.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
}

void CloseSettingsProgram() {
  if (HWND settings = FindWindowW(kSettingsWindowClass, nullptr)) PostMessageW(settings, WM_CLOSE, 0, 0);
}

void ShowNotice(const text& notice) {
  CTarvOSD display;
  display.DisplayMessage(notice.c_str(), L"", L"battery_critical.png", L"Arial", 30, L"255,255,255", 0, nullptr);
}

void CALLBACK OnBatteryTimer(HWND, UINT, UINT_PTR timer, DWORD);

void ArmBatteryTimer(UINT ms) { g_batteryTimer = SetTimer(nullptr, kBatteryTimerId, ms, OnBatteryTimer); }

void CALLBACK OnBatteryTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  g_batteryTimer = 0;
  g_eventMgr.CheckLowBatteryAll();
  CRegistrySettings settings;
  if (settings.SetKey(kVelmarisKey, true)) settings.WriteInt(kBatteryTimeStamp, static_cast<int>(SecondsNow()));
  ArmBatteryTimer(kBatteryPeriodSeconds * 1000);
}

// The periodic check is due three days after the last one; a first start
// only sets the clock going.
void StartBatteryTimer() {
  CRegistrySettings settings;
  const DWORD now = SecondsNow();
  const bool opened = settings.SetKey(kVelmarisKey, true);
  if (opened && settings.ValueExists(kBatteryTimeStamp)) {
    const LONGLONG ago =
        std::max<LONGLONG>(0, static_cast<LONGLONG>(now) - static_cast<DWORD>(settings.ReadInt(kBatteryTimeStamp, 0)));
    if (ago >= kBatteryPeriodSeconds)
      ArmBatteryTimer(ScaledWait(15000));
    else
      ArmBatteryTimer(static_cast<UINT>((kBatteryPeriodSeconds - ago) * 1000));
    return;
  }
  if (opened) settings.WriteInt(kBatteryTimeStamp, static_cast<int>(now));
  ArmBatteryTimer(kBatteryPeriodSeconds * 1000);
}

// Every step clears what it released, so that a second run changes nothing.
void Shutdown() {
  if (g_batteryTimer) KillTimer(nullptr, g_batteryTimer);
  g_batteryTimer = 0;
  Unregister(g_arrivalHandle);
  Unregister(g_removalHandle);
  Unregister(g_unknownHandle);
  Unregister(g_sessionHandle);
  if (HWND monitor = GetMonitorWindow(); IsWindow(monitor)) PostMessageW(monitor, WM_CLOSE, 0, 0);
  g_eventMgr.Cleanup();
  if (g_mainWindow) {
    HWND window = g_mainWindow;
    g_mainWindow = nullptr;
    DestroyWindow(window);
  }
  if (g_updaterThread) {
    SetEvent(g_updateEvent);
    if (WaitForSingleObject(g_updaterThread, 200) != WAIT_OBJECT_0) TerminateThread(g_updaterThread, 0);
    CloseHandle(g_updaterThread);
    g_updaterThread = nullptr;
  }
}

IPointingDevice* PointingDeviceFor(QD_DUID duid) {
  return dynamic_cast<IPointingDevice*>(g_eventMgr.FindDevice(duid));
}

IPointingDevice* PointingDeviceWithDuid(QD_DUID duid) {
  for (IPointingDevice* device : g_eventMgr.PointingDevices())
    if (device->GetDuid() == duid) return device;
  return nullptr;
}

void OnStatus(WPARAM status, QD_DUID duid) {
  switch (LOWORD(status)) {
    case 1:
    case 6:
      g_eventMgr.CheckLowBatteryAll();
      break;
    case 3: {
      IPointingDevice* device = PointingDeviceFor(duid);
      if (!device || device->GetDuid() != duid) break;
      if (device->IsOwnershipSettled()) {
        device->SynchronizeOnboard();
      } else {
        device->LockedRefresh();
        device->Resynchronize(false, false, false);
      }
      break;
    }
    case 0x101:
      if (HIWORD(status) == 0)
        if (IPointingDevice* device = PointingDeviceFor(duid)) {
          device->RestartTimer(0);
          device->SetPreviewShown(false);
          device->ClearLeds();
        }
      break;
    default:
      break;
  }
}

LRESULT OnRegisteredMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  if (message == g_refreshProfile) {
    for (IPointingDevice* device : g_eventMgr.PointingDevices()) device->Refresh(1);
    return 0;
  }
  if (message == g_showTrayIcon) {
    if (wParam == 1) g_tray.ShowIcon();
    if (wParam == 0) g_tray.HideIcon();
    return 0;
  }
  if (message == g_associateDevice) {
    if (IPointingDevice* device = PointingDeviceWithDuid(wParam)) device->Activate();
  } else if (message == g_previewRestore) {
    if (IPointingDevice* device = PointingDeviceWithDuid(wParam)) device->Deactivate();
  }
  *handled = false;
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Registered only once start-up has succeeded: 0 matches no message.
  if (g_refreshProfile && (message == g_refreshProfile || message == g_showTrayIcon ||
                           message == g_associateDevice || message == g_previewRestore ||
                           message == g_burnWarn || message == g_updateLink)) {
    bool handled = false;
    return OnRegisteredMessage(window, message, wParam, lParam, &handled);
  }
  switch (message) {
    case kDeviceArrivalMessage:
      if (HWND monitor = GetMonitorWindow(); IsWindow(monitor)) PostMessageW(monitor, message, wParam, lParam);
      g_eventMgr.OnDeviceArrival(wParam);
      return 0;
    case kDeviceRemovalMessage:
      g_eventMgr.OnDeviceRemoval(wParam);
      return 0;
    case kUnknownDeviceMessage:
      return 0;
    case kButtonMessage:
      if (IDevice* device = g_eventMgr.FindDevice(static_cast<QD_DUID>(lParam)))
        device->OnButton(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case kMoveMessage:
      g_moveEvent.Param = wParam;
      if (CPointingDevice::IsMoveCallback(static_cast<ULONGLONG>(lParam)))
        reinterpret_cast<QD_EVENT_CALLBACK>(lParam)(0, &g_moveEvent);
      return 0;
    case kTrayMessage:
      return g_tray.OnTrayNotification(wParam, lParam);
    case kUserSessionMessage:
      if (wParam == 1 || wParam == 3) g_eventMgr.RemoveAllDevices();
      if (wParam == 2 || wParam == 4) ReportEveryDevice();
      return 0;
    case kStatusMessage:
      OnStatus(wParam, static_cast<QD_DUID>(lParam));
      return 0;
    case kBurnFailMessage:
      ShowBurnFailWarning(g_instance, g_eventMgr.GetStrings());
      return 0;
    case kSelectSlotMessage:
      if (IPointingDevice* device = PointingDeviceFor(wParam))
        if (device->IsValidSlot(static_cast<int>(lParam))) device->SelectSlot(static_cast<int>(lParam));
      return 0;
    case kNextSlotMessage:
      if (IPointingDevice* device = PointingDeviceFor(wParam)) {
        int slot = device->GetActiveSlot() + 1;
        if (!device->IsValidSlot(slot)) slot = 1;
        device->ShowSlot(slot);
        device->SelectSlot(slot);
      }
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDM_EXIT:
          Shutdown();
          return 0;
        case ID_SETTINGS:
          OpenSettingsProgram();
          return 0;
        case IDM_ABOUT:
          return 0;
        default:
          return DefWindowProcW(window, message, wParam, lParam);
      }
    case WM_POWERBROADCAST:
      if (wParam == PBT_APMRESUMEAUTOMATIC)
        for (IPointingDevice* device : g_eventMgr.PointingDevices()) device->Refresh(0);
      return 0;
    case WM_QUERYENDSESSION:
      Shutdown();
      return 1;
    case WM_CLOSE:
      Shutdown();
      return 0;
    case WM_DESTROY:
      DrvApi_Unload();
      CloseSettingsProgram();
      PostQuitMessage(0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

bool RegisterMainClass() {
  WNDCLASSEXW wc = {sizeof wc};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = g_instance;
  wc.hIcon = LoadIconW(g_instance, MAKEINTRESOURCEW(IDI_VELMARISII));
  wc.hIconSm = LoadIconW(g_instance, MAKEINTRESOURCEW(IDI_SMALL));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszMenuName = MAKEINTRESOURCEW(IDC_VELMARISII);
  wc.lpszClassName = g_windowClass;
  return RegisterClassExW(&wc) != 0;
}

bool VelmarisIIInit() {
  {
    CTarvInstanceCheck check;
    if (check.OpenMapping()) {
      HWND first = FindWindowW(g_windowClass, nullptr);
      for (int tries = 1; !first && tries < 4; ++tries) {
        Sleep(1000);
        first = FindWindowW(g_windowClass, nullptr);
      }
      if (first && g_commandLine.m_exit) PostMessageW(first, WM_CLOSE, 0, 0);
      return false;
    }
    if (g_commandLine.m_exit) return false;
    check.CreateMapping();
  }
  g_mainWindow = CreateWindowExW(0, g_windowClass, g_title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                                 nullptr, nullptr, g_instance, nullptr);
  if (!g_mainWindow) return false;
  if (!DrvApi_Open()) return false;
  g_folders.devicesFolder = datalib::GetPathSetting(kDevicesFilePath);
  g_folders.userDevicesFolder = datalib::GetUserDevicesFolder();
  g_eventMgr.Initialize(g_mainWindow, &g_folders);
  g_eventMgr.SetNoticeDisplay(ShowNotice);
  g_unknownHandle = RegisterGlobal(QD_EVENT_UNKNOWN_DEVICE, kUnknownDeviceMessage);
  g_arrivalHandle = RegisterGlobal(QD_EVENT_DEVICE_ARRIVAL, kDeviceArrivalMessage);
  g_removalHandle = RegisterGlobal(QD_EVENT_DEVICE_REMOVAL, kDeviceRemovalMessage);
  g_sessionHandle = RegisterGlobal(QD_EVENT_USER_SESSION, kUserSessionMessage);
  std::wstring caption = kCaption;
  if (datalib::cStringsXML* strings = g_eventMgr.GetStrings()) strings->GetString(kCaptionAlias, caption);
  datalib::OptionsXml options;
  options.ReadOptionsXml();
  int showTrayIcon = 1;
  options.GetInt(kShowTrayIconOption, showTrayIcon);
  HICON icon = LoadIconW(g_instance, MAKEINTRESOURCEW(IDI_VELMARISII));
  if (!g_tray.Create(g_eventMgr.GetStrings(), g_instance, g_mainWindow, kTrayMessage, caption.c_str(), icon,
                     IDR_TRAYMENU, false))
    return false;
  if (showTrayIcon == 0) g_tray.HideIcon();
  StartMonitor();
  StartBatteryTimer();
  ReportEveryDevice();
  auto* start = new tUpdaterStart{&g_eventMgr, g_updateEvent};
  g_updaterThread = CreateThread(nullptr, 0, UpdaterThread, start, 0, nullptr);
  if (!g_updaterThread) delete start;
  return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  g_instance = instance;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv) {
    g_commandLine.Parse(argc, argv);
    LocalFree(argv);
  }
  g_updateEvent = CreateEventW(nullptr, FALSE, FALSE, L"DovedivaZad Update Thread");
  LoadStringW(instance, IDS_APP_TITLE, g_title, 100);
  LoadStringW(instance, IDC_VELMARISII, g_windowClass, 100);
  RegisterMainClass();
  if (!VelmarisIIInit()) return 0;
  g_refreshProfile = RegisterWindowMessageW(kRefreshProfileMessage);
  g_showTrayIcon = RegisterWindowMessageW(kShowTrayIconMessage);
  g_associateDevice = RegisterWindowMessageW(kAssociateDeviceMessage);
  g_previewRestore = RegisterWindowMessageW(kPreviewRestoreMessage);
  g_burnWarn = RegisterWindowMessageW(kBurnWarnMessage);
  g_updateLink = RegisterWindowMessageW(kUpdateLinkMessage);
  HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_VELMARISII));
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!TranslateAcceleratorW(msg.hwnd, accelerators, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}
