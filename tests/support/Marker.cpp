#include "Marker.h"

#include <sstream>

namespace zephtest {

MarkerRun::MarkerRun() : path_(dir_.Path() + L"marker.txt") {
  wchar_t old[1024];
  hadEnv_ = GetEnvironmentVariableW(L"ZEPH_MARKER_FILE", old, 1024) > 0;
  if (hadEnv_) savedEnv_ = old;
  SetEnvironmentVariableW(L"ZEPH_MARKER_FILE", path_.c_str());
}

MarkerRun::~MarkerRun() {
  if (Pid()) KillProcessById(Pid());
  SetEnvironmentVariableW(L"ZEPH_MARKER_FILE", hadEnv_ ? savedEnv_.c_str() : nullptr);
  DeleteFileW(path_.c_str());
}

std::wstring MarkerRun::Program() { return TestDir() + L"zephmarker.exe"; }

bool MarkerRun::Wait(DWORD timeoutMs) {
  if (!WaitFor([&] { return GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES; }, timeoutMs))
    return false;
  std::istringstream lines(ReadFileBytes(path_));
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values_[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return true;
}

std::string MarkerRun::Get(const char* key) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

DWORD MarkerRun::Pid() const {
  const std::string pid = Get("pid");
  return pid.empty() ? 0 : static_cast<DWORD>(std::stoul(pid));
}

HWND MarkerRun::Window() const {
  const std::string hwnd = Get("hwnd");
  return hwnd.empty() ? nullptr : reinterpret_cast<HWND>(static_cast<LONG_PTR>(std::stoll(hwnd)));
}

}  // namespace zephtest
