// Keyboards of the report protocol: the start-up that installs the
// keyboard's dispatcher, sets its notification bits and starts it for the
// clients; the keyboard notifications (consumer keys, power keys, F-Lock,
// the link key) that become client events or synthesised input; and the
// keyboard device functions.
//
// The link key is a secret of the keyboard's radio link. It lives only in
// this process's heap (never in the shared device record, a trace, a log or
// a dump), reaches the status event's extra data and one fetch, and is
// wiped after that fetch.
#include <cstring>

#include "DbgTrace.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "KeyCodes.h"
#include "LinkKeyStore.h"
#include "QdFunctions.h"
#include "QdSendInput.h"
#include "ScopedOwner.h"
#include "SynchMgr.h"
#include "XppBattery.h"
#include "XppDevices.h"
#include "XppEvents.h"
#include "XppHost.h"
#include "XppKeyboard.h"
#include "XppModule.h"
#include "XppMouse.h"
#include "XppRadio.h"
#include "XppReader.h"
#include "XppRegSettings.h"
#include "XppRegister.h"
#include "XppXrp20.h"

namespace {

constexpr char kBtKeyboardKey[] = "SOFTWARE\\Tarvello\\Bluetooth\\Keyboard";
constexpr ULONG kOsAboveWin2000 = 7;  // operating-system codes above this: XP and later

// TTBL bits.
constexpr ULONG kTtblReportBits = 1u << 3;   // 0x81 in the reporting flags
constexpr ULONG kTtblFeatureBit = 1u << 5;   // 0x04 in the feature flags
constexpr ULONG kTtblNoKeyEvent = 1u << 29;  // no key event offered

constexpr UCHAR kRegReporting = 0x00;
constexpr UCHAR kRegFeatures = 0x01;
constexpr UCHAR kRegUserInterface = 0x08;
constexpr UCHAR kRegFnInversion = 0x09;
constexpr UCHAR kRegPin = 0x89;

constexpr ULONG kKeyPressed = 0x01000000;
constexpr ULONG kKeyReleased = 0x02000000;
constexpr ULONG kPowerPage = 0x00010000;
constexpr ULONG kLinkKeyMax = 64;        // key bytes a notification may carry
constexpr ULONG kLinkKeyOffset = 4;      // the key's first byte in the report

// Key slot states of one consumer-key report.
constexpr int kSlotNew = 1;
constexpr int kSlotUnchanged = 2;
constexpr int kSlotGone = 3;

XPPDEVINFO* Info(tDevice* pDevice) { return XppInfo(pDevice); }
tXppKeyboard& Kbd(tDevice* pDevice) { return XppInfo(pDevice)->kind.kbd; }

bool SessionDisconnected() { return (XppSessionState() & SESSION_DISCONNECTED) != 0; }

void Bytes3(ULONG value, BYTE (&out)[XPP_REPORT_SIZE]) {
  memset(out, 0, sizeof out);
  out[0] = static_cast<BYTE>(value);
  out[1] = static_cast<BYTE>(value >> 8);
  out[2] = static_cast<BYTE>(value >> 16);
}

// A start-up register write whose failure is traced and left: the keyboard
// starts anyway.
void StartupWrite(tDevice* pKeyboard, UCHAR ucAddress, ULONG value, ULONG mask, const char* sTrace) {
  BYTE bytes[XPP_REPORT_SIZE];
  BYTE maskBytes[XPP_REPORT_SIZE];
  Bytes3(value, bytes);
  Bytes3(mask, maskBytes);
  const QD_STATUS status = XPPSetRegister(pKeyboard, ucAddress, bytes, maskBytes, 0);
  QD_ASSERT(status == QD_SUCCESS || status == QD_DEVICE_REMOVAL || status == QD_DEVICE_NOT_CONNECTED);
  QD_TRACE(sTrace, static_cast<unsigned>(status));
}

// The Bluetooth PIN option: register 0x89 and the user's "UsePIN", only for
// a keyboard the machine's PIN settings name.
void ApplyPinOption(tDevice* pKeyboard) {
  ScopedRegKey machine;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kBtKeyboardKey, 0, KEY_READ, machine.Receive()) != ERROR_SUCCESS) {
    QD_TRACE("XPPKbdInit - Could not open keyboard in BT registry\n");
    return;
  }
  char sPin[128] = {};
  DWORD dwType = 0;
  DWORD dwSize = sizeof sPin - 1;
  if (RegQueryValueExA(machine.Get(), "PIN", nullptr, &dwType, reinterpret_cast<BYTE*>(sPin), &dwSize) !=
          ERROR_SUCCESS ||
      dwType != REG_SZ || sPin[0] == '\0') {
    SecureZeroMemory(sPin, sizeof sPin);
    QD_TRACE("XPPKbdInit - No pin code\n");
    return;
  }
  SecureZeroMemory(sPin, sizeof sPin);  // only its presence counts
  char sAddress[128] = {};
  dwSize = sizeof sAddress - 1;
  if (RegQueryValueExA(machine.Get(), "RFIDAddr", nullptr, &dwType, reinterpret_cast<BYTE*>(sAddress), &dwSize) !=
          ERROR_SUCCESS ||
      dwType != REG_SZ || _stricmp(sAddress, pKeyboard->sPersitentName) != 0) {
    QD_TRACE("XPPKbdInit - No RFIDAddr\n");
    return;
  }
  BYTE value[XPP_REPORT_SIZE] = {0x00, 0x01, 0x00};
  const QD_STATUS status = XPPSetRegister(pKeyboard, kRegPin, value, nullptr, 0);
  if (status != QD_SUCCESS) {
    QD_ASSERT(status == QD_SUCCESS);
    QD_TRACE("XPPKbdInit - XPPSetRegister( 0x89 ) returned %08X.\n", static_cast<unsigned>(status));
    return;
  }
  ScopedRegKey user;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kBtKeyboardKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      user.Receive(), nullptr) != ERROR_SUCCESS) {
    QD_TRACE("XPPKbdInit - RegCreateKeyEx failed\n");
    return;
  }
  const DWORD dwUsePin = 1;
  const LONG lWritten =
      RegSetValueExA(user.Get(), "UsePIN", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwUsePin), sizeof dwUsePin);
  QD_ASSERT(lWritten == ERROR_SUCCESS);
}

