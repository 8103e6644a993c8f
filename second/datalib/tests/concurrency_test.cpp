// "DATASERVICES" across processes: writers wait for each other, an abandoned
// lock lets the next one in, and readers never see half a profile.
#include <gtest/gtest.h>

#include "ServicesFixture.h"

using namespace datalib;
using namespace datatest;

namespace {

std::wstring Helper() { return zephtest::TestDir() + L"datalib_helper.exe"; }

std::wstring EventName(const wchar_t* tag) {
  static int n = 0;
  return std::wstring(L"datalib_") + tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
         std::to_wstring(++n);
}

struct NamedEvent {
  std::wstring name;
  HANDLE handle;
  explicit NamedEvent(const wchar_t* tag) : name(EventName(tag)), handle(CreateEventW(nullptr, TRUE, FALSE, name.c_str())) {}
  ~NamedEvent() { CloseHandle(handle); }
};

// Waits for the event, or fails when the process ends first.
bool SignalledBeforeExit(const NamedEvent& event, zephtest::ChildProcess& child) {
  HANDLE both[] = {event.handle, child.Handle()};
  return WaitForMultipleObjects(2, both, FALSE, 60000) == WAIT_OBJECT_0;
}

}  // namespace

TEST(WriterLock, ASaveInAnotherProcessWaitsWhileTheLockIsHeld) {
  BoundDevice d;
  const std::wstring file = d.device.Profile(L"General");
  const std::string before = ReadBytes(file);
  HANDLE lock = CreateMutexW(nullptr, FALSE, kDataServicesMutex);
  ASSERT_EQ(WaitForSingleObject(lock, zephtest::kLongWaitMs), WAIT_OBJECT_0);
  NamedEvent started(L"started");
  zephtest::ChildProcess saver;
  ASSERT_TRUE(saver.Start(Helper(), L"datalib_helper.exe save " + d.device.Name() + L" General waited 1 " + started.name));
  ASSERT_TRUE(SignalledBeforeExit(started, saver));
  // However long the saver is given, it cannot write while the lock is held.
  EXPECT_EQ(saver.Wait(500), std::nullopt);
  EXPECT_EQ(ReadBytes(file), before);
  ReleaseMutex(lock);
  EXPECT_EQ(saver.Wait(60000), std::optional<DWORD>(0));
  EXPECT_NE(ReadBytes(file).find("Theme=\"waited\""), std::string::npos);
  CloseHandle(lock);
}

TEST(WriterLock, AnAbandonedLockLetsTheNextWriterIn) {
  BoundDevice d;
  NamedEvent owned(L"owned");
  zephtest::ChildProcess holder;
  ASSERT_TRUE(holder.Start(Helper(), L"datalib_helper.exe abandon " + owned.name));
  ASSERT_TRUE(SignalledBeforeExit(owned, holder));
  ASSERT_EQ(holder.Wait(60000), std::optional<DWORD>(0));
  CProfileXml p;
  ASSERT_EQ(d.services.GetProfile(L"General", &p, 1), 1);
  p.SetDeviceParam(L"Theme", L"after");
  EXPECT_EQ(d.services.SaveProfile(&p, 1), 1);
  EXPECT_TRUE(WriterLockIsFree());
}

TEST(WriterLock, ReadersSeeOneOfTheWholeVersionsWhileTwoProcessesSave) {
  BoundDevice d;
  NamedEvent stop(L"stop");
  zephtest::ChildProcess reader, first, second;
  ASSERT_TRUE(reader.Start(Helper(), L"datalib_helper.exe read " + d.device.Name() + L" General blue red " + stop.name));
  ASSERT_TRUE(first.Start(Helper(), L"datalib_helper.exe save " + d.device.Name() + L" General blue 40"));
  ASSERT_TRUE(second.Start(Helper(), L"datalib_helper.exe save " + d.device.Name() + L" General red 40"));
  EXPECT_EQ(first.Wait(120000), std::optional<DWORD>(0));
  EXPECT_EQ(second.Wait(120000), std::optional<DWORD>(0));
  SetEvent(stop.handle);
  EXPECT_EQ(reader.Wait(60000), std::optional<DWORD>(0)) << "a read failed to parse or found a third version";
}
