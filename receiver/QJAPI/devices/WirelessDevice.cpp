/*
 * Represents a device paired to a receiver and reaches it through that receiver, addressed by its
 * index. Initialise fills the record from a notice's bytes and the receiver's registers, and
 * LinkEvent then follows the link, signals the two link events and tells the client about changes.
 * ProtocolVersion decides how firmware, battery and update mode are handled: protocol 0 uses
 * registers, protocol 1 uses features whose indexes are looked up once and cached. Register and
 * feature calls share the link state in link_, where 1 means up and 2 means lost.
 */
#include "WirelessDevice.h"

#include <cstdio>

#include "DfuController.h"
#include "EngineLog.h"
#include "Enumerator.h"
#include "Receiver.h"
#include "ReceiverProducts.h"

namespace qj {

namespace {

std::wstring Dump(const BYTE* bytes, size_t count) { return CEngineLog::Dump16(bytes, count); }

int Elapsed(ULONGLONG start) { return static_cast<int>(GetTickCount64() - start); }

USHORT Word(BYTE high, BYTE low) {
  const USHORT w = static_cast<USHORT>(high * 256 + low);
  return w == 0xFFFF ? 0 : w;
}

}  // namespace

// The receiver must have its handle by now, because it is stored as Parent and Matches compares
// against it. Both events are manual-reset, so they stay set for every waiter until the link
// changes.
CWirelessDevice::CWirelessDevice(CReceiver* receiver, QJ_DEVICE_TYPE type)
    : CDevice(receiver->Owner()),
      receiver_(receiver),
      linkUp_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      linkLost_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  Edit([&](QJ_DEVICE_INFO& i) {
    i.DevType = type;
    i.Parent = receiver->Handle();
    i.Battery = 0;
    // Their update honours the abort between packets.
    i.Flags = 0x100;
  });
}

CWirelessDevice::~CWirelessDevice() {
  // The receiver must let go of the event before its handle is closed below, or it would be left
  // with a dead handle.
  receiver_->SetLinkLostEvent(index_, nullptr);
  CloseHandle(linkUp_);
  CloseHandle(linkLost_);
}

// The first byte selects the range and the product id follows with its low byte first: r[0] = 1,
// r[2] = 0x34, r[3] = 0x12 gives 0x11234. Kind 2 uses r[3] alone, and kinds not listed give 0.
uint32_t CWirelessDevice::ModelOf(const BYTE* r) {
  const uint32_t product = r[2] | (r[3] << 8);
  switch (r[0]) {
    case 1: return 0x10000 + product;
    case 2: return 0x20000 + r[3];
    case 3:
    case 4:
    case 5: return 0x30000 + product;
    default: return 0;
  }
}

// A read is refused only when the link is known to be lost, so it can be tried before the first
// link notice. The buffer carries the request in and the answer out, and must hold at least three
// bytes because that many are logged.
QJSTATUS CWirelessDevice::GetRegister(BYTE address, ULONG length, BYTE* data, LONG* rawStatus) {
  if (link_ == 2) {
    if (rawStatus) *rawStatus = kXppLinkLoss;
    return QJ_LINK_LOSS;
  }
  LogTrace(L"DVC-GET [Index %02x Addr %02x] %ls", index_, address, Dump(data, 3).c_str());
  const ULONGLONG start = GetTickCount64();
  const LONG status = receiver_->ReadRegister(index_, address, length, data, kRegisterTimeoutMs);
  const std::wstring answer = Dump(data, status == kXppSuccess ? length : 0);
  LogTrace(L"DVC-RES [Index %02x Addr %02x] %ls [ms: %d]", index_, address, answer.c_str(), Elapsed(start));
  LogVerbose(L"DVC-RES [Index %02x Addr %02x] %ls [ms: %d]", index_, address, answer.c_str(), Elapsed(start));
  if (rawStatus) *rawStatus = status;
  return XppToQjStatus(status);
}

