// A ZEPHSIM world for a test program: the process started with a world name
// of its own, its control client, and the setting that binds a device port
// to it. One world per test program (the port library binds a process to one
// world); tests reset it between cases.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DevPort.h"
#include "SimClient.h"
#include "TestSupport.h"
#include "WndEnum.h"

namespace zephtest::sim {

// One HID collection as a driver finds it through the bound device port: the
// interface walk, then an open with the driver's suffix for the attributes
// and caps.
struct Collection {
  std::string path;
  DEVINST node = 0;
  USHORT vendorId = 0, productId = 0;
  USHORT usagePage = 0, usage = 0;
  UCHAR reportId = 0;
  USHORT inLength = 0, outLength = 0;
};

inline BOOL CollectInterfacePath(HDEVINFO, PSP_DEVINFO_DATA info, PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, PVOID context) {
  Collection c;
  c.path = detail->DevicePath;
  c.node = info->DevInst;
  static_cast<std::vector<Collection>*>(context)->push_back(c);
  return TRUE;
}

// The collections of the plugged devices with this product id (0: all).
inline std::vector<Collection> Collections(USHORT productId = 0) {
  static const GUID kHid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
  std::vector<Collection> found, out;
  WndEnumerateInterfaces(kHid, CollectInterfacePath, &found);
  const tDevPort* port = DevPort();
  for (Collection& c : found) {
    HANDLE h = port->pCreateFileA((c.path + zephsim::kOpenSuffix).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    HIDD_ATTRIBUTES a = {};
    PHIDP_PREPARSED_DATA pp = nullptr;
    HIDP_CAPS caps = {};
    if (port->pHidD_GetAttributes(h, &a) && (productId == 0 || a.ProductID == productId) &&
        port->pHidD_GetPreparsedData(h, &pp)) {
      if (port->pHidP_GetCaps(pp, &caps) == HIDP_STATUS_SUCCESS) {
        HIDP_VALUE_CAPS value = {};
        USHORT count = 1;
        if (caps.NumberInputValueCaps && port->pHidP_GetValueCaps(HidP_Input, &value, &count, pp) == HIDP_STATUS_SUCCESS)
          c.reportId = value.ReportID;
        c.vendorId = a.VendorID;
        c.productId = a.ProductID;
        c.usagePage = caps.UsagePage;
        c.usage = caps.Usage;
        c.inLength = caps.InputReportByteLength;
        c.outLength = caps.OutputReportByteLength;
        out.push_back(c);
      }
      port->pHidD_FreePreparsedData(pp);
    }
    CloseHandle(h);
  }
  return out;
}

// One report the host wrote to a device, as the world logged it.
struct Write {
  double ms = 0;  // since the world started
  unsigned collection = 0, usage = 0;
  DWORD pid = 0;
  std::string hex;
};

inline std::vector<Write> ParseWrites(const zephsim::Answer& a) {
  std::vector<Write> out;
  for (const std::string& l : a.lines) {
    Write w;
    w.ms = atof(zephsim::Field(l, "t").c_str());
    w.collection = static_cast<unsigned>(strtoul(zephsim::Field(l, "col").c_str(), nullptr, 10));
    w.usage = static_cast<unsigned>(strtoul(zephsim::Field(l, "usage").c_str(), nullptr, 10));
    w.pid = static_cast<DWORD>(strtoul(zephsim::Field(l, "pid").c_str(), nullptr, 10));
    w.hex = zephsim::Field(l, "hex");
    out.push_back(w);
  }
  return out;
}

class World {
 public:
  World() : name_("t" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount() % 100000)), client_(name_) {}
  ~World() { Stop(); }

  bool Start() {
    const std::wstring program = TestDir() + L"ZEPHSIM.exe";
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    log_ = std::wstring(temp) + L"ZEPHSIM_" + zephsim::Wide(name_) + L".log";
    DeleteFileW(log_.c_str());
    if (!process_.Start(program, L"\"" + program + L"\" --world " + zephsim::Wide(name_) + L" --log \"" + log_ + L"\"")) {
      fprintf(stderr, "world %s: ZEPHSIM.exe did not start (error %lu)\n", name_.c_str(), GetLastError());
      return false;
    }
    const DWORD start = GetTickCount();
    zephsim::Answer last;
    const bool ok = WaitFor([&] {
      last = client_.Request("list");
      return last.ok || WaitForSingleObject(process_.Handle(), 0) == WAIT_OBJECT_0;
    }) && last.ok;
    // Said here, since the callers only see false.
    if (!ok)
      fprintf(stderr, "world %s did not answer within %lu ms: %s%s\n", name_.c_str(), GetTickCount() - start,
              last.status.c_str(), State().c_str());
    return ok;
  }
  void Stop() {
    if (process_.Handle()) client_.Request("quit");
    if (process_.Handle() && !process_.Wait(zephtest::kLongWaitMs)) process_.Kill();
    if (!log_.empty()) DeleteFileW(log_.c_str());
  }
  // Whether the world's process has ended (a world never stops by itself).
  bool Ended() const { return process_.Handle() && WaitForSingleObject(process_.Handle(), 0) == WAIT_OBJECT_0; }
  // A world that ended, started again under its name (the port setting and
  // the clients' connections stay valid) with the descriptions loaded so far;
  // the state that later requests gave it is the caller's to give again. The
  // ended world's log stays beside as "ZEPHSIM_<name>.ended.log".
  bool Restart() {
    DWORD code = 0;
    GetExitCodeProcess(process_.Handle(), &code);
    fprintf(stderr, "world %s ended (exit code %lu): started again\n", name_.c_str(), code);
    const std::wstring ended = log_.substr(0, log_.size() - 4) + L".ended.log";
    MoveFileExW(log_.c_str(), ended.c_str(), MOVEFILE_REPLACE_EXISTING);
    process_.Kill();
    if (!Start()) return false;
    for (const std::string& file : loaded_)
      if (!LoadOnly(file)) return false;
    return true;
  }

  zephsim::Answer Ask(const std::string& line) const { return client_.Request(line); }
  // A request that must succeed; its answer.
  zephsim::Answer Do(const std::string& line) const {
    zephsim::Answer a = client_.Request(line);
    if (!a.ok) ADD_FAILURE() << line << " -> " << a.status << State();
    return a;
  }
  // Whether the world's process still runs, for a failure's message.
  std::string State() const {
    DWORD code = 0;
    if (!process_.Handle() || !GetExitCodeProcess(process_.Handle(), &code)) return " (no world process)";
    // The end of its log: every control request is in it.
    std::string log = ReadFileBytes(log_);
    // A world ends with code 0 of itself only at a quit, which it logs; else
    // it was ended from outside (a signal to its Unix process reads so too).
    const bool quit = log.find("control: quit asked") != std::string::npos;
    size_t from = log.size();
    for (int lines = 0; lines <= 40 && from > 0; --from)
      if (log[from - 1] == '\n') ++lines;
    if (from > 0) log = "...\n" + log.substr(from + 1);
    return (code == STILL_ACTIVE ? " (the world runs"
                                 : " (the world ended with exit code " + std::to_string(code) +
                                       (code == 0 && !quit ? ", without a quit: ended from outside" : "")) +
           (log.empty() ? ")" : "; the end of its log:\n" + log + ")");
  }
  // The reports the host wrote to a device, in order; `clear` empties the log.
  std::vector<Write> Writes(const std::string& device, bool clear = false) const {
    return ParseWrites(Do("writes " + device + (clear ? " clear" : "")));
  }
  // The faults ordered with `fault` that the device has not yet used (-1:
  // no such device): 0 once the last one met its request.
  int FaultsLeft(const std::string& device) const {
    for (const std::string& l : Do("list").lines)
      if (zephsim::Field(l, "name") == device) return atoi(zephsim::Field(l, "faults").c_str());
    return -1;
  }
  // The collections of one plugged device, as the port shows them.
  std::vector<Collection> CollectionsOf(const std::string& device) const {
    std::vector<std::string> paths;
    for (const std::string& l : Do("interfaces").lines)
      if (zephsim::Field(l, "device") == device) paths.push_back(l.substr(l.find(" path=") + 6));
    std::vector<Collection> out;
    std::vector<bool> found(paths.size());
    for (const Collection& c : Collections())
      for (size_t i = 0; i < paths.size(); ++i)
        if (_stricmp(paths[i].c_str(), c.path.c_str()) == 0) {
          out.push_back(c);
          found[i] = true;
        }
    // Left out silently, a collection's reports would go missing later.
    for (size_t i = 0; i < paths.size(); ++i)
      if (!found[i]) fprintf(stderr, "world %s: %s's collection %s did not open\n", name_.c_str(), device.c_str(), paths[i].c_str());
    return out;
  }
  // Loads a description of the test folder's "zephsim" set.
  bool Load(const std::string& file) const {
    if (!LoadOnly(file)) return false;
    loaded_.push_back(file);
    return true;
  }

  const std::string& Name() const { return name_; }
  DWORD Pid() const { return process_.Pid(); }
  // The setting's text that binds a port to this world.
  std::string Setting() const { return Narrow(TestDir()) + "ZEPHSIMPORT.dll|" + name_; }
  // The port bound to this world; null, said on stderr with the reason, when
  // the setting gives the none port (the port library says why only in the
  // driver's own log). A port library that does not load is most often one
  // a build is writing at that moment (error 193).
  const tDevPort* Port() const {
    const std::string setting = Setting();
    const tDevPort* port = DevPortFromSetting(setting.c_str());
    if (port != DevPortNone()) return port;
    const std::wstring library = TestDir() + L"ZEPHSIMPORT.dll";
    HMODULE loaded = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = loaded ? 0 : GetLastError();
    const bool table = loaded && GetProcAddress(loaded, DEVPORT_TABLE_EXPORT) != nullptr;
    fprintf(stderr, "world %s: the setting '%s' gives no port: %s\n", name_.c_str(), setting.c_str(),
            !loaded ? ("the library does not load (error " + std::to_string(error) + ", " +
                       std::to_string(ReadFileBytes(library).size()) + " bytes)").c_str()
            : !table ? "the library has no table export"
                     : "the library gives no table of this layout for this world");
    return nullptr;
  }

 private:
  bool LoadOnly(const std::string& file) const {
    const zephsim::Answer a = client_.Request("load " + Narrow(TestDir()) + "zephsim\\" + file);
    if (!a.ok) fprintf(stderr, "load %s -> %s%s\n", file.c_str(), a.status.c_str(), State().c_str());
    return a.ok;
  }

  std::string name_;
  std::wstring log_;
  mutable std::vector<std::string> loaded_;  // by Load, for Restart
  zephsim::Client client_;
  ChildProcess process_;
};

}  // namespace zephtest::sim
