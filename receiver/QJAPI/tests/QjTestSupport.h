// What the receiver API's test programs share: a ZEPHSIM world bound to
// this process's device port, the events a client callback received, a wait
// that runs the message loop of the thread that initialised the library, and
// the engine log's files.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QJAPI.h"
#include "SimHarness.h"
#include "TestSupport.h"

namespace qjtest {

using zephtest::Narrow;
using zephtest::Widen;

struct Event {
  uint64_t context;
  QJ_HANDLE device;
  QJ_EVENT event;
  uint64_t parameter;
  DWORD thread;
  QJ_DEVICE_INFO info;  // the record as the callback could read it (arrivals)
  QJSTATUS infoStatus;
  std::string note;     // what the test's hook saw during the call
};

// The events of one callback, in the order they came.
class Recorder {
 public:
  using InfoReader = QJSTATUS (*)(QJ_HANDLE, QJ_DEVICE_INFO*);
  void SetInfoReader(InfoReader reader) { reader_ = reader; }
  void SetHook(std::function<std::string(const Event&)> hook) { hook_ = std::move(hook); }

  void Add(uint64_t context, QJ_HANDLE device, QJ_EVENT event, uint64_t parameter) {
    if (inside_.exchange(true)) overlapped_ = true;
    Event e{context, device, event, parameter, GetCurrentThreadId(), {}, QJ_DEVICE_ERROR, {}};
    if (event == QJ_EVENT_DEVICE_ARRIVAL && reader_) e.infoStatus = reader_(device, &e.info);
    if (hook_) e.note = hook_(e);
    {
      std::lock_guard<std::mutex> l(lock_);
      events_.push_back(e);
    }
    inside_ = false;
  }
  std::vector<Event> Events() const {
    std::lock_guard<std::mutex> l(lock_);
    return events_;
  }
  std::vector<Event> Of(QJ_EVENT event) const {
    std::vector<Event> out;
    for (const Event& e : Events())
      if (e.event == event) out.push_back(e);
    return out;
  }
  size_t Count(QJ_EVENT event) const { return Of(event).size(); }
  bool Overlapped() const { return overlapped_; }

