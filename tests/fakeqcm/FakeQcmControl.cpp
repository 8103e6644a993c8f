#include "FakeQcm.h"

#include <sstream>

#include "FakeQcmProtocol.h"

namespace zephtest {

namespace {

const wchar_t kCommunicationClass[] = L"{2C0765FD-9129-41E7-8F3B-49D30B5F1E6F}";
const wchar_t kDeviceClass[] = L"{C958C6E4-4246-479E-87D2-48A988EA0484}";

void SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

bool RegisterClass(const wchar_t* classId, const std::wstring& log, const std::wstring& script) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + classId).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  SetText(key, L"Log", log);
  SetText(key, L"Script", script);
  HKEY server = nullptr;
  const bool ok = RegCreateKeyExW(key, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr) == ERROR_SUCCESS;
  if (ok) {
    SetText(server, nullptr, FakeQcm::Library());
    SetText(server, L"ThreadingModel", L"Apartment");
    RegCloseKey(server);
  }
  RegCloseKey(key);
  return ok;
}

}  // namespace

FakeQcm::FakeQcm() : log_(dir_.Path() + L"qcm.log"), script_(dir_.Path() + L"qcm.txt") {
  WriteFileBytes(script_, "");
  Register();
}

FakeQcm::~FakeQcm() { Unregister(); }

std::wstring FakeQcm::Library() { return TestDir() + L"zephfakeqcm.dll"; }

bool FakeQcm::Register() {
  if (!communication_) communication_.emplace(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kCommunicationClass);
  if (!devices_) devices_.emplace(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kDeviceClass);
  return RegisterClass(kCommunicationClass, log_, script_) && RegisterClass(kDeviceClass, log_, script_);
}

void FakeQcm::Unregister() {
  communication_.reset();
  devices_.reset();
}

bool FakeQcm::Script(const std::wstring& lines) { return WriteFileBytes(script_, Narrow(lines)); }

bool FakeQcm::Reload() {
  HWND window = FindWindowW(zephfakeqcm::kWindowClass, (std::wstring(zephfakeqcm::kWindowTitlePrefix) + L"cm").c_str());
  if (!window) return false;
  COPYDATASTRUCT data = {0, 0, nullptr};
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 10000, &result) != 0;
}

bool FakeQcm::Fire(long dispid, const std::vector<std::wstring>& args, const wchar_t* object) {
  HWND window = FindWindowW(zephfakeqcm::kWindowClass, (std::wstring(zephfakeqcm::kWindowTitlePrefix) + object).c_str());
  if (!window) return false;
  std::wstring text;
  for (size_t i = 0; i < args.size(); ++i) text += (i ? std::wstring(1, zephfakeqcm::kSeparator) : L"") + args[i];
  COPYDATASTRUCT data = {static_cast<ULONG_PTR>(dispid), static_cast<DWORD>(text.size() * sizeof(wchar_t)),
                         text.empty() ? nullptr : &text[0]};
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 10000, &result) != 0;
}

std::vector<std::string> FakeQcm::Lines() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadFileBytes(log_));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> FakeQcm::LinesStarting(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& line : Lines())
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

void FakeQcm::ClearLog() const { DeleteFileW(log_.c_str()); }

std::optional<int> FakeQcm::Live() const {
  std::optional<int> live;
  for (const std::string& line : Lines()) {
    const size_t at = line.find(" live ");
    if (at != std::string::npos) live = std::stoi(line.substr(at + 6));
  }
  return live;
}

}  // namespace zephtest
