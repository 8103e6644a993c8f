// The feature scanners of a probe: each reads its feature, stores what it
// read in a new feature record and, during a probe, adds what the feature
// says of the device to the probe model (name and type, the firmware's cache
// path, capability words, minterm flags and key sequences, spread over child
// models of the right device type). Also the firmware reading outside a
// probe, which names a device's feature cache file.
#include <cstdio>

#include "DbgTrace.h"
#include "DrvMainData.h"
#include "QdCapabilities.h"
#include "XppModule.h"
#include "XppXrp20.h"

namespace {

constexpr ULONG kTypeMouse = QD_DEVICETYPE_MOUSE;
constexpr ULONG kTypeKeyboard = QD_DEVICETYPE_KEYBOARD;

const tReprogControl kReprogControls[] = {
    {0x01, 0x07, 2, 0x80, nullptr},
    {0x08, 0x08, 2, 0x800, "0xF00008,0x2B+0xE2,EVT#0xF00008+0xE2,JMP#0x2"},
    {0x09, 0x0B, 2, 0x80, nullptr},
    {0x0C, 0x0C, 2, 0x800, "0xF0000C,0x3D+0xE2,EVT#0xF0000C+0xE2"},
    {0x0D, 0x13, 2, 0x80, nullptr},
    {0x14, 0x14, 2, 0x800, "0xF00014,0x1D+0xE0,EVT#0xF01014+0xE0,EVT#0xF00014"},
    {0x15, 0x15, 2, 0x800, nullptr},
    {0x16, 0x16, 2, 0x800, "0xF00016,0x1C+0xE0,EVT#0xF01016+0xE0,EVT#0xF00016"},
    {0x17, 0x17, 2, 0x800, nullptr},
    {0x18, 0x18, 2, 0x800, "0xF00018,0x13+0xE0,EVT#0xF01018+0xE0,EVT#0xF00018"},
    {0x19, 0x19, 2, 0x800, nullptr},
    {0x1A, 0x1A, 2, 0x800, "0xF0001A,0x16+0xE0,EVT#0xF0101A+0xE0,EVT#0xF0001A"},
    {0x1B, 0x1F, 2, 0x800, nullptr},
    {0x20, 0x20, 2, 0x80, nullptr},
    {0x21, 0x21, 2, 0x800, nullptr},
    {0x22, 0x22, 2, 0x80, nullptr},
    {0x23, 0x23, 2, 0x800, "0xF00023,0x0A+0xE3,0xE3,EVT#0xF00023"},
    {0x24, 0x24, 2, 0x80, nullptr},
    {0x25, 0x25, 2, 0x800, "0xF00025,0x10+0xE1+0xE3,0xE1+0xE3,EVT#0xF00025"},
    {0x26, 0x26, 2, 0x80, nullptr},
    {0x27, 0x27, 2, 0x800, "0xF00027,0x10+0xE3,0xE3,EVT#0xF00027"},
    {0x28, 0x28, 2, 0x80, nullptr},
    {0x29, 0x29, 2, 0x800, nullptr},
    {0x2A, 0x2A, 2, 0x80, nullptr},
    {0x2B, 0x2B, 2, 0x800, nullptr},
    {0x2C, 0x2E, 2, 0x80, nullptr},
    {0x2F, 0x2F, 2, 0x800, nullptr},
    {0x30, 0x32, 2, 0x80, nullptr},
    {0x33, 0x33, 2, 0x800, "0xF00033,0x08+0xE3,0xE3,EVT#0xF00033"},
    {0x34, 0x34, 2, 0x10, nullptr},
    {0x35, 0x36, 2, 0x80, nullptr},
    {0x37, 0x3A, 2, 0x800, nullptr},
    {0x3B, 0x3F, 2, 0x80, nullptr},
    {0x40, 0x40, 2, 0x400, nullptr},
    {0x41, 0x43, 2, 0x80, nullptr},
    {0x44, 0x44, 2, 0x800, nullptr},
    {0x45, 0x45, 1, 0, "0xF00045,0xFF+0xE0,EVT#0xF01045+0xE0,EVT#0xF00045"},
    {0x46, 0x46, 2, 0x800, "0xF00046,0x57+0xE0,EVT#0xF01046+0xE0,EVT#0xF00046"},
    {0x47, 0x47, 2, 0x80, nullptr},
    {0x48, 0x48, 1, 0, "0xF00048,0x01+0xE0,EVT#0xF01048+0xE0,EVT#0xF00048"},
    {0x49, 0x49, 2, 0x800, "0xF00049,0x56+0xE0,EVT#0xF01049+0xE0,EVT#0xF00049"},
    {0x4A, 0x4B, 2, 0x80, nullptr},
    {0x4C, 0x4F, 2, 0x800, nullptr},
    {0x50, 0x53, 1, 0x40, nullptr},
    {0x54, 0x54, 2, 0x80, nullptr},
    {0x55, 0x55, 2, 0x800, "0xF00055,0x50+0xE2+0xE3,0xE2+0xE3,EVT#0xF00055"},
    {0x56, 0x56, 1, 0x40, nullptr},
    {0x57, 0x57, 2, 0x80, nullptr},
    {0x58, 0x58, 2, 0x800, "0xF00058,0x4F+0xE2+0xE3,0xE2+0xE3,EVT#0xF00058"},
    {0x59, 0x6D, 1, 0x40, nullptr},
    {0x6E, 0x6E, 2, 0x800, "0xF0006E,0x07+0xE3,0xE3,EVT#0xF0006E"},
    {0x6F, 0x6F, 2, 0x800, "0xF0006F,0x0F+0xE3,0xE3,EVT#0xF0006F"},
};

QD_STATUS Call(tDevice* pDevice, ULONG ulIndex, ULONG ulFunction, const BYTE* pParameters, ULONG ulLength,
               BYTE (&answer)[XPP20_ANSWER_SIZE], ULONG* pulLength = nullptr) {
  return XppCallFeature(pDevice, ulIndex, ulFunction, pParameters, ulLength, answer, pulLength);
}

QD_STATUS CallByte(tDevice* pDevice, ULONG ulIndex, ULONG ulFunction, ULONG ulByte,
                   BYTE (&answer)[XPP20_ANSWER_SIZE], ULONG* pulLength = nullptr) {
  const BYTE ucByte = static_cast<BYTE>(ulByte);
  return Call(pDevice, ulIndex, ulFunction, &ucByte, 1, answer, pulLength);
}

void ReadEntity(const BYTE (&a)[XPP20_ANSWER_SIZE], tFirmwareEntity* pEntity) {
  *pEntity = {};
  pEntity->ulType = a[0] & 0x0F;
  if (pEntity->ulType == 2) {
    pEntity->usNumber = a[1];
    return;
  }
  memcpy(pEntity->sPrefix, a + 1, 3);
  pEntity->usNumber = static_cast<USHORT>(a[4] << 8 | a[5]);
  pEntity->usBuild = static_cast<USHORT>(a[6] << 8 | a[7]);
  pEntity->ucByte8 = a[8];
  memcpy(pEntity->Rest, a + 9, sizeof pEntity->Rest);
}

// The child model of the type, null without a probe model (or room).
tProbeModel* Child(tProbeModel* pModel, ULONG ulType) {
  return pModel ? GetDeviceTypeSpecificProbeInfo(ulType, pModel) : nullptr;
}

ULONG Flag(BYTE value, BYTE bit) { return (value & bit) ? 1 : 0; }

}  // namespace