QJSTATUS CWirelessDevice::SetRegister(BYTE address, ULONG length, const BYTE* data, LONG* rawStatus) {
  // Stricter than GetRegister: a write needs a link that is known to be up.
  if (link_ != 1) {
    if (rawStatus) *rawStatus = kXppLinkLoss;
    return QJ_LINK_LOSS;
  }
  LogTrace(L"DVC-SET [Index %02x Addr %02x] %ls", index_, address, Dump(data, length).c_str());
  const LONG status = receiver_->WriteRegister(index_, address, length, data, kRegisterTimeoutMs);
  if (rawStatus) *rawStatus = status;
  return XppToQjStatus(status);
}

QJSTATUS CWirelessDevice::SetRegisterWithAnswer(BYTE address, ULONG length, const BYTE* data, ULONG answerLength,
                                                BYTE* answer, LONG* rawStatus) {
  LogTrace(L"DVC-SETCMD [Index %02x Addr %02x] %ls", index_, address, Dump(data, length).c_str());
  const ULONGLONG start = GetTickCount64();
  const LONG status =
      receiver_->WriteRegisterWithAnswer(index_, address, length, data, answerLength, answer, kRegisterTimeoutMs);
  LogTrace(L"DVC-RESCMD [Index %02x Addr %02x] %ls [ms: %d]", index_, address,
           Dump(answer, status == kXppSuccess && answer ? answerLength : 0).c_str(), Elapsed(start));
  if (rawStatus) *rawStatus = status;
  return XppToQjStatus(status);
}

// The buffer carries the parameters in and the answer out, with the same length both ways.
QJSTATUS CWirelessDevice::CallFeature(BYTE feature, BYTE function, ULONG length, BYTE* data, LONG* rawStatus) {
  if (link_ == 2) {
    if (rawStatus) *rawStatus = kXppLinkLoss;
    return QJ_LINK_LOSS;
  }
  LogVerbose(L"DVC-GET [Index %02x SOFTWAREID %02x] %ls", index_, 2, Dump(data, length).c_str());
  const ULONGLONG start = GetTickCount64();
  // The qualified name selects CXPPDevice's own function, without virtual dispatch.
  const LONG status = receiver_->CXPPDevice::CallFeature(index_, feature, function, data, length, kRegisterTimeoutMs);
  LogVerbose(L"DVC-RES [Index %02x SoftwareID %02x] %ls [ms: %d]", index_, 2,
             Dump(data, status == kXppSuccess ? length : 0).c_str(), Elapsed(start));
  if (rawStatus) *rawStatus = status;
  return XppToQjStatus(status);
}

// The key is the receiver's handle and the value the device's index on it, since an index alone
// isn't unique across receivers. Key 0 is excluded, as other classes use it for a different kind
// of match.
bool CWirelessDevice::Matches(LONG_PTR key, ULONG_PTR value) {
  return key != 0 && key == GetInfo().Parent && value == index_;
}

QJSTATUS CWirelessDevice::Unpair() { return receiver_->UnpairDevice(index_); }

// -1 means not yet known. A timeout or other inconclusive answer leaves it so, and the next call
// pings again; 0 and 1 are kept.
int CWirelessDevice::ProtocolVersion() {
  const int known = protocol_;
  if (known != -1) return known;
  BYTE answer[16] = {};
  LONG raw = 0;
  const QJSTATUS status = CallFeature(0, 1, 16, answer, &raw);
  // A 1.0 device refuses the ping as an unknown sub-id.
  if (raw == 1)
    protocol_ = 0;
  else if (status == QJ_SUCCESS && answer[0] == 2 && answer[1] == 0)
    protocol_ = 1;
  return protocol_;
}

// Feature 0 translates a feature id, high byte first, into the index this device uses: id 0x1234
// is sent as {0x12, 0x34}. A cache value of 0xFF means not looked up yet. Index 0 in the answer
// means the feature is absent; it isn't cached, so the next call asks again.
QJSTATUS CWirelessDevice::FindFeature(USHORT featureId, BYTE* cache) {
  if (*cache != 0xFF) return QJ_SUCCESS;
  BYTE answer[16] = {static_cast<BYTE>(featureId >> 8), static_cast<BYTE>(featureId)};
  const QJSTATUS status = CallFeature(0, 0, 16, answer, nullptr);
  if (status != QJ_SUCCESS) return status;
  if (answer[0] == 0) return QJ_DEVICE_ERROR;
  *cache = answer[0];
  return QJ_SUCCESS;
}

