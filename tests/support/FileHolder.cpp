#include "FileHolder.h"

#include <cwchar>

namespace zephtest {

bool FileHolder::Hold(const std::wstring& path, DWORD share) {
  Release();
  const std::wstring name = UniqueName(L"zephfileholder-");
  held_ = CreateEventW(nullptr, TRUE, FALSE, (name + L"-held").c_str());
  release_ = CreateEventW(nullptr, TRUE, FALSE, (name + L"-release").c_str());
  if (!held_ || !release_) return false;
  wchar_t sharing[16];
  swprintf(sharing, 16, L"%lx", static_cast<unsigned long>(share));
  const std::wstring program = TestDir() + L"zephfileholder.exe";
  if (!process_.Start(program, L"\"" + program + L"\" " + sharing + L" " + name + L"-held " + name + L"-release \"" +
                                   path + L"\""))
    return false;
  const HANDLE waits[2] = {held_, process_.Handle()};
  return WaitForMultipleObjects(2, waits, FALSE, kLongWaitMs) == WAIT_OBJECT_0;
}

void FileHolder::Release() {
  if (release_) SetEvent(release_);
  if (process_.Handle()) process_.Wait(kLongWaitMs);
  for (HANDLE* event : {&held_, &release_}) {
    if (*event) CloseHandle(*event);
    *event = nullptr;
  }
}

}  // namespace zephtest