ULONG DispatchKey(tDevice* pKeyboard, ULONG ulParam) {
  tHWEvent* pEvent = Kbd(pKeyboard).pKeyEvent;
  if (!pEvent) return 1;
  return g_pDevMgrApi->DeviceDispatchEvent(pKeyboard, pEvent, ulParam, nullptr, 0);
}

// One consumer-key code of a report as a key code; 0 for none or a range the
// keyboards do not use.
ULONG DecodeConsumerKey(USHORT usCode) {
  if (usCode == 0) return 0;
  const ULONG ulUsage = usCode & 0x0FFF;
  switch (usCode >> 12) {
    case 0: return 0x000C0000 | usCode;
    case 1: return 0x00090000 | ulUsage;
    case 2: return 0x00070000 | ulUsage;
    case 3: return 0x00BC0000 | ulUsage;
    default:
      QD_ERROR("XPPKbdProcessCCKey - Unsupported key range [%d] %04X.\n", static_cast<int>(usCode >> 12),
               static_cast<unsigned>(usCode));
      QD_ASSERT(FALSE);
      return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up.

BOOL XPPKbdInit(tDevice* pKeyboard) {
  QD_ASSERT(pKeyboard->DeviceType == QD_DEVICETYPE_KEYBOARD);
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pKeyboard));
  XPPDEVINFO* pInfo = Info(pKeyboard);
  const bool bVersion2 = pInfo->XppVersion == 2;
  pInfo->ProcessEvent = bVersion2 ? XPP20DispatchEvent : XPPKbdDispatchEvent;
  XPPStartReadThread(pKeyboard);

  // A protocol 2.0 keyboard has no registers: its settings are features.
  if (!bVersion2) {
    if (XppCap(pKeyboard, QD_CAP_BT)) ApplyPinOption(pKeyboard);
    if (g_pGbl && g_pGbl->ulOsVersion > kOsAboveWin2000) {
      const ULONG ulTable = XppCap(pKeyboard, QD_CAP_TTBL);
      ULONG ulReport = 0;
      ULONG ulReportMask = 0;
      if (ulTable & kTtblReportBits) ulReport = ulReportMask = 0x81;
      if (ulTable & kTtblFeatureBit)
        StartupWrite(pKeyboard, kRegFeatures, 0x04, 0x04, "XPPKbdInit - XPPSetRegister( 0x01 ) returned %08X.\n");
      if (ulReportMask)
        StartupWrite(pKeyboard, kRegReporting, ulReport, ulReportMask,
                     "XPPKbdInit - XPPSetRegister( 0x00 ) returned %08X.\n");
    }
  }

  const ULONG* pEvents = XppServedEvents();
  if (XppCap(pKeyboard, QD_CAP_TTBL) & kTtblNoKeyEvent) {
    QD_ASSERT(pEvents[0] == QD_EVENT_KEYBOARD_KEY);
    ++pEvents;
  }
  const ULONG status = g_pDevMgrApi->DeviceStart(pKeyboard, 0, UMD_XRPP, XppServedFunctions(), pEvents);
  QD_TRACE("XPPKbdInit - DeviceStart returned %08X.\n", static_cast<unsigned>(status));
  XPPCreateChildDevice(pKeyboard);
  return TRUE;
}

