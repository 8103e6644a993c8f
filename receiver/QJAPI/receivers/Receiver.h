// Receiver objects: a device of the map and a report-protocol channel in one,
// in four families that differ in names and what they read at start.
#pragma once

#include <atomic>

#include "Device.h"
#include "XppChannel.h"

namespace qj {

class CReceiver : public CDevice, public CXPPDevice {
 public:
  CReceiver(CEnumerator* owner, DEVINST parentNode, int kind, ULONG requiredMask);
  ~CReceiver() override;

  BOOL Start() override;
  void Remove() override;
  QJSTATUS GetRegister(BYTE address, ULONG length, BYTE* data, LONG* rawStatus) override;
  QJSTATUS SetRegister(BYTE address, ULONG length, const BYTE* data, LONG* rawStatus) override;
  bool Matches(LONG_PTR key, ULONG_PTR value) override;
  FwVersion GetFirmwareVersion() override;
  virtual QJSTATUS UnpairDevice(BYTE index) { return QJ_NOT_SUPPORTED; }
  virtual BOOL SetIdentity(const HIDD_ATTRIBUTES& attributes) = 0;

  // A notification of the receiver, on the channel's dispatch thread: traced
  // with the family's line; what it tells comes with the paired devices.
  void ProcessSpontaneous(const BYTE* report, DWORD length) override;
  // Asks the receiver for its paired devices.
  void ReadPairedDevices();
  ULONG RequiredMask() const { return requiredMask_; }

 protected:
  virtual bool ReadsSerial() const { return false; }
  virtual const wchar_t* SpontaneousLine() const = 0;
  BOOL SetIdentityWith(const HIDD_ATTRIBUTES& attributes, const wchar_t* format, std::atomic<int>& counter);

 private:
  ULONG requiredMask_;
};

class CQJReceiver : public CReceiver {
 public:
  CQJReceiver(CEnumerator* owner, DEVINST parentNode, int kind = 4) : CReceiver(owner, parentNode, kind, 3) {}
  BOOL SetIdentity(const HIDD_ATTRIBUTES& attributes) override;

 protected:
  bool ReadsSerial() const override { return true; }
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
};

class COrlentaReceiver : public CReceiver {
 public:
  COrlentaReceiver(CEnumerator* owner, DEVINST parentNode) : CReceiver(owner, parentNode, 0, 1) {}
  BOOL SetIdentity(const HIDD_ATTRIBUTES& attributes) override;

 protected:
  const wchar_t* SpontaneousLine() const override { return L"ProcessSpontaneous: RCV Spontaneous: %ls"; }
};

// The receiver of a product's kind, for the collections its mask asks for;
// null for a kind that has none.
CReceiver* CreateReceiver(CEnumerator* owner, DEVINST parentNode, int kind, ULONG requiredMask);

// The time-out of receiver register commands (3000 ms); tests shorten it.
void SetReceiverCommandTimeout(DWORD ms);

}  // namespace qj
