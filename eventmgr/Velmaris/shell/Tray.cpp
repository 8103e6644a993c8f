// The main window's tray icon, menu and notices, and its battery checks.
#include <ctime>
#include <exception>

#include "Bluetooth.h"
#include "Dialogs.h"
#include "FileName.h"
#include "MainWnd.h"
#include "OrnApp.h"
#include "ProcAddress.h"
#include "Registry.h"
#include "StringCut.h"

namespace velmaris {

namespace {

constexpr wchar_t kUserKey[] = L"Software\\Tarvello\\Velmaris";
constexpr UINT kMenuId = 130, kIconId = 128;

bool AppPathExists(const wchar_t* program) {
  HKEY key = nullptr;
  const std::wstring path = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + program;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

int PositionOf(HMENU menu, UINT command) {
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i)
    if (GetMenuItemID(menu, i) == command) return i;
  return -1;
}

// Removes the item and, with the flag, the item after it.
void RemoveItem(HMENU menu, UINT command, bool andNext) {
  const int position = PositionOf(menu, command);
  if (position < 0) return;
  if (andNext && position + 1 < GetMenuItemCount(menu)) RemoveMenu(menu, position + 1, MF_BYPOSITION);
  RemoveMenu(menu, position, MF_BYPOSITION);
}

bool IsSeparator(HMENU menu, int position) {
  MENUITEMINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE;
  return GetMenuItemInfoW(menu, position, TRUE, &info) && (info.fType & MFT_SEPARATOR);
}

Text KindName(CEventMgr& manager, IDevice* device) {
  if (device->IsRemote()) return manager.CustomText(L"IDS_DEVICE_REMOTE");
  if (device->IsTablix()) return manager.CustomText(L"IDS_DEVICE_TABLIX");
  if (device->IsNumberPad()) return manager.CustomText(L"IDS_DEVICE_NUMPAD");
  return manager.CustomText(L"IDS_DEVICE_KEYBOARD");
}

}  // namespace

void CMainWnd::BuildTrayMenu() {
  m_tray.SetCallback(m_hWnd, WM_APP + 1);
  m_tray.Create(0, kIconId, m_eventMgr.CustomText(L"IDS_TRAYICON_TOOLTIP"), kMenuId, FALSE);
  HMENU menu = m_tray.GetMenu();
  HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
  if (!popup) return;
  const struct {
    UINT command;
    const wchar_t* id;
  } texts[] = {{132, L"IDS_TRAYICON_SETTINGS"},       {1003, L"IDS_TRAYICON_QUICKGUIDE"},
               {1000, L"IDS_TRAYICON_HELPCENTER"},    {1004, L"IDS_TRAYICON_BLUETOOTH_PLACES"},
               {1002, L"IDS_TRAYICON_MEDIADECK"},     {1005, L"IDS_TRAYICON_MEDIVANE"},
               {131, L"IDS_TRAYICON_EXIT"}};
  for (const auto& t : texts)
    ModifyMenuW(popup, t.command, MF_BYCOMMAND | MF_STRING, t.command, m_eventMgr.CustomText(t.id).c_str());
  RemoveItem(popup, 1000, false);
  IBluetoothInterface* bluetooth = m_eventMgr.GetBluetoothInterface();
  const ULONG state = bluetooth ? bluetooth->GetBluetoothState() : 0;
  if (state != 2) {
    RemoveItem(popup, 1004, state == 0);
    m_menuItemRemoved = true;
  } else {
    m_menuItemRemoved = false;
  }
  if (!AppPathExists(L"MDeck.exe")) RemoveItem(popup, 1002, true);
  if (!AppPathExists(L"Medivane.exe")) RemoveItem(popup, 1005, true);
  RemoveItem(popup, 1003, false);
  for (int i = 0; i + 1 < GetMenuItemCount(popup); ++i)
    if (IsSeparator(popup, i) && IsSeparator(popup, i + 1)) RemoveMenu(popup, i + 1, MF_BYPOSITION);
}

void CMainWnd::ApplyTrayVisibility() { m_tray.SetVisible(m_eventMgr.GetShowTrayIcon()); }

LRESULT CMainWnd::OnTrayCallback(WPARAM identifier, LPARAM event) {
  // The tooltip's refresh waits for the shell, which meanwhile delivers the
  // icon's next events to this thread (a double click's come at once): they
  // wait until this one is handled and follow in the order they came, so
  // that the double click stops the menu timer its first press starts.
  m_trayEvents.emplace_back(identifier, event);
  if (m_trayEvents.size() > 1) return 1;
  // Each event is handled on its own, as each was its own message: one
  // whose handling throws does not take the others with it. This event's
  // exception goes on to the window layer once the queue is empty; a later
  // one's is dropped, as the window layer drops a message's.
  LRESULT answer = 0;
  std::exception_ptr failure;
  try {
    answer = HandleTrayEvent(identifier, event);
  } catch (...) {
    failure = std::current_exception();
  }
  m_trayEvents.pop_front();
  while (!m_trayEvents.empty()) {
    const auto [laterIdentifier, laterEvent] = m_trayEvents.front();
    try {
      HandleTrayEvent(laterIdentifier, laterEvent);
    } catch (CException* e) {
      e->Delete();
    } catch (...) {
    }
    m_trayEvents.pop_front();
  }
  if (failure) std::rethrow_exception(failure);
  return answer;
}

LRESULT CMainWnd::HandleTrayEvent(WPARAM identifier, LPARAM event) {
  if (m_trayPaused) return 1;
  if (LOWORD(event) == WM_RBUTTONDOWN && !m_eventMgr.IsUIEnabled()) return 1;
  Text lockTip;
  if (!m_eventMgr.GetOptionText(L"ShowLockStatusToolTip", lockTip, false) || lockTip == L"1")
    m_tray.SetTooltip(m_battery.BuildTrayTooltip());
  return m_tray.OnTrayNotification(identifier, event);
}

void CMainWnd::OnReceiverStatus(WPARAM parameter, DeviceHandle handle) {
  const UINT identifier = static_cast<UINT>(parameter & 0xFFFF);
  const UINT state = static_cast<UINT>((parameter >> 16) & 0xFF);
  try {
    if (identifier == 2) {
      m_tray.RemoveAllById(handle);
      if (HWND settings = SettingsWindow()) ::PostMessageW(settings, 0x8D27, handle, 0);
    } else if (identifier == 4 && state == 1) {
      if (m_eventMgr.FindDeviceByHandle(handle) && !RadioPairingWizardRuns()) StartRadioPairingWizard(handle);
    } else if (identifier == 4 && state == 2) {
      IDevice* device = m_eventMgr.FindDeviceByHandle(handle);
      if (!device) return;
      DeviceHandleList siblings;
      m_eventMgr.CollectDeviceHandlesOfParent(device->GetParentHandle(), siblings);
      IDevice* partner = nullptr;
      for (DeviceHandle sibling : siblings)
        if (sibling != handle && (partner = m_eventMgr.FindDeviceByHandle(sibling)) != nullptr) break;
      if (!partner) return;
      // The customisation's formats take their one text in place of "%s";
      // they are never handed to a formatting function.
      const Text title = FillFirstText(m_eventMgr.CustomText(L"IDS_TRAYICON_CONNECTED_TOOLTIP"),
                                                  KindName(m_eventMgr, partner));
      const Text text = FillFirstText(m_eventMgr.CustomText(L"IDS_TRAYICON_CONNECT_TOOLTIP"),
                                                 KindName(m_eventMgr, device));
      m_tray.Add(new cNotificationObject(title, text, 1, 0, handle, true));
    } else if (identifier == 0x301 && state == 1) {
      if (m_eventMgr.FindDeviceByHandle(handle)) return;
      m_tray.Add(new cNotificationObject(m_eventMgr.CustomText(L"IDS_DEVICE_CONNECT_STATUS_CAPTION"),
                                         m_eventMgr.CustomText(L"IDS_DEVICE_CONNECT_STATUS"), 1, 30000, handle, false));
    } else if (identifier == 0x301 && state == 2) {
      m_tray.RemoveById(handle);
    }
  } catch (const std::exception&) {
  } catch (CException* e) {
    e->Delete();
  }
}

void CMainWnd::OnBatteryNoticeClicked(DeviceHandle handle, UINT mouseEvent) {
  if (mouseEvent != WM_LBUTTONUP && mouseEvent != WM_LBUTTONDBLCLK && mouseEvent != WM_RBUTTONUP) return;
  IDevice* device = m_eventMgr.FindDeviceByHandle(handle);
  bool unknown = false;
  if (!device || !m_battery.IsBatteryLow(device, handle, unknown)) return;
  IORNUI* settings = SettingsForShowing();
  if (settings && (device = m_eventMgr.FindDeviceByHandle(handle))) settings->ShowDeviceTopic(3, device);
}

bool CMainWnd::OnMenuCommand(UINT id) {
  switch (id) {
    case 1000: {
      Text chm = L"Velmaris.CHM", link;
      m_eventMgr.GetHelpLinkTargets(L"VelmarisHelpCenter", chm, link);
      ShellOpenWithFocus((ProgramFolder() + chm + L".chm").c_str(), L"", nullptr, true);
      return true;
    }
    case 1002:
      ShellOpenWithFocus(L"MDeck.exe", L"", nullptr, true);
      return true;
    case 1005:
      ShellOpenWithFocus(L"Medivane.exe", L"", nullptr, true);
      return true;
    case 1003:
      ShellOpenWithFocus((ProgramFolder() + L"QuickGuide.exe").c_str(), L"", nullptr, true);
      return true;
    case 1004:
      if (IBluetoothInterface* bluetooth = m_eventMgr.GetBluetoothInterface()) bluetooth->OpenBluetoothPlaces();
      return true;
    default:
      return false;
  }
}

void CMainWnd::OpenHelpTopic(const Text& chmName, const Text& topic) {
  Text path = ProgramFolder() + chmName + L".chm";
  if (!topic.empty()) path += L" ::/html/" + topic + L".htm";
  HWND owner = m_hWnd ? ::GetAncestor(m_hWnd, GA_ROOT) : nullptr;
  ShowHtmlHelp(owner, path.c_str());
}

int CMainWnd::GetBatteryCheckInterval() {
  int seconds = 0;
  if (m_eventMgr.GetOptionInt(L"BatteryCheckInterval", seconds, false)) return seconds;
  Text oem;
  if (m_eventMgr.GetOemOption(L"BatteryCheckInterval", oem)) return _wtoi(oem.c_str());
  return 259200;
}

void CMainWnd::WriteBatteryTimeStamp() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kUserKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  const DWORD now = static_cast<DWORD>(_time64(nullptr));
  RegSetValueExW(key, L"BatteryTimeStamp", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&now), sizeof now);
  RegCloseKey(key);
}

