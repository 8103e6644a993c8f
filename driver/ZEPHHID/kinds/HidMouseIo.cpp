// The mouse kind's device functions: button mapping inside the filter
// driver, and the pointer resolution the driver makes by scaling the
// sensor's counts, as one value or as a list the resolution buttons step
// through (in the driver, or in the mouse's own firmware toggle).
#include <algorithm>
#include <cstring>

#include "DbgTrace.h"
#include "HidMouse.h"
#include "QdCapabilities.h"
#include "QdDevice.h"
#include "QdFunctions.h"
#include "SynchMgr.h"

namespace {

// Set after a successful single-resolution request and cleared by a non-empty list or a return to
// the device's own resolution.
constexpr ULONG kSetThroughXY = 0x20;
// Vouches for dwPrescaler, which packs y in the high 16 bits and x in the low 16;
// HidSpecialButtonFeatures tests the same bit before it writes the stored pair back to the driver.
constexpr ULONG kPrescalerStored = 0x100;
// Tells DropList that there is a table to empty; without this bit it returns at once.
constexpr ULONG kListStored = 0x200;
// Vouches for mrlFlysettingsButtons. A later two-entry list reads it to hand the buttons to the
// firmware toggle.
constexpr ULONG kButtonsStored = 0x400;
constexpr ULONG kHasToggle = 0x80000000u;  // of RCB
// Masks off the top four bits of RES, so that a value with just those bits set counts as no
// resolution support.
constexpr ULONG kResolutionBits = 0x0FFFFFFF;
constexpr ULONG kNoButton = 15;  // of the firmware toggle
constexpr ULONG kMaxButtons = 16;
constexpr ULONG kMaxRemapped = HID_REMAP_ITEMS / 2;  // two items each
constexpr ULONG kListEntries = 16;
// Added to a button number to mean that stepping wraps: 105 is button 5 with wrap. The offset is
// for the shorter button record, which has no flags field.
constexpr ULONG kWrapOffset = 100;

// Supported sensor resolutions by the bit of RES.
constexpr ULONG kSensorTable[] = {100,  200,  300,  400,  500,  600,  700,  800,  900,  1000, 1100, 1200, 1300, 1400,
                                  1500, 1600, 1800, 2000, 2200, 2400, 2600, 2800, 3000, 3200, 3600, 4000, 5700};
constexpr ULONG kSensorEntries = sizeof kSensorTable / sizeof kSensorTable[0];
// The position in the table is the bit number in RES, so inserting or reordering an entry would
// change the meaning of the bits after it. The count must also stay within 32 for the shift in
// HidFindSensorResolution.
static_assert(kSensorEntries == 27);

#pragma pack(push, 4)
// A target equal to the button itself, or 0, means not remapped; the get answers with the button
// itself in that case.
struct tMappingRecord {
  ULONG ulSize, ulButton, ulTarget;
};
struct tResolutionRecord {
  ULONG ulSize, ulResolution, ulSensorResolution, ulReserved;
};
struct tResolutionXYRecord {
  ULONG ulSize, ulResolutionX, ulResolutionY, ulSensorResolution, ulReserved;
};
struct tIndexRecord {
  ULONG ulSize, ulIndex;
};
struct tSensorRecord {
  ULONG ulSize, ulResolution;
};
// Decrease comes before increase here, the reverse of tDpiButtons and tMouseResolutionButtons.
// Both pairs are plain ULONGs, so a swapped pair would compile without a warning.
struct tToggleRecord {
  ULONG ulSize, ulResolutionA, ulResolutionB, ulButtonDecrease, ulButtonIncrease;
};
// The first three fields are bit masks, with bit 0 for button 1, not button numbers. ulWrap
// repeats the bits of those buttons that wrap around at the end of the list.
struct tDpiButtons {
  ULONG ulIncrease, ulDecrease, ulWrap, ulReserved;
};
#pragma pack(pop)

ULONG Res(const tDevice* pDevice) { return HidMouseCap(pDevice, QD_CAP_RES) & kResolutionBits; }
bool ToggleDevice(const tDevice* pDevice) { return (HidMouseCap(pDevice, QD_CAP_RCB) & kHasToggle) != 0; }

// The smallest supported sensor resolution not below R, else the largest
// supported one; 0 when RES marks none. `pTaken` counts the entries walked.
ULONG HidFindSensorResolution(const tDevice* pDevice, ULONG r, ULONG* pTaken = nullptr) {
  // Found bits are removed as the walk goes up, so the loop ends with s at the largest supported
  // entry when nothing reaches r. With 400 and 800 supported, r = 500 gives 800 and r = 1000 gives
  // 800 as well, both with two entries taken.
  ULONG bits = Res(pDevice), s = 0, taken = 0;
  for (ULONG i = 0; bits != 0 && i < kSensorEntries; ++i) {
    if (!(bits & (1u << i))) continue;
    bits &= ~(1u << i);
    s = kSensorTable[i];
    ++taken;
    if (s >= r) break;
  }
  if (pTaken != nullptr) *pTaken = taken;
  return s;
}
// Limits scaling up to ten times the sensor's resolution: a 400 sensor serves requests up to 4000.
// The bound keeps a prescaler at or below 40960, so it fits the 16-bit halves of dwPrescaler, and
// keeps the 32-bit products with HID_SCALE_ONE from overflowing. Refusing s = 0 also protects the
// divisions by s that follow.
bool Usable(ULONG s, ULONG r) { return s != 0 && 10ull * s >= r; }

QD_STATUS Control(tDevice* pDevice, ULONG function, void* pRecord) {
  return g_pDevMgrApi->QD_DeviceControl(pDevice->DUID, function, pRecord);
}
// A dpi of 0 is what the callers send to return the sensor to the device's own resolution.
QD_STATUS SetSensor(tDevice* pDevice, ULONG dpi) {
  tSensorRecord record = {sizeof record, dpi};
  return Control(pDevice, QD_SET_MOUSE_SENSOR_RESOLUTION, &record);
}
// The output is written even when the call fails, and is then whatever the record holds, so
// callers must check the status first.
QD_STATUS GetSensor(tDevice* pDevice, ULONG* pDpi) {
  tSensorRecord record = {sizeof record, 0};
  const QD_STATUS status = Control(pDevice, QD_GET_MOUSE_SENSOR_RESOLUTION, &record);
  *pDpi = record.ulResolution;
  return status;
}
QD_STATUS SetToggle(tDevice* pDevice, ULONG a, ULONG b, ULONG decrease, ULONG increase) {
  tToggleRecord record = {sizeof record, a, b, decrease, increase};
  return Control(pDevice, QD_SET_MOUSE_SENSOR_TOGGLE, &record);
}
// kNoButton for both buttons is also the pattern HidMouseIoGetResolutionList recognises as an
// inactive toggle.
QD_STATUS ToggleOff(tDevice* pDevice) { return SetToggle(pDevice, 0, 0, kNoButton, kNoButton); }

// An entry is a pair of 4.12 scales, x then y, so it takes 8 bytes. With 0 entries nothing but the
// parameter id is sent and pScales may be null.
QD_STATUS SetTable(tDevice* pDevice, const ULONG* pScales, ULONG entries) {
  const QD_STATUS status = HidMouseSetParam(pDevice, ID_PARAMETER_DPI_TABLE, pScales, entries * 2 * sizeof(ULONG));
  if (status != QD_SUCCESS) QD_TRACE("error on SET ID_PARAMETER_DPI_TABLE, Exit %08X.", static_cast<unsigned>(status));
  return status;
}
QD_STATUS SetIndex(tDevice* pDevice, ULONG index) {
  const QD_STATUS status = HidMouseSetParam(pDevice, ID_PARAMETER_DPI_INDEX, &index, sizeof index);
  if (status != QD_SUCCESS) QD_TRACE("error on SET ID_PARAMETER_DPI_INDEX, Exit %08X.", static_cast<unsigned>(status));
  return status;
}

// A list in use gives way to a single resolution: the driver's table
// emptied, the firmware toggle switched off.
void DropList(tDevice* pDevice) {
  // Both driver calls are best effort: their results are ignored and the flags are cleared
  // regardless. The button flag goes too, so a caller that wants to keep the buttons must save it
  // beforehand, as HidMouseIoSetResolution does.
  tDeviceMouse& mse = pDevice->mse;
  if (!(mse.dwSettingsFlags & kListStored)) return;
  SetTable(pDevice, nullptr, 0);
  if (mse.mrlFlysettingsNativeActive) ToggleOff(pDevice);
  mse.mrlFlysettingsNativeActive = FALSE;
  mse.dwSettingsFlags &= ~(kListStored | kButtonsStored);
}

QD_STATUS HidIoSetMouseButtonMapping(tDevice* pDevice, void* pData) {
  auto* r = static_cast<tMappingRecord*>(pData);
  HIDMDEVINFO* pInfo = HidMouseInfo(pDevice);
  // Targets are buttons 1 to 16 (0: not remapped); a wider value must not
  // reach the remap table cut to 16 bits.
  if (r->ulButton < 1 || r->ulButton > kMaxButtons || r->ulTarget > kMaxButtons) return QD_INVALID_PARAMETER;
  // Mapping a button to itself is stored as 0, so it takes up no remap items and is left out of
  // the mask.
  const USHORT target = r->ulTarget == r->ulButton ? 0 : static_cast<USHORT>(r->ulTarget);
  USHORT* targets = pInfo->remap.TargetButtons;
  // An unchanged target ends here, before the lock is taken and the set is sent to the driver
  // again.
  if (targets[r->ulButton - 1] == target) {
    QD_TRACE("no change");
    return QD_SUCCESS;
  }
  // Two remap items each: a ninth button has no room.
  if (target != 0 && targets[r->ulButton - 1] == 0 &&
      std::count_if(targets, targets + kMaxButtons, [](USHORT t) { return t != 0; }) >= static_cast<long>(kMaxRemapped))
    return QD_INVALID_PARAMETER;
  // The mutex covers the rebuild of the remap items and the send, since HidMouseSendSet expects it
  // to be held. It is released before the button features are switched.
  if (!CriticalRegionEnter(pInfo->hHidDataMutex, nullptr)) {
    QD_ERROR("Failed to get hHidDataMutex.");
    return QD_MUTEX_ERROR;
  }
  targets[r->ulButton - 1] = target;
  ULONG mask = 0;
  LONG n = 0;
  // The item list is rebuilt from the target table, so a removed mapping leaves no gap. Targets of
  // 2 for button 4 and 1 for button 5 give four items, a consume and a remap for each button, and
  // a mask of 0x18.
  for (USHORT b = 1; b <= kMaxButtons; ++b) {
    if (targets[b - 1] == 0) continue;
    pInfo->remap.RemapItems[n++] = {HID_MAP_CONSUME_RANGE, 9, b, b};
    pInfo->remap.RemapItems[n++] = {HID_MAP_REMAP, 9, b, targets[b - 1]};
    mask |= 1u << (b - 1);
  }
  pInfo->remap.RemapCount = n;
  const QD_STATUS status = HidMouseSendSet(pDevice, pInfo);
  CriticalRegionLeave(pInfo->hHidDataMutex);
  if (status != QD_SUCCESS || pDevice->DeviceType != QD_DEVICETYPE_MOUSE) return status;
  const ULONG old = pInfo->RemappedButtons;
  // Must be stored before the call below: for HID_REASON_MAPPING, HidSpecialButtonFeatures reads
  // RemappedButtons to decide whether the mapping still holds smart scroll off.
  pInfo->RemappedButtons = mask;
  // Buttons a client has registered count as held either way, so they are taken out of the changed
  // mask. If button 3 is registered and is now mapped too, its bit does not change and its air
  // feature is not switched a second time.
  return HidSpecialButtonFeatures(pDevice, nullptr, mask | pInfo->RegisteredButtons,
                                  (mask ^ old) & ~pInfo->RegisteredButtons, HID_REASON_MAPPING);
}

QD_STATUS HidIoGetMouseButtonMapping(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  auto* r = static_cast<tMappingRecord*>(pData);
  const HIDMDEVINFO* pInfo = HidMouseInfo(pDevice);
  *pReturnedSize = sizeof *r;
  // The range test comes first because it guards the array index. A button outside 1 to 16 is
  // answered as mapped to itself, not as an error.
  const bool mapped = r->ulButton >= 1 && r->ulButton <= kMaxButtons && pInfo->remap.TargetButtons[r->ulButton - 1] != 0;
  r->ulTarget = mapped ? pInfo->remap.TargetButtons[r->ulButton - 1] : r->ulButton;
  return QD_SUCCESS;
}

// Picks a sensor resolution for the larger axis, then lets the driver scale both axes down, or up
// if the sensor cannot reach it. The request is checked in full before DropList, so a refused one
// leaves a list in use untouched.
QD_STATUS HidMouseIoSetResolutionXY(tDevice* pDevice, ULONG x, ULONG y, ULONG* pSensor, ULONG* pReturnedSize) {
  *pReturnedSize = 0;
  if (Res(pDevice) == 0 || x == 0 || y == 0) return QD_DEVICE_NOT_CAPABLE;
  const ULONG r = std::max(x, y);
  ULONG taken = 0;
  const ULONG s = HidFindSensorResolution(pDevice, r, &taken);
  if (!Usable(s, r)) return QD_INVALID_PARAMETER;
  // 4.12 fixed point, truncated. A request for 600 by 300 on a sensor with 400 and 800 selects
  // 800, giving px = 3072 (0.75) and py = 1536 (0.375).
  const ULONG px = x * HID_SCALE_ONE / s, py = y * HID_SCALE_ONE / s;
  QD_TRACE("ResolutionX:%d ResolutionY:%d Sensor:%d.", static_cast<int>(x), static_cast<int>(y), static_cast<int>(s));
  QD_TRACE("PrescalerX:%d.%d (0x%04X).", static_cast<int>(px >> 12), static_cast<int>((px & 0xFFF) * 1000 / 4096),
           static_cast<unsigned>(px));
  QD_TRACE("PrescalerY:%d.%d (0x%04X).", static_cast<int>(py >> 12), static_cast<int>((py & 0xFFF) * 1000 / 4096),
           static_cast<unsigned>(py));
  tDeviceMouse& mse = pDevice->mse;
  DropList(pDevice);
  QD_STATUS status = SetSensor(pDevice, s);
  if (status != QD_SUCCESS && taken == 1) {
    // A single-resolution sensor has nothing to set.
    QD_ASSERT(status == QD_DEVICE_NOT_CAPABLE);
    status = QD_SUCCESS;
  }
  // The prescaler was computed for s, so it is written only once the sensor step has succeeded.
  if (status == QD_SUCCESS) status = HidMouseSetPrescaler(pDevice, px, py);
  if (status != QD_SUCCESS) return status;
  // Recorded after the driver has accepted the pair, because it may be written back later. For px
  // = 3072 and py = 1536 the value is 0x06000C00.
  mse.dwPrescaler = py << 16 | (px & 0xFFFF);
  mse.dwSettingsFlags |= kPrescalerStored;
  *pSensor = s;
  *pReturnedSize = sizeof(tResolutionRecord);
  mse.dwResolutionX = x;
  mse.dwResolutionY = y;
  mse.dwSettingsFlags |= kSetThroughXY;
  return QD_SUCCESS;
}

// Computes the effective resolution from what the device and the driver report, not from the
// values stored at the last set. Adding 2048 before the shift rounds to nearest, which makes up
// for the truncation when the prescaler was made.
QD_STATUS HidMouseIoGetResolutionXY(tDevice* pDevice, ULONG* pX, ULONG* pY, ULONG* pSensor) {
  if (Res(pDevice) == 0) return QD_DEVICE_NOT_CAPABLE;
  ULONG s = 0;
  QD_STATUS status = GetSensor(pDevice, &s);
  if (status != QD_SUCCESS) return status;
  ULONG prescaler[2] = {};
  // Passing no length pointer makes any answer other than exactly 8 bytes an error, so both axes
  // are filled when this succeeds.
  status = HidMouseGetParam(pDevice, ID_PARAMETER_DPI_PRESCALER, prescaler, sizeof prescaler, nullptr);
  if (status != QD_SUCCESS) return status;
  // A driver that never had a prescaler answers zeros: no scaling.
  if (prescaler[0] == 0 && prescaler[1] == 0) prescaler[0] = prescaler[1] = HID_SCALE_ONE;
  *pX = static_cast<ULONG>((static_cast<ULONGLONG>(s) * prescaler[0] + 2048) >> 12);
  *pY = static_cast<ULONG>((static_cast<ULONGLONG>(s) * prescaler[1] + 2048) >> 12);
  *pSensor = s;
  return QD_SUCCESS;
}

QD_STATUS HidMouseIoSetResolution(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  auto* r = static_cast<tResolutionRecord*>(pData);
  if (r->ulResolution != 0)
    return HidMouseIoSetResolutionXY(pDevice, r->ulResolution, r->ulResolution, &r->ulSensorResolution, pReturnedSize);
  // Back to the device's own resolution; the resolution buttons stay stored.
  tDeviceMouse& mse = pDevice->mse;
  // DropList clears the stored-buttons flag together with the list, so it is saved here and put
  // back afterwards.
  const DWORD buttons = mse.dwSettingsFlags & kButtonsStored;
  DropList(pDevice);
  mse.dwSettingsFlags |= buttons;
  HidMouseSetPrescaler(pDevice, HID_SCALE_ONE, HID_SCALE_ONE);
  mse.dwSettingsFlags &= ~(kSetThroughXY | kPrescalerStored | kListStored);
  return SetSensor(pDevice, 0);
}

// Turns the driver's scale table back into resolutions. The index is left at ~0, as it is not read
// here; HidMouseIoGetResolutionIndex serves it.
QD_STATUS HidMouseIoGetResolutionList(tDevice* pDevice, tMouseResolutionList* r, ULONG* pReturnedSize) {
  r->ulCurrentIndex = ~0u;
  ULONG scales[2 * kListEntries] = {};
  ULONG bytes = 0;
  QD_STATUS status = HidMouseGetParam(pDevice, ID_PARAMETER_DPI_TABLE, scales, sizeof scales, &bytes);
  if (status != QD_SUCCESS) {
    QD_TRACE("exit, error on ID_PARAMETER_DPI_TABLE, status %08X", static_cast<unsigned>(status));
    return status;
  }
  // The length returned by the driver gives the number of entries: 24 bytes are three x and y
  // pairs.
  const ULONG count = std::min<ULONG>(bytes / 8, kListEntries);
  r->ulResolutionCount = count;
  bool toggle = false;
  tToggleRecord t = {sizeof t, 0, 0, 0, 0};
  if (ToggleDevice(pDevice)) {
    status = Control(pDevice, QD_GET_MOUSE_SENSOR_TOGGLE, &t);
    if (status != QD_SUCCESS) return status;
    const bool buttons = !(t.ulButtonDecrease == kNoButton && t.ulButtonIncrease == kNoButton);
    // The firmware toggle is taken as the source of the sensor values only if it has a button and
    // the table has exactly two entries. In the other cases a warning may be traced and the single
    // sensor resolution is used for the whole list.
    if (buttons && count == 2)
      toggle = true;
    else if (buttons)
      QD_WARN("device has DPI toggle active, but HID driver not configured with 2 item DPI list");
    else if (count == 2)
      QD_WARN("device has DPI toggle inactive even though HID driver is configured with 2 item DPI list");
  }
  ULONG s = 0;
  if (!toggle) {
    status = GetSensor(pDevice, &s);
    if (status != QD_SUCCESS) return status;
  }
  for (ULONG i = 0; i < kListEntries; ++i) {
    if (i >= count) {
      r->ulResolutionX[i] = r->ulResolutionY[i] = 0;
      continue;
    }
    // Under the toggle, entry 0 was scaled against resolution A and entry 1 against B; otherwise
    // the entries share one sensor resolution. The 64-bit type also makes the products below 64
    // bits wide.
    const ULONGLONG base = toggle ? (i == 0 ? t.ulResolutionA : t.ulResolutionB) : s;
    // Adding half of 4096 rounds to nearest. 500 on a 1200 sensor is stored as 1706; 1706 * 1200 /
    // 4096 is 499.8, which would read back as 499 without the rounding.
    r->ulResolutionX[i] = static_cast<ULONG>((scales[2 * i] * base + 2048) / 4096);
    r->ulResolutionY[i] = static_cast<ULONG>((scales[2 * i + 1] * base + 2048) / 4096);
  }
  *pReturnedSize = sizeof *r;
  return QD_SUCCESS;
}

// Applies a list in one of two ways: a two-entry list on a mouse with a firmware toggle gets a
// sensor resolution for each entry, and any other list shares one resolution, high enough for its
// largest value where the sensor allows. The driver then receives the scales, followed by the
// index.
QD_STATUS HidMouseIoSetResolutionList(tDevice* pDevice, const tMouseResolutionList* r) {
  tDeviceMouse& mse = pDevice->mse;
  // Caps the caller's count at the size of the scales array.
  const ULONG n = std::min<ULONG>(r->ulResolutionCount, kListEntries);
  const bool toggleDevice = ToggleDevice(pDevice);
  bool toggleSet = false;
  ULONG scales[2 * kListEntries] = {};
  QD_STATUS status = QD_SUCCESS;
  if (n != 0) {
    mse.dwSettingsFlags &= ~(kSetThroughXY | kPrescalerStored);
    if (toggleDevice && n == 2) {
      ULONG sensors[2];
      for (ULONG i = 0; i < 2; ++i) {
        const ULONG m = std::max(r->ulResolutionX[i], r->ulResolutionY[i]);
        // Each entry finds its own sensor resolution, so both can run at a scale of one when the
        // sensor supports the exact values.
        sensors[i] = HidFindSensorResolution(pDevice, m);
        if (!Usable(sensors[i], m)) {
          QD_TRACE("requested resolution %d invalid", static_cast<int>(m));
          return QD_INVALID_PARAMETER;
        }
        scales[2 * i] = r->ulResolutionX[i] * HID_SCALE_ONE / sensors[i];
        scales[2 * i + 1] = r->ulResolutionY[i] * HID_SCALE_ONE / sensors[i];
      }
      mse.dwNativeToggleDpiValues[0] = sensors[0];
      mse.dwNativeToggleDpiValues[1] = sensors[1];
      const bool buttons = (mse.dwSettingsFlags & kButtonsStored) != 0;
      // A stored button of 0 means none and has to be translated to kNoButton, the value the
      // toggle uses for it.
      const ULONG decrease = buttons && mse.mrlFlysettingsButtons.ulButtonDecrease ? mse.mrlFlysettingsButtons.ulButtonDecrease : kNoButton;
      const ULONG increase = buttons && mse.mrlFlysettingsButtons.ulButtonIncrease ? mse.mrlFlysettingsButtons.ulButtonIncrease : kNoButton;
      status = SetToggle(pDevice, sensors[0], sensors[1], decrease, increase);
      toggleSet = true;
    } else {
      ULONG m = 0;
      // One sensor resolution serves all entries, so it is chosen for the largest value on either
      // axis. For 400, 800 and 1600 on a sensor that supports 1600, the scales are 1024, 2048 and
      // 4096.
      for (ULONG i = 0; i < n; ++i) m = std::max({m, r->ulResolutionX[i], r->ulResolutionY[i]});
      const ULONG s = HidFindSensorResolution(pDevice, m);
      if (!Usable(s, m)) {
        QD_TRACE("requested resolution %d invalid", static_cast<int>(m));
        return QD_INVALID_PARAMETER;
      }
      status = SetSensor(pDevice, s);
      for (ULONG i = 0; i < n; ++i) {
        scales[2 * i] = r->ulResolutionX[i] * HID_SCALE_ONE / s;
        scales[2 * i + 1] = r->ulResolutionY[i] * HID_SCALE_ONE / s;
      }
    }
  }
  // A toggle left over from an earlier two-entry list would keep changing the sensor resolution
  // under scales made for a single one, so it is switched off when this list does not use it.
  if (toggleDevice && !toggleSet) {
    status = ToggleOff(pDevice);
    if (n == 0) status = SetSensor(pDevice, 0);
  }
  status = SetTable(pDevice, scales, n);
  if (status != QD_SUCCESS) return status;
  ULONG index = r->ulCurrentIndex;
  if (n != 0) {
    // An index of ~0 asks to keep the driver's current position. It is read back so that the real
    // number is stored and, under the toggle, the matching sensor resolution can be chosen.
    if (index == ~0u) {
      status = HidMouseGetParam(pDevice, ID_PARAMETER_DPI_INDEX, &index, sizeof index, nullptr);
      if (status != QD_SUCCESS) return status;
    }
    status = SetIndex(pDevice, index);
    if (status != QD_SUCCESS) return status;
  }
  // Under the toggle the two entries differ in sensor resolution, so selecting a scale is not
  // enough. The test also keeps the index within the two stored values.
  if (toggleSet && index <= 1) status = SetSensor(pDevice, mse.dwNativeToggleDpiValues[index]);
  mse.mrlFlysettings = *r;
  // Replaces the caller's index, which may have been ~0, with the one resolved above.
  mse.mrlFlysettings.ulCurrentIndex = index;
  mse.dwSettingsFlags |= kListStored;
  mse.mrlFlysettingsNativeActive = toggleSet;
  return status;
}

// With an index of ~0 the driver's current one is read and written again, which also reapplies the
// matching sensor resolution when the firmware toggle is in use.
QD_STATUS HidMouseIoSetResolutionIndex(tDevice* pDevice, const tIndexRecord* r) {
  tDeviceMouse& mse = pDevice->mse;
  ULONG index = r->ulIndex;
  QD_STATUS status;
  if (index == ~0u) {
    status = HidMouseGetParam(pDevice, ID_PARAMETER_DPI_INDEX, &index, sizeof index, nullptr);
    if (status != QD_SUCCESS) return status;
  }
  status = SetIndex(pDevice, index);
  if (status != QD_SUCCESS) return status;
  if (mse.mrlFlysettingsNativeActive && index <= 1) status = SetSensor(pDevice, mse.dwNativeToggleDpiValues[index]);
  mse.mrlFlysettings.ulCurrentIndex = index;
  return status;
}

QD_STATUS HidMouseIoGetResolutionIndex(tDevice* pDevice, tIndexRecord* r, ULONG* pReturnedSize) {
  const QD_STATUS status = HidMouseGetParam(pDevice, ID_PARAMETER_DPI_INDEX, &r->ulIndex, sizeof r->ulIndex, nullptr);
  if (status != QD_SUCCESS) return status;
  // The resolution buttons can move the index without a call through here, so the stored copy is
  // refreshed from the driver's answer.
  pDevice->mse.mrlFlysettings.ulCurrentIndex = r->ulIndex;
  *pReturnedSize = sizeof *r;
  return QD_SUCCESS;
}

// Converts a mask to a button number counted from 1: 0x10 gives 5, and an empty mask gives 0 for
// none. If several bits are set, the lowest wins.
ULONG LowestButton(ULONG mask) {
  for (ULONG i = 0; i < 32; ++i)
    if (mask & (1u << i)) return i + 1;
  return 0;
}

QD_STATUS HidMouseIoGetResolutionButtons(tDevice* pDevice, tMouseResolutionButtons* r, ULONG* pReturnedSize) {
  tDpiButtons b = {};
  const QD_STATUS status = HidMouseGetParam(pDevice, ID_PARAMETER_DPI_BUTTONS, &b, sizeof b, nullptr);
  if (status != QD_SUCCESS) return status;
  // The caller's ulSize chooses how wrapping is reported: as a flag bit in the full record, or as
  // 100 added to the button number in the shorter one, which ends after the two buttons.
  const bool flags = r->ulSize >= sizeof(tMouseResolutionButtons);
  const auto decode = [&](ULONG mask, ULONG flag, ULONG* pButton) {
    *pButton = LowestButton(mask);
    // The zero test must come first, as the shift by the button number less one would otherwise be
    // out of range.
    if (*pButton == 0 || !(b.ulWrap & (1u << (*pButton - 1)))) return;
    if (flags)
      r->ulFlags |= flag;
    else
      *pButton += kWrapOffset;
  };
  decode(b.ulIncrease, 1, &r->ulButtonIncrease);
  decode(b.ulDecrease, 2, &r->ulButtonDecrease);
  *pReturnedSize = flags ? sizeof(tMouseResolutionButtons) : 3 * sizeof(ULONG);
  return QD_SUCCESS;
}

// Button values in use: 0 none, 1 to 16, and 101 to 116 for a button that
// wraps. Anything else would shift a mask bit out of range: refused before
// anything is written.
bool ValidResolutionButton(ULONG value) {
  // 100 itself is refused, although it would come out as 0 after the modulo in the caller.
  return value <= kMaxButtons || (value > kWrapOffset && value <= kWrapOffset + kMaxButtons);
}

QD_STATUS HidMouseIoSetResolutionButtons(tDevice* pDevice, const tMouseResolutionButtons* r) {
  if (!ValidResolutionButton(r->ulButtonIncrease) || !ValidResolutionButton(r->ulButtonDecrease))
    return QD_INVALID_PARAMETER;
  ULONG flags = 0;
  // ulFlags is read only when the record is large enough to contain it; bit 0 is wrap for
  // increase, bit 1 for decrease.
  if (r->ulSize >= sizeof(tMouseResolutionButtons)) flags = r->ulFlags & 3;
  // In the shorter record a value above 100 is what requests wrapping. With the full record the
  // flags alone decide, and the offset is merely stripped.
  if (r->ulButtonIncrease > kWrapOffset) flags |= r->ulSize >= sizeof(tMouseResolutionButtons) ? 0 : 1;
  if (r->ulButtonDecrease > kWrapOffset) flags |= r->ulSize >= sizeof(tMouseResolutionButtons) ? 0 : 2;
  // The modulo leaves 0 to 16 unchanged and takes 101 to 116 back to 1 to 16. In a short record,
  // increase 105 and decrease 4 give masks 0x10 and 0x8 and a wrap mask of 0x10.
  const ULONG increase = r->ulButtonIncrease % kWrapOffset, decrease = r->ulButtonDecrease % kWrapOffset;
  const ULONG incMask = increase ? 1u << (increase - 1) : 0, decMask = decrease ? 1u << (decrease - 1) : 0;
  const tDpiButtons b = {incMask, decMask, ((flags & 1) ? incMask : 0) | ((flags & 2) ? decMask : 0), 0};
  const QD_STATUS status = HidMouseSetParam(pDevice, ID_PARAMETER_DPI_BUTTONS, &b, sizeof b);
  if (status != QD_SUCCESS) {
    QD_TRACE("error on SET ID_PARAMETER_DPI_BUTTONS, Exit %08X.", static_cast<unsigned>(status));
    return status;
  }
  tDeviceMouse& mse = pDevice->mse;
  // With the firmware toggle in use, the mouse itself acts on the buttons, so it needs the new
  // ones as well, along with the two sensor resolutions it already had.
  if ((mse.dwSettingsFlags & kListStored) && mse.mrlFlysettingsNativeActive)
    SetToggle(pDevice, mse.dwNativeToggleDpiValues[0], mse.dwNativeToggleDpiValues[1], decrease ? decrease : kNoButton,
              increase ? increase : kNoButton);
  // Stored as plain numbers with the wrapping in the flags, whichever record size the caller used,
  // so that the list code can pass the numbers straight to the toggle.
  mse.mrlFlysettingsButtons = {sizeof(tMouseResolutionButtons), increase, decrease, flags};
  mse.dwSettingsFlags |= kButtonsStored;
  return QD_SUCCESS;
}

}  // namespace

