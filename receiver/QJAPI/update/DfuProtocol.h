// Update protocols: the contract the firmware-update controller runs in
// order (initialise, transfer, finish, or recover after a failure), the
// choice of a protocol for a device, and the two receiver protocols that
// write a boot loader's flash over its update-mode collection.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QJAPI.h"
#include "Repository.h"

namespace qj {

class CHidDevice;

// What a protocol needs of its controller: its events (6 the update-mode
// device arrived, 2 stop, 1 the client's abort, 3 and 7 the target's link
// active and lost, 5 a device in recovery mode found) and the update-mode
// device the enumerator has just added.
struct DfuContext {
  HANDLE arrived = nullptr;
  HANDLE stop = nullptr;
  std::function<QJ_HANDLE()> lastUpdateModeDevice;
  HANDLE abort = nullptr;
  HANDLE linkUp = nullptr;
  HANDLE linkLost = nullptr;
  HANDLE recoveryFound = nullptr;
};

// The engine's USB enumeration wait, replaced for the process by a package
// that overrides it.
DWORD UsbEnumerationTimeMs();
void SetUsbEnumerationTimeMs(DWORD ms);
// Tests only: the least time-out of a packet's answer, for a loaded machine.
void SetPacketTimeoutFloorMs(DWORD ms);

class DFUProtocol {
 public:
  virtual ~DFUProtocol() = default;
  virtual QJSTATUS Initialize() = 0;
  virtual QJSTATUS Transfer(FirmwarePackage* package) = 0;
  virtual QJSTATUS Finish() = 0;
  virtual QJSTATUS Recover(QJSTATUS status) = 0;
  virtual QJSTATUS ReadUpdateModeVersion(FwVersion* version, QJ_HANDLE* device) = 0;

  void SetContext(DfuContext context) { context_ = std::move(context); }
  const DfuContext& Context() const { return context_; }
  // The image the transfer will write; checked before anything changes.
  void SetImage(const std::vector<BYTE>& image) { image_ = image; }
  // Options first: a device recovered through its receiver (recovery mode)
  // reports its milestones and progress on the receiver, whose recovery the
  // client started and whose states it follows.
  void SetHandles(QJ_HANDLE primary, QJ_HANDLE second) {
    primary_ = primary;
    second_ = second;
    report_ = (options & 2) && second ? second : primary ? primary : second;
  }
  QJ_HANDLE ReportHandle() const { return report_; }
  QJ_HANDLE SecondHandle() const { return second_; }

  uint32_t options = 0;  // bit 0 silent, bit 1 recovery mode

 protected:
  void Milestone(uint64_t n) const;
  void Progress(uint64_t n) const;

  QJ_HANDLE report_ = 0, primary_ = 0, second_ = 0;
  DfuContext context_;
  std::vector<BYTE> image_;
};

// The statistics file's attempt of the next transfer of either kind: 0 for
// the process's first.
int NextTransferAttempt();

class DFUHostToReceiver : public DFUProtocol {};
class DFUReceiverToDevice : public DFUProtocol {};

// One line of an image: its address and bytes (at most 28).
struct ImageLine {
  USHORT address = 0;
  std::vector<BYTE> bytes;
};

class CDFUPureHid : public DFUHostToReceiver {
 public:
  QJSTATUS Initialize() override;
  QJSTATUS Transfer(FirmwarePackage* package) override;
  QJSTATUS Finish() override;
  QJSTATUS Recover(QJSTATUS status) override;
  QJSTATUS ReadUpdateModeVersion(FwVersion* version, QJ_HANDLE* device) override;

  virtual QJSTATUS WriteLines(const std::vector<ImageLine>& lines, CHidDevice* device, ULONG step);
  virtual QJSTATUS SwitchToUpdateMode();
  virtual QJSTATUS Restart();
  virtual FwVersion ReadBootLoaderVersion();
  static bool ParseVersionText(const std::string& text, FwVersion* out);
  bool ExchangePacket(CHidDevice* device, const BYTE* command, BYTE* answer, DWORD timeoutMs);
  // Every record checked (syntax, checksum, type) before a line is kept:
  // 0 with the lines inside the flash, 11 for an image that cannot be
  // written whole (a broken record, an address record that is not zero, no
  // line inside the flash, none at address 0).
  QJSTATUS FilterHexImage(const char* text, size_t length, std::vector<ImageLine>* out) const;
  virtual QJSTATUS EraseFlash(CHidDevice* device);
  void ReadFlash();

  USHORT FlashStart() const { return flashStart_; }
  USHORT FlashEnd() const { return flashEnd_; }
  USHORT PageSize() const { return pageSize_; }

 protected:
  // Packet exchange with its trace; false when unsent or unanswered.
  bool Send(CHidDevice* device, BYTE command, USHORT address, const BYTE* data, BYTE size, BYTE* answer, DWORD timeoutMs);
  CHidDevice* HoldUpdateDevice();
  void ReleaseDevice(CHidDevice* device);

  USHORT flashStart_ = 0, flashEnd_ = 0, pageSize_ = 0;
  std::vector<ImageLine> lines_;
  ULONG written_ = 0;  // lines the boot loader took in the last transfer
};

class CDFUPipitHid : public CDFUPureHid {
 public:
  QJSTATUS WriteLines(const std::vector<ImageLine>& lines, CHidDevice* device, ULONG step) override;
  FwVersion ReadBootLoaderVersion() override;
  QJSTATUS EraseFlash(CHidDevice* device) override;
};

class CReceiver;
class CWirelessDevice;

// The device-update protocol: an image carried to a paired device in
// 15-byte packets through its receiver's update-lite mode.
class CDFULite1 : public DFUReceiverToDevice {
 public:
  // Exchange results besides the device's own (0 accepted, 1 complete,
  // 2 signature, 4 refused).
  enum : int { kMalformed = 5, kWriteFailed = 6, kRepeat = 7, kLinkGone = 8 };

  QJSTATUS Initialize() override;
  QJSTATUS Transfer(FirmwarePackage* package) override;
  QJSTATUS Finish() override;
  QJSTATUS Recover(QJSTATUS status) override;
  QJSTATUS ReadUpdateModeVersion(FwVersion* version, QJ_HANDLE* device) override;

  QJSTATUS EnterUpdateLite(CReceiver* receiver, CWirelessDevice* device);
  QJSTATUS LeaveUpdateLite(CReceiver* receiver);
  QJSTATUS IsReceiverInUpdateLite(CReceiver* receiver);
  int ExchangePacket(CWirelessDevice* device, BYTE* flags, const BYTE* data, size_t size, bool shortForm);
  void SendExitSequence(CWirelessDevice* device);

 private:
  CWirelessDevice* HoldDevice();
  CReceiver* HoldReceiver();
  bool Signalled(HANDLE event) const;
  BYTE entered_[3] = {};
};

// The device-update protocol's engine values, replaced for the process by a
// package's non-zero overrides: packet attempts (0 no limit), verification,
// ping delay, link-loss delay and acknowledgement time in ms.
struct LiteTimes {
  ULONG attempts, verifyMs, pingMs, lossMs, ackMs;
};
LiteTimes LiteEngineValues();
void ApplyLiteOverrides(const FirmwarePackage& package);

// A new protocol for the device, or none.
std::unique_ptr<DFUProtocol> ChooseProtocol(QJ_HANDLE device, uint32_t options);
// Whether the receiver's firmware can recover a paired device.
bool CanRecoverDevices(QJ_HANDLE receiver);

}  // namespace qj
