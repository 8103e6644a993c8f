// The device-update protocol: the receiver's update-lite mode around a
// stream of 15-byte packets written into the device's register 0xE2, each
// answered with a flags byte (toggle, signature restart, refusal,
// completion), through link losses and restarts.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "DfuProtocol.h"
#include "EngineLog.h"
#include "Enumerator.h"
#include "Receiver.h"
#include "ReceiverProducts.h"
#include "WirelessDevice.h"

namespace qj {

namespace {

constexpr size_t kPacketData = 15;
constexpr BYTE kFirst = 2, kPoll = 8, kExit = 4;
constexpr BYTE kRegisterLite = 0xF0, kRegisterPacket = 0xE2;
constexpr BYTE kRecoveryIndex = 0x75;
constexpr ULONG kRestartLimit = 5;
constexpr int kExitAttempts = 5;

std::atomic<ULONG> g_attempts{0}, g_verifyMs{5000}, g_pingMs{500}, g_lossMs{5000}, g_ackMs{20000};
// The toggle bit of the device's last answer, reset with each pass.
std::atomic<BYTE> g_toggle{0};

void Override(std::atomic<ULONG>& value, ULONG given) {
  if (given) value = given;
}

const wchar_t* StatusText(QJSTATUS status) { return QJ_ErrorToString(status); }

}  // namespace

LiteTimes LiteEngineValues() { return {g_attempts.load(), g_verifyMs.load(), g_pingMs.load(), g_lossMs.load(), g_ackMs.load()}; }

void ApplyLiteOverrides(const FirmwarePackage& package) {
  Override(g_attempts, package.overrides[0]);
  Override(g_verifyMs, package.overrides[1]);
  Override(g_pingMs, package.overrides[3]);
  Override(g_ackMs, package.overrides[4]);
  Override(g_lossMs, package.overrides[5]);
}

CWirelessDevice* CDFULite1::HoldDevice() {
  CDevice* d = CEnumerator::Get().Acquire(primary_);
  auto* w = dynamic_cast<CWirelessDevice*>(d);
  if (d && !w) CEnumerator::Get().Release(d);
  return w;
}

CReceiver* CDFULite1::HoldReceiver() {
  CDevice* d = CEnumerator::Get().Acquire(second_);
  auto* r = dynamic_cast<CReceiver*>(d);
  if (d && !r) CEnumerator::Get().Release(d);
  return r;
}

bool CDFULite1::Signalled(HANDLE event) const { return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

QJSTATUS CDFULite1::IsReceiverInUpdateLite(CReceiver* receiver) {
  BYTE bytes[3] = {};
  LONG raw = 0;
  if (receiver->GetRegister(kRegisterLite, 3, bytes, &raw) != QJ_SUCCESS) {
    LogError(L":: DFU :: Is Receiver in DFU?, XPP Error[%02x]", static_cast<unsigned>(raw & 0xFF));
    return QJ_DEVICE_ERROR;
  }
  return memcmp(bytes, entered_, 3) == 0 ? QJ_POSITIVE_ANSWER : QJ_NEGATIVE_ANSWER;
}

QJSTATUS CDFULite1::EnterUpdateLite(CReceiver* receiver, CWirelessDevice* device) {
  static const char enter[] = QJ_LITE_ENTER;
  entered_[0] = static_cast<BYTE>(enter[0]);
  entered_[1] = static_cast<BYTE>(enter[1]);
  HANDLE awaited;
  if (device) {
    device->updating = true;
    entered_[2] = device->Index();
    awaited = context_.linkUp;
  } else {
    receiver->recoveryWait = true;
    entered_[2] = kRecoveryIndex;
    awaited = context_.recoveryFound;
  }
  LONG raw = 0;
  if (receiver->SetRegister(kRegisterLite, 3, entered_, &raw) != QJ_SUCCESS)
    LogError(L":: DFU :: Communication error with the Receiver (the SW will continue), XPP Error[%02x]",
             static_cast<unsigned>(raw & 0xFF));
  // Without a device found, the receiver stops waiting for one: else the
  // next device to connect normally would be taken for it.
  auto noDevice = [&] {
    if (!device) receiver->recoveryWait = false;
    return QJ_DEVICE_ERROR;
  };
  if (IsReceiverInUpdateLite(receiver) != QJ_POSITIVE_ANSWER) {
    LogError(L"Receiver did not go in DFU Mode as requested");
    return noDevice();
  }
  LogVerbose(L"Waiting for the DUD communication to be acknowledged");
  const ULONGLONG start = GetTickCount64();
  HANDLE events[2] = {awaited, context_.stop};
  const DWORD count = events[1] ? 2 : 1;
  const DWORD r = awaited ? WaitForMultipleObjects(count, events, FALSE, g_ackMs.load()) : WAIT_FAILED;
  LogVerbose(L"Done (elapsed: %d)", static_cast<int>(GetTickCount64() - start));
  if (r != WAIT_OBJECT_0) {
    LogError(L":: DFU :: The receiver did not acknownledge any device during %d ms", static_cast<int>(g_ackMs.load()));
    return noDevice();
  }
  return QJ_SUCCESS;
}

QJSTATUS CDFULite1::LeaveUpdateLite(CReceiver* receiver) {
  static const char leave[] = QJ_LITE_LEAVE;
  const BYTE bytes[3] = {static_cast<BYTE>(leave[0]), static_cast<BYTE>(leave[1]), static_cast<BYTE>(leave[2])};
  LogVerbose(L"Deactivating DFU Mode on the receiver");
  const QJSTATUS status = receiver->SetRegister(kRegisterLite, 3, bytes, nullptr);
  if (status != QJ_SUCCESS)
    LogError(L":: DFU :: Communication error with the receiver( DFUlite->App), status [%02x]", static_cast<unsigned>(status));
  return status;
}

int CDFULite1::ExchangePacket(CWirelessDevice* device, BYTE* flags, const BYTE* data, size_t size, bool shortForm) {
  if (size != kPacketData || !device) return kMalformed;
  if (*flags & kFirst) g_toggle = 0;
  BYTE packet[16] = {*flags};
  memcpy(packet + 1, data, kPacketData);
  BYTE answer[3] = {};
  LONG raw = 0;
  const QJSTATUS status = device->SetRegisterWithAnswer(kRegisterPacket, 16, packet, 3, answer, &raw);
  if (shortForm) return status == QJ_SUCCESS ? 0 : kRepeat;
  if (status != QJ_SUCCESS) {
    if (Signalled(context_.linkLost) || status == QJ_LINK_LOSS || status == QJ_DEVICE_ERROR) {
      ResetEvent(context_.linkUp);
      LogVerbose(L"LINK LOSS waiting for a LINK ACTIVATION [%ls]", StatusText(status));
      HANDLE events[2] = {context_.linkUp, context_.stop};
      const DWORD r = events[0] && events[1] ? WaitForMultipleObjects(2, events, FALSE, g_lossMs.load()) : WAIT_TIMEOUT;
      if (r == WAIT_OBJECT_0) {
        LogVerbose(L"LINK ACTIVATION let the protocol continue");
        return kRepeat;
      }
      if (r == WAIT_OBJECT_0 + 1) {
        LogVerbose(L"Generic Abort event occurred");
        return kMalformed;
      }
      LogError(L"Too many seconds without connection with the device");
      return kLinkGone;
    }
    return kWriteFailed;
  }
  *flags = answer[0];
  const BYTE toggle = answer[0] & 1;
  if (toggle == g_toggle.load())
    LogVerbose(L" ****** WARNING ****** : Device did not toggle properly ! ******** ");
  else
    g_toggle = toggle;
  if (answer[0] & 8) return 4;
  if (answer[0] & 2) return 2;
  if (answer[0] & 4) return 1;
  return 0;
}

void CDFULite1::SendExitSequence(CWirelessDevice* device) {
  const BYTE zeros[kPacketData] = {};
  for (int i = 0; i < kExitAttempts; ++i) {
    BYTE flags = kExit;
    if (ExchangePacket(device, &flags, zeros, kPacketData, true) == 0) return;
  }
}

QJSTATUS CDFULite1::Initialize() {
  Milestone(0);
  CReceiver* receiver = HoldReceiver();
  CWirelessDevice* device = HoldDevice();
  auto release = [&](QJSTATUS s) {
    if (device) CEnumerator::Get().Release(device);
    if (receiver) CEnumerator::Get().Release(receiver);
    return s;
  };
  if (!receiver || !device) return release(QJ_INVALID_HANDLE);
  // An empty image would go as one packet of 0xFF as the whole firmware.
  if (image_.empty()) {
    LogError(L":: DFU :: The firmware image is empty");
    return release(QJ_RESOURCE_ERROR);
  }
  QJSTATUS status;
  if (options & 2) {
    status = EnterUpdateLite(receiver, device);
  } else {
    const QJ_BATTERY_LEVEL battery = device->ReadBatteryLevel(nullptr, false);
    if (battery == 2 || battery == 4 || battery == 5 || battery == 6) {
      CEventNotifier::Get().Notify(QJ_EVENT_DFU_BATTERY_CHECK, report_, battery == 2 ? 1 : 2);
      return release(QJ_LOW_BATTERY);
    }
    // The link drops and comes back in update mode: only its return counts.
    if (context_.linkUp) ResetEvent(context_.linkUp);
    if (device->SwitchToDFUMode(device) != QJ_SUCCESS) {
      LogError(L":: DFU :: Could not switch the Device in DFU Mode");
      return release(QJ_DEVICE_ERROR);
    }
    status = EnterUpdateLite(receiver, device);
  }
  if (status != QJ_SUCCESS)
    LogError(L":: DFU :: Could not switch the Receiver in DFU Mode or device communication did not complete, status [%ls]",
             StatusText(status));
  return release(status);
}

QJSTATUS CDFULite1::Transfer(FirmwarePackage* package) {
  CWirelessDevice* device = HoldDevice();
  if (!device) return QJ_INVALID_HANDLE;
  if (package) ApplyLiteOverrides(*package);
  const std::vector<BYTE>& image = image_;
  const size_t size = image.size();
  const size_t step = size / 1500;
  const ULONGLONG start = GetTickCount64();
  Milestone(2);
  QJSTATUS status = 0;
  ULONG sent = 0, repeated = 0, losses = 0, restarts = 0, signatures = 0, progress = 0, counted = 0;
  bool again = true;
  while (again && status == 0) {
    again = false;
    BYTE flags = kFirst, toggle = 0;
    size_t offset = 0;
    sent = 0;
    // The packets of a pass but the last.
    while (offset + kPacketData < size && status == 0 && !again) {
      ULONG attempts = 0;
      for (;;) {
        ++attempts;
        const int r = ExchangePacket(device, &flags, image.data() + offset, kPacketData, false);
        bool next = false;
        if (r == 0) {
          ++sent;
          if (step && ++counted % step == 0) Progress(++progress);
          toggle ^= 1;
          flags = toggle;
          offset += kPacketData;
          next = true;
        } else if (r == 2) {
          LogVerbose(L"The DFU Upgrade signature packet");
          if (++signatures % 2 == 0) ++restarts;
          if (restarts) Milestone(10);
          again = true;
          next = true;
        } else if (r == 4) {
          LogError(L":: DFU :: The Device does not accept this firmware code (Wrong Signature)");
          status = QJ_CRITICAL_ERROR;
        } else if (r == kMalformed) {
          LogError(L":: DFU :: The DFU Upgrade failed due to a generic software error");
          status = QJ_INVALID_HANDLE;
        } else if (r == kRepeat) {
          LogVerbose(L"Retrying last packet");
          ++losses;
          ++repeated;
        } else if (r == kLinkGone) {
          status = QJ_DEVICE_ERROR;
        } else {
          LogError(L":: DFU :: UNIDENTIFIED PACKET FAILURE (tentative number %d)", static_cast<int>(attempts));
          ++repeated;
          Sleep(g_pingMs.load());
        }
        if (status) break;
        // Checked after every attempt, so that a stop never cuts a packet.
        if (Signalled(context_.abort) || Signalled(context_.stop)) {
          LogError(L":: DFU :: DFU Abortion Event signaled");
          status = QJ_GENERIC_DFU_ERROR;
          break;
        }
        const ULONG limit = g_attempts.load();
        if (!next && limit && attempts >= limit) {
          LogError(L":: DFU :: Too many lost packets (%d). Auto aborting", static_cast<int>(limit));
          status = QJ_GENERIC_DFU_ERROR;
          break;
        }
        if (next) break;
      }
    }
    if (status) {
      LogError(L"DFU Error before sending the last packet");
      break;
    }
    if (!again) {
      LogVerbose(L"Sending last packet");
      BYTE last[kPacketData];
      memset(last, 0xFF, sizeof last);
      memcpy(last, image.data() + offset, size - offset);
      const int r = ExchangePacket(device, &flags, last, kPacketData, false);
      if (r == 2) {
        again = true;
      } else if (r == 0) {
        ++sent;
        Milestone(3);
        ULONG waited = 0;
        int answer = 0;
        const ULONG verify = g_verifyMs.load(), ping = g_pingMs.load();
        do {
          if (Signalled(context_.stop)) break;
          const BYTE zeros[kPacketData] = {};
          BYTE poll = kPoll;
          answer = ExchangePacket(device, &poll, zeros, kPacketData, false);
          if (answer == 1 || answer == 2) break;
          Sleep(ping);
          waited += ping;
        } while (waited < verify);
        if (answer == 2) {
          again = true;
        } else if (answer != 1) {
          if (kRestartLimit == 0) {
            status = QJ_GENERIC_DFU_ERROR;
          } else {
            SendExitSequence(device);
            again = true;
          }
        }
      } else {
        status = QJ_GENERIC_DFU_ERROR;
      }
    }
    if (status == 0 && restarts > kRestartLimit) status = QJ_GENERIC_DFU_ERROR;
  }
  if (status == 0) {
    LogInfo(L":: DFU :: DFU EXECUTED");
    Milestone(4);
  } else {
    LogInfo(L":: DFU :: DFU FAILED");
  }
  wchar_t row[256];
  swprintf(row, 256, L"%ls;%ls;%d;%ls;%lu;%lu;%lu;%lu;%lu;%ls", L"DFU Lite 1", device->GetInfo().Name,
           NextTransferAttempt(), status == 0 ? L"SUCCESS" : L"FAILURE",
           static_cast<unsigned long>(GetTickCount64() - start), static_cast<unsigned long>(sent),
           static_cast<unsigned long>(repeated), static_cast<unsigned long>(losses),
           static_cast<unsigned long>(restarts), status ? StatusText(status) : L"");
  CEngineLog::Get().WriteStatistics(row);
  LogVerbose(L"%ls", row);
  CEnumerator::Get().Release(device);
  return status;
}

QJSTATUS CDFULite1::Finish() {
  LogVerbose(L"Executing DFU Lite uninitialization");
  if (options & 3) {
    if (CWirelessDevice* device = HoldDevice()) {
      SendExitSequence(device);
      CEnumerator::Get().Release(device);
    }
  }
  CReceiver* receiver = HoldReceiver();
  if (!receiver) return QJ_INVALID_HANDLE;
  const QJSTATUS status = LeaveUpdateLite(receiver);
  CEnumerator::Get().Release(receiver);
  return status;
}

QJSTATUS CDFULite1::Recover(QJSTATUS status) {
  LogError(L":: DFU :: DFU Lite failed, executing recovery procedure");
  if (CWirelessDevice* device = HoldDevice()) {
    SendExitSequence(device);
    CEnumerator::Get().Release(device);
  }
  CReceiver* receiver = HoldReceiver();
  if (!receiver) {
    LogError(L":: DFU :: Invalid receiver reference (cannot recover from DFU mode)");
    return status;
  }
  if (LeaveUpdateLite(receiver) == QJ_SUCCESS)
    LogInfo(L":: DFU :: Receiver back in normal mode after a DFU Lite crash");
  else
    LogError(L":: DFU :: Receiver stuck in DFU Lite mode, could not reset");
  CEnumerator::Get().Release(receiver);
  return status;
}

QJSTATUS CDFULite1::ReadUpdateModeVersion(FwVersion* version, QJ_HANDLE* found) {
  *version = FwVersion();
  *found = 0;
  CReceiver* receiver = HoldReceiver();
  if (!receiver) return QJ_INVALID_HANDLE;
  CWirelessDevice* device = primary_ ? HoldDevice() : nullptr;
  QJSTATUS status = EnterUpdateLite(receiver, device);
  if (status == QJ_SUCCESS) {
    CWirelessDevice* target = device;
    if (!target) {
      CDevice* d = CEnumerator::Get().Acquire(receiver->recoveryDevice.load());
      target = dynamic_cast<CWirelessDevice*>(d);
      if (d && !target) CEnumerator::Get().Release(d);
    }
    if (!target) {
      status = QJ_INVALID_HANDLE;
    } else {
      *version = target->GetFirmwareVersion();
      if (version->Empty())
        status = QJ_DEVICE_ERROR;
      else
        *found = target->Handle();
      if (target != device) CEnumerator::Get().Release(target);
    }
  }
  LeaveUpdateLite(receiver);
  if (device) CEnumerator::Get().Release(device);
  CEnumerator::Get().Release(receiver);
  return status;
}

}  // namespace qj