// In the order given to DeviceStart.
const ULONG g_HidMouseFunctions[] = {
    QD_SET_MOUSE_BUTTON_MAPPING,     QD_GET_MOUSE_BUTTON_MAPPING,     QD_SET_MOUSE_BUTTON_SWAPPING,
    QD_SET_MOUSE_RESOLUTION,         QD_GET_MOUSE_RESOLUTION,         QD_SET_MOUSE_RESOLUTION_XY,
    QD_GET_MOUSE_RESOLUTION_XY,      QD_GET_MOUSE_RESOLUTION_LIST,    QD_SET_MOUSE_RESOLUTION_LIST,
    QD_GET_MOUSE_RESOLUTION_INDEX,   QD_SET_MOUSE_RESOLUTION_INDEX,   QD_GET_MOUSE_RESOLUTION_BUTTONS,
    QD_SET_MOUSE_RESOLUTION_BUTTONS, QD_LAST_FUNCTION};

QD_STATUS HidMouseGetParam(tDevice* pDevice, ULONG id, void* pBuffer, ULONG ulExpected, ULONG* pulReturned) {
  ULONG returned = 0;
  // The parameter id is the whole input of the request; the value comes back in the caller's
  // buffer.
  const QD_STATUS status =
      UmdSendIoctl(g_HidMouseKind.frame.pUmdGlobal, pDevice, IOCTL_RAWPDO_GET, &id, sizeof id, pBuffer, ulExpected, &returned);
  if (status != QD_SUCCESS) {
    QD_TRACE("UmdSendIoctl failed, status=%x", static_cast<unsigned>(status));
    return status;
  }
  // The table has a variable length, so its reader takes the length and checks it itself. For the
  // fixed-size parameters a short answer would leave part of the buffer unwritten, hence the exact
  // match.
  if (pulReturned != nullptr) {
    *pulReturned = returned;
  } else if (returned != ulExpected) {
    QD_TRACE("got %d bytes when we expected %d to be returned", static_cast<int>(returned), static_cast<int>(ulExpected));
    return QD_INTERNAL_ERROR;
  }
  return QD_SUCCESS;
}