bool CMainWnd::IsBatteryCheckDue(int& remaining) {
  const int interval = GetBatteryCheckInterval();
  remaining = interval;
  DWORD stamp = 0, bytes = sizeof stamp;
  const LONG read = RegGetValueW(HKEY_CURRENT_USER, kUserKey, L"BatteryTimeStamp", RRF_RT_ANY, nullptr, nullptr, nullptr);
  if (read != ERROR_SUCCESS) {
    WriteBatteryTimeStamp();
    return false;
  }
  if (RegGetValueW(HKEY_CURRENT_USER, kUserKey, L"BatteryTimeStamp", RRF_RT_DWORD, nullptr, &stamp, &bytes) !=
      ERROR_SUCCESS)
    stamp = 0;
  long long elapsed = static_cast<long long>(static_cast<DWORD>(_time64(nullptr))) - stamp;
  if (elapsed < 0) elapsed = 0;
  if (elapsed < interval) {
    remaining = static_cast<int>(interval - elapsed);
    return false;
  }
  return true;
}

void CMainWnd::OnBatteryTimer() {
  ::KillTimer(m_hWnd, m_batteryTimer);
  try {
    if (m_eventMgr.GetShowLowBatteryIcon()) m_battery.ShowBatteryWarnings();
  } catch (const std::exception&) {
  } catch (CException* e) {
    e->Delete();
  }
  WriteBatteryTimeStamp();
  m_batteryTimer = ::SetTimer(m_hWnd, kBatteryTimer, static_cast<UINT>(GetBatteryCheckInterval()) * 1000u, nullptr);
}

}  // namespace velmaris
