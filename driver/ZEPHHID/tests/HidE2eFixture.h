// The fixture of the HID filter module's end-to-end tests: simulated devices
// with filter interfaces in a ZEPHSIM world, the real main process with
// ZEPHHID.DLL in a test install whose device models are the simulated
// devices' own, and a client program of ZEPHAPI.dll.
#pragma once

#include <algorithm>
#include <map>

#include "ModuleE2eFixture.h"
#include "QdFunctions.h"

namespace hide2e {

using namespace zephtest;
using namespace zephtest::e2e;

// One request the world's filter drivers logged.
using Ioctl = LoggedIoctl;

class HidE2E : public ModuleE2E {
 protected:
  HidE2E()
      : ModuleE2E({"hidmouse.sim", "hidkbd.sim", "hidid.sim", "probehidm.sim", "hidfeat.sim", "hidkeys.sim", "hidnav.sim"}, {L"ZEPHHID"},
                  {L"hidsim.ini", L"xppsim.ini"}) {}

  // The client, its main process, its registrations of the global events
  // and the devices present (see StartWithPresentDevices).
  void Start() {
    StartWithPresentDevices({QD_EVENT_DEVICE_ARRIVAL, QD_EVENT_DEVICE_REMOVAL, QD_EVENT_UNKNOWN_DEVICE,
                             QD_EVENT_DEVICE_DUMP});
  }
  // The main process's passes over its devices that began or ended.
  size_t Passes(const char* edge) { return install_.TraceCount(std::string("UpdateDeviceListThread - ") + edge); }
  // The parameters of the client's events of a type; of arrivals only the
  // first of a device until its removal (the request's replay repeats an
  // arrival the client may have had).
  std::vector<ULONGLONG> Params(QD_EVENT type) {
    return type == QD_EVENT_DEVICE_ARRIVAL ? ArrivedOnce() : ModuleE2E::Params(type);
  }

  // Waits until the kinds' enumeration passes have ended n times in all.
  void WaitForPasses(size_t n) {
    EXPECT_TRUE(WaitFor([&] { return install_.TraceCount("EnumeratorThread - Exit") >= n; })) << install_.Trace();
  }

  // No handle of any device is open at the world.
  bool NoOpens() {
    for (const std::string& line : world_.Do("list").lines)
      if (line.rfind("open", 0) == 0) return false;
    return true;
  }
  // Whether the device's event thread has a read waiting at the world.
  bool ReadPending(const std::string& device) {
    const std::vector<Ioctl> reads = IoctlsOf(device, 0x22040C);
    return !reads.empty() && reads.back().result == ERROR_IO_PENDING;
  }

  // A dump of its own. The arrivals the client asks for end with every
  // device's records and then an end of the enumeration, in that order on
  // its notification pipe. Nothing else is on its way: the start-up ended
  // with the fixture's own request for arrivals, and each dump waits for
  // its own end. Answers the records of this dump.
  std::vector<std::vector<BYTE>> OwnDump() {
    EXPECT_TRUE(WaitFor([&] { return Passes("Entry") == Passes("Exit"); })) << install_.Trace();
    const size_t before = DumpRecords(*client_).size(), ends = Params(QD_EVENT_ENUMERATION_COMPLETE).size();
    EXPECT_EQ(Value(client_->Control(QD_GLOBAL_DUID, QD_FAKE_DEVICE_ARRIVAL, {}), "status"), QD_SUCCESS);
    EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_ENUMERATION_COMPLETE).size() > ends; })) << install_.Trace();
    const std::vector<std::vector<BYTE>> all = DumpRecords(*client_);
    return std::vector<std::vector<BYTE>>(all.begin() + static_cast<long>(std::min(before, all.size())), all.end());
  }
  // The device dump, one map of records by name per device record (from its
  // "DUID" record to the next), the module's records among them.
  std::vector<std::map<std::string, DumpRecord>> DumpDevices() {
    const std::vector<std::vector<BYTE>> all = OwnDump();
    std::vector<std::map<std::string, DumpRecord>> out;
    for (const std::vector<BYTE>& record : all) {
      DumpRecord r = SplitDumpRecord(record);
      // A device's module records may follow a "DUID" record of their own.
      if (r.name == "DUID" && (out.empty() || out.back()["DUID"].value != r.value)) out.emplace_back();
      if (!out.empty()) out.back()[r.name] = r;
    }
    return out;
  }
  static ULONGLONG Number(const DumpRecord& r) {
    ULONGLONG v = 0;
    for (size_t i = 0; i < r.value.size() && i < 8; ++i) v |= static_cast<ULONGLONG>(r.value[i]) << (8 * i);
    return v;
  }
  static ULONGLONG Field(const std::map<std::string, DumpRecord>& device, const std::string& name) {
    auto it = device.find(name);
    return it == device.end() ? ~0ull : Number(it->second);
  }
  // A device node's parent in the world.
  ULONGLONG Parent(ULONGLONG node) {
    for (const std::string& line : world_.Do("devnodes").lines) {
      const Fields f = Parse(line);
      if (Value(f, "node") == node) return Value(f, "parent");
    }
    return 0;
  }
};

}  // namespace hide2e
