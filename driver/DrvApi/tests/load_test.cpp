// ZEPHAPI.dll loaded by name into real processes (zephhost.exe) in its
// roles: what they make of the shared global memory and the named objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "HostProcess.h"

#include <aclapi.h>
#include <sddl.h>

using namespace zephtest;

namespace {

// The same subkey is used under two roots: Flags and DebugLevel are machine-wide, FMode and
// DriverType belong to the user. ReadUserDword looks under the user root alone, so it cannot read
// the first two.
const wchar_t kZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";

// Fixture for tests that start real host processes. Its named memory is shared by whatever
// processes run at the time, so two of these tests running side by side would meet in the same
// memory. The members are built before SetUp and destroyed after the test body, by which time the
// body's local HostProcess objects are gone.
class DrvApiLoad : public ::testing::Test {
 protected:
  // The memory check comes first because a failed ASSERT leaves SetUp at once: the registry is
  // then still untouched by SetUp, and gtest skips the test body.
  void SetUp() override {
    // Every test starts without a driver-layer process in the prefix.
    ASSERT_FALSE(SharedMemoryExists()) << "another process still holds QD_ZEPH_SharedGblMem";
    // The hosts load the library where no main program stands beside it: a
    // client's join then cannot start a main process of its own.
    ASSERT_TRUE(StageLibraryWithoutMain(stage_.Path()));
    // Hosts thus start without a configured Flags value. A test that needs certain bits writes
    // them itself before it starts its host, as PriorityBoostFollowsFlags does.
    flags_.Delete();
    // The main role saves the F-Lock state at unload.
    fmode_.SetDword(1);
  }
  TempDir stage_;
  RegValueGuard flags_{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
  RegValueGuard fmode_{HKEY_CURRENT_USER, kZephKey, L"FMode"};
  RegValueGuard debugLevel_{HKEY_LOCAL_MACHINE, kZephKey, L"DebugLevel"};
};

// The result of RegGetValueW is not looked at. If the value is missing, the start value 0xDEADBEEF
// comes back, which cannot be mistaken for a saved 0 or 1.
DWORD ReadUserDword(const wchar_t* name) {
  DWORD value = 0xDEADBEEF, size = sizeof value;
  RegGetValueW(HKEY_CURRENT_USER, kZephKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
  return value;
}

TEST_F(DrvApiLoad, MainRoleCreatesAndResetsTheSharedMemory) {
  RegValueGuard driverType(HKEY_CURRENT_USER, kZephKey, L"DriverType");
  ASSERT_TRUE(driverType.SetDword(2));
  // Replaces the 1 from SetUp. The load must turn this 0 into lFLockState 0; the test later puts 1
  // into the shared field, so the 1 read from FMode at the end can come from nowhere but the
  // unload.
  ASSERT_TRUE(fmode_.SetDword(0));
  ASSERT_TRUE(debugLevel_.Delete());

  HostProcess main;
  main.SetProductDir(stage_.Path());
  ASSERT_TRUE(main.Start(L"ZEPHMNPR.EXE"));
  HostReport r = main.Report();
  ASSERT_EQ(ReportValue(r, "loaded"), 1u) << "load error " << ReportValue(r, "load_error");
  EXPECT_EQ(ReportValue(r, "main_owner"), 1u);
  // Proves that the staged copy was loaded and not another one on the search path. Path() must end
  // with a separator, because the file name is appended directly.
  EXPECT_EQ(r["module"], Narrow(stage_.Path()) + "ZEPHAPI.dll");

  ShareView share;
  ASSERT_TRUE(share);
  // A literal instead of sizeof: a change to the structure's size then fails here even when
  // library and test are rebuilt together.
  EXPECT_EQ(share->shareHeader.lSize, 145360);
  EXPECT_EQ(share->dwMainProcessId, main.Pid());
  EXPECT_EQ(share->lMainProcessState, QD_MAINPROC_STARTING);
  EXPECT_EQ(share->lFLockState, 0);
  EXPECT_EQ(share->dwFLockTime, 0u);
  EXPECT_EQ(share->FLockSource, QD_INVALID_DUID_VALUE);
  EXPECT_EQ(share->ulDriverType, 2u);
  EXPECT_EQ(share->lIoRequestCounter, 0);
  EXPECT_EQ(share->GlobalDUID, 0u);
  EXPECT_EQ(share->GlobalDevicePos, QD_INVALID_POS);
  EXPECT_EQ(share->dwDebugLevel, 0xFFFDECFFu);
  EXPECT_EQ(share->dwDebugModuleFlag, 0x20000000u);

  // The rows hold references into the mapped memory, not copies, so they show its present content
  // and must not be used after share has gone.
  struct ListCase {
    const char* name;
    const tList& list;
    ULONG dataSize, maxItems;
    size_t storageOffset;
    ULONG items;
  } lists[] = {
      {"devices", share->deviceList, 2088, 64, offsetof(tMainShare, devicesStorage), 0},
      // The main process is a client of itself: its own record comes first.
      {"clients", share->clientList, 96, 32, offsetof(tMainShare, clientsStorage), 1},
  };
  for (const auto& c : lists) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.list.ulDataSize, c.dataSize);
    // A slot is its data plus 24 bytes: 2088 + 24 = 2112 for a device, 96 + 24 = 120 for a client.
    // The storage is then 64 * 2112 = 135168 and 32 * 120 = 3840 bytes.
    EXPECT_EQ(c.list.ulItemSize, c.dataSize + 24);
    EXPECT_EQ(c.list.ulMaxItems, c.maxItems);
    EXPECT_EQ(c.list.ulStorageSize, c.maxItems * (c.dataSize + 24));
    EXPECT_EQ(c.list.ulItemCount, c.items);
    if (c.items == 0) {
      EXPECT_EQ(c.list.First, QD_INVALID_POS);
      EXPECT_EQ(c.list.Last, QD_INVALID_POS);
    } else {
      // A position has bits beyond its offset, so it is masked before the comparison. An offset
      // equal to the start of the storage means that the record lies in slot 0.
      EXPECT_EQ(c.list.First & POS_OFFSET_MASK, c.storageOffset);
    }
    EXPECT_EQ(c.list.StoragePos & POS_OFFSET_MASK, c.storageOffset);
    // Every other slot is free, so the lists can be filled to their limit.
    const BYTE* base = reinterpret_cast<const BYTE*>(share.get());
    // Starts behind the slots in use: at 0 for the devices and at 1 for the clients, whose slot 0
    // holds the main process itself. The ASSERT below stops at the first slot that is not free
    // instead of reporting dozens.
    for (ULONG i = c.items; i < c.maxItems; ++i) {
      const auto* item = reinterpret_cast<const tListItem*>(base + c.storageOffset + i * (c.dataSize + 24));
      ASSERT_EQ(item->This, QD_INVALID_POS) << "slot " << i;
    }
  }
  const auto* own = reinterpret_cast<const tListItem*>(reinterpret_cast<const BYTE*>(share.get()) +
                                                      offsetof(tMainShare, clientsStorage));
  // Adding 1 to the tListItem pointer steps over the slot's header to its data, whose first DWORD
  // is compared with the process id.
  EXPECT_EQ(*reinterpret_cast<const DWORD*>(own + 1), main.Pid()) << "the main process's own client record";
  EXPECT_EQ(share->ioFctFifo.ulElementSize, 48u);
  // 128 elements of 48 bytes make 6144. In and out index are both 0, so the queue starts empty.
  EXPECT_EQ(share->ioFctFifo.ulStorageSize, 6144u);
  EXPECT_EQ(share->ioFctFifo.ulMaxElements, 128u);
  EXPECT_EQ(share->ioFctFifo.ulIn, 0u);
  EXPECT_EQ(share->ioFctFifo.ulOut, 0u);
  EXPECT_EQ(share->ioFctFifo.StoragePos & POS_OFFSET_MASK, offsetof(tMainShare, IoFctStorage));

