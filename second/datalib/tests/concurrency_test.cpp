// "DATASERVICES" across processes: writers wait for each other, an abandoned
// lock lets the next one in, and readers never see half a profile.
#include <gtest/gtest.h>

#include "CutAtWrite.h"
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

// A save ended at each of its writes in turn, as by a crash or a power cut:
// the profile and the map are each the old file or the new one, never a
// part, and the next save, of another profile, takes what the cut left
// behind.
TEST(CutSave, TheProfileAndTheMapAreWholeWhereverTheSaveIsCut) {
  BoundDevice d;
  const std::wstring profile = d.device.Profile(L"General"), map = d.device.Map();
  const std::wstring profiles = d.device.Folder() + L"profiles\\";
  const size_t profileFiles = zephtest::FilesIn(profiles), deviceFiles = zephtest::FilesIn(d.device.Folder());
  const std::wstring line = L"datalib_helper.exe save " + d.device.Name() + L" General cut 1";
  struct Left {
    std::wstring file;
    std::string profileBefore, mapBefore, profile, map;
  };
  std::vector<Left> cuts;
  for (int nth = 1;; ++nth) {
    ASSERT_LE(nth, 64) << "the save never ended";
    const std::string profileBefore = ReadBytes(profile), mapBefore = ReadBytes(map);
    const auto run = zephtest::RunCutAtWrite(Helper(), line, d.device.Folder(), nth, zephtest::kLongWaitMs);
    if (!run.cut) {
      ASSERT_EQ(run.exitCode, std::optional<DWORD>(0));
      break;
    }
    cuts.push_back({run.file, profileBefore, mapBefore, ReadBytes(profile), ReadBytes(map)});
    zephtest::ChildProcess other;
    ASSERT_TRUE(other.Start(Helper(), L"datalib_helper.exe save " + d.device.Name() + L" Gaming other 1"));
    ASSERT_EQ(other.Wait(60000), std::optional<DWORD>(0));
    EXPECT_EQ(zephtest::FilesIn(profiles), profileFiles) << "left by the cut at " << zephtest::Narrow(run.file);
    EXPECT_EQ(zephtest::FilesIn(d.device.Folder()), deviceFiles) << "left by the cut at " << zephtest::Narrow(run.file);
  }
  ASSERT_GE(cuts.size(), 2u) << "both files are written";
  const std::string newProfile = ReadBytes(profile), newMap = ReadBytes(map);
  ASSERT_NE(newProfile.find("Theme=\"cut\""), std::string::npos);
  for (const Left& cut : cuts) {
    SCOPED_TRACE("cut while writing " + zephtest::Narrow(cut.file));
    EXPECT_TRUE(cut.profile == cut.profileBefore || cut.profile == newProfile) << cut.profile;
    EXPECT_TRUE(cut.map == cut.mapBefore || cut.map == newMap) << cut.map;
  }
}