void XppKbdCleanup(tDevice* pKeyboard) { LinkKeyRelease(&Kbd(pKeyboard).pLinkKey); }

// ---------------------------------------------------------------------------
// Notifications.

ULONG XPPKbdDispatchEvent(tDevice* pKeyboard, BYTE* pReport, ULONG ulLength, tColInfo* /*pColInfo*/) {
  QD_ASSERT(pKeyboard->DeviceType == QD_DEVICETYPE_KEYBOARD);
  XPPDEVINFO* pInfo = Info(pKeyboard);
  const BYTE ucIndex = pInfo->pucDeviceIndex ? *pInfo->pucDeviceIndex : 0;
  if (pReport[1] != 0 && pReport[1] != ucIndex) {
    QD_TRACE("XPPKbdDispatchEvent - SubId Not matched (Report:%d - Device:%d).\n", static_cast<int>(pReport[1]),
             static_cast<int>(ucIndex));
    return 0;
  }
  ULONG ulResult = 0;
  switch (pReport[2]) {
    case 0x03: ulResult = XPPKbdProcessCCKey(pKeyboard, pReport, ulLength); break;
    case 0x04: ulResult = XPPKbdProcessPowerKey(pKeyboard, pReport, ulLength); break;
    case 0x05: ulResult = XPPProcessWheel(pKeyboard, pReport, ulLength); break;
    case 0x07: ulResult = XPPProcessBatteryStatus(pKeyboard, pReport, ulLength); break;
    case 0x08: ulResult = XPPProcessUserEvent(pKeyboard, pReport, ulLength); break;
    case 0x09: ulResult = XPPKbdProcessFLockStatus(pKeyboard, pReport, ulLength); break;
    case 0x0D: ulResult = XPPProcessBatteryMileage(pKeyboard, pReport + 3, ulLength); break;
    case 0x17: ulResult = XPPProcessBacklightStatus(pKeyboard, pReport, ulLength); break;
    case 0x46: ulResult = XPPProcessRFLinkChange(pKeyboard, pReport, ulLength); break;
    case XPP_SUBID_LINK_KEY: ulResult = XPPKbdProcessEncryptionKey(pKeyboard, pReport, ulLength); break;
    case 0x4B: XPPProcessDeviceInfoChange(pKeyboard, pReport, ulLength); break;
    default:
      QD_TRACE("XPPKbdDispatchEvent - SubID:0x%X(d%d) NOT PROCESSED.\n", static_cast<unsigned>(pReport[2]),
               static_cast<int>(pReport[2]));
      break;
  }
  QD_TRACE("XPPKbdDispatchEvent - Exit %d.\n", static_cast<int>(ulResult));
  return ulResult;
}