  // The unload gives the main process up and saves the F-Lock state.
  share->lFLockState = 1;
  ASSERT_EQ(main.Quit(), 0u);
  // The host has ended, but the test's own mapped view keeps the memory alive, so what the unload
  // left behind can still be read.
  EXPECT_EQ(share->dwMainProcessId, 0u);
  EXPECT_EQ(share->lMainProcessState, QD_MAINPROC_STOPPED);
  EXPECT_EQ(ReadUserDword(L"FMode"), 1u);
}

TEST_F(DrvApiLoad, ClientSeesTheSameMemoryAndDoesNotResetIt) {
  // The main process must load before the client and stay alive until the end. Otherwise the
  // client would be the first process, and a reset by it would be correct.
  HostProcess main;
  main.SetProductDir(stage_.Path());
  ASSERT_TRUE(main.Start(L"ZEPHMNPR.EXE"));
  ShareView share;
  ASSERT_TRUE(share);
  // A field that only the keyboard class writes marks this memory as ours.
  share->dwFLockTime = 0x5A5A1234;

  HostProcess client;
  client.SetProductDir(stage_.Path());
  ASSERT_TRUE(client.Start(L"client"));
  HostReport r = client.Report();
  ASSERT_EQ(ReportValue(r, "loaded"), 1u);
  EXPECT_EQ(ReportValue(r, "main_owner"), 0u);
  EXPECT_EQ(ReportValue(r, "dwMainProcessId"), main.Pid());
  EXPECT_EQ(ReportSigned(r, "lMainProcessState"), QD_MAINPROC_STARTING);

  const std::string seen = client.Dump();
  // An ASSERT because the code below cuts the string at structure offsets and casts it to
  // tMainShare; a shorter dump would be read past its end.
  ASSERT_EQ(seen.size(), sizeof(tMainShare));
  // The client joins the client list right after its load; that part, and
  // the position counter it advances, may have changed since its dump.
  auto outsideClientList = [](const std::string& bytes) {
    // Drops the bytes from clientList up to ioFctFifo. Moving a member into or out of that range
    // changes what the comparison covers.
    std::string kept = bytes.substr(0, offsetof(tMainShare, clientList)) +
                       bytes.substr(offsetof(tMainShare, ioFctFifo));
    // The offset is taken from the full structure but used on the shortened string, which is right
    // only while the counter lies before the cut.
    std::fill_n(kept.begin() + offsetof(tMainShare, shareHeader.lCounter), sizeof(LONG), '\0');
    return kept;
  };
  // Compared inside EXPECT_TRUE, so a failure prints the message and not two complete binary
  // dumps.
  EXPECT_TRUE(outsideClientList(seen) == outsideClientList(share.Bytes())) << "the client's view differs from the test's";
  EXPECT_EQ(reinterpret_cast<const tMainShare*>(seen.data())->dwFLockTime, 0x5A5A1234u);

  // The client's unload leaves the main process's entries alone.
  ASSERT_EQ(client.Quit(), 0u);
  EXPECT_EQ(share->dwMainProcessId, main.Pid());
  EXPECT_EQ(share->lMainProcessState, QD_MAINPROC_STARTING);
}

TEST_F(DrvApiLoad, SecondMainProcessLeavesTheFirstUntouched) {
  HostProcess first;
  first.SetProductDir(stage_.Path());
  ASSERT_TRUE(first.Start(L"ZEPHMNPR.EXE"));
  ShareView share;
  ASSERT_TRUE(share);
  // Differs from the starting state that a load in the main role writes, so a second process that
  // took over or reset the memory would be noticed.
  share->lMainProcessState = QD_MAINPROC_RUNNING;

  HostProcess second;
  second.SetProductDir(stage_.Path());
  ASSERT_TRUE(second.Start(L"ZEPHMNPR.EXE"));
  HostReport r = second.Report();
  ASSERT_EQ(ReportValue(r, "loaded"), 1u);
  EXPECT_EQ(ReportValue(r, "main_owner"), 0u);
  EXPECT_EQ(ReportValue(r, "dwMainProcessId"), first.Pid());

  // The second process goes first: its unload must not clear an id that is not its own. The same
  // call on the first process then has to clear the id and set the stopped state.
  ASSERT_EQ(second.Quit(), 0u);
  EXPECT_EQ(share->dwMainProcessId, first.Pid());
  EXPECT_EQ(share->lMainProcessState, QD_MAINPROC_RUNNING);

  ASSERT_EQ(first.Quit(), 0u);
  EXPECT_EQ(share->dwMainProcessId, 0u);
  EXPECT_EQ(share->lMainProcessState, QD_MAINPROC_STOPPED);
}

// Compare MainRoleCreatesAndResetsTheSharedMemory, where the unload turns the starting state into
// stopped. Here the process id is cleared just the same, but the session-end state has to stay.
TEST_F(DrvApiLoad, SessionEndStateSurvivesTheMainUnload) {
  HostProcess main;
  main.SetProductDir(stage_.Path());
  ASSERT_TRUE(main.Start(L"ZEPHMNPR.EXE"));
  ShareView share;
  ASSERT_TRUE(share);
  share->lMainProcessState = QD_MAINPROC_SESSION_END;
  ASSERT_EQ(main.Quit(), 0u);
  EXPECT_EQ(share->dwMainProcessId, 0u);
  EXPECT_EQ(share->lMainProcessState, QD_MAINPROC_SESSION_END);
}

TEST_F(DrvApiLoad, RoleComesFromAnywhereInTheCommandLine) {
  // With 259 characters in front of it, the program name begins beyond the part that counts,
  // whatever else the command line holds before the role text.
  const std::wstring padding(259, L'x');
  struct Case {
    std::wstring role;
    bool owner;
  } cases[] = {
      {L"client", false},
      {L"zephmnpr.exe", true},
      {L"C:\\Some Folder\\ZePhMnPr.ExE /API", true},
      {L"zephsrv.exe", true},  // the service role takes the main part
      {L"ZEPHMNPR", false},
      {L"ZEPHMNPR.EX", false},
      // Only the first 259 characters count.
      {padding + L" ZEPHMNPR.EXE", false},
  };
  for (const auto& c : cases) {
    // The padded role has 259 + 13 = 272 characters. Its last 40 still show the program name,
    // which tells the cases apart.
    SCOPED_TRACE(Narrow(c.role.size() > 40 ? c.role.substr(c.role.size() - 40) : c.role));
    // Every case needs a fresh memory, made by its own host. If the previous host had left it
    // behind, the values below would be those of the earlier case.
    ASSERT_FALSE(SharedMemoryExists());
    HostProcess host;
    host.SetProductDir(stage_.Path());
    ASSERT_TRUE(host.Start(c.role));
    HostReport r = host.Report();
    ASSERT_EQ(ReportValue(r, "loaded"), 1u);
    EXPECT_EQ(ReportValue(r, "main_owner"), c.owner ? 1u : 0u);
    // The first process resets the memory; the main part marks it starting.
    // A client's join, running beside the host, finds it stopped and tries
    // to start the main program, which is missing: the state is then left
    // starting, and no main process is named.
    EXPECT_EQ(ReportValue(r, "dwMainProcessId"), c.owner ? host.Pid() : 0u);
    if (c.owner) {
      EXPECT_EQ(ReportSigned(r, "lMainProcessState"), QD_MAINPROC_STARTING);
    } else {
      // The join runs at the same time as the report, so stopped and starting are both correct.
      // The comparison relies on stopped not being the greater number.
      EXPECT_LE(ReportSigned(r, "lMainProcessState"), QD_MAINPROC_STARTING);
    }
    ASSERT_EQ(host.Quit(), 0u);
    // The report is fetched again because the after_ values describe the state past the unload and
    // are read once Quit has returned.
    HostReport after = host.Report();
    EXPECT_EQ(ReportValue(after, "after_dwMainProcessId"), 0u);
    if (c.owner) {
      EXPECT_EQ(ReportSigned(after, "after_lMainProcessState"), QD_MAINPROC_STOPPED);
    } else {
      EXPECT_LE(ReportSigned(after, "after_lMainProcessState"), QD_MAINPROC_STARTING);
    }
  }
}

TEST_F(DrvApiLoad, ProgramPathNamingTheMainProgramGivesTheMainRole) {
  TempDir dir;
  // The renamed host gets a folder of its own. In stage_ it would be a main program beside the
  // library, which the fixture rules out.
  ASSERT_TRUE(StageHost(dir.Path(), L"zephmnpr.exe"));
  HostProcess host;
  host.SetProductDir(stage_.Path());
  ASSERT_TRUE(host.Start(L"no role text", L"", dir.Path() + L"zephmnpr.exe"));
  HostReport r = host.Report();
  ASSERT_EQ(ReportValue(r, "loaded"), 1u);
  EXPECT_EQ(ReportValue(r, "main_owner"), 1u);
  ASSERT_EQ(host.Quit(), 0u);
}

TEST_F(DrvApiLoad, NamedObjectsExistWhileLoadedAndGoWithTheLastProcess) {
  HostProcess host;
  host.SetProductDir(stage_.Path());
  ASSERT_TRUE(host.Start(L"client"));
  ASSERT_EQ(ReportValue(host.Report(), "loaded"), 1u);

  // Without captures the lambdas convert to the plain function pointer in Object. The Open
  // functions do not create an object that is missing, so looking for one cannot bring it into
  // being.
  auto openMutex = [](const char* name) { return OpenMutexA(SYNCHRONIZE, FALSE, name); };
  auto openEvent = [](const char* name) { return OpenEventA(SYNCHRONIZE, FALSE, name); };
  struct Object {
    const char* name;
    HANDLE (*open)(const char*);
  } objects[] = {
      {QD_DEVICE_LIST_MUTEX_NAME, openMutex},
      {QD_CLIENT_LIST_MUTEX_NAME, openMutex},
      {QD_IOFCT_FIFO_MUTEX_NAME, openMutex},
      {QD_FLOCK_CHANGE_EVENT_NAME, openEvent},
      {QD_KEYBOARD_CFG_EVENT_NAME, openEvent},
  };
  for (const auto& o : objects) {
    HANDLE h = o.open(o.name);
    EXPECT_NE(h, nullptr) << o.name;
    // Must be closed at once: a handle kept by the test would hold the object alive and make the
    // check after the unload fail. For the same reason this test opens no ShareView.
    if (h) CloseHandle(h);
  }
  EXPECT_TRUE(SharedMemoryExists());

  ASSERT_EQ(host.Quit(), 0u);
  for (const auto& o : objects) {
    HANDLE h = o.open(o.name);
    EXPECT_EQ(h, nullptr) << o.name << " still exists after the unload";
    if (h) CloseHandle(h);
  }
  EXPECT_FALSE(SharedMemoryExists());
}

TEST_F(DrvApiLoad, ServiceRoleGivesItsObjectsTheServiceDescriptor) {
  HostProcess host;
  host.SetProductDir(stage_.Path());
  ASSERT_TRUE(host.Start(L"ZEPHSRV.EXE"));
  ASSERT_EQ(ReportValue(host.Report(), "loaded"), 1u);
  EXPECT_EQ(ReportValue(host.Report(), "main_owner"), 1u);

  // READ_CONTROL is the right needed to read the descriptor's access list; SYNCHRONIZE, used
  // elsewhere, would not do.
  HANDLE mutex = OpenMutexA(READ_CONTROL, FALSE, QD_DEVICE_LIST_MUTEX_NAME);
  ASSERT_NE(mutex, nullptr);
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(GetSecurityInfo(mutex, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                            nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  char* text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                   &text, nullptr));
  // Copied before LocalFree, since both the text and the descriptor are buffers that the system
  // allocated for the caller.
  const std::string dacl = text;
  LocalFree(text);
  LocalFree(sd);
  CloseHandle(mutex);
  // Single entries are searched for, so further entries and their order do not matter. In SDDL
  // these are generic-all entries, denied to guests (BG) and anonymous logon (AN) and allowed to
  // the built-in administrators (BA).
  EXPECT_NE(dacl.find("(D;OICI;GA;;;BG)"), std::string::npos) << dacl;
  EXPECT_NE(dacl.find("(D;OICI;GA;;;AN)"), std::string::npos) << dacl;
  EXPECT_NE(dacl.find("(A;OICI;GA;;;BA)"), std::string::npos) << dacl;
  ASSERT_EQ(host.Quit(), 0u);
}

TEST_F(DrvApiLoad, ForeignSharedMemoryMakesTheLoadFail) {
  // Each case breaks one condition alone. The first mapping has the full size but 1000 in its
  // header; the second has the expected 145360 in its header but just 4096 bytes behind it.
  struct Case {
    const char* name;
    DWORD mappingSize;
    LONG lSize;
  } cases[] = {
      {"right size, wrong header", sizeof(tMainShare), 1000},
      {"smaller mapping", 4096, 145360},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, c.mappingSize, QD_SHARED_GBL_MEM_NAME);
    ASSERT_NE(mapping, nullptr);
    auto* header = static_cast<shareHeader*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(header, nullptr);
    header->lSize = c.lSize;

    HostProcess host;
    host.SetProductDir(stage_.Path());
    // Start succeeds although the library is refused: the host itself runs on, reports loaded as 0
    // and later ends with exit code 2 instead of 0.
    ASSERT_TRUE(host.Start(L"ZEPHMNPR.EXE"));
    HostReport r = host.Report();
    EXPECT_EQ(ReportValue(r, "loaded"), 0u);
    // The failed load gave back what it had made although the host still runs.
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, QD_DEVICE_LIST_MUTEX_NAME);
    EXPECT_EQ(mutex, nullptr);
    if (mutex) CloseHandle(mutex);
    EXPECT_EQ(header->lSize, c.lSize);
    EXPECT_EQ(host.Quit(), 2u);