QD_STATUS XppCallFeature(tDevice* pDevice, ULONG ulIndex, ULONG ulFunction, const BYTE* pParameters, ULONG ulLength,
                         BYTE* pAnswer, ULONG* pulLength) {
  memset(pAnswer, 0, XPP20_ANSWER_SIZE);
  ULONG ulAnswer = XPP20_ANSWER_SIZE;
  const QD_STATUS status =
      XPP20FeatureFunctionCall(pDevice, ulIndex, ulFunction, pParameters, ulLength, pAnswer, &ulAnswer);
  if (pulLength) *pulLength = status == QD_SUCCESS ? ulAnswer : 0;
  return status;
}

const tReprogControl* XppReprogControl(ULONG ulControlId) {
  for (const tReprogControl& row : kReprogControls)
    if (ulControlId >= row.usFirstId && ulControlId <= row.usLastId) return &row;
  return nullptr;
}

tFeatureRecord* NewFeatureRecord(ULONG ulIndex, ULONG ulFeatureId, ULONG ulPayloadSize) {
  const ULONG ulSize = sizeof(tFeatureRecord) + ulPayloadSize;
  auto* pRecord = static_cast<tFeatureRecord*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, ulSize));
  if (!pRecord) {
    QD_ERROR("No memory for a record of %d bytes.", static_cast<int>(ulSize));
    return nullptr;
  }
  pRecord->ulSize = ulSize;
  pRecord->ulFeatureId = ulFeatureId;
  pRecord->ulFlags = ulIndex & FEATURE_FLAG_INDEX_MASK;
  pRecord->ulInfo = 0xFFFF;
  return pRecord;
}