ULONG XPPKbdProcessCCKey(tDevice* pKeyboard, BYTE* pReport, ULONG /*ulLength*/) {
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pKeyboard));
  if (SessionDisconnected()) return 0;
  DWORD* pSlots = Kbd(pKeyboard).dwKeysDown;
  int state[XPP_KBD_KEY_SLOTS];
  for (ULONG i = 0; i < XPP_KBD_KEY_SLOTS; ++i) state[i] = pSlots[i] ? kSlotGone : kSlotUnchanged;
  for (ULONG k = 0; k < 2; ++k) {
    const USHORT usCode = static_cast<USHORT>(pReport[3 + 2 * k] | (pReport[4 + 2 * k] << 8));
    const ULONG ulKey = DecodeConsumerKey(usCode);
    if (ulKey == 0) continue;
    bool bHeld = false;
    for (ULONG i = 0; i < XPP_KBD_KEY_SLOTS && !bHeld; ++i) {
      if (pSlots[i] == ulKey && state[i] != kSlotNew) {
        state[i] = kSlotUnchanged;
        bHeld = true;
      }
    }
    if (bHeld) continue;
    bool bSlotFound = false;
    for (ULONG i = 0; i < XPP_KBD_KEY_SLOTS && !bSlotFound; ++i) {
      if (pSlots[i] != 0) continue;
      pSlots[i] = ulKey;
      state[i] = kSlotNew;
      bSlotFound = true;
    }
    QD_ASSERT(bSlotFound);
  }
  for (ULONG i = 0; i < XPP_KBD_KEY_SLOTS; ++i) {
    const ULONG ulKey = pSlots[i];
    if (state[i] == kSlotNew) {
      if (DispatchKey(pKeyboard, (ulKey & WND_KEYCODE_MASK) | kKeyPressed) == 1)
        XPPKbdForwardToSystem(pKeyboard, ulKey, TRUE);
    } else if (state[i] == kSlotGone) {
      if (DispatchKey(pKeyboard, (ulKey & WND_KEYCODE_MASK) | kKeyReleased) == 1)
        XPPKbdForwardToSystem(pKeyboard, ulKey, FALSE);
      pSlots[i] = 0;
    }
  }
  return 1;
}

void XPPKbdForwardToSystem(tDevice* pKeyboard, ULONG ulKeyCode, BOOL bPressed) {
  const ULONG ulValue = WndKeyCodeToScanCode(pKeyboard, ulKeyCode, XppCap(pKeyboard, QD_CAP_TTBL));
  if (ulValue == 0) return;
  tDevMgrSendInput input = {};
  input.ulSize = sizeof input;
  input.ulKind = DEVMGR_INPUT_KEYBOARD;
  ULONG ulFlags = 0;
  if (ulValue & WND_KEYVALUE_SCANCODE) {
    ulFlags = KEYEVENTF_SCANCODE;
    input.keyboard.usScan = static_cast<USHORT>(ulValue & WND_KEYVALUE_CODE);
  } else {
    input.keyboard.usVk = static_cast<USHORT>(ulValue & WND_KEYVALUE_CODE);
  }
  if (ulValue & WND_KEYVALUE_EXTENDED) ulFlags |= KEYEVENTF_EXTENDEDKEY;
  if (ulValue & WND_KEYVALUE_NUMPAD) ulFlags |= DEVMGR_KEY_REPEAT;
  if (ulValue & WND_KEYVALUE_UNICODE) {
    ulFlags |= KEYEVENTF_UNICODE;
    input.keyboard.usScan = static_cast<USHORT>(ulValue & WND_KEYVALUE_CODE);
    input.keyboard.usVk = 0;
  }
  if (!bPressed) ulFlags |= KEYEVENTF_KEYUP;
  input.keyboard.ulFlags = ulFlags;
  const QD_STATUS status = g_pDevMgrApi->QD_DeviceControl(QD_GLOBAL_DUID, QD_SEND_INPUT, &input);
  QD_ASSERT(status == QD_SUCCESS);
  QD_TRACE("XPPKbdForwardToSystem - QD_SEND_INPUT - Status:%08X Flags:%08X Vk:%04X Scan:%04X.\n",
           static_cast<unsigned>(status), static_cast<unsigned>(ulFlags), static_cast<unsigned>(input.keyboard.usVk),
           static_cast<unsigned>(input.keyboard.usScan));
}

