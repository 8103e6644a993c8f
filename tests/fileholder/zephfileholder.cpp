// zephfileholder: another program that has a file open. Arguments: the
// sharing it allows (hexadecimal FILE_SHARE_* bits), the name of the event
// it sets once the file is open, the name of the event it waits for before
// letting go, and the file. Exit code 0 after letting go, 2 when the file
// did not open.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 1;
  const DWORD share = static_cast<DWORD>(wcstoul(argv[1], nullptr, 16));
  HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
  if (!held || !release) return 1;
  HANDLE file = CreateFileW(argv[4], GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  SetEvent(held);
  WaitForSingleObject(release, INFINITE);
  CloseHandle(file);
  return 0;
}