void XppFreeRecord(tFeatureRecord* pRecord) {
  if (pRecord) HeapFree(g_hHeap, 0, pRecord);
}

tFeatureRecord* XPP20ScanFeature(tDevice* pDevice, ULONG ulIndex, ULONG ulFeatureId, tProbeModel* pModel,
                                 QD_STATUS* pStatus) {
  const tXpp20Handler* pEntry = XPP20FindHandler(ulFeatureId);
  if (!pEntry->Scan) return nullptr;
  return pEntry->Scan(pDevice, ulIndex, ulFeatureId, pModel, pStatus);
}

// ---------------------------------------------------------------------------
// Firmware.

tFeatureRecord* XPP20ScanIFirmwareVersion(tDevice* pDevice, ULONG ulIndex, ULONG ulFeatureId, tProbeModel* pModel,
                                          QD_STATUS* pStatus) {
  QD_TRACE("entry");
  BYTE a[XPP20_ANSWER_SIZE];
  QD_STATUS status = Call(pDevice, ulIndex, 0, nullptr, 0, a);
  const ULONG ulCount = status == QD_SUCCESS ? a[0] : 0;
  tFeatureRecord* pRecord = NewFeatureRecord(ulIndex, ulFeatureId, sizeof(ULONG) + ulCount * sizeof(tFirmwareEntity));
  if (pRecord) {
    XppRecordWords(pRecord)[0] = ulCount;
    auto* pEntities = reinterpret_cast<tFirmwareEntity*>(XppRecordPayload(pRecord) + sizeof(ULONG));
    for (ULONG i = 0; i < ulCount && status == QD_SUCCESS; ++i) {
      status = CallByte(pDevice, ulIndex, 1, i, a);
      if (status != QD_SUCCESS) break;
      ReadEntity(a, &pEntities[i]);
      if (pEntities[i].ulType != XPP20_FW_MAIN_APPLICATION || !pModel) continue;
      if (pModel->sCachePath[0]) {
        QD_WARN("Overwriting the cache path again (Previous:'%s').", pModel->sCachePath);
        pModel->sCachePath[0] = '\0';
      }
      BuildFeatureCachePath(pModel->sCachePath, sizeof pModel->sCachePath, XppInfo(pDevice)->ulProductID,
                            &pEntities[i]);
      QD_TRACE("probed feature cache path is %s", pModel->sCachePath);
    }
  }
  *pStatus = status;
  QD_TRACE("exit");
  return pRecord;
}

