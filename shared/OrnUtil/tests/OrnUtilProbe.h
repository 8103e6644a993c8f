// Runs the probe program (a process of its own, optionally with the Windows
// version pinned for it) and reads back the "key=value" lines it wrote.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zephtest {

struct ProbeResult {
  bool ok = false;
  std::string error;
  std::map<std::string, std::string> values;
};

// version: a Wine version name ("win95", "nt40", "win7"...), empty for the
// prefix's own.
ProbeResult RunProbe(const std::vector<std::wstring>& args, const std::wstring& version = L"",
                     const std::vector<std::wstring>& extraEnv = {});

}  // namespace zephtest