    // View and handle must both go before the next case. While the old mapping lives,
    // CreateFileMappingA would return that one with its old size.
    UnmapViewOfFile(header);
    CloseHandle(mapping);
  }
}

// Bits 8-9 of "Flags" raise the priority class of the process at load; a
// client's unload puts the old class back. The classes are compared by the
// scheduling they give, never by their flag values.
TEST_F(DrvApiLoad, PriorityBoostFollowsFlags) {
  // The two bits are 0x100 and 0x200. 0x108 holds the first and gives above normal, 0x208 holds
  // the second and gives high, and 0x300 holds both and changes nothing. A process that is already
  // high stays high with 0x100.
  struct Case {
    const char* name;
    const wchar_t* start;
    bool asString;
    DWORD flags;
    DWORD loaded, unloaded;
  } cases[] = {
      {"above normal from normal", L"normal", false, 0x108, ABOVE_NORMAL_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS},
      {"high from normal", L"normal", false, 0x208, HIGH_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS},
      {"high from above normal", L"above", false, 0x200, HIGH_PRIORITY_CLASS, ABOVE_NORMAL_PRIORITY_CLASS},
      {"high from below normal", L"below", false, 0x200, HIGH_PRIORITY_CLASS, BELOW_NORMAL_PRIORITY_CLASS},
      {"above normal from idle", L"idle", false, 0x100, ABOVE_NORMAL_PRIORITY_CLASS, IDLE_PRIORITY_CLASS},
      {"high is never lowered", L"high", false, 0x100, HIGH_PRIORITY_CLASS, HIGH_PRIORITY_CLASS},
      {"both bits ask for nothing", L"normal", false, 0x300, NORMAL_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS},
      {"no bits", L"normal", false, 0x008, NORMAL_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS},
      {"Flags as a string is the default 8", L"normal", true, 0x100, NORMAL_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asString) {
      // Stores 0x100 as the text 256. If the library converted text to a number, the process would
      // be raised; it has to stay at normal.
      ASSERT_TRUE(flags_.SetString(std::to_wstring(c.flags)));
    } else {
      ASSERT_TRUE(flags_.SetDword(c.flags));
    }
    HostProcess host;
    host.SetProductDir(stage_.Path());
    ASSERT_TRUE(host.Start(L"client", std::wstring(L"--priority ") + c.start));
    HostReport r = host.Report();
    ASSERT_EQ(ReportValue(r, "loaded"), 1u);
    EXPECT_EQ(ReportValue(r, "priority_loaded"), c.loaded);
    ASSERT_EQ(host.Quit(), 0u);
    EXPECT_EQ(ReportValue(host.Report(), "priority_unloaded"), c.unloaded);
  }
}

}  // namespace