QD_STATUS XPP20GetFirmwareVersionCacheName(tDevice* pDevice, ULONG ulProductId, char* sPath, ULONG ulPathSize) {
  QD_TRACE("entry");
  // What no main application entity names stays empty.
  char sFound[MAX_PATH] = {};
  ULONG ulIndex = 0;
  QD_STATUS status = XPP20QueryFeatureIndex(pDevice, XPP20_FID_FIRMWARE, &ulIndex);
  if (status != QD_SUCCESS) {
    QD_WARN("could not get index of XPP20_iFirmwareVersion, status=0x%x", static_cast<unsigned>(status));
  } else {
    QD_TRACE("Feature index of XPP20_iFirmwareVersion is %d", static_cast<int>(ulIndex));
    BYTE a[XPP20_ANSWER_SIZE];
    status = Call(pDevice, ulIndex, 0, nullptr, 0, a);
    if (status != QD_SUCCESS) {
      QD_WARN("could not get fw entity count, status=0x%x", static_cast<unsigned>(status));
    } else {
      const ULONG ulCount = a[0];
      for (ULONG i = 0; i < ulCount; ++i) {
        QD_TRACE("item %d", static_cast<int>(i));
        status = CallByte(pDevice, ulIndex, 1, i, a);
        if (status != QD_SUCCESS) {
          QD_WARN("could not get FW entity %d info, status=0x%x", static_cast<int>(i), static_cast<unsigned>(status));
          continue;
        }
        tFirmwareEntity entity;
        ReadEntity(a, &entity);
        if (entity.ulType != XPP20_FW_MAIN_APPLICATION) continue;
        QD_TRACE("QD_FINFO_MAIN_APPLICATION");
        BuildFeatureCachePath(sFound, sizeof sFound, ulProductId, &entity);
        QD_TRACE("got FW cache path %s", sFound);
        break;
      }
    }
  }
  if (ulPathSize) snprintf(sPath, ulPathSize, "%s", sFound);
  QD_TRACE("exit, got %s", sFound);
  return status;
}

// ---------------------------------------------------------------------------
// Name and type.

tFeatureRecord* XPP20ScanIDeviceNameAndType(tDevice* pDevice, ULONG ulIndex, ULONG ulFeatureId, tProbeModel* pModel,
                                            QD_STATUS* pStatus) {
  QD_TRACE("entry");
  tFeatureRecord* pRecord = NewFeatureRecord(ulIndex, ulFeatureId, sizeof(tNameAndType));
  if (!pRecord) {
    *pStatus = QD_LOW_RESOURCES;
    return nullptr;
  }
  auto* pPayload = reinterpret_cast<tNameAndType*>(XppRecordPayload(pRecord));
  BYTE a[XPP20_ANSWER_SIZE];
  QD_STATUS status = Call(pDevice, ulIndex, 0, nullptr, 0, a);
  if (status != QD_SUCCESS) {
    QD_WARN("Got incomplete device name");
    *pStatus = status;
    QD_TRACE("exit");
    return pRecord;
  }
  ULONG ulLength = a[0];
  if (ulLength >= XPP20_NAME_SIZE) {
    QD_WARN("Device reported name large than our buffer (%d)", static_cast<int>(ulLength));
    ulLength = XPP20_NAME_SIZE - 1;
  }
  ULONG ulOffset = 0;
  while (ulOffset < ulLength) {
    ULONG ulAnswer = 0;
    status = CallByte(pDevice, ulIndex, 1, ulOffset, a, &ulAnswer);
    // The characters of this piece end at the first NUL; a piece without
    // any would be asked for again and again.
    ULONG ulChars = 0;
    while (ulChars < ulAnswer && ulChars < ulLength - ulOffset && a[ulChars] != 0) ++ulChars;
    if (status != QD_SUCCESS || ulChars == 0) {
      QD_WARN("Got incomplete device name");
      break;
    }
    memcpy(pPayload->sName + ulOffset, a, ulChars);
    ulOffset += ulChars;
  }
  pPayload->sName[ulOffset] = '\0';
  if (pModel) {
    if (pModel->sName[0]) QD_WARN("Overwriting the device name (Previous:'%s').", pModel->sName);
    snprintf(pModel->sName, sizeof pModel->sName, "%s", pPayload->sName);
    XppSanitizeName(pModel->sName);
  }
  const QD_STATUS typeStatus = Call(pDevice, ulIndex, 2, nullptr, 0, a);
  if (typeStatus == QD_SUCCESS) {
    status = typeStatus;
    pPayload->ulDeviceType = a[0];
    ULONG ulType = 0;
    switch (a[0]) {
      case 0: case 1: case 2: case 6: ulType = kTypeKeyboard; break;
      case 3: case 4: case 5: ulType = kTypeMouse; break;
      case 7: ulType = QD_DEVICETYPE_RECEIVER; break;
      default:
        QD_WARN("Unsupported device (%s). Type is %d", pPayload->sName, a[0]);
        XppFreeRecord(pRecord);
        *pStatus = typeStatus;
        return nullptr;
    }
    if (pModel) pModel->ulDeviceType = ulType;
  } else {
    status = typeStatus;
  }
  *pStatus = status;
  QD_TRACE("exit");
  return pRecord;
}

