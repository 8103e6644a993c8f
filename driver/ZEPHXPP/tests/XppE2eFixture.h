// The fixture of the report-protocol module's end-to-end tests: simulated
// devices in a ZEPHSIM world, the real main process with ZEPHXPP.DLL in a
// test install whose device models are the simulated devices' own, and a
// client program that talks to them through ZEPHAPI.dll.
#pragma once

#include <algorithm>

#include "ModuleE2eFixture.h"
#include "QdFunctions.h"

namespace xppe2e {

using namespace zephtest;
using namespace zephtest::e2e;

inline constexpr ULONG kGetRegister = 0x11;
inline constexpr ULONG kSetRegister = 0x12;

struct Device {
  QD_DUID duid;
  Fields info;
};

struct Write {
  double ms;
  std::string hex;
};

class XppE2E : public ModuleE2E {
 protected:
  XppE2E()
      : ModuleE2E({"xppmouse.sim", "xppparent.sim", "xppunknown.sim", "xppsilent.sim", "xppgamer.sim", "xppkbd.sim",
                   "xppkbdt.sim", "xppkbdb.sim"},
                  {L"ZEPHXPP"}, {L"xppsim.ini"}) {}

  // The client, its main process, the registrations that follow devices
  // (arrival, removal and unknown devices) and the devices present.
  void Start() { StartWithPresentDevices({QD_EVENT_DEVICE_ARRIVAL, QD_EVENT_DEVICE_REMOVAL, QD_EVENT_UNKNOWN_DEVICE}); }

  // The devices arrived so far, with their info.
  std::vector<Device> Arrived() {
    std::vector<Device> out;
    for (ULONGLONG duid : ArrivedOnce())
      out.push_back({duid, client_->Do("infoduid " + Num(duid))});
    return out;
  }
  std::vector<Write> Writes(const std::string& device) {
    std::vector<Write> out;
    for (const std::string& line : world_.Do("writes " + device).lines) {
      const Fields f = Parse(line);
      out.push_back({strtod(Text(f, "t").c_str(), nullptr), Text(f, "hex")});
    }
    return out;
  }
  std::vector<std::string> WriteHex(const std::string& device) {
    std::vector<std::string> out;
    for (const Write& w : Writes(device)) out.push_back(w.hex);
    return out;
  }
  Fields RegIo(QD_DUID duid, ULONG function, ULONG address, ULONG flags, const std::string& data,
               const std::string& mask = "") {
    return client_->Do("regio " + Num(duid) + " " + Num(function) + " " + Num(address) + " " + Num(flags) + " " + data +
                       (mask.empty() ? "" : " " + mask));
  }
  Fields Register(QD_DUID duid, QD_EVENT type) { return client_->Do("register " + Num(duid) + " " + Num(type) + " 0"); }

  RegValueGuard driverType_{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  RegValueGuard settingsCleared_{HKEY_CURRENT_USER, kZephKey, L"MouseSettingsCleared"};
};

}  // namespace xppe2e
