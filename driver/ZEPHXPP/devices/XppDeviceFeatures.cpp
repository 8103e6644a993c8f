// Single device features (touchpad, sound, backlight, presence detection),
// the mouse's high-resolution wheel and the mode of a wheel with several
// modes. The features and the wheel resolution live in bits of the feature
// register; the wheel mode in its own register; a protocol 2.0 mouse keeps
// its wheel resolution in a feature of its own.
#include <cstring>

#include "DbgTrace.h"
#include "XppDeviceFeatures.h"
#include "XppRegSettings.h"
#include "XppRegister.h"
#include "XppXrp20.h"

namespace {

// Register slots (XPP_NAMED_REGISTERS order).
constexpr ULONG kSlotFeatures = 1;   // 0x01
constexpr ULONG kSlotWheelMode = 11; // 0x56

// Feature bits of the feature register, read as a 32-bit word whose bytes
// 0 to 2 are its parameter bytes.
constexpr ULONG kBitTouchpad = 1u << 17;
constexpr ULONG kBitSound = 1u << 16;
constexpr ULONG kBitPresence = 1u << 21;
constexpr ULONG kBitWheelResolution = 1u << 6;

// QD_GET_DEVICE_FEATURE, QD_SET_DEVICE_FEATURE.
struct tFeatureRequest {
  ULONG ulSize;
  ULONG ulFeatureId;
  ULONG ulValue;  // 0 off, anything else on
  ULONG ulReserved;
};
constexpr ULONG kFeatureTouchpadDisable = 1;
constexpr ULONG kFeatureSoundDisable = 2;
constexpr ULONG kFeatureBacklight = 3;
constexpr ULONG kFeaturePresenceDisable = 4;
constexpr ULONG kFeatureRecordSize = sizeof(tFeatureRequest);
constexpr ULONG kWheelModeRecordSize = 20;

// QD_GET_3GWHEEL_STATE, QD_SET_3GWHEEL_STATE.
struct tWheelModeRecord {
  ULONG ulSize;
  ULONG Mode;  // 1 to 8
  ULONG Param1;
  ULONG Param2;
  ULONG Reserved;
};
static_assert(sizeof(tWheelModeRecord) == kWheelModeRecordSize);

// QD_GET_MOUSE_WHEEL_RESOLUTION, QD_SET_MOUSE_WHEEL_RESOLUTION.
struct tWheelResolutionRequest {
  ULONG ulSize;
  ULONG ulResolution;  // 1 or 2: high resolution on
};

// What the backlight functions read and write.
struct tBacklightRecord {
  ULONG ulSize;
  ULONG ulMode;
  ULONG ulTimeout;
  ULONG ulIntensity;
};
static_assert(sizeof(tBacklightRecord) == 16);

UCHAR RegisterOf(tDevice* pDevice, ULONG ulSlot) { return XppSlotRegister(XppInfo(pDevice), ulSlot); }

ULONG Word3(const BYTE* p) { return p[0] | (static_cast<ULONG>(p[1]) << 8) | (static_cast<ULONG>(p[2]) << 16); }

void Bytes3(ULONG value, BYTE* p) {
  p[0] = static_cast<BYTE>(value);
  p[1] = static_cast<BYTE>(value >> 8);
  p[2] = static_cast<BYTE>(value >> 16);
}

QD_STATUS ReadFeatureRegister(tDevice* pDevice, ULONG* pValue) {
  BYTE value[XPP_REPORT_SIZE] = {};
  const QD_STATUS status = XPPGetRegister(pDevice, RegisterOf(pDevice, kSlotFeatures), value);
  if (status == QD_SUCCESS) *pValue = Word3(value);
  return status;
}

// Sets or clears one bit of the feature register; the other bits stay.
QD_STATUS WriteFeatureBit(tDevice* pDevice, ULONG ulBit, BOOL bOn) {
  BYTE value[XPP_REPORT_SIZE] = {};
  BYTE mask[XPP_REPORT_SIZE] = {};
  Bytes3(bOn ? ulBit : 0, value);
  Bytes3(ulBit, mask);
  return XPPSetRegister(pDevice, RegisterOf(pDevice, kSlotFeatures), value, mask, 0);
}

ULONG FeatureBit(ULONG ulFeature) {
  switch (ulFeature) {
    case kFeatureTouchpadDisable: return kBitTouchpad;
    case kFeatureSoundDisable: return kBitSound;
    case kFeaturePresenceDisable: return kBitPresence;
    default: return 0;
  }
}

QD_STATUS GetFeature(tDevice* pDevice, tFeatureRequest* pRequest) {
  if (pRequest->ulFeatureId == kFeatureBacklight) {
    tBacklightRecord backlight = {sizeof backlight, 0, 0, 0};
    ULONG ulSize = 0;
    const QD_STATUS status = XPPGetBacklightSettings(pDevice, &backlight, &ulSize);
    pRequest->ulValue = backlight.ulMode;
    QD_TRACE("XPPGetFeature - QD_FEATURE_BACKLIGHT %d\n", static_cast<int>(pRequest->ulValue));
    return status;
  }
  const ULONG ulBit = FeatureBit(pRequest->ulFeatureId);
  if (!ulBit) return QD_NOT_IMPLEMENTED;
  ULONG ulRegister = 0;
  const QD_STATUS status = ReadFeatureRegister(pDevice, &ulRegister);
  if (status == QD_SUCCESS)
    pRequest->ulValue = (ulRegister & ulBit) ? 1 : 0;
  else if (pRequest->ulFeatureId != kFeaturePresenceDisable)
    pRequest->ulValue = 0;
  if (pRequest->ulFeatureId == kFeaturePresenceDisable)
    QD_TRACE("XPPGetFeature - QD_FEATURE_DISABLE_PSDET %d\n", static_cast<int>(pRequest->ulValue));
  return status;
}

QD_STATUS SetFeature(tDevice* pDevice, const tFeatureRequest* pRequest) {
  const BOOL bOn = pRequest->ulValue != 0;
  if (pRequest->ulFeatureId == kFeatureBacklight) {
    tBacklightRecord backlight = {sizeof backlight, static_cast<ULONG>(bOn), 0, 0};
    ULONG ulSize = 0;
    const QD_STATUS status = XPPSetBacklightMode(pDevice, &backlight, &ulSize);
    QD_TRACE("XPPSetFeature - QD_FEATURE_BACKLIGHT status = 0x%08x\n", static_cast<unsigned>(status));
    return status;
  }
  const ULONG ulBit = FeatureBit(pRequest->ulFeatureId);
  if (!ulBit) return QD_NOT_IMPLEMENTED;
  const QD_STATUS status = WriteFeatureBit(pDevice, ulBit, bOn);
  if (pRequest->ulFeatureId == kFeaturePresenceDisable)
    QD_TRACE("XPPSetFeature - QD_FEATURE_DISABLE_PSDET status = 0x%08x\n", static_cast<unsigned>(status));
  return status;
}

bool IsHigh(ULONG ulResolution) { return ulResolution == 1 || ulResolution == 2; }

QD_STATUS SetHighResolution(tDevice* pDevice, BOOL bTarget) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  switch (pInfo->XppVersion) {
    case 1:
      QD_TRACE("XPPGetSetWheelResolution - bEnableWheelResolution is %d\n", static_cast<int>(bTarget));
      return WriteFeatureBit(pDevice, kBitWheelResolution, bTarget);
    case 2: {
      ULONG ulIndex = 0;
      QD_STATUS status = XPP20GetCachedFeatureIndex(pDevice, XPP20_FID_HIRES_SCROLLING, &ulIndex);
      if (status != QD_SUCCESS) return status;
      pInfo->ucHiResScrollingState = bTarget ? 1 : 0;
      const BYTE parameter = bTarget ? 1 : 0;
      status = XPP20FeatureFunctionCall(pDevice, ulIndex, 1, &parameter, 1, nullptr, nullptr);
      // A device out of range takes the state at its reconnection.
      return status == QD_DEVICE_NOT_CONNECTED ? QD_SUCCESS : status;
    }
    default:
      QD_ERROR("(SET) Unsupported XRP version (%d)", static_cast<int>(pInfo->XppVersion));
      return QD_INTERNAL_ERROR;
  }
}