// ---------------------------------------------------------------------------
// Battery.

tFeatureRecord* XPP20ScanIBatteryStatus(tDevice* pDevice, ULONG ulIndex, ULONG ulFeatureId, tProbeModel* pModel,
                                        QD_STATUS* pStatus) {
  QD_TRACE("entry");
  tFeatureRecord* pRecord = NewFeatureRecord(ulIndex, ulFeatureId, 6 * sizeof(ULONG));
  BYTE a[XPP20_ANSWER_SIZE];
  const QD_STATUS status = Call(pDevice, ulIndex, 1, nullptr, 0, a);
  *pStatus = status;
  if (status == QD_SUCCESS && pRecord) {
    const ULONG ulLevels = a[0];
    const ULONG ulUnit = a[2] >> 5;
    const ULONG ulCount = (a[2] & 0x1F) * 256u + a[3];
    ULONG ulSeconds = 0;
    static constexpr ULONG kUnitSeconds[8] = {0, 0, 0, 1, 60, 3600, 86400, 31536000};
    if (ulUnit < 2) {
      QD_ERROR("Nominal Battery time unit is too small to be correct (%d,%d)", static_cast<int>(ulCount),
               static_cast<int>(ulUnit));
    } else if (ulUnit == 2) {
      ulSeconds = ulCount / 1000;
      QD_WARN("Nominal battery life seem very short. (%d milliseconds)", static_cast<int>(ulCount));
    } else {
      ulSeconds = ulCount * kUnitSeconds[ulUnit];
    }
    const ULONG ulCritical = a[4];
    ULONG* pWords = XppRecordWords(pRecord);
    pWords[0] = ulLevels;
    pWords[1] = Flag(a[1], 0x01);
    pWords[2] = Flag(a[1], 0x02);
    pWords[3] = Flag(a[1], 0x04);
    pWords[4] = ulSeconds;
    pWords[5] = ulCritical;
    if (pModel) {
      ULONG ulWord = 0x07000001;
      static constexpr ULONG kByLevels[10] = {0, 0, 0x07000007, 0x0700000F, 0x0700001F, 0x0700003F, 0x0700007F,
                                              0x070000FF, 0x070000FF, 0x070000FF};
      if (ulLevels >= 2 && ulLevels <= 9)
        ulWord = kByLevels[ulLevels];
      else
        QD_ERROR("Invalid # if levels (%d).", static_cast<int>(ulLevels));
      if (pWords[3]) ulWord |= 0x100;
      ulWord |= ((ulCritical * ulLevels / 100) & 0xF) << 20;
      if (pWords[2]) ulWord |= 0x80000000u;
      pModel->CapsList[QD_CAP_BAT] = ulWord;
    }
  }
  QD_TRACE("exit");
  return pRecord;
}

// ---------------------------------------------------------------------------
// Reprogrammable controls.

