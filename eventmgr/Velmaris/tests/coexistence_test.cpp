// The coexistence monitor's pieces and the PS/2 driver offer in-process: the
// shared marker files, the lines by model over the wrapper's test double,
// and the configuration program's answers from copies of the marker, whose
// exit codes its arguments choose (ZEPH_MARKER_EXITS, inherited).
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "Coexistence.h"
#include "EventMgr.h"
#include "FakeWrapper.h"
#include "TestSupport.h"

namespace {

using namespace velmaris;
using fakewrapper::Fake;
using zephtest::Occurrences;
using zephtest::ReadFileBytes;

std::wstring SharedFolder() {
  wchar_t documents[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, documents, CSIDL_COMMON_DOCUMENTS, FALSE);
  return std::wstring(documents) + L"\\Tarvshrd\\Velmaris";
}

TEST(Coexistence, MarkerFilesAndLines) {
  const std::wstring folder = SharedFolder();
  DeleteFileW((folder + L"\\productivity").c_str());
  DeleteFileW((folder + L"\\gaming").c_str());
  RemoveDirectoryW(folder.c_str());
  RemoveDirectoryW(folder.substr(0, folder.rfind(L'\\')).c_str());
  EXPECT_EQ(GetCoexistenceMarkers(), 0);
  EXPECT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "a missing shared folder is made";
  EXPECT_TRUE(CreateSharedFile(L"gaming"));
  EXPECT_FALSE(CreateSharedFile(L"gaming")) << "only when it made the file";
  EXPECT_EQ(GetCoexistenceMarkers(), 2);
  EXPECT_TRUE(CreateSharedFile(L"productivity"));
  EXPECT_EQ(GetCoexistenceMarkers(), 3);
  DeleteFileW((folder + L"\\productivity").c_str());
  DeleteFileW((folder + L"\\gaming").c_str());

  Fake().Clear();
  const struct {
    ULONG model;
    bool gaming, productivity;
  } lines[] = {{0x1000086, true, false}, {0x1000093, true, false}, {0x100009D, true, false},
               {0x10000AA, true, false}, {0x10000AB, true, false}, {0x1000087, false, true},
               {0x2000050, false, true}, {0x4000001, false, false}, {0x400000A, false, false},
               {0x400000B, false, true}};
  DeviceHandle handle = 0x300;
  for (const auto& line : lines) {
    SCOPED_TRACE(line.model);
    QD_DEVICEINFO info = {};
    info.Size = QD_DEVICEINFO_SIZE_FULL;
    info.DUID = ++handle;
    info.Model = static_cast<QD_DEVICE_MODEL>(line.model);
    Fake().devices[handle] = info;
    EXPECT_EQ(IsGamingDevice(handle), line.gaming);
    EXPECT_EQ(IsProductivityDevice(handle), line.productivity);
  }
  EXPECT_FALSE(IsGamingDevice(0x999)) << "information that cannot be read: neither line";
  EXPECT_FALSE(IsProductivityDevice(0x999));
}

// The configuration program's two answers, each by its exit code: the
// offer, the candidates and the two command lines in order.
TEST(Coexistence, ThePs2OfferFollowsTheConfigurationProgramsAnswers) {
  zephtest::TempDir temp;
  const std::wstring program = temp.Path() + L"Config Tool.exe", starts = temp.Path() + L"starts.txt";
  ASSERT_TRUE(CopyFileW((zephtest::TestDir() + L"zephmarker.exe").c_str(), program.c_str(), FALSE));
  zephtest::RegValueGuard path(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\CWDRV", L"ConfigPath");
  SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", starts.c_str());
  const struct {
    const wchar_t* exits;  // the answers by arguments; a query not listed runs on
    bool offer, mouse, keyboard;
  } cases[] = {
      {L"-PS2MOU:QUERY=1;-PS2KBD:QUERY=3", true, true, false},
      {L"-PS2MOU:QUERY=1;-PS2KBD:QUERY=2", false, true, false},
      {L"-PS2MOU:QUERY=3;-PS2KBD:QUERY=0x10001", true, false, true},  // the low 16 bits
      {L"-PS2MOU:QUERY=0x80000001;-PS2KBD:QUERY=1", false, false, false},
      {L"-PS2MOU:QUERY=1;-PS2KBD:QUERY=0x40000001", false, false, false},
      {L"-PS2MOU:QUERY=3;-PS2KBD:QUERY=0", false, false, false},
      {L"-PS2KBD:QUERY=1", true, false, true},  // the mouse's query does not end: no opinion
  };
  ASSERT_TRUE(path.SetString(program));
  for (const auto& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.exits));
    DeleteFileW(starts.c_str());
    SetEnvironmentVariableW(L"ZEPH_MARKER_EXITS", c.exits);
    Ps2DriverOffer offer;
    offer.mouse = offer.keyboard = true;
    EXPECT_EQ(CheckPs2DriverInstall(offer), c.offer);
    EXPECT_EQ(offer.offer, c.offer);
    EXPECT_EQ(offer.mouse, c.mouse);
    EXPECT_EQ(offer.keyboard, c.keyboard);
    const std::string started = ReadFileBytes(starts);
    const size_t mouse = started.find("\"" + zephtest::Narrow(program) + "\" -PS2MOU:QUERY\n");
    EXPECT_NE(mouse, std::string::npos) << started;
    EXPECT_GT(started.find("\"" + zephtest::Narrow(program) + "\" -PS2KBD:QUERY\n"), mouse) << started;
    EXPECT_EQ(Occurrences(started, "start "), 2u);
  }
  // The query that ran on is ended here, by its process id.
  const std::string started = ReadFileBytes(starts);
  const DWORD pid = std::stoul(started.substr(started.find("start ") + 6));
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
    TerminateProcess(process, 0);
    CloseHandle(process);
  }

  // A program that cannot start, an empty path, no key: no offer, and
  // nothing started without a path.
  ASSERT_TRUE(path.SetString(temp.Path() + L"missing.exe"));
  Ps2DriverOffer offer;
  EXPECT_FALSE(CheckPs2DriverInstall(offer));
  EXPECT_FALSE(offer.mouse || offer.keyboard);
  DeleteFileW(starts.c_str());
  ASSERT_TRUE(path.SetString(L""));
  offer.offer = true;
  EXPECT_FALSE(CheckPs2DriverInstall(offer));
  EXPECT_FALSE(offer.offer);
  ASSERT_TRUE(path.Delete());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\CWDRV");
  EXPECT_FALSE(CheckPs2DriverInstall(offer));
  EXPECT_EQ(GetFileAttributesW(starts.c_str()), INVALID_FILE_ATTRIBUTES) << ReadFileBytes(starts);
  SetEnvironmentVariableW(L"ZEPH_MARKER_EXITS", nullptr);
  SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", nullptr);

  // What the event manager gives the settings interface.
  CEventMgr host;
  bool mouse = true, keyboard = true;
  EXPECT_TRUE(host.GetPs2DriverCandidates(mouse, keyboard));
  EXPECT_FALSE(mouse || keyboard);
  EXPECT_FALSE(host.CanOfferPs2Driver());
  host.SetCanOfferPs2Driver(true);
  EXPECT_TRUE(host.CanOfferPs2Driver());
}

}  // namespace
