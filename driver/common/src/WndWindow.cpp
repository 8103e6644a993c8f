// Hidden windows and their device-change notification registrations.
#include "WndWindow.h"

#include "DbgNames.h"
#include "DbgTrace.h"
#include "DevPort.h"

HWND WndCreateHiddenWindow(HINSTANCE hInstance, WNDPROC lpfnWndProc, const char* sClassName) {
  QD_ASSERT(NULL != sClassName);
  if (sClassName == NULL) return NULL;

  WNDCLASSA wc = {};
  wc.style = 0;
  wc.lpfnWndProc = lpfnWndProc;
  wc.hInstance = hInstance;
  wc.lpszClassName = sClassName;
  // Fails when another module of this deliverable registered the class
  // already; the window below is then made from that registration.
  RegisterClassA(&wc);

  HWND hWnd = CreateWindowExA(WS_EX_TOOLWINDOW, sClassName, sClassName, WS_POPUP, 0, 0, 0, 0, NULL, NULL,
                              hInstance, NULL);
  if (hWnd != NULL) ShowWindow(hWnd, SW_HIDE);
  return hWnd;
}

HDEVNOTIFY WndRegisterClassChangeNotifications(HWND hWnd, REFGUID InterfaceClassGuid) {
  QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndRegisterClassChangeNotifications - %s.\n", DbgGuidName(InterfaceClassGuid));

  DEV_BROADCAST_DEVICEINTERFACE_A filter = {};
  filter.dbcc_size = sizeof(filter);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = InterfaceClassGuid;

  const tDevPort* pPort = DevPort();
  HDEVNOTIFY hNotifyDevNode = pPort->pRegisterDeviceNotificationA
                                  ? pPort->pRegisterDeviceNotificationA(hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE)
                                  : NULL;
  const DWORD dwError = GetLastError();
  QD_ASSERT(NULL != hNotifyDevNode);
  QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndRegisterClassChangeNotifications - %08X - Error=%d.\n", DbgLo32(hNotifyDevNode),
                (int)dwError);
  return hNotifyDevNode;
}

HDEVNOTIFY WndRegisterHandleChangeNotifications(HWND hWnd, HANDLE hDevice) {
  DEV_BROADCAST_HANDLE filter = {};
  filter.dbch_size = sizeof(filter);
  filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
  filter.dbch_handle = hDevice;

  const tDevPort* pPort = DevPort();
  HDEVNOTIFY hNotifyDevNode = pPort->pRegisterDeviceNotificationA
                                  ? pPort->pRegisterDeviceNotificationA(hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE)
                                  : NULL;
  const DWORD dwError = GetLastError();
  QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndRegisterHandleChangeNotifications - %08X - Error=%d.\n", DbgLo32(hNotifyDevNode),
                (int)dwError);
  QD_ASSERT(NULL != hNotifyDevNode);
  return hNotifyDevNode;
}

void WndUnregisterDeviceChangeNotifications(HDEVNOTIFY hNotify) {
  if (hNotify == NULL) return;

  const tDevPort* pPort = DevPort();
  const BOOL bStatus = pPort->pUnregisterDeviceNotification ? pPort->pUnregisterDeviceNotification(hNotify) : FALSE;
  const DWORD dwError = GetLastError();
  QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndUnregisterDeviceChangeNotifications - %d - %d (0x%X).\n", (int)bStatus,
                (int)dwError, (unsigned)dwError);
}