// Mode 1 to 8, the parameter bytes of the wheel-mode register.
void WheelModeToRegister(const tWheelModeRecord* pRecord, BYTE* p) {
  p[0] = static_cast<BYTE>(pRecord->Mode & 0x0F);
  switch (pRecord->Mode) {
    case 5:
    case 6:
      p[1] = static_cast<BYTE>(pRecord->Param2 / 15);
      p[2] = static_cast<BYTE>(pRecord->Param1 / 15);
      break;
    case 7: p[1] = static_cast<BYTE>(((pRecord->Param2 << 4) & 0xF0) | (pRecord->Param1 & 0x0F)); break;
    case 8: p[1] = static_cast<BYTE>(pRecord->Param1 & 0x0F); break;
    default: break;
  }
}

void WheelModeFromRegister(const BYTE* p, tWheelModeRecord* pRecord) {
  pRecord->Mode = p[0] & 0x0F;
  pRecord->Param1 = pRecord->Param2 = pRecord->Reserved = 0;
  switch (pRecord->Mode) {
    case 5:
    case 6:
      pRecord->Param1 = p[2] * 15u;
      pRecord->Param2 = p[1] * 15u;
      break;
    case 7:
      pRecord->Param1 = p[1] & 0x0Fu;
      pRecord->Param2 = (p[1] >> 4) & 0x0Fu;
      break;
    case 8: pRecord->Param1 = p[1] & 0x0Fu; break;
    default: break;
  }
}