tFeatureRecord* XPP20ScanIReprogControls(tDevice* pDevice, ULONG ulIndex, ULONG ulFeatureId, tProbeModel* pModel,
                                         QD_STATUS* pStatus) {
  QD_TRACE("entry");
  BYTE a[XPP20_ANSWER_SIZE];
  QD_STATUS status = Call(pDevice, ulIndex, 0, nullptr, 0, a);
  const ULONG ulCount = status == QD_SUCCESS ? a[0] : 0;
  tFeatureRecord* pRecord = NewFeatureRecord(ulIndex, ulFeatureId, sizeof(ULONG) + ulCount * 4 * sizeof(ULONG));
  if (pRecord) {
    ULONG* pWords = XppRecordWords(pRecord);
    pWords[0] = ulCount;
    for (ULONG i = 0; i < ulCount && status == QD_SUCCESS; ++i) {
      status = CallByte(pDevice, ulIndex, 1, i, a);
      if (status != QD_SUCCESS) break;
      const ULONG ulId = a[0] << 8 | a[1];
      const ULONG ulSecond = a[2] << 8 | a[3];
      const BYTE f = a[4];
      ULONG ulKind = 0;
      if (f & 0x01)
        ulKind = 0;
      else if ((f & 0x02) && (f & 0x08))
        ulKind = 3;
      else if (f & 0x02)
        ulKind = 2;
      else if (f & 0x04)
        ulKind = 1;
      ULONG* pControl = pWords + 1 + 4 * i;
      pControl[0] = ulKind;
      pControl[1] = Flag(f, 0x10);
      pControl[2] = ulId;
      pControl[3] = ulSecond;
      const tReprogControl* pRow = pModel ? XppReprogControl(ulId) : nullptr;
      tProbeModel* pTarget = pRow ? Child(pModel, pRow->ulDeviceType) : nullptr;
      if (!pTarget) continue;
      pTarget->ulMinterm |= pRow->ulMinterm;
      if (!pRow->sKeySequence) continue;
      auto* pNode = static_cast<tKeySequenceNode*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, sizeof(tKeySequenceNode)));
      if (!pNode) {
        QD_ERROR("memory allocation failed");
        continue;
      }
      snprintf(pNode->sText, sizeof pNode->sText, "%s", pRow->sKeySequence);
      pNode->pNext = pTarget->pKeySequences;
      pTarget->pKeySequences = pNode;
      QD_TRACE("added key sequence '%s'", pNode->sText);
    }
  }
  *pStatus = status;
  QD_TRACE("exit");
  return pRecord;
}

// ---------------------------------------------------------------------------
// Pointing, keyboard and unknown features.

tFeatureRecord* XPP20ScanIVerticalScrolling(tDevice* pDevice, ULONG ulIndex, ULONG ulFeatureId, tProbeModel* pModel,
                                            QD_STATUS* pStatus) {
  QD_TRACE("entry");
  tProbeModel* pMouse = Child(pModel, kTypeMouse);
  if (pMouse) pMouse->CapsList[QD_CAP_MROL] = 1;
  tFeatureRecord* pRecord = NewFeatureRecord(ulIndex, ulFeatureId, 3 * sizeof(ULONG));
  BYTE a[XPP20_ANSWER_SIZE];
  *pStatus = Call(pDevice, ulIndex, 0, nullptr, 0, a);
  if (*pStatus == QD_SUCCESS && pRecord) {
    for (ULONG i = 0; i < 3; ++i) XppRecordWords(pRecord)[i] = a[i];
    if (a[0] == 3 && pMouse) {
      pMouse->CapsList[QD_CAP_TGW] |= 0x100;
      pMouse->ulMinterm |= 0x200;
    }
  }
  QD_TRACE("exit");
  return pRecord;
}

tFeatureRecord* XPP20ScanIHiResScrolling(tDevice* pDevice, ULONG ulIndex, ULONG ulFeatureId, tProbeModel* pModel,
                                         QD_STATUS* pStatus) {
  QD_TRACE("entry");
  tFeatureRecord* pRecord = NewFeatureRecord(ulIndex, ulFeatureId, sizeof(ULONG));
  BYTE a[XPP20_ANSWER_SIZE];
  *pStatus = Call(pDevice, ulIndex, 0, nullptr, 0, a);
  if (*pStatus == QD_SUCCESS && pRecord) {
    XppRecordWords(pRecord)[0] = a[1];
    if (tProbeModel* pMouse = Child(pModel, kTypeMouse)) {
      pMouse->CapsList[QD_CAP_TGW] = (pMouse->CapsList[QD_CAP_TGW] & ~0x00FF0000u) | static_cast<ULONG>(a[1]) << 16;
      pMouse->ulMinterm |= 0x200;
    }
  }
  QD_TRACE("exit");
  return pRecord;
}

tFeatureRecord* XPP20ScanIMousePointer(tDevice* pDevice, ULONG ulIndex, ULONG ulFeatureId, tProbeModel* pModel,
                                       QD_STATUS* pStatus) {
  QD_TRACE("entry");
  tFeatureRecord* pRecord = NewFeatureRecord(ulIndex, ulFeatureId, 5 * sizeof(ULONG));
  BYTE a[XPP20_ANSWER_SIZE];
  *pStatus = Call(pDevice, ulIndex, 0, nullptr, 0, a);
  if (*pStatus == QD_SUCCESS && pRecord) {
    ULONG* pWords = XppRecordWords(pRecord);
    pWords[0] = a[2] & 0x03;
    pWords[1] = Flag(a[2], 0x04);
    pWords[2] = Flag(a[2], 0x08);
    pWords[3] = a[3];
    pWords[4] = a[0] * 256u + a[1];
    if (tProbeModel* pMouse = Child(pModel, kTypeMouse)) pMouse->ulMinterm |= 0x200;
  }
  QD_TRACE("exit");
  return pRecord;
}