 private:
  mutable std::mutex lock_;
  std::vector<Event> events_;
  InfoReader reader_ = nullptr;
  std::function<std::string(const Event&)> hook_;
  std::atomic<bool> inside_{false}, overlapped_{false};
};

// Waits for the condition while running this thread's messages (the
// library's window lives on the thread that initialised it).
inline bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = zephtest::kLongWaitMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (condition()) return true;
    if (GetTickCount64() >= end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// A step of a protocol on a worker thread, as the controller runs it, while
// this thread runs the messages of the library's window (the arrivals).
inline QJSTATUS OnWorker(const std::function<QJSTATUS()>& step) {
  std::atomic<bool> done{false};
  QJSTATUS status = 0xFFFF;
  std::thread worker([&] {
    status = step();
    done = true;
  });
  PumpUntil([&] { return done.load(); }, 10 * zephtest::kLongWaitMs);
  worker.join();
  return status;
}

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// An export of a library loaded by name.
template <class F>
inline void Bind(HMODULE module, const char* name, F* f) {
  *f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// One Intel HEX record, its checksum computed unless given.
inline std::string Record(uint8_t type, uint16_t address, const std::vector<uint8_t>& data, int checksum = -1) {
  std::vector<uint8_t> bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                             static_cast<uint8_t>(address), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  bytes.push_back(checksum >= 0 ? static_cast<uint8_t>(checksum) : static_cast<uint8_t>(0x100 - sum));
  std::string out = ":";
  for (uint8_t b : bytes) {
    char two[3];
    snprintf(two, sizeof two, "%02X", b);
    out += two;
  }
  return out + "\r\n";
}

// The firmware packages of the reconnection utility's updates, in a folder
// with a trailing backslash: one newer than the travel mouse (MQR 23.04,
// its image 40 bytes) with the engine's waits shortened, and one newer than
// the gaming receiver (RQR 24.03) whose image is `lines` lines of 16 bytes
// of its boot loader's flash from address 0 (returned in *flash).
inline bool WriteUtilityPackages(const std::wstring& folder, uint16_t lines, std::vector<uint8_t>* flash = nullptr) {
  std::string image;
  for (size_t i = 0; i < 40; ++i) image.push_back(static_cast<char>(0x30 + i));
  std::string hex;
  for (uint16_t n = 0; n < lines; ++n) {
    std::vector<uint8_t> line(16);
    for (size_t k = 0; k < 16; ++k) line[k] = static_cast<uint8_t>(n * 16 + k + 1);
    if (flash) flash->insert(flash->end(), line.begin(), line.end());
    hex += Record(0, static_cast<uint16_t>(n * 16), line);
  }
  hex += Record(1, 0, {});
  return zephtest::WriteFileBytes(folder + L"mouse.bin", image) &&
         zephtest::WriteFileBytes(
             folder + L"MQR_23_05_0001.ini",
             "[FirmwareData]\r\nFWNumber=23\r\nFWRelease=5\r\nFWBuild=1\r\nHWRev=2\r\nLocation=mouse.bin\r\n"
             "DstFamily=MQR\r\n[FirmwareProtocolOverrides]\r\nPingDelayInMS=20\r\nMaxTimeRequiredForCRCInMS=600\r\n") &&
         zephtest::WriteFileBytes(folder + L"rcv.hex", hex) &&
         zephtest::WriteFileBytes(folder + L"RQR_24_04_0001.ini",
                                  "[FirmwareData]\r\nFWNumber=24\r\nFWRelease=4\r\nFWBuild=1\r\nHWRev=7\r\n"
                                  "Location=rcv.hex\r\nDstFamily=RQR\r\n");
}

// The common application-data folder, with a trailing backslash.
inline std::wstring CommonData() {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path);
  return std::wstring(path) + L"\\";
}
inline std::wstring LogFolder() { return CommonData() + L"TarvShrd\\Quenmark\\"; }
// The user's local application data folder, with its backslash, and the
// reconnection utility's log there.
inline std::wstring LocalData() {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path);
  return std::wstring(path) + L"\\";
}
inline std::wstring UtilityLogPath() { return LocalData() + L"Tarvello\\BellwynUtility.log"; }
inline std::string UtilityLog() { return zephtest::ReadFileBytes(UtilityLogPath()); }
inline std::wstring LogPath() { return LogFolder() + L"EngineLog.txt"; }

// The fields of the last statistics row in the text that begins with the
// test name ("DFU Receiver", "DFU Lite 1"), split at ";"; empty when none.
inline std::vector<std::string> StatisticsRow(const std::string& text, const std::string& name) {
  const size_t at = text.rfind(name + ";");
  if (at == std::string::npos) return {};
  const std::string row = text.substr(at, text.find_first_of("\r\n", at) - at);
  std::vector<std::string> fields;
  for (size_t from = 0;;) {
    const size_t end = row.find(';', from);
    fields.push_back(row.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return fields;
}

// A UTF-16 file (no byte-order mark) read while the library keeps it open.
inline std::wstring ReadWideFile(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return L"";
  LARGE_INTEGER size = {};
  GetFileSizeEx(f, &size);
  std::wstring text(static_cast<size_t>(size.QuadPart) / sizeof(wchar_t), L'\0');
  DWORD got = 0;
  ReadFile(f, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &got, nullptr);
  CloseHandle(f);
  text.resize(got / sizeof(wchar_t));
  return text;
}

// The times a text stands in the engine log.
inline size_t EngineLogCount(const std::wstring& text) {
  const std::wstring log = ReadWideFile(LogPath());
  size_t n = 0;
  for (size_t at = log.find(text); at != std::wstring::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// The world's open handles of a device.
inline int Openers(const zephtest::sim::World& world, const std::string& device) {
  int n = 0;
  for (const std::string& l : world.Ask("list").lines)
    if (l.rfind("open ", 0) == 0 && zephsim::Field(l, "device") == device) ++n;
  return n;
}

// The interface path of a device's collection of a usage (page 0xFF00).
inline std::string PathOf(const zephtest::sim::World& world, const std::string& device, USHORT usage) {
  for (const zephtest::sim::Collection& c : world.CollectionsOf(device))
    if (c.usagePage == 0xFF00 && c.usage == usage) return c.path;
  return "";
}

// The library's settings for one test program, each put back at its end.
struct Settings {
  static constexpr wchar_t kKey[] = L"SOFTWARE\\TARVELLO\\QUENMARK";
  zephtest::RegValueGuard level{HKEY_LOCAL_MACHINE, kKey, L"LoggingLevel"};
  zephtest::RegValueGuard updater{HKEY_LOCAL_MACHINE, kKey, L"QXExecutablePath"};
  zephtest::RegValueGuard products{HKEY_LOCAL_MACHINE, kKey, L"QXConfigXMLPath"};
};

// A world with these descriptions loaded, bound to this process's port (and
// to the programs it starts).
inline std::unique_ptr<zephtest::sim::World> StartWorld(std::initializer_list<const char*> files) {
  auto world = std::make_unique<zephtest::sim::World>();
  if (!world->Start()) return nullptr;
  for (const char* f : files)
    if (!world->Load(f)) return nullptr;
  SetEnvironmentVariableA(DEVPORT_SETTING_ENV, world->Setting().c_str());
  return world;
}

inline std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace qjtest
