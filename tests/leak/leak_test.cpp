// Deliberately leaky pair: "leaky" leaves a process, a named event and a
// registry value behind; "victim" expects to find none of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "TestSupport.h"

namespace {
// ZEPH_LEAK_ROLE selects which test runs, and the other skips. The leaky one writes the registry
// value, then starts its own executable again as a child that holds the event; the victim probes
// for both under these same names.
constexpr wchar_t kEvent[] = L"Local\\ZephLeakedEvent";
constexpr wchar_t kKey[] = L"SOFTWARE\\Tarvello\\ZEPH";
constexpr wchar_t kValue[] = L"LeakedValue";
}  // namespace

TEST(Leak, Leaky) {
  // Tested before the role, because the child inherits ZEPH_LEAK_ROLE=leaky too and would
  // otherwise start another child.
  if (const char* child = getenv("ZEPH_LEAK_CHILD"); child && strcmp(child, "1") == 0) {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, kEvent);
    ASSERT_NE(e, nullptr);
    // The event exists only while a handle to it is open, so the child never returns.
    Sleep(INFINITE);
  }
  if (!getenv("ZEPH_LEAK_ROLE") || strcmp(getenv("ZEPH_LEAK_ROLE"), "leaky") != 0) GTEST_SKIP();
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
  DWORD one = 1;
  RegSetValueExW(key, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegCloseKey(key);
  std::wstring self = zephtest::SelfPath();
  STARTUPINFOW si{sizeof si};
  PROCESS_INFORMATION pi{};
  std::wstring cmd = L"\"" + self + L"\" --gtest_filter=Leak.Leaky";
  // Must precede CreateProcessW: its null environment argument hands the child a copy of this one.
  SetEnvironmentVariableW(L"ZEPH_LEAK_CHILD", L"1");
  ASSERT_TRUE(CreateProcessW(self.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // CreateProcessW returns before the child has made its event. The probe closes its own handle,
  // leaving the child's to keep the event alive.
  ASSERT_TRUE(zephtest::WaitFor([] {
    HANDLE e = OpenEventW(SYNCHRONIZE, FALSE, kEvent);
    if (e) CloseHandle(e);
    return e != nullptr;
  }));
  printf("left behind: process %lu, event, registry value\n", pi.dwProcessId);
  // Closing these handles does not end the child.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST(Leak, Victim) {
  if (!getenv("ZEPH_LEAK_ROLE") || strcmp(getenv("ZEPH_LEAK_ROLE"), "victim") != 0) GTEST_SKIP();
  HANDLE e = OpenEventW(SYNCHRONIZE, FALSE, kEvent);
  // EXPECT, not ASSERT, so the registry is still checked after an event is found.
  EXPECT_EQ(e, nullptr) << "another test's event is here";
  if (e) CloseHandle(e);
  HKEY key;
  DWORD v = 0, size = sizeof v;
  bool found = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) == ERROR_SUCCESS &&
               RegQueryValueExW(key, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) == ERROR_SUCCESS;
  EXPECT_FALSE(found) << "another test's registry value is here";
}
