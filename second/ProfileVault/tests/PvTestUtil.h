// What the translator's tests share: hex texts of bytes, and a device of
// the data library's test installation whose profiles the image builder
// reads (the fixture profiles of model "10000c5", and profiles a test
// writes beside them).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataLibTestUtil.h"
#include "DataServices.h"
#include "ProfileVault.h"
#include "Settings.h"

namespace pvtest {

inline std::string Hex(const BYTE* p, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += {digits[p[i] >> 4], digits[p[i] & 15]};
  }
  return out;
}
inline std::string Hex(const std::vector<BYTE>& v) { return Hex(v.data(), v.size()); }

// A button element whose first binding is `handler`, with its parameters.
inline std::string Button(int number, const std::string& handler, const std::string& params = "") {
  return "<Button Number=\"" + std::to_string(number) +
         "\"><Trigger Class=\"ButtonTrigger\"><TriggerState Handler=\"" + handler +
         "\" Name=\"ButtonDownUp\"><Handler Class=\"" + handler + "\" HelpString=\"\" Name=\"" + handler +
         "\" TaskDesc=\"\">" + (params.empty() ? "" : "<Param " + params + "/>") +
         "</Handler></TriggerState></Trigger></Button>";
}

inline constexpr wchar_t kGamingModel[] = L"10000c5";

struct GamingDevice {
  datatest::Installation install;
  datatest::UserDevice device;
  datalib::cStringsXML strings;
  datalib::CDataServices services;
  int bound = services.Initialize(kGamingModel, device.Name(), 0, &strings);
  ~GamingDevice() {
    const std::wstring model = datalib::GetUserDevicesFolder() + L"PointingDevice\\" + kGamingModel;
    zephtest::RemoveTree(model + L"\\" + device.Name() + L"\\");
    RemoveDirectoryW(model.c_str());
  }

  std::wstring ProfileFolder() const {
    return install.Root() + L"Devices\\PointingDevice\\" + kGamingModel + L"\\profiles\\";
  }
  // A profile of these settings and button elements beside the fixtures.
  void WriteProfile(const std::wstring& name, const std::string& strings, const std::string& ints = "",
                    const std::string& buttons = Button(1, "LeftClick")) const {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Profile><profile>"
                      "<AliasDescription Description=\"test\"/><Device Model=\"10000c5\" Name=\"Gaming mouse\">";
    if (!ints.empty()) xml += "<INT " + ints + "/>";
    if (!strings.empty()) xml += "<STRING " + strings + "/>";
    xml += "<Buttons>" + buttons + "</Buttons></Device></profile></Profile>\n";
    datatest::WriteBytes(ProfileFolder() + name + L".xml", xml);
  }
};

}  // namespace pvtest