ULONG XPPKbdProcessPowerKey(tDevice* pKeyboard, BYTE* pReport, ULONG /*ulLength*/) {
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pKeyboard));
  if (SessionDisconnected()) return 0;
  tXppKeyboard& kbd = Kbd(pKeyboard);
  if (!kbd.pKeyEvent) {
    QD_ASSERT(kbd.pKeyEvent != NULL);
    return 1;
  }
  const ULONG ulKey = pReport[3] | (static_cast<ULONG>(pReport[4]) << 8);
  ULONG ulForward = 0;
  if (ulKey != 0) {
    if (kbd.dwPowerKeyDown != 0) {
      QD_ASSERT(kbd.dwPowerKeyDown == 0);
      return 1;
    }
    kbd.dwPowerKeyDown = kPowerPage | ulKey;
    ulForward = DispatchKey(pKeyboard, (ulKey & 0xFFFF) | kPowerPage | kKeyPressed);
  } else {
    const ULONG ulPending = kbd.dwPowerKeyDown;
    if ((ulPending & WND_KEYCODE_MASK) == 0) {
      QD_ASSERT(ulPending != 0);
      return 1;
    }
    kbd.dwPowerKeyDown = 0;
    ulForward = DispatchKey(pKeyboard, (ulPending & 0xFFFF) | kPowerPage | kKeyReleased);
  }
  // A power key has no system equivalent here: never synthesised.
  const BOOL bForwardToSystem = ulForward == 1 ? TRUE : FALSE;
  if (bForwardToSystem) DbgAssertFailed(__func__, __FILE__, __LINE__, "bForwardToSystem == FALSE");
  return 1;
}

ULONG XPPKbdProcessFLockStatus(tDevice* pKeyboard, BYTE* pReport, ULONG /*ulLength*/) {
  if ((XppCap(pKeyboard, QD_CAP_FKEY, QD_CAP_AND) & 1) == 0) return 1;
  const LONG lState = pReport[3] != 0 ? 1 : 0;
  LONG lSince = 0;
  LONG lSystem = 0;
  if (g_pMainShare) {
    lSince = static_cast<LONG>(GetTickCount() - g_pMainShare->dwFLockTime);
    if (lSince < 0) lSince += 0x7FFFFFFF;
    lSystem = g_pMainShare->lFLockState;
  }
  QD_TRACE("XPPKbdProcessFLockStatus - FLock(%s) was Set %d ms ago.\n", lState ? "ON" : "OFF", static_cast<int>(lSince));
  tHWEvent* pStatus = Info(pKeyboard)->pStatusEvent;
  if (lState != lSystem && pStatus)
    g_pDevMgrApi->DeviceDispatchEvent(pKeyboard, pStatus, XppStatusParam(QD_STATUS_KBD_FLOCK, lState), nullptr, 0);
  return 1;
}

ULONG XPPKbdProcessEncryptionKey(tDevice* pKeyboard, BYTE* pReport, ULONG ulLength) {
  XPPDEVINFO* pInfo = Info(pKeyboard);
  const ULONG L = pReport[3];
  // A key longer than 64 bytes, or than the report that carried it, is no key.
  const ULONG ulCarried = ulLength > kLinkKeyOffset ? ulLength - kLinkKeyOffset : 0;
  const bool bValid = L <= kLinkKeyMax && L <= ulCarried;
  BYTE sKey[kLinkKeyMax + 2] = {};
  if (bValid) memcpy(sKey, pReport + kLinkKeyOffset, L);
  // The store keeps the key with its zero.
  const ULONG ulStored = bValid ? LinkKeyKeep(&Kbd(pKeyboard).pLinkKey, sKey, L + 1, sKey) : 0;
  if (!bValid) {
    LinkKeyWipe(&Kbd(pKeyboard).pLinkKey);
    QD_ERROR("XPPKbdProcessEncryptionKey - key length %d refused (report of %d bytes).\n", static_cast<int>(L),
             static_cast<int>(ulLength));
    QD_ASSERT(L <= kLinkKeyMax);
    return 1;
  }
  QD_TRACE("XPPKbdProcessEncryptionKey - key of %d bytes stored.\n", static_cast<int>(L));
  tHWEvent* pStatus = pInfo->pStatusEvent;
  if (ulStored && pStatus)
    g_pDevMgrApi->DeviceDispatchEvent(pKeyboard, pStatus, XppStatusParam(QD_STATUS_KBD_LINK_KEY, ulStored), sKey,
                                      ulStored);
  SecureZeroMemory(sKey, sizeof sKey);
  return 1;
}

// ---------------------------------------------------------------------------
// Device functions.

QD_STATUS XPPKbdGetCryptoKey(tDevice* pKeyboard, void* pData, ULONG* pReturnedSize) {
  return LinkKeyFetch(&Kbd(pKeyboard).pLinkKey, pData, pReturnedSize);
}