// The index must be set first, because every request below is addressed with it. An unknown kind
// in r[0] returns FALSE with the link event already registered; the destructor takes it back.
BOOL CWirelessDevice::Initialise(BYTE index, const BYTE* r) {
  index_ = index;
  receiver_->SetLinkLostEvent(index, linkLost_);
  int radio;
  switch (r[0]) {
    case 1: radio = 1; break;
    case 2: radio = 0; break;
    case 5: radio = 5; break;
    case 3:
    case 4:
    case 6:
    case 7: radio = receiver_->GetInfo().RadioType; break;
    default: return FALSE;
  }
  Edit([&](QJ_DEVICE_INFO& i) {
    i.ModelID = ModelOf(r);
    i.RadioType = radio;
  });
  // Radio type 0 takes a short path: no name, serial number or link handling, just a fixed status
  // and a battery read.
  if (radio == 0) {
    Edit([&](QJ_DEVICE_INFO& i) { i.RadioStatus = 5; });
    SetBattery(ReadBatteryLevel(nullptr, false));
    return TRUE;
  }
  // Name and pairing data are asked of the receiver itself, so they don't depend on this device's
  // link. LinkEvent comes next because it sets the link_ that decides whether the firmware is
  // read.
  FetchDeviceName();
  FetchPairingInfo(r);
  LinkEvent(r);
  // The record that the arrival makes readable carries the firmware version.
  if (link_ == 1) GetFirmwareVersion();
  return TRUE;
}

