#include "Receiver.h"

#include <cstdio>

#include "DfuController.h"
#include "EngineLog.h"
#include "Enumerator.h"

namespace qj {

namespace {

std::atomic<DWORD> g_commandTimeout{kRegisterTimeoutMs};
std::atomic<int> g_weaveCounter{0};
std::atomic<int> g_orlentaCounter{0};

std::wstring Dump(const BYTE* bytes, size_t count) {
  wchar_t text[16 * 5 + 8];
  CEngineLog::HexDump(bytes, count > 16 ? 16 : count, text, sizeof text);
  return text;
}

}  // namespace

std::atomic<int> CQJReceiver::s_counter{0};

void SetReceiverCommandTimeout(DWORD ms) { g_commandTimeout = ms; }

CReceiver::CReceiver(CEnumerator* owner, DEVINST parentNode, int kind, ULONG requiredMask)
    : CDevice(owner), CXPPDevice(parentNode), requiredMask_(requiredMask) {
  Edit([&](QJ_DEVICE_INFO& i) {
    i.DevType = kTypeReceiver;
    i.RadioType = kind;
    i.Battery = 1;
    i.RadioStatus = 3;
  });
}

CReceiver::~CReceiver() { Stop(); }

BOOL CReceiver::Start() {
  CXPPDevice::Start(owner_->Window(), kDeviceGoneMessage);
  if (ReadsSerial()) {
    BYTE answer[16] = {0x03};
    if (GetRegister(0xB5, 16, answer, nullptr) == QJ_SUCCESS) {
      wchar_t sn[16];
      swprintf(sn, 16, L"%02X%02X%02X%02X", answer[1], answer[2], answer[3], answer[4]);
      Edit([&](QJ_DEVICE_INFO& i) { SetText(i.SN, sn); });
    }
  }
  if (owner_->complete) CDFUController::Get().ReCheck();
  GetFirmwareVersion();
  SetDFUStatus(1);
  return CDevice::Start();
}

void CReceiver::Remove() {
  Stop();
  SetActivityPolling(0);
  CDevice::Remove();
}

QJSTATUS CReceiver::GetRegister(BYTE address, ULONG length, BYTE* data, LONG* rawStatus) {
  LogTrace(L"RCV-GET [Addr: %02x] ", address);
  const ULONGLONG start = GetTickCount64();
  const LONG status = ReadRegister(0xFF, address, length, data, g_commandTimeout);
  LogTrace(L"RCV-RES [Addr: %02x] %ls [ms: %d]", address, Dump(data, status == kXppSuccess ? length : 0).c_str(),
           static_cast<int>(GetTickCount64() - start));
  if (rawStatus) *rawStatus = status;
  return XppToQjStatus(status);
}

QJSTATUS CReceiver::SetRegister(BYTE address, ULONG length, const BYTE* data, LONG* rawStatus) {
  LogTrace(L"RCV-SET [Addr: %02x] %ls", address, Dump(data, length).c_str());
  const LONG status = WriteRegister(0xFF, address, length, data, g_commandTimeout);
  if (rawStatus) *rawStatus = status;
  return XppToQjStatus(status);
}

bool CReceiver::Matches(LONG_PTR key, ULONG_PTR value) {
  if (value == 0) return false;
  if (key == kMatchFileHandle) return OwnsFile(reinterpret_cast<HANDLE>(value));
  return OwnsNode(static_cast<DEVINST>(value));
}

FwVersion CReceiver::GetFirmwareVersion() {
  FwVersion v;
  BYTE a[3] = {1, 0, 0};
  if (GetRegister(0xF1, 3, a, nullptr) != QJ_SUCCESS) return FwVersion();
  v.number = a[1] == 0xFF ? 0 : a[1];
  v.revision = a[2] == 0xFF ? 0 : a[2];
  const auto word = [](const BYTE* b) -> USHORT {
    const USHORT w = static_cast<USHORT>(b[1] * 256 + b[2]);
    return w == 0xFFFF ? 0 : w;
  };
  BYTE b[3] = {2, 0, 0};
  if (GetRegister(0xF1, 3, b, nullptr) == QJ_SUCCESS) v.build = word(b);
  BYTE c[3] = {3, 0, 0};
  if (GetRegister(0xF1, 3, c, nullptr) == QJ_SUCCESS) v.hwRevision = word(c);
  BYTE d[3] = {4, 0, 0};
  if (GetRegister(0xF1, 3, d, nullptr) == QJ_SUCCESS) {
    v.blNumber = d[1] == 0xFF ? 0 : d[1];
    v.blRevision = d[2] == 0xFF ? 0 : d[2];
  }
  wcsncpy(v.prefix, FirmwarePrefixOf(kTypeReceiver), 3);
  v.prefix[3] = L'\0';
  v.kind = FamilyKindOf(v.prefix);
  SetVersionTexts(v);
  return v;
}

void CReceiver::ProcessSpontaneous(const BYTE* report, DWORD length) {
  wchar_t dump[64 * 4 + 8];
  CEngineLog::HexDump(report, length > 64 ? 64 : length, dump, sizeof dump);
  LogTrace(SpontaneousLine(), dump);
}

void CReceiver::ReadPairedDevices() {
  // The paired-device scan comes with the paired devices themselves; until
  // then a receiver announces none, so the first enumeration ends at once.
  owner_->ScanStarted(0);
  SetActivityPolling(owner_->activityInterval);
}

BOOL CReceiver::SetIdentityWith(const HIDD_ATTRIBUTES& attributes, const wchar_t* format, std::atomic<int>& counter) {
  const int number = ++counter;
  Edit([&](QJ_DEVICE_INFO& i) {
    i.ModelID = (static_cast<uint32_t>(attributes.VendorID) << 16) | attributes.ProductID;
    wchar_t name[QJ_TEXT_UNITS];
    swprintf(name, QJ_TEXT_UNITS, format, number);
    SetText(i.Name, name);
    i.SN[0] = L'\0';
    i.Flags = 0x106;
  });
  return TRUE;
}

BOOL CQJReceiver::SetIdentity(const HIDD_ATTRIBUTES& attributes) {
  return SetIdentityWith(attributes, L"Quenmark receiver [%d]", s_counter);
}

BOOL CQJGamingReceiver::SetIdentity(const HIDD_ATTRIBUTES& attributes) {
  return SetIdentityWith(attributes, L"Gaming Quenmark receiver [%d]", s_counter);
}

BOOL CEWeaveReceiver::SetIdentity(const HIDD_ATTRIBUTES& attributes) {
  return SetIdentityWith(attributes, GetInfo().RadioType == 2 ? L"Weave receiver [%d]" : L"EWeave receiver [%d]",
                         g_weaveCounter);
}

BOOL COrlentaReceiver::SetIdentity(const HIDD_ATTRIBUTES& attributes) {
  return SetIdentityWith(attributes, L"Orlenta receiver [%d]", g_orlentaCounter);
}

CReceiver* CreateReceiver(CEnumerator* owner, DEVINST parentNode, int kind, ULONG requiredMask) {
  switch (kind) {
    case 0: return new COrlentaReceiver(owner, parentNode);
    case 2:
    case 3: return new CEWeaveReceiver(owner, parentNode, kind);
    case 4: return new CQJReceiver(owner, parentNode);
    case 9: return new CQJGamingReceiver(owner, parentNode);
    default: return nullptr;
  }
}

}  // namespace qj