QD_STATUS HidMouseSetParam(tDevice* pDevice, ULONG id, const void* pValue, ULONG ulValueBytes) {
  // Sized for the largest value sent, a full table: 4 bytes of id and 16 entries of 8 bytes, 132
  // in all.
  BYTE packet[sizeof(ULONG) + 2 * kListEntries * sizeof(ULONG)] = {};
  if (ulValueBytes > sizeof packet - sizeof id) return QD_INTERNAL_ERROR;
  memcpy(packet, &id, sizeof id);
  // An empty table arrives with a null pValue, which must not be passed to memcpy even for zero
  // bytes. The request then carries the id alone.
  if (ulValueBytes != 0) memcpy(packet + sizeof id, pValue, ulValueBytes);
  return UmdSendIoctl(g_HidMouseKind.frame.pUmdGlobal, pDevice, IOCTL_RAWPDO_SET, packet, sizeof id + ulValueBytes, nullptr,
                      0, nullptr);
}

// HID_SCALE_ONE on both axes means no scaling; x goes first, the order in which
// HidMouseIoGetResolutionXY reads the pair back.
QD_STATUS HidMouseSetPrescaler(tDevice* pDevice, ULONG x, ULONG y) {
  const ULONG value[2] = {x, y};
  return HidMouseSetParam(pDevice, ID_PARAMETER_DPI_PRESCALER, value, sizeof value);
}

