/*
 * Points ZEPH_MARKER_FILE at a file in a temporary folder, so that a marker started afterwards,
 * directly or through a URL scheme, inherits the path. Wait turns that file's lines into a map,
 * which Get, Pid and Window read; before it succeeds they give an empty string, 0 and null. The
 * variable belongs to the whole process, so overlapping MarkerRun objects must end in reverse
 * order of their making.
 */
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
  // A null value removes the variable rather than leaving it empty.
  SetEnvironmentVariableW(L"ZEPH_MARKER_FILE", hadEnv_ ? savedEnv_.c_str() : nullptr);
  DeleteFileW(path_.c_str());
}

std::wstring MarkerRun::Program() { return TestDir() + L"zephmarker.exe"; }

bool MarkerRun::Wait(DWORD timeoutMs) {
  if (!WaitFor([&] { return GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES; }, timeoutMs))
    return false;
  std::istringstream lines(ReadFileBytes(path_));
  for (std::string line; std::getline(lines, line);) {
    // Split at the first '=' only, so a value may hold more: "a=b=c" gives key "a" and value
    // "b=c".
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

MarkerUrlScheme::MarkerUrlScheme(const wchar_t* name) : guard_(HKEY_CLASSES_ROOT, name) {
  const std::wstring command = L"\"" + MarkerRun::Program() + L"\" \"%1\"";
  const std::wstring description = std::wstring(L"URL:") + name;
  const std::wstring commandKey = std::wstring(name) + L"\\shell\\open\\command";
  // Sizes are in bytes and count the terminating null; the first write that fails skips the rest.
  ok_ = RegSetKeyValueW(HKEY_CLASSES_ROOT, name, nullptr, REG_SZ, description.c_str(),
                        static_cast<DWORD>((description.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
        RegSetKeyValueW(HKEY_CLASSES_ROOT, name, L"URL Protocol", REG_SZ, L"", sizeof(wchar_t)) == ERROR_SUCCESS &&
        RegSetKeyValueW(HKEY_CLASSES_ROOT, commandKey.c_str(), nullptr, REG_SZ, command.c_str(),
                        static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace zephtest