void CWirelessDevice::FetchDeviceName() {
  LogVerbose(L" CWirelessDevice::FetchDeviceName() Entry!!!");
  Edit([&](QJ_DEVICE_INFO& i) { i.Name[0] = L'\0'; });
  if (index_ >= 1 && index_ <= 14) {
    // Each index has its own parameter of the receiver's register: index 1 asks for 0x40, index 14
    // for 0x4D. FetchPairingInfo does the same from 0x30 to 0x3D.
    BYTE a[16] = {static_cast<BYTE>(0x3F + index_)};
    const QJSTATUS status = receiver_->GetRegister(0xB5, 16, a, nullptr);
    if (status != QJ_SUCCESS) {
      LogError(L" Unable to read device (0x%X) name. Reason:0x%X.", GetInfo().ModelID, status);
    } else {
      std::wstring name;
      // a[1] is the length and the characters start at a[2]. A reported length of 20 is cut to the
      // 14 that fit in the answer.
      for (int i = 0; i < a[1] && i < 14 && 2 + i < 16; ++i) name.push_back(static_cast<wchar_t>(a[2 + i]));
      Edit([&](QJ_DEVICE_INFO& i) { SetText(i.Name, name); });
      LogVerbose(L"Retrieving QJ device name: 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x "
                 L"0X%x 0X%x",
                 a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
    }
  } else if (!(index_ == 0x75 && recovery)) {
    LogError(L"Invalid device index");
  }
  LogVerbose(L"CWirelessDevice::FetchDeviceName() Exit!!!");
}

void CWirelessDevice::FetchPairingInfo(const BYTE* r) {
  Edit([&](QJ_DEVICE_INFO& i) { i.SN[0] = L'\0'; });
  if (index_ >= 1 && index_ <= 14) {
    BYTE a[16] = {static_cast<BYTE>(0x2F + index_)};
    const QJSTATUS status = receiver_->GetRegister(0xB5, 16, a, nullptr);
    if (status != QJ_SUCCESS) {
      LogError(L"Unable to read device (0x%X) pairing info. Reason:0x%X.", GetInfo().ModelID, status);
      return;
    }
    wchar_t sn[32];
    // Product 0x1234 with pairing bytes AB CD 01 02 gives "1234-AB-CD-01-02".
    swprintf(sn, 32, L"%04X-%02X-%02X-%02X-%02X", r[2] | (r[3] << 8), a[1], a[2], a[3], a[4]);
    Edit([&](QJ_DEVICE_INFO& i) {
      SetText(i.SN, sn);
      i.Slider = a[9] & 0x0F;
    });
  } else if (!(index_ == 0x75 && recovery)) {
    LogError(L"Invalid device index");
  }
}

void CWirelessDevice::SetBattery(QJ_BATTERY_LEVEL code) {
  Edit([&](QJ_DEVICE_INFO& i) { i.Battery = code; });
}

// Bit 0x40 of r[1] means the link is lost: 0x41 gives state 2, 0x01 gives state 1. The result
// tells whether the notice names the same model as the record; in recovery it is always true. The
// link state is applied before that comparison.
bool CWirelessDevice::LinkEvent(const BYTE* r) {
  const QJ_BATTERY_LEVEL battery = GetInfo().Battery;
  const int link = (r[1] & 0x40) ? 2 : 1;
  // Repeated notices of the same state do nothing. The atomic exchange also lets just one of two
  // threads bringing the same change act on it.
  if (link_.exchange(link) != link) {
    if (link == 1) {
      Edit([&](QJ_DEVICE_INFO& i) { i.RadioStatus = 0; });
      // The opposite event is reset first, so that a waiter doesn't find both set during the
      // change.
      ResetEvent(linkLost_);
      SetEvent(linkUp_);
      LogVerbose(L"ACTIVE_DEVICE_EVENT notified  id[%04x]", r[2] | (r[3] << 8));
      const QJ_DEVICE_INFO info = GetInfo();
      if (!recovery && (info.DFUStatus == 0 || info.DFUStatus == 4 || FwVersion::Parse(info.FW).Empty())) {
        LogVerbose(L"Device Refresh with DFU_STATUS UNKNOWN/FAILED will invoke a repository refresh");
        if (owner_->complete) CDFUController::Get().ReCheck();
      }
      // Battery code 1 is what ReadBatteryLevel returns after too many unanswered reads; once it
      // is stored, a link-up no longer asks.
      if (!recovery && info.Battery != 1) SetBattery(ReadBatteryLevel(nullptr, false));
    } else {
      Edit([&](QJ_DEVICE_INFO& i) { i.RadioStatus = 1; });
      ResetEvent(linkUp_);
      SetEvent(linkLost_);
    }
    // Before the arrival has been announced the client gets no status events for this handle.
    if (started_) {
      const QJ_DEVICE_INFO info = GetInfo();
      if (info.Battery != battery) owner_->Notify(QJ_EVENT_BATTERY_STATUS, handle_, info.Battery);
      owner_->Notify(QJ_EVENT_WIRELESS_STATUS, handle_, info.RadioStatus);
    }
  }
  return ModelOf(r) == GetInfo().ModelID || recovery;
}

FwVersion CWirelessDevice::GetFirmwareVersion() {
  FwVersion v;
  // In recovery the ping is skipped and the registers are used directly.
  const int protocol = recovery ? 0 : ProtocolVersion();
  if (protocol == 0) return ReadRegisterFirmware(this, GetInfo().DevType);
  if (protocol != 1) return v;
  if (FindFeature(kFeatureFirmware, &features_[0]) != QJ_SUCCESS) return v;
  BYTE count[16] = {};
  if (CallFeature(features_[0], 0, 16, count, nullptr) != QJ_SUCCESS) return v;
  bool main = false;
  // The device describes its firmware as a list of entities, and one that can't be read is passed
  // over. Bytes 00 'A' 'B' 'C' 12 03 00 45 are a main entity and give "ABC_012_003_00045".
  for (BYTE entity = 0; entity < count[0]; ++entity) {
    BYTE a[16] = {entity};
    if (CallFeature(features_[0], 1, 16, a, nullptr) != QJ_SUCCESS) continue;
    const int type = a[0] & 0x0F;
    if (type == 0) {
      main = true;
      for (int i = 0; i < 3; ++i) v.prefix[i] = static_cast<wchar_t>(a[1 + i]);
      v.prefix[3] = L'\0';
      v.number = a[4];
      v.revision = a[5];
      v.build = Word(a[6], a[7]);
    } else if (type == 1) {
      v.blNumber = static_cast<USHORT>(a[4] * 256 + a[5]);
      v.blRevision = static_cast<USHORT>(a[6] * 256 + a[7]);
    }
  }
  // Boot loader numbers alone don't make a version, so without a main entity the result is empty
  // and the stored texts stay.
  if (!main) return FwVersion();
  v.kind = FamilyKindOf(v.prefix);
  SetVersionTexts(v);
  return v;
}

// With no bytes given, the level is read from register 0x0D and, if that fails, from 0x07. Given
// bytes are decoded in the layout of 0x0D when mileage is true and of 0x07 otherwise. Protocol 1
// ignores them and asks the battery feature; its result is returned but not stored here, so the
// caller passes it to SetBattery.
QJ_BATTERY_LEVEL CWirelessDevice::ReadBatteryLevel(const BYTE* given, bool mileage) {
  const int protocol = ProtocolVersion();
  if (protocol == 1) {
    if (FindFeature(kFeatureBattery, &features_[1]) != QJ_SUCCESS) return 0;
    BYTE a[16] = {};
    if (CallFeature(features_[1], 0, 16, a, nullptr) != QJ_SUCCESS) return 0;
    // A level of 30 gives code 2 and 31 gives code 3, the same split as for register 0x0D below.
    return a[0] > 30 ? 3 : 2;
  }
  if (protocol != 0) return 0;
  BYTE bytes[3] = {};
  bool have = false;
  QJ_BATTERY_LEVEL code = 0;
  if (given && mileage) {
    memcpy(bytes, given, 3);
    have = true;
  } else if (!given) {
    have = GetRegister(0x0D, 3, bytes, nullptr) == QJ_SUCCESS;
  }
  if (have) {
    // The top two bits hold the charging state: 0x40 gives code 4, 0x80 gives 6 and 0xC0 gives 5.
    // With both clear, the level in the first byte decides.
    const int charging = bytes[2] >> 6;
    if (charging == 1)
      code = 4;
    else if (charging == 2)
      code = 6;
    else if (charging == 3)
      code = 5;
    else {
      // Bit 7 is masked off, and a level of 0 or above 100 gives code 0.
      const int level = bytes[0] & 0x7F;
      code = level >= 1 && level <= 30 ? 2 : level >= 31 && level <= 100 ? 3 : 0;
    }
  } else {
    if (given) {
      memcpy(bytes, given, 3);
      have = true;
    } else {
      memset(bytes, 0, 3);
      have = GetRegister(0x07, 3, bytes, nullptr) == QJ_SUCCESS;
    }
    // The first ten unanswered reads return 0, later ones 1. Both leave before SetBattery, so the
    // stored code changes only if the caller stores the result.
    if (!have) {
      LogVerbose(L"Device is not answering to battery level requests");
      // The link-up read runs on the notice thread beside callers' reads:
      // each judges by its own raise of the shared count.
      return unanswered_.fetch_add(1) + 1 > 10 ? 1 : 0;
    }
    // A nonzero second byte takes precedence over the level in the first. Values other than 0x21,
    // 0x22 and 0x23 also give code 4.
    if (bytes[1] != 0)
      code = bytes[1] == 0x21 ? 4 : bytes[1] == 0x22 ? 6 : bytes[1] == 0x23 ? 5 : 4;
    else
      code = bytes[0] == 0 ? 0 : bytes[0] == 1 ? 2 : 3;
  }
  SetBattery(code);
  return code;
}

// Protocol 1 sends the key through this object's update feature and doesn't use target; otherwise
// the key is written to target's register, and a null target returns 2. A result of 0 says that
// the command was issued, not that the device has switched, because the answer to it isn't
// examined.
QJSTATUS CWirelessDevice::SwitchToDFUMode(CWirelessDevice* target) {
  if (ProtocolVersion() == 1) {
    if (FindFeature(kFeatureUpdate, &features_[2]) != QJ_SUCCESS) return 2;
    BYTE key[16] = {};
    memcpy(key, QJ_UPDATE_KEY_20, 3);
    CallFeature(features_[2], 0, 16, key, nullptr);
    return 0;
  }
  if (!target) return 2;
  BYTE key[3];
  memcpy(key, QJ_UPDATE_KEY_10, 3);
  target->SetRegister(0xF0, 3, key, nullptr);
  LogVerbose(L"Switching to DFU mode");
  return 0;
}

}  // namespace qj