bool ValidWheelMode(ULONG ulMode) { return ulMode >= 1 && ulMode <= 8; }

}  // namespace

QD_STATUS XPPGetSetFeature(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulGet) {
  auto* pRequest = static_cast<tFeatureRequest*>(pData);
  if (ulGet)
    QD_TRACE("XPPGetSetFeature - Get:%d\n", static_cast<int>(ulGet));
  else
    QD_TRACE("XPPGetSetFeature - Get:%d - Feature:0x%X - Value:0x%X.\n", static_cast<int>(ulGet),
             static_cast<unsigned>(pRequest->ulFeatureId), static_cast<unsigned>(pRequest->ulValue));
  QD_STATUS status;
  if (ulGet) {
    *pReturnedSize = kFeatureRecordSize;
    status = GetFeature(pDevice, pRequest);
  } else {
    *pReturnedSize = 0;
    status = SetFeature(pDevice, pRequest);
  }
  QD_TRACE("XPPGetSetFeature - Exit 0x%08X.\n", static_cast<unsigned>(status));
  return status;
}

QD_STATUS XPPGetSetWheelResolution(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulGet, ULONG ulPass) {
  QD_TRACE("XPPGetSetWheelResolution - Entry. bGet is %d\n", static_cast<int>(ulGet));
  *pReturnedSize = 0;
  // The device manager answers the reads from the device record.
  if (ulGet) return QD_SUCCESS;
  const auto* pRequest = static_cast<const tWheelResolutionRequest*>(pData);
  const BOOL bCurrent = IsHigh(pDevice->mse.ulWheelResolution);
  const BOOL bRequested = IsHigh(pRequest->ulResolution);
  BOOL bTarget;
  switch (ulPass) {
    case 1: return QD_SUCCESS;
    case 2: bTarget = bRequested; break;
    case 3: bTarget = bCurrent; break;
    default: QD_ASSERT(0); return QD_SUCCESS;
  }
  QD_STATUS status = QD_SUCCESS;
  if (bRequested != bCurrent) status = SetHighResolution(pDevice, bTarget);
  QD_TRACE("XPPGetSetWheelResolution - Exit - status = %08X, bEnableWheelResolution = %d\n",
           static_cast<unsigned>(status), static_cast<int>(bTarget));
  return status;
}

QD_STATUS XPPGetSet3GWheelState(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulGet) {
  auto* pRecord = static_cast<tWheelModeRecord*>(pData);
  QD_TRACE("XPPGetSet3GWheelState - Get:%d - Mode:0x%X - Param1:%d, Param2:%d.\n", static_cast<int>(ulGet),
           static_cast<unsigned>(pRecord->Mode), static_cast<int>(pRecord->Param1), static_cast<int>(pRecord->Param2));
  *pReturnedSize = 0;
  QD_STATUS status;
  BYTE value[XPP_REPORT_SIZE] = {};
  if (ulGet) {
    status = XPPGetRegister(pDevice, RegisterOf(pDevice, kSlotWheelMode), value);
    if (status == QD_SUCCESS) {
      WheelModeFromRegister(value, pRecord);
      if (ValidWheelMode(pRecord->Mode))
        *pReturnedSize = kWheelModeRecordSize;
      else
        status = QD_DEVICE_RETURNED_INVALID_DATA;
    }
  } else if (!ValidWheelMode(pRecord->Mode)) {
    status = QD_INVALID_PARAMETER;
  } else {
    WheelModeToRegister(pRecord, value);
    status = XPPSetRegister(pDevice, RegisterOf(pDevice, kSlotWheelMode), value, nullptr, 0);
  }
  QD_TRACE("XPPGetSetFeature - Exit 0x%08X.\n", static_cast<unsigned>(status));
  return status;
}