tFeatureRecord* XPP20ScanIFnInversion(tDevice* /*pDevice*/, ULONG ulIndex, ULONG ulFeatureId, tProbeModel* pModel,
                                      QD_STATUS* pStatus) {
  QD_TRACE("entry");
  if (tProbeModel* pKeyboard = Child(pModel, kTypeKeyboard)) pKeyboard->CapsList[QD_CAP_FKEY] |= 2;
  *pStatus = QD_SUCCESS;
  QD_TRACE("exit");
  return NewFeatureRecord(ulIndex, ulFeatureId, 0);
}

tFeatureRecord* XPP20ScanIEncryption(tDevice* pDevice, ULONG ulIndex, ULONG ulFeatureId, tProbeModel* pModel,
                                     QD_STATUS* pStatus) {
  QD_TRACE("entry");
  Child(pModel, kTypeKeyboard);
  tFeatureRecord* pRecord = NewFeatureRecord(ulIndex, ulFeatureId, sizeof(ULONG));
  BYTE a[XPP20_ANSWER_SIZE];
  *pStatus = Call(pDevice, ulIndex, 0, nullptr, 0, a);
  if (*pStatus == QD_SUCCESS && pRecord) XppRecordWords(pRecord)[0] = a[0];
  QD_TRACE("exit");
  return pRecord;
}

tFeatureRecord* XPP20ScanIKeyboardLayout(tDevice* pDevice, ULONG ulIndex, ULONG ulFeatureId, tProbeModel* pModel,
                                         QD_STATUS* pStatus) {
  QD_TRACE("entry");
  if (tProbeModel* pKeyboard = Child(pModel, kTypeKeyboard)) pKeyboard->ulMinterm |= 0x800;
  tFeatureRecord* pRecord = NewFeatureRecord(ulIndex, ulFeatureId, 5 * sizeof(ULONG));
  BYTE a[XPP20_ANSWER_SIZE];
  *pStatus = Call(pDevice, ulIndex, 0, nullptr, 0, a);
  if (*pStatus == QD_SUCCESS && pRecord) {
    static constexpr BYTE kBits[5] = {0x10, 0x08, 0x04, 0x02, 0x01};
    for (ULONG i = 0; i < 5; ++i) XppRecordWords(pRecord)[i] = Flag(a[0], kBits[i]);
  }
  QD_TRACE("exit");
  return pRecord;
}

tFeatureRecord* XPP20ScanUnknownFeature(tDevice* pDevice, ULONG ulIndex, ULONG ulFeatureId, tProbeModel* /*pModel*/,
                                        QD_STATUS* pStatus) {
  QD_TRACE("entry");
  tFeatureRecord* pRecord = NewFeatureRecord(ulIndex, ulFeatureId, 0);
  if (pRecord) pRecord->ulFlags |= FEATURE_FLAG_UNKNOWN;
  ULONG ulInfoIndex = 0;
  QD_STATUS status = XPP20QueryFeatureIndex(pDevice, XPP20_FID_FEATURE_INFO, &ulInfoIndex);
  if (status != QD_SUCCESS) {
    QD_WARN("Can't find iFeatureInfo index.");
  } else {
    const BYTE id[2] = {static_cast<BYTE>(ulFeatureId >> 8), static_cast<BYTE>(ulFeatureId)};
    BYTE a[XPP20_ANSWER_SIZE];
    status = Call(pDevice, ulInfoIndex, 0, id, sizeof id, a);
    if (status == QD_SUCCESS && pRecord && (a[0] || a[1])) pRecord->ulInfo = a[0] * 256u + a[1];
  }
  *pStatus = status;
  QD_TRACE("exit");
  return pRecord;
}