QD_STATUS XPPKbdGetSetTouchpadConfig(tDevice* pKeyboard, void* /*pData*/, ULONG* pReturnedSize, ULONG ulRead) {
  // No keyboard model names a touchpad register: the block's number would be
  // 0, the reporting flags.
  *pReturnedSize = 0;
  QD_TRACE("XPPKbdGetSetTouchpadConfig - %s of '%s': no touchpad register.\n", ulRead ? "read" : "write",
           DbgDeviceName(pKeyboard));
  return QD_DEVICE_NOT_CAPABLE;
}

QD_STATUS XPPKbdGetKeyboardPlatformMode(tDevice* pKeyboard, void* pData, ULONG* pReturnedSize) {
  *pReturnedSize = 0;
  if (!XPPHasRegister(pKeyboard, kRegUserInterface)) {
    QD_TRACE("Keyboard '%s' does not have UserInterface register (0x%X)", DbgDeviceName(pKeyboard),
             static_cast<unsigned>(kRegUserInterface));
    return QD_DEVICE_NOT_CAPABLE;
  }
  BYTE value[XPP_REPORT_SIZE] = {};
  const QD_STATUS status = XPPGetRegister(pKeyboard, kRegUserInterface, value);
  if (status != QD_SUCCESS) {
    QD_ASSERT(status == QD_SUCCESS);
    return status;
  }
  *pReturnedSize = sizeof(tXppPlatformModeRecord);
  const int iNibble = static_cast<signed char>(value[1]) >> 4;  // -8 to 7
  auto* pRecord = static_cast<tXppPlatformModeRecord*>(pData);
  if (iNibble == 0 || iNibble == 1)
    pRecord->ulMode = 1;
  else if (iNibble == 2)
    pRecord->ulMode = 2;
  else
    QD_ASSERT(iNibble >= 0 && iNibble <= 2);
  return QD_SUCCESS;
}

QD_STATUS XPPKeyGetSetFnKeyState(tDevice* pKeyboard, void* pData, ULONG* pReturnedSize, ULONG ulRead) {
  *pReturnedSize = 0;
  auto* pRecord = static_cast<tXppFnStateRecord*>(pData);
  QD_ASSERT(pRecord->KeyGroup == 0);
  if ((XppCap(pKeyboard, QD_CAP_FKEY) & 0x2) == 0) return QD_DEVICE_NOT_CAPABLE;
  XPPDEVINFO* pInfo = Info(pKeyboard);
  QD_STATUS status = QD_DEVICE_NOT_CAPABLE;
  if (pInfo->XppVersion == 2) {
    ULONG ulIndex = 0;
    status = XPP20GetCachedFeatureIndex(pKeyboard, QD_FID_FN_INVERSION, &ulIndex);
    if (status != QD_SUCCESS) {
      QD_ERROR("could not get feature index for QD_FID_FN_INVERSION");
      return status;
    }
    if (ulRead) {
      BYTE response[XPP20_ANSWER_SIZE] = {};
      ULONG ulLength = sizeof response;
      status = XPP20FeatureFunctionCall(pKeyboard, ulIndex, 0, nullptr, 0, response, &ulLength);
      if (status == QD_SUCCESS) {
        pRecord->ulState = (response[0] & 0x0F) == 1 ? 1 : 0;
        *pReturnedSize = sizeof *pRecord;
      }
    } else {
      const BYTE ucValue = pRecord->ulState != 0 ? 1 : 0;
      pInfo->ucFnInversionState = ucValue;
      status = XPP20FeatureFunctionCall(pKeyboard, ulIndex, 1, &ucValue, 1, nullptr, nullptr);
      // Applied again when the keyboard comes back.
      if (status == QD_DEVICE_NOT_CONNECTED) status = QD_SUCCESS;
    }
    return status;
  }
  BYTE value[XPP_REPORT_SIZE] = {};
  if (ulRead) {
    status = XPPGetRegister(pKeyboard, kRegFnInversion, value);
    if (status == QD_SUCCESS) {
      pRecord->ulState = value[1] & 0x01;
      *pReturnedSize = sizeof *pRecord;
    }
  } else {
    BYTE mask[XPP_REPORT_SIZE] = {0x00, 0x01, 0x00};
    value[1] = static_cast<BYTE>(pRecord->ulState & 0x01);
    status = XPPSetRegister(pKeyboard, kRegFnInversion, value, mask, 0);
  }
  return status;
}