QD_STATUS HidMouseIoControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize) {
  // The handlers below use the record and the device's mouse block without testing them for null,
  // so both are checked here once.
  if (pData == nullptr || HidMouseInfo(pDevice) == nullptr) return QD_INVALID_FUNCTION;
  switch (function) {
    case QD_SET_MOUSE_BUTTON_MAPPING:
      return HidIoSetMouseButtonMapping(pDevice, pData);
    case QD_GET_MOUSE_BUTTON_MAPPING:
      return HidIoGetMouseButtonMapping(pDevice, pData, pReturnedSize);
    case QD_SET_MOUSE_RESOLUTION:
      return HidMouseIoSetResolution(pDevice, pData, pReturnedSize);
    case QD_GET_MOUSE_RESOLUTION: {
      auto* r = static_cast<tResolutionRecord*>(pData);
      ULONG x = 0, y = 0, s = 0;
      const QD_STATUS status = HidMouseIoGetResolutionXY(pDevice, &x, &y, &s);
      if (status != QD_SUCCESS) return status;
      // This record has room for a single value, so differing axes are averaged: 800 by 400 is
      // reported as 600.
      r->ulResolution = (x + y) >> 1;
      r->ulSensorResolution = s;
      *pReturnedSize = sizeof *r;
      return QD_SUCCESS;
    }
    case QD_SET_MOUSE_RESOLUTION_XY: {
      auto* r = static_cast<tResolutionXYRecord*>(pData);
      return HidMouseIoSetResolutionXY(pDevice, r->ulResolutionX, r->ulResolutionY, &r->ulSensorResolution,
                                       pReturnedSize);
    }
    case QD_GET_MOUSE_RESOLUTION_XY: {
      auto* r = static_cast<tResolutionXYRecord*>(pData);
      const QD_STATUS status = HidMouseIoGetResolutionXY(pDevice, &r->ulResolutionX, &r->ulResolutionY,
                                                         &r->ulSensorResolution);
      if (status == QD_SUCCESS) *pReturnedSize = sizeof(tResolutionRecord);
      return status;
    }
    case QD_GET_MOUSE_RESOLUTION_LIST:
      return HidMouseIoGetResolutionList(pDevice, static_cast<tMouseResolutionList*>(pData), pReturnedSize);
    case QD_SET_MOUSE_RESOLUTION_LIST:
      return HidMouseIoSetResolutionList(pDevice, static_cast<const tMouseResolutionList*>(pData));
    case QD_GET_MOUSE_RESOLUTION_INDEX:
      return HidMouseIoGetResolutionIndex(pDevice, static_cast<tIndexRecord*>(pData), pReturnedSize);
    case QD_SET_MOUSE_RESOLUTION_INDEX:
      return HidMouseIoSetResolutionIndex(pDevice, static_cast<const tIndexRecord*>(pData));
    case QD_GET_MOUSE_RESOLUTION_BUTTONS:
      return HidMouseIoGetResolutionButtons(pDevice, static_cast<tMouseResolutionButtons*>(pData), pReturnedSize);
    case QD_SET_MOUSE_RESOLUTION_BUTTONS:
      return HidMouseIoSetResolutionButtons(pDevice, static_cast<const tMouseResolutionButtons*>(pData));
    default:
      return QD_INVALID_FUNCTION;
  }
}
