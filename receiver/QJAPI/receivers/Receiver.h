// Receiver objects: a device of the map and a report-protocol channel in one,
// in four families that differ in names and what they read at start.
#pragma once

#include <atomic>

#include "Device.h"
#include "XppChannel.h"

namespace qj {

class CWirelessDevice;

class CReceiver : public CDevice, public CXPPDevice {
 public:
  CReceiver(CEnumerator* owner, DEVINST parentNode, int kind, ULONG requiredMask);
  ~CReceiver() override;

  BOOL Start() override;
  void StopAdding() override;
  void Remove() override;
  QJSTATUS GetRegister(BYTE address, ULONG length, BYTE* data, LONG* rawStatus) override;
  QJSTATUS SetRegister(BYTE address, ULONG length, const BYTE* data, LONG* rawStatus) override;
  bool Matches(LONG_PTR key, ULONG_PTR value) override;
  FwVersion GetFirmwareVersion() override;
  QJSTATUS OpenLock(ULONG seconds) override;
  void SetActivityPolling(ULONG intervalMs) override;
  virtual QJSTATUS UnpairDevice(BYTE index) { return QJ_NOT_SUPPORTED; }
  virtual BOOL SetIdentity(const HIDD_ATTRIBUTES& attributes) = 0;

  // A notification of the receiver, on the channel's dispatch thread.
  void ProcessSpontaneous(const BYTE* report, DWORD length) override;
  // Asks the receiver for its paired devices.
  void ReadPairedDevices();
  // The retry timer's tick, on the window thread.
  void RetryScan();
  ULONG RequiredMask() const { return requiredMask_; }
  // The paired device at an index, with a reference; null for none.
  CWirelessDevice* AcquireChild(BYTE index);

  // The firmware-update side waits for a device in recovery mode.
  std::atomic<bool> recoveryWait{false};
  std::atomic<QJ_HANDLE> recoveryDevice{0};

 protected:
  virtual bool ReadsSerial() const { return false; }
  virtual const wchar_t* SpontaneousLine() const = 0;
  virtual QJSTATUS SendLock(bool open, ULONG seconds);
  // The family's notifications by byte 2; FALSE when it ignores the report.
  virtual void Dispatch(const BYTE* report, DWORD length) = 0;
  BOOL SetIdentityWith(const HIDD_ATTRIBUTES& attributes, const wchar_t* format, std::atomic<int>& counter);

  void OnDeviceConnection(BYTE index, const BYTE* connection);
  void OnConnectionNotice(const BYTE* report);
  void OnDisconnection(BYTE index);
  void LockStatus(bool open, BYTE error);
  void BatteryNotification(BYTE index, const BYTE* bytes, bool mileage);
  void PowerUp(BYTE index);
  void FeatureNotification(const BYTE* report);

 private:
  static DWORD WINAPI PollingThread(LPVOID self);
  void Poll();

  ULONG requiredMask_;
  // Connection notifications still awaited from the last scan: the scanning
  // thread and the dispatch thread both change it.
  std::atomic<LONG> awaited_{0};
  UINT_PTR retryTimer_ = 0;
  int retries_ = 0;
  std::atomic<bool> closeRequested_{false};
  HANDLE pollThread_ = nullptr, pollStop_ = nullptr;
  std::atomic<ULONG> pollInterval_{0};
  CRITICAL_SECTION pollLock_;
};

class CQJReceiver : public CReceiver {
 public:
  CQJReceiver(CEnumerator* owner, DEVINST parentNode, int kind = 4) : CReceiver(owner, parentNode, kind, 3) {}
  BOOL SetIdentity(const HIDD_ATTRIBUTES& attributes) override;
  QJSTATUS UnpairDevice(BYTE index) override;

 protected:
  bool ReadsSerial() const override { return true; }
  void Dispatch(const BYTE* report, DWORD length) override;
  const wchar_t* SpontaneousLine() const override { return L"RCV Spontaneous: %ls"; }
  static std::atomic<int> s_counter;
};

class CQJGamingReceiver : public CQJReceiver {
 public:
  CQJGamingReceiver(CEnumerator* owner, DEVINST parentNode) : CQJReceiver(owner, parentNode, 9) {}
  BOOL SetIdentity(const HIDD_ATTRIBUTES& attributes) override;
};

class CEWeaveReceiver : public CReceiver {
 public:
  CEWeaveReceiver(CEnumerator* owner, DEVINST parentNode, int kind) : CReceiver(owner, parentNode, kind, 3) {}
  BOOL SetIdentity(const HIDD_ATTRIBUTES& attributes) override;

 protected:
  const wchar_t* SpontaneousLine() const override { return L"ProcessSpontaneousRCV Spontaneous: %ls"; }
  void Dispatch(const BYTE* report, DWORD length) override;
};

class COrlentaReceiver : public CReceiver {
 public:
  COrlentaReceiver(CEnumerator* owner, DEVINST parentNode) : CReceiver(owner, parentNode, 0, 1) {}
  BOOL SetIdentity(const HIDD_ATTRIBUTES& attributes) override;

 protected:
  const wchar_t* SpontaneousLine() const override { return L"ProcessSpontaneous: RCV Spontaneous: %ls"; }
  QJSTATUS SendLock(bool open, ULONG seconds) override;
  void Dispatch(const BYTE* report, DWORD length) override;
};

// The receiver of a product's kind, for the collections its mask asks for;
// null for a kind that has none.
CReceiver* CreateReceiver(CEnumerator* owner, DEVINST parentNode, int kind, ULONG requiredMask);

// The time-out of receiver register commands (3000 ms); tests shorten it.
void SetReceiverCommandTimeout(DWORD ms);
// The wait of the polling thread before its first read (1000 ms); tests shorten it.
void SetActivityFirstWait(DWORD ms);

}  // namespace qj
