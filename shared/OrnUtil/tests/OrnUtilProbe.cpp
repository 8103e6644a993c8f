#include "OrnUtilProbe.h"

#include <windows.h>

#include <memory>
#include <sstream>

#include "TestSupport.h"

namespace zephtest {

ProbeResult RunProbe(const std::vector<std::wstring>& args, const std::wstring& version,
                     const std::vector<std::wstring>& extraEnv) {
  ProbeResult result;
  TempDir dir;
  const std::wstring out = dir.Path() + L"probe.txt";
  std::unique_ptr<RegValueGuard> pin;
  if (!version.empty()) {
    pin = std::make_unique<RegValueGuard>(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\ornutil_probe.exe",
                                          L"Version");
    if (!pin->SetString(version)) {
      result.error = "cannot pin the version";
      return result;
    }
  }
  std::wstring commandLine = L"\"" + TestDir() + L"ornutil_probe.exe\" \"" + out + L"\"";
  for (const auto& a : args) commandLine += L" \"" + a + L"\"";
  ChildProcess child;
  if (!child.Start(TestDir() + L"ornutil_probe.exe", commandLine, extraEnv)) {
    result.error = "probe did not start (error " + std::to_string(GetLastError()) + ")";
    return result;
  }
  auto code = child.Wait(60000);
  if (!code) {
    result.error = "probe did not end";
    return result;
  }
  std::istringstream lines(ReadFileBytes(out));
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) result.values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  if (*code != 0) {
    result.error = "probe exit code " + std::to_string(*code) + ": " + result.values["error"];
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace zephtest
