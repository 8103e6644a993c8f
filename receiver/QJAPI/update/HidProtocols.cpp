// The receiver update protocols over a boot loader's 33-byte update packets,
// the protocol table and the choice of a protocol.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <map>
#include <string>

#include "DfuProtocol.h"
#include "Device.h"
#include "DrvSettings.h"
#include "EngineLog.h"
#include "Enumerator.h"
#include "ReceiverProducts.h"

namespace qj {

namespace {

constexpr size_t kPacket = kUpdatePacketBytes, kData = 28;
constexpr DWORD kAnswerMs = 50, kLastWriteMs = 500, kEraseMs = 100;
constexpr BYTE kReadFlash = 0x10, kWriteLine = 0x20, kErasePage = 0x30, kVersion = 0x50, kRestart = 0x70,
               kMemoryInfo = 0x80, kVersion2 = 0xA0, kRamWrite = 0xC0, kFlashCommand = 0xD0;
constexpr BYTE kLineWritten = 0x20;

std::atomic<DWORD> g_usbEnumerationMs{60000};
std::atomic<int> g_transfers{0};
std::atomic<DWORD> g_packetFloorMs{0};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool HexByte(const char* p, BYTE* out) {
  const int h = HexDigit(p[0]), l = HexDigit(p[1]);
  if (h < 0 || l < 0) return false;
  *out = static_cast<BYTE>(h * 16 + l);
  return true;
}

struct TableRow {
  bool recovers;
  uint32_t bits;
};

const std::map<uint32_t, TableRow>& ProtocolTable() {
  static const std::map<uint32_t, TableRow> table = [] {
    std::map<uint32_t, TableRow> t;
    for (uint32_t n : {0x15u, 0x16u, 0x99u}) t[n << 16] = {false, 1};
    for (uint32_t n : {0x12u, 0x21u}) t[n << 16] = {true, 4};
    for (uint32_t n : {0x13u, 0x24u}) t[n << 16] = {true, 8};
    const uint32_t vendor = static_cast<uint32_t>(MakerVendorId) << 16;
    t[vendor | QJ_PRODUCT_UPDATE_1] = {false, 4};
    t[vendor | QJ_PRODUCT_UPDATE_2] = {false, 8};
    t[vendor | QJ_PRODUCT_UPDATE_3] = {false, 8};
    return t;
  }();
  return table;
}

uint32_t FirmwareKey(const QJ_DEVICE_INFO& info) { return static_cast<uint32_t>(FwVersion::Parse(info.FW).number) << 16; }

}  // namespace

int NextTransferAttempt() { return g_transfers++; }

DWORD UsbEnumerationTimeMs() { return g_usbEnumerationMs.load(); }
void SetUsbEnumerationTimeMs(DWORD ms) { g_usbEnumerationMs = ms; }
void SetPacketTimeoutFloorMs(DWORD ms) { g_packetFloorMs = ms; }

void DFUProtocol::Milestone(uint64_t n) const { CEventNotifier::Get().Notify(QJ_EVENT_DFU_MILESTONE, report_, n); }
void DFUProtocol::Progress(uint64_t n) const { CEventNotifier::Get().Notify(QJ_EVENT_DFU_PROGRESS, report_, n); }

// ---------------------------------------------------------------------------

CHidDevice* CDFUPureHid::HoldUpdateDevice() {
  CDevice* d = CEnumerator::Get().Acquire(second_);
  auto* hid = dynamic_cast<CHidDevice*>(d);
  if (d && !hid) CEnumerator::Get().Release(d);
  return hid;
}

void CDFUPureHid::ReleaseDevice(CHidDevice* device) { CEnumerator::Get().Release(device); }

bool CDFUPureHid::ExchangePacket(CHidDevice* device, const BYTE* command, BYTE* answer, DWORD timeoutMs) {
  // The restart is not answered: its wait stays as it is.
  const DWORD floor = command[1] == kRestart ? 0 : g_packetFloorMs.load();
  return device && device->Exchange(command, answer, timeoutMs < floor ? floor : timeoutMs);
}

bool CDFUPureHid::Send(CHidDevice* device, BYTE command, USHORT address, const BYTE* data, BYTE size, BYTE* answer,
                       DWORD timeoutMs) {
  BYTE packet[kPacket] = {0, command, static_cast<BYTE>(address >> 8), static_cast<BYTE>(address), size};
  if (size > kData) return false;
  if (size) memcpy(packet + 5, data, size);
  auto trace = [](const wchar_t* head, const BYTE* p) {
    wchar_t dump[kData * 5 + 8];
    CEngineLog::HexDump(p + 5, kData, dump, sizeof dump);
    LogTrace(L"%ls: T[%02x], A[%02x%02x], S[%02x] %ls", head, p[1], p[2], p[3], p[4], dump);
  };
  trace(L"CMD", packet);
  memset(answer, 0, kPacket);
  if (!ExchangePacket(device, packet, answer, timeoutMs)) return false;
  trace(L"RSP", answer);
  return true;
}

QJSTATUS CDFUPureHid::SwitchToUpdateMode() {
  CDevice* receiver = CEnumerator::Get().Acquire(primary_);
  if (!receiver) return QJ_INVALID_HANDLE;
  static const BYTE key[3] = {QJ_UPDATE_KEY_10[0], QJ_UPDATE_KEY_10[1], QJ_UPDATE_KEY_10[2]};
  const QJSTATUS status = receiver->SetRegister(0xF0, 3, key, nullptr);
  CEnumerator::Get().Release(receiver);
  return status;
}

QJSTATUS CDFUPureHid::Initialize() {
  LogVerbose(L"Initializing DFU ");
  Milestone(5);
  if (!second_) {
    if (SwitchToUpdateMode() == QJ_INVALID_HANDLE) return QJ_INVALID_HANDLE;
    HANDLE events[2] = {context_.arrived, context_.stop};
    if (!events[0] || !events[1] ||
        WaitForMultipleObjects(2, events, FALSE, UsbEnumerationTimeMs()) != WAIT_OBJECT_0 || !context_.lastUpdateModeDevice)
      return QJ_DEVICE_ERROR;
    second_ = context_.lastUpdateModeDevice();
    if (!primary_) report_ = second_;
  }
  CHidDevice* device = HoldUpdateDevice();
  if (!device) return QJ_INVALID_HANDLE;
  BYTE answer[kPacket];
  if (!Send(device, kMemoryInfo, 0, nullptr, 0, answer, kAnswerMs) || answer[1] != kMemoryInfo) {
    ReleaseDevice(device);
    return QJ_DEVICE_ERROR;
  }
  flashStart_ = static_cast<USHORT>((answer[5] << 8) | answer[6]);
  flashEnd_ = static_cast<USHORT>((answer[7] << 8) | answer[8]);
  pageSize_ = static_cast<USHORT>((answer[9] << 8) | answer[10]);
  LogVerbose(L"Memory Info retrieved ");
  // A page of 0 or an end below the start would never end the erase: such a
  // boot loader is refused before anything is erased.
  if (pageSize_ == 0 || flashEnd_ < flashStart_) {
    LogError(L":: DFU :: Invalid memory information (start %x, end %x, page %x)", flashStart_, flashEnd_, pageSize_);
    ReleaseDevice(device);
    return QJ_DEVICE_ERROR;
  }
  // The whole image is checked before the erase, so that a bad image leaves
  // the old firmware in place.
  LogVerbose(L"Filtering HEX Data ");
  lines_.clear();
  if (const QJSTATUS s = FilterHexImage(reinterpret_cast<const char*>(image_.data()), image_.size(), &lines_)) {
    ReleaseDevice(device);
    return s;
  }
  LogVerbose(L"Filtering successful");
  LogVerbose(L"Erasing DFU ");
  Milestone(6);
  const QJSTATUS status = EraseFlash(device);
  ReleaseDevice(device);
  if (status == 0) LogVerbose(L"Ready to start download process");
  return status;
}

QJSTATUS CDFUPureHid::EraseFlash(CHidDevice* device) {
  BYTE answer[kPacket];
  const BYTE one = 0;
  // In 32 bits, so that a flash ending at 0xFFFF ends the loop.
  uint32_t address = 0;
  do {
    if (!Send(device, kErasePage, static_cast<USHORT>(address), &one, 1, answer, kEraseMs) || answer[1] != kErasePage) {
      LogError(L":: DFU :: Error during initial FLASH Erase");
      return QJ_DEVICE_ERROR;
    }
    address += pageSize_;
  } while (address < flashEnd_);
  return 0;
}

QJSTATUS CDFUPureHid::FilterHexImage(const char* text, size_t length, std::vector<ImageLine>* out) const {
  out->clear();
  bool ended = false, zero = false;
  for (size_t i = 0; i < length && !ended; ++i) {
    if (text[i] != ':') continue;
    const char* r = text + i + 1;
    const size_t left = length - i - 1;
    BYTE head[4];
    if (left < 10) return QJ_RESOURCE_ERROR;
    for (int k = 0; k < 4; ++k)
      if (!HexByte(r + 2 * k, &head[k])) return QJ_RESOURCE_ERROR;
    const size_t count = head[0];
    if (left < 10 + 2 * count) return QJ_RESOURCE_ERROR;
    std::vector<BYTE> data(count);
    BYTE sum = static_cast<BYTE>(head[0] + head[1] + head[2] + head[3]), check = 0;
    for (size_t k = 0; k < count; ++k) {
      if (!HexByte(r + 8 + 2 * k, &data[k])) return QJ_RESOURCE_ERROR;
      sum = static_cast<BYTE>(sum + data[k]);
    }
    if (!HexByte(r + 8 + 2 * count, &check) || static_cast<BYTE>(sum + check) != 0) return QJ_RESOURCE_ERROR;
    const uint32_t address = (static_cast<uint32_t>(head[1]) << 8) | head[2];
    switch (head[3]) {
      case 0x00:
        if (count == 0 || count > kData) return QJ_RESOURCE_ERROR;
        // An image made for another flash would be written in part, its
        // reset vector with it, and leave an incomplete firmware running.
        if (address < flashStart_ || address + count - 1 > flashEnd_) {
          LogError(L":: DFU :: DataLine at address %x is outside the flash [%x-%x]. Image refused.", address,
                   flashStart_, flashEnd_);
          out->clear();
          return QJ_RESOURCE_ERROR;
        }
        out->push_back({static_cast<USHORT>(address), data});
        zero = zero || address == 0;
        break;
      case 0x01:
        ended = true;
        break;
      case 0x02:
      case 0x03:
      case 0x04:
      case 0x05:
        // Segment and start addresses: a flash of 16-bit addresses takes
        // only zero ones.
        for (BYTE b : data)
          if (b) return QJ_RESOURCE_ERROR;
        break;
      default:
        return QJ_RESOURCE_ERROR;
    }
    i += 10 + 2 * count;
  }
  if (out->empty() || !zero) {
    out->clear();
    return QJ_RESOURCE_ERROR;
  }
  return 0;
}

QJSTATUS CDFUPureHid::Transfer(FirmwarePackage* package) {
  const DWORD start = GetTickCount();
  if (package && package->overrides[2]) SetUsbEnumerationTimeMs(package->overrides[2]);
  Milestone(1);
  if (lines_.empty()) {
    LogVerbose(L"Filtering HEX Data ");
    if (const QJSTATUS s = FilterHexImage(reinterpret_cast<const char*>(image_.data()), image_.size(), &lines_)) return s;
    LogVerbose(L"Filtering successful");
  }
  CHidDevice* device = HoldUpdateDevice();
  if (!device) return QJ_INVALID_HANDLE;
  const ULONG step = static_cast<ULONG>(lines_.size() / 100);
  written_ = 0;
  const QJSTATUS status = WriteLines(lines_, device, step);
  LogInfo(status == 0 ? L":: DFU :: DFU EXECUTED" : L":: DFU :: DFU Failed!");
  wchar_t row[256];
  swprintf(row, 256, L"%ls;%ls;%d;%ls;%lu;%lu;%d;;%d;%ls", L"DFU Receiver", device->GetInfo().Name,
           NextTransferAttempt(), status == 0 ? L"SUCCESS" : L"FAILURE", GetTickCount() - start, written_, 0, 0,
           status == 0 ? L"" : QJ_ErrorToString(status));
  CEngineLog::Get().WriteStatistics(row);
  ReleaseDevice(device);
  lines_.clear();
  return status;
}

QJSTATUS CDFUPureHid::WriteLines(const std::vector<ImageLine>& lines, CHidDevice* device, ULONG step) {
  BYTE answer[kPacket];
  const ImageLine* first = nullptr;
  ULONG counted = 0, progress = 0;
  for (const ImageLine& line : lines) {
    if (line.address == 0) {
      first = &line;
      continue;
    }
    if (context_.stop && WaitForSingleObject(context_.stop, 0) == WAIT_OBJECT_0) return QJ_GENERIC_DFU_ERROR;
    if (!Send(device, kWriteLine, line.address, line.bytes.data(), static_cast<BYTE>(line.bytes.size()), answer, kAnswerMs)) {
      LogError(L":: DFU :: Send DFU command failed");
      return QJ_GENERIC_DFU_ERROR;
    }
    switch (answer[1]) {
      case kLineWritten:
        break;
      case 0x21: LogError(L":: DFU :: DataLine at address %x is out of range. Skipped.", line.address); return QJ_DEVICE_ERROR;
      case 0x22: LogError(L":: DFU :: MCU verification failed"); return QJ_DEVICE_ERROR;
      case 0x23: LogError(L":: DFU :: First Byte writing failure."); return QJ_DEVICE_ERROR;
      case 0x24: LogError(L":: DFU :: CRC failed. Skipped."); return QJ_DEVICE_ERROR;
      default: LogError(L":: DFU :: Unknown Write Error"); return QJ_DEVICE_ERROR;
    }
    ++written_;
    if (step && ++counted % step == 0) Progress(++progress);
  }
  Milestone(3);
  if (!first) return QJ_GENERIC_DFU_ERROR;
  // The reset vector last: an image cut short leaves the boot loader in charge.
  if (first->bytes.size() > 1 &&
      (!Send(device, kWriteLine, 1, first->bytes.data() + 1, static_cast<BYTE>(first->bytes.size() - 1), answer, kLastWriteMs) ||
       answer[1] != kLineWritten))
    return QJ_GENERIC_DFU_ERROR;
  if (!Send(device, kWriteLine, 0, first->bytes.data(), 1, answer, kLastWriteMs) || answer[1] != kLineWritten)
    return QJ_GENERIC_DFU_ERROR;
  ++written_;
  return 0;
}

QJSTATUS CDFUPureHid::Restart() {
  CHidDevice* device = HoldUpdateDevice();
  if (!device) return QJ_INVALID_HANDLE;
  BYTE answer[kPacket];
  Send(device, kRestart, 0, nullptr, 0, answer, kAnswerMs);
  ReleaseDevice(device);
  return 0;
}

QJSTATUS CDFUPureHid::Finish() {
  Milestone(8);
  return Restart();
}

QJSTATUS CDFUPureHid::Recover(QJSTATUS status) {
  Restart();
  return status;
}

bool CDFUPureHid::ParseVersionText(const std::string& text, FwVersion* out) {
  if (text.size() < 14) return false;
  auto hex = [&](size_t from, size_t n) { return std::stoul(text.substr(from, n), nullptr, 16); };
  try {
    FwVersion v;
    for (int i = 0; i < 3; ++i) v.prefix[i] = static_cast<wchar_t>(text[i]);
    v.prefix[3] = 0;
    v.number = static_cast<BYTE>(hex(3, 2));
    v.revision = static_cast<BYTE>(hex(6, 2));
    v.build = static_cast<USHORT>(hex(10, 4) & 0xFF);
    v.hwRevision = 0;
    v.kind = FamilyKindOf(v.prefix);
    *out = v;
    return true;
  } catch (...) {
    return false;
  }
}

FwVersion CDFUPureHid::ReadBootLoaderVersion() {
  FwVersion version;
  CHidDevice* device = HoldUpdateDevice();
  if (!device) return version;
  BYTE answer[kPacket];
  for (BYTE command : {kVersion, kVersion2}) {
    if (Send(device, command, 0, nullptr, 0, answer, kAnswerMs) && answer[1] == command) {
      const size_t size = answer[4] < kData ? answer[4] : kData;
      ParseVersionText(std::string(reinterpret_cast<const char*>(answer + 5), size), &version);
    }
    if (version.number) break;
  }
  ReleaseDevice(device);
  return version;
}

QJSTATUS CDFUPureHid::ReadUpdateModeVersion(FwVersion* version, QJ_HANDLE* device) {
  *version = ReadBootLoaderVersion();
  *device = second_;
  return 0;
}

void CDFUPureHid::ReadFlash() {
  CHidDevice* device = HoldUpdateDevice();
  if (!device) return;
  BYTE answer[kPacket];
  const BYTE size = 16;
  for (uint32_t a = flashStart_; a <= flashEnd_; a += 16)
    if (!Send(device, kReadFlash, static_cast<USHORT>(a), &size, 0, answer, kAnswerMs)) break;
  ReleaseDevice(device);
}

// ---------------------------------------------------------------------------

QJSTATUS CDFUPipitHid::EraseFlash(CHidDevice* device) {
  BYTE answer[kPacket];
  const BYTE erase = 0;
  if (!Send(device, kFlashCommand, 0, &erase, 1, answer, 2000) || answer[1] != kFlashCommand) {
    LogError(L":: DFU :: Error during initial FLASH Erase");
    return QJ_GENERIC_DFU_ERROR;
  }
  return 0;
}

QJSTATUS CDFUPipitHid::WriteLines(const std::vector<ImageLine>& lines, CHidDevice* device, ULONG step) {
  BYTE answer[kPacket];
  ULONG counted = 0, progress = 0;
  QJSTATUS status = 0;
  auto command = [&](BYTE sub, USHORT address, DWORD ms) { return Send(device, kFlashCommand, address, &sub, 1, answer, ms); };
  for (size_t at = 0; at < lines.size() && status == 0; at += 8) {
    if (context_.stop && WaitForSingleObject(context_.stop, 0) == WAIT_OBJECT_0) {
      status = QJ_GENERIC_DFU_ERROR;
      break;
    }
    if (!command(2, 0, kEraseMs)) {
      LogError(L":: DFU :: Send DFU command failed");
      status = QJ_GENERIC_DFU_ERROR;
      break;
    }
    if (answer[1] != kFlashCommand) {
      LogError(L":: DFU :: RAM buffer clearing error [0X%x]", answer[1]);
      status = QJ_GENERIC_DFU_ERROR;
      break;
    }
    for (size_t k = 0; k < 8 && at + k < lines.size() && status == 0; ++k) {
      BYTE sixteen[16];
      memset(sixteen, 0xFF, sizeof sixteen);
      const std::vector<BYTE>& b = lines[at + k].bytes;
      memcpy(sixteen, b.data(), b.size() < 16 ? b.size() : 16);
      if (!Send(device, kRamWrite, static_cast<USHORT>(k * 16), sixteen, 16, answer, kAnswerMs)) {
        LogError(L":: DFU :: Send DFU command failed");
        status = QJ_GENERIC_DFU_ERROR;
      } else if (answer[1] != kRamWrite) {
        LogError(L":: DFU :: RAM buffer writing error [0X%x]", answer[1]);
        status = QJ_GENERIC_DFU_ERROR;
      } else if (step && ++counted % step == 0) {
        Progress(++progress);
      }
    }
    if (status) break;
    if (!command(1, lines[at].address, kAnswerMs)) {
      LogError(L":: DFU :: Send Flash command failed");
      status = QJ_GENERIC_DFU_ERROR;
    } else if (answer[1] != kFlashCommand) {
      LogError(L":: DFU :: Error during flash writing command");
      status = QJ_GENERIC_DFU_ERROR;
    } else {
      written_ += static_cast<ULONG>(std::min<size_t>(8, lines.size() - at));
    }
  }
  Milestone(3);
  if (!command(3, 0, 1000)) {
    LogError(L":: DFU :: Send CRC command failed");
    return QJ_GENERIC_DFU_ERROR;
  }
  if (answer[1] != kFlashCommand) {
    LogError(L":: DFU :: CRC check failed");
    return QJ_GENERIC_DFU_ERROR;
  }
  return status;
}

FwVersion CDFUPipitHid::ReadBootLoaderVersion() {
  FwVersion version = CDFUPureHid::ReadBootLoaderVersion();
  if (version.number == 0) {
    wcscpy(version.prefix, L"RQR");
    version.kind = FamilyKindOf(version.prefix);
    version.number = 0x13;
    version.revision = 0;
    version.build = 1;
  }
  return version;
}

// ---------------------------------------------------------------------------

std::unique_ptr<DFUProtocol> ChooseProtocol(QJ_HANDLE handle, uint32_t options) {
  CDevice* device = CEnumerator::Get().Acquire(handle);
  if (!device) return nullptr;
  const QJ_DEVICE_INFO info = device->GetInfo();
  CEnumerator::Get().Release(device);
  uint32_t bits = 1;
  if (info.DevType == kTypeReceiver || info.DevType == kTypeUpdateMode) {
    const auto& table = ProtocolTable();
    const auto it = table.find(info.DevType == kTypeReceiver ? FirmwareKey(info) : info.ModelID);
    bits = it == table.end() ? 0 : it->second.bits;
  }
  std::unique_ptr<DFUProtocol> p;
  if (bits & 1)
    p = std::make_unique<CDFULite1>();
  else if (bits & 2)
    return nullptr;
  else if (bits & 4)
    p = std::make_unique<CDFUPureHid>();
  else if (bits & 8)
    p = std::make_unique<CDFUPipitHid>();
  if (p) {
    p->options = options;
    if (info.DevType == kTypeUpdateMode)
      p->SetHandles(0, handle);
    else if (info.DevType != kTypeReceiver)
      p->SetHandles(handle, info.Parent);
    else
      p->SetHandles(handle, 0);
  }
  return p;
}

bool CanRecoverDevices(QJ_HANDLE receiver) {
  CDevice* device = CEnumerator::Get().Acquire(receiver);
  if (!device) return false;
  const QJ_DEVICE_INFO info = device->GetInfo();
  CEnumerator::Get().Release(device);
  const auto& table = ProtocolTable();
  const auto it = table.find(FirmwareKey(info));
  return it != table.end() && it->second.recovers;
}

}  // namespace qj
