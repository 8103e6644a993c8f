// ZEPHAPI.dll's client interface, loaded by name into this test process,
// which is the client: the exported set, the checks of every export, and,
// with the test standing in for the main process, device enumeration, the
// requests as they cross the FIFO and the pipes, the request slots, a main
// process that dies under a waiting request, registrations and the
// notifications the reader thread delivers.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "ClientHarness.h"
#include "TraceLog.h"

using namespace zephtest;

// The library's trace lines go to a log file of the test's own.
::testing::Environment* const g_traceEnv = ::testing::AddGlobalTestEnvironment(new TraceToLogFile("CLIENTST"));

// Mouse requests use the gaming-flags functions, which the mouse class's
// hooks in the client pass on untouched and never answer from its record.
namespace {

// The complete set of names the library may export, sixteen in all. The export test compares it
// with the image in both directions, so a function added to or dropped from the library fails
// there until this list changes with it.
const char* const kExports[] = {
    "QD_Open",
    "QD_Close",
    "QD_GetDeviceCount",
    "QD_GetFirstDevicePosition",
    "QD_GetNextDevicePosition",
    "QD_GetDeviceInfo",
    "QD_GetDeviceDetails",
    "QD_DeviceControl",
    "QD_RegisterEvent",
    "QD_RegisterMultipleEvents",
    "QD_UnregisterEvent",
    "QD_GetDeviceName",
    "QD_GetDriverVersionString",
    "QD_GetFeatureList",
    "QD_GetFeatureInfo",
    "QD_Main",
};

// Reads the names straight from the PE headers of a mapped image. Adding an RVA to the base is
// right only because the loader has laid the sections out at their virtual addresses; a plain file
// read would need a translation. The NT headers are taken as the 64-bit kind. Exports that have an
// ordinal but no name do not show up in the result.
std::vector<std::string> ExportedNames(HMODULE image) {
  const BYTE* base = reinterpret_cast<const BYTE*>(image);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::vector<std::string> names;
  // An RVA of zero means the image has no export directory. Without this return, base + 0 would
  // make the DOS header be read as the directory.
  if (!dir.VirtualAddress) return names;
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  const auto* nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    names.emplace_back(reinterpret_cast<const char*>(base + nameRvas[i]));
  return names;
}

TEST(ClientExports, ExactlyTheInterfaceIsExported) {
  // With this flag Windows maps the image without running its DllMain or loading its imports, so
  // looking at the exports starts no client in this process. GetProcAddress still works on such a
  // mapping.
  HMODULE image = LoadLibraryExW((ProductDir() + L"ZEPHAPI.dll").c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(image, nullptr);
  const std::vector<std::string> names = ExportedNames(image);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            std::set<std::string>(std::begin(kExports), std::end(kExports)));
  // The set drops repeats, so the count is compared as well: seventeen names with one of them
  // repeated would pass the comparison above and fail here.
  EXPECT_EQ(names.size(), std::size(kExports));
  for (const char* name : kExports) EXPECT_NE(GetProcAddress(image, name), nullptr) << name;
  // Bound by name by other programs, which fall back when they are missing.
  EXPECT_EQ(GetProcAddress(image, "QD_SetEventPropertyFlags"), nullptr);
  EXPECT_EQ(GetProcAddress(image, "QD_ClearEventPropertyFlags"), nullptr);
  FreeLibrary(image);
}

// ---------------------------------------------------------------------------

// The library loaded from a folder without the main program: its start of
// the main process fails.
class LoadedClient : public ::testing::Test {
 protected:
  // The order matters. The shared section must be absent before the load, otherwise the record and
  // block found below could belong to someone else's session; after the load it must be there to
  // open. Each ASSERT returns from SetUp at once, so on a failure the later members keep their
  // null values.
  void SetUp() override {
    ASSERT_FALSE(SharedMemoryExists()) << "another process still holds QD_ZEPH_SharedGblMem";
    ASSERT_TRUE(StageLibraryWithoutMain(stage_.Path()));
    ASSERT_TRUE(api_.Load(stage_.Path()));
    share_ = std::make_unique<ShareView>();
    ASSERT_TRUE(*share_);
    // The join runs on a thread of its own.
    tClient* record = nullptr;
    // The result of WaitFor is not needed: each poll stores what it found in the local pointer,
    // and the assertion after it tells a join from a timeout.
    WaitFor([&] { return (record = ClientRecordOf(share_->get(), GetCurrentProcessId())) != nullptr; });
    ASSERT_NE(record, nullptr) << "the client never joined";
    record_ = record;
    // The handle value in the record is meant for the client process. It can be used here
    // directly, without duplicating it, because this test process is that client. The mapping is a
    // second view of the block, owned by the fixture and unmapped in TearDown.
    block_ = static_cast<tClientShare*>(
        MapViewOfFile(record->hMapFileClient, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(tClientShare)));
    ASSERT_NE(block_, nullptr);
  }
  void TearDown() override {
    main_.reset();
    api_.Unload();
    if (block_) UnmapViewOfFile(block_);
    share_.reset();
    EXPECT_FALSE(SharedMemoryExists());
  }

  StandInMain& Main() {
    if (!main_) main_ = std::make_unique<StandInMain>(share_->get(), block_);
    return *main_;
  }
  tMainShare* Share() { return share_->get(); }

  TempDir stage_;
  ClientApi api_;
  std::unique_ptr<ShareView> share_;
  // Found by searching the share through share_, so it must not be used once share_ is reset.
  tClient* record_ = nullptr;
  tClientShare* block_ = nullptr;
  std::unique_ptr<StandInMain> main_;
};

// A thread handle becomes signaled when the thread ends, so a zero wait that times out means it
// still runs. A null handle and a failed wait both count as not alive.
bool ThreadAlive(HANDLE thread) { return thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT; }

TEST_F(LoadedClient, JoinsWithItsOwnBlockSlotsAndPipe) {
  EXPECT_EQ(record_->ThisPos, block_->ThisPos);
  EXPECT_EQ(record_->bNewClient, 1);
  EXPECT_EQ(record_->bLeaving, 0);
  EXPECT_EQ(block_->shareHeader.lSize, 296);
  EXPECT_EQ(block_->bClientInitialized, 0);  // until the main process set it up
  EXPECT_TRUE(ThreadAlive(block_->hNotificationThread));
  for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(block_->bSlotInUse[i], 0);
    // Both ends of both pipes stay with the client until the main process
    // duplicates the far ends.
    BYTE probe = 0x5A, back = 0;
    // One thread can do both halves because both ends are in this process and one byte does not
    // fill a pipe. Reading the byte back shows that the two handles at this index belong to the
    // same pipe, and leaves that pipe empty again.
    ASSERT_TRUE(PipeWriteAll(block_->hRequestPipeWrite[i], &probe, 1));
    ASSERT_TRUE(PipeReadAll(block_->hRequestPipeRead[i], &back, 1));
    EXPECT_EQ(back, probe);
    ASSERT_TRUE(PipeWriteAll(block_->hReplyPipeWrite[i], &probe, 1));
    ASSERT_TRUE(PipeReadAll(block_->hReplyPipeRead[i], &back, 1));
  }
}

TEST_F(LoadedClient, WithoutAMainProcessEveryCheckedCallFails) {
  // The start of the main program failed: the calls give up at once.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(api_.Open(), QD_MAIN_PROCESS_ERROR);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  // The failed open is not counted. The Close at the end of this test therefore starts from 0.
  EXPECT_EQ(block_->lOpenInstances, 0);
  // A failed open leaves the reader alone.
  EXPECT_TRUE(ThreadAlive(block_->hNotificationThread));

  // Count and position start at 7 so that a failing call that wrote a zero or a default into them
  // would be noticed below.
  ULONG count = 7;
  QD_POSITION pos = 7;
  QD_DEVICEINFO info = {};
  info.Size = sizeof info;
  char name[16];
  BYTE data[64] = {};
  struct Case {
    const char* name;
    std::function<QD_STATUS()> call;
  } cases[] = {
      {"GetDeviceCount", [&] { return api_.GetDeviceCount(&count); }},
      {"GetDeviceCount(null)", [&] { return api_.GetDeviceCount(nullptr); }},
      {"GetFirstDevicePosition", [&] { return api_.GetFirstDevicePosition(&pos); }},
      {"GetNextDevicePosition", [&] { return api_.GetNextDevicePosition(&pos); }},
      {"GetDeviceInfo", [&] { return api_.GetDeviceInfo(QD_INVALID_POS, &info); }},
      {"GetDeviceDetails", [&] { return api_.GetDeviceDetails(1, data); }},
      {"DeviceControl", [&] { return api_.DeviceControl(QD_GLOBAL_DUID, QD_GET_DRIVER_VERSION, data); }},
      {"RegisterMultipleEvents", [&] { return api_.RegisterMultipleEvents(1, nullptr); }},
      {"UnregisterEvent", [&] { return api_.UnregisterEvent(0x20000); }},
      {"GetDeviceName", [&] { return api_.GetDeviceName(1, name, sizeof name); }},
  };
  // The main process is asked about before the arguments are looked at: the null count pointer
  // gives QD_MAIN_PROCESS_ERROR here, while the same call gives QD_INVALID_POINTER once a main
  // process runs. The null record list in RegisterMultipleEvents behaves the same way.
  for (const auto& c : cases) EXPECT_EQ(c.call(), QD_MAIN_PROCESS_ERROR) << c.name;
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(pos, 7u);

  // A registration that failed its first checks is left as it was.
  QD_EVENT_REGISTRATION reg = {};
  reg.Size = sizeof reg;
  // Two different markers, so a write to either field shows. This differs from a registration
  // refused for its callback or its device, where both fields are filled in with the failure.
  reg.Status = 0x1234;
  reg.hEventHandle = 0x5678;
  EXPECT_EQ(api_.RegisterEvent(&reg), QD_INVALID_HANDLE_VALUE);
  EXPECT_EQ(reg.Status, 0x1234u);
  EXPECT_EQ(reg.hEventHandle, 0x5678u);

  // Close needs no main process.
  EXPECT_EQ(api_.Close(), QD_SUCCESS);
  // Close subtracts one even when nothing was opened: the count was still 0 after the failed open,
  // so it ends at -1.
  EXPECT_EQ(block_->lOpenInstances, -1);
}

TEST_F(LoadedClient, VersionTextIsCutToTheCallersBuffer) {
  // The size counts the terminator. Version 5.20.51 has seven characters, so 8 holds it whole, 7
  // cuts it to the six of 5.20.5, 2 leaves the single digit 5, and 1 leaves room for nothing but
  // the terminator.
  struct Case {
    ULONG size;
    const char* expected;
  } cases[] = {{100, "5.20.51"}, {8, "5.20.51"}, {7, "5.20.5"}, {2, "5"}, {1, ""}};
  for (const auto& c : cases) {
    char buffer[128];
    memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(api_.GetDriverVersionString(buffer, c.size), QD_SUCCESS) << c.size;
    EXPECT_STREQ(buffer, c.expected) << c.size;
    // Index c.size is the first byte the caller did not offer. The largest case looks at index
    // 100, still inside the 128-byte buffer.
    EXPECT_EQ(buffer[c.size], 'x') << "written beyond size " << c.size;
  }
  char buffer[8];
  EXPECT_EQ(api_.GetDriverVersionString(buffer, 0), QD_INVALID_PARAMETER);
  EXPECT_EQ(api_.GetDriverVersionString(nullptr, 8), QD_INVALID_PARAMETER);
}

// Memory whose second page may not be written: a block that runs into it is
// refused instead of faulting.
class GuardedBlock {
 public:
  // Commits two pages in one reservation and then takes write access from the second.
  // VirtualProtect needs somewhere to store the old protection, even though it is not used
  // afterwards.
  GuardedBlock() {
    base_ = static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD old;
    VirtualProtect(base_ + kPage, kPage, PAGE_READONLY, &old);
  }
  ~GuardedBlock() { VirtualFree(base_, 0, MEM_RELEASE); }
  // `size` writable bytes right before the read-only page.
  template <class T = BYTE>
  T* Tail(size_t size) {
    // The result ends exactly at the page border. Tail(8) is base_ + 4088: bytes 4088 to 4095 can
    // be written, and a ninth byte would fall on the read-only page. T only sets the pointer type,
    // so the size may be smaller than a T, which is how the tests build records that run out of
    // room.
    return reinterpret_cast<T*>(base_ + kPage - size);
  }
  // These bytes can be read but not written, so a call that checked its pointer for reading alone
  // would let it through.
  BYTE* ReadOnly() { return base_ + kPage; }
  static constexpr size_t kPage = 4096;

 private:
  BYTE* base_;
};

// The cache path comes from the main process, which this library could not
// start: the questions whose pointers pass get that failure, and write
// nothing.
TEST_F(LoadedClient, FeatureQuestionsCheckTheirPointersAndAskTheMainProcessForThePath) {
  GuardedBlock memory;
  ULONG count = 99;
  EXPECT_EQ(api_.GetFeatureList(0x1000042, nullptr, &count), QD_MAIN_PROCESS_ERROR);
  EXPECT_EQ(count, 99u);
  QD_FEATURE_ID ids[4] = {1, 2, 3, 4};
  // Going in, the count says how many entries the list can take, so it is set again to match the
  // four elements of ids.
  count = 4;
  EXPECT_EQ(api_.GetFeatureList(0x1000042, ids, &count), QD_MAIN_PROCESS_ERROR);
  EXPECT_EQ(ids[0], 1u);
  ULONG size = 99;
  EXPECT_EQ(api_.GetFeatureInfo(0x1000042, 0x1B04, nullptr, &size), QD_MAIN_PROCESS_ERROR);
  EXPECT_EQ(size, 99u);
  QD_FEATURE_INFO record = {};
  size = sizeof record;
  EXPECT_EQ(api_.GetFeatureInfo(0x1000042, 0x1B04, &record, &size), QD_MAIN_PROCESS_ERROR);

  // From here on the pointers themselves are bad, and they are reported although there is no main
  // process either. For the two feature questions the pointer check comes before the main process
  // is asked, the reverse of the order in the device calls.
  EXPECT_EQ(api_.GetFeatureList(0x1000042, nullptr, nullptr), QD_INVALID_POINTER);
  EXPECT_EQ(api_.GetFeatureList(0x1000042, nullptr, reinterpret_cast<ULONG*>(memory.ReadOnly())), QD_INVALID_POINTER);
  EXPECT_EQ(api_.GetFeatureList(0x1000042, ids, nullptr), QD_INVALID_POINTER);
  count = 4;  // a list of four that has room for two
  // Eight bytes hold two of the four announced IDs, so the check has to cover count times the
  // element size and not just the start of the list.
  EXPECT_EQ(api_.GetFeatureList(0x1000042, memory.Tail<QD_FEATURE_ID>(8), &count), QD_INVALID_POINTER);
  EXPECT_EQ(api_.GetFeatureInfo(0x1000042, 1, nullptr, nullptr), QD_INVALID_POINTER);
  EXPECT_EQ(api_.GetFeatureInfo(0x1000042, 1, &record, nullptr), QD_INVALID_POINTER);
  size = 32;  // a record of 32 that has room for 16
  EXPECT_EQ(api_.GetFeatureInfo(0x1000042, 1, memory.Tail<QD_FEATURE_INFO>(16), &size), QD_INVALID_POINTER);
  // The count and size are answered into 64-bit cells: 4 bytes of room are too few.
  EXPECT_EQ(api_.GetFeatureList(0x1000042, nullptr, memory.Tail<ULONG>(4)), QD_INVALID_POINTER);
  EXPECT_EQ(api_.GetFeatureInfo(0x1000042, 1, nullptr, memory.Tail<ULONG>(4)), QD_INVALID_POINTER);
  // Eight writable bytes are enough: the pointer check passes and the call gets as far as the
  // missing main process. Together with the refusals at 4 bytes this pins the size of the cell
  // that is checked.
  EXPECT_EQ(api_.GetFeatureList(0x1000042, nullptr, memory.Tail<ULONG>(8)), QD_MAIN_PROCESS_ERROR);
}

// Every export writes its timed entry line and an exit line with the call's
// status.
TEST_F(LoadedClient, EveryExportWritesItsTimedEntryAndExitLines) {
  // No main process runs here, so many of these calls fail. That does not matter: the status each
  // call returns is the one its exit line has to show. RegisterEvent returns a handle instead of a
  // status, so its row turns the invalid handle into the status expected in the log.
  ULONG count = 0;
  QD_POSITION pos = 0;
  QD_DEVICEINFO info = {};
  info.Size = sizeof info;
  char text[16];
  BYTE data[64] = {};
  QD_EVENT_REGISTRATION reg = {};
  reg.Size = sizeof reg;
  QD_FEATURE_ID ids[2];
  struct Case {
    const char* name;
    std::function<QD_STATUS()> call;
  } cases[] = {
      {"QD_Open", [&] { return api_.Open(); }},
      {"QD_GetDeviceCount", [&] { return api_.GetDeviceCount(&count); }},
      {"QD_GetFirstDevicePosition", [&] { return api_.GetFirstDevicePosition(&pos); }},
      {"QD_GetNextDevicePosition", [&] { return api_.GetNextDevicePosition(&pos); }},
      {"QD_GetDeviceInfo", [&] { return api_.GetDeviceInfo(QD_INVALID_POS, &info); }},
      {"QD_GetDeviceDetails", [&] { return api_.GetDeviceDetails(1, data); }},
      {"QD_DeviceControl", [&] { return api_.DeviceControl(QD_GLOBAL_DUID, QD_GET_DRIVER_VERSION, data); }},
      {"QD_RegisterEvent", [&] { return api_.RegisterEvent(&reg) == QD_INVALID_HANDLE_VALUE ? QD_MAIN_PROCESS_ERROR : QD_SUCCESS; }},
      {"QD_RegisterMultipleEvents", [&] { return api_.RegisterMultipleEvents(1, &reg); }},
      {"QD_UnregisterEvent", [&] { return api_.UnregisterEvent(0x20000); }},
      {"QD_GetDeviceName", [&] { return api_.GetDeviceName(1, text, sizeof text); }},
      {"QD_GetDriverVersionString", [&] { return api_.GetDriverVersionString(text, sizeof text); }},
      {"QD_GetFeatureList", [&] { count = 2; return api_.GetFeatureList(0x1000042, ids, &count); }},
      {"QD_GetFeatureInfo", [&] { return api_.GetFeatureInfo(0x1000042, 1, nullptr, &count); }},
      {"QD_Close", [&] { return api_.Close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new watch for each row, made before the call, keeps the lines of one export apart from
    // those of the next.
    LogWatch log;
    const QD_STATUS status = c.call();
    char exit[96];
    // The status is written as eight hex digits, and the text goes on past it to the next dash, so
    // the whole number has to match and not just its beginning.
    snprintf(exit, sizeof exit, "%s - Exit - 0x%08X - ", c.name, static_cast<unsigned>(status));
    EXPECT_LOG(log, std::string(c.name) + " - Entry @");
    EXPECT_LOG(log, exit);
    const std::string tail = log.Tail();
    // Both texts are already known to be present, so comparing their first positions shows the
    // order: entry before exit.
    EXPECT_LT(tail.find(std::string(c.name) + " - Entry @"), tail.find(exit));
  }
}

// ---------------------------------------------------------------------------
// With the test standing in for the running main process.

class ClientWithMain : public LoadedClient {
 protected:
  void SetUp() override {
    LoadedClient::SetUp();
    if (HasFatalFailure()) return;
    Main().Run();
  }
};

TEST_F(ClientWithMain, CloseWithoutOpenStopsNothing) {
  EXPECT_EQ(api_.Close(), QD_SUCCESS);
  // The count goes from 0 to -1 and the reader keeps running. What stops it is a close that brings
  // the count to 0, as the next test shows with 2, 1, 0.
  EXPECT_EQ(block_->lOpenInstances, -1);
  EXPECT_TRUE(ThreadAlive(block_->hNotificationThread));
}

TEST_F(ClientWithMain, LastCloseStopsTheReaderAndKeepsTheRest) {
  ASSERT_EQ(api_.Open(), QD_SUCCESS);
  ASSERT_EQ(api_.Open(), QD_SUCCESS);
  EXPECT_EQ(block_->lOpenInstances, 2);
  HANDLE reader = block_->hNotificationThread;
  HANDLE readerCopy = nullptr;
  // The last close ends the reader and clears the client's handle, so the wait below needs a
  // handle of its own. SYNCHRONIZE is all the right a wait needs.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), reader, GetCurrentProcess(), &readerCopy, SYNCHRONIZE, FALSE, 0));

  EXPECT_EQ(api_.Close(), QD_SUCCESS);
  EXPECT_TRUE(ThreadAlive(readerCopy));
  EXPECT_EQ(api_.Close(), QD_SUCCESS);
  EXPECT_EQ(block_->lOpenInstances, 0);
  EXPECT_EQ(WaitForSingleObject(readerCopy, kLongWaitMs), WAIT_OBJECT_0) << "the reader still runs";
  CloseHandle(readerCopy);
  EXPECT_EQ(block_->hNotificationThread, nullptr);
  // The pipe went with the reader.
  char pipe[MAX_PATH];
  snprintf(pipe, sizeof pipe, QD_NOTIFICATION_PIPE_FORMAT, static_cast<unsigned>(GetCurrentProcessId()));
  // Opens the pipe for writing by its name, which is built from this process's ID. The open has to
  // fail, since no instance of that name should be left.
  HANDLE h = CreateFileA(pipe, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);

  // The client stays in the list and nothing was unregistered; calls still work.
  EXPECT_EQ(ClientRecordOf(Share(), GetCurrentProcessId()), record_);
  EXPECT_TRUE(Main().FifoEmpty());
  // Starts at 9 so that the zero found below must have been written by the call; this test adds no
  // devices.
  ULONG count = 9;
  EXPECT_EQ(api_.GetDeviceCount(&count), QD_SUCCESS);
  EXPECT_EQ(count, 0u);
}

TEST_F(ClientWithMain, EnumerationSeesOnlyVisibleDevices) {
  StandInMain& main = Main();
  main.AddGlobalDevice();
  tDevice* mouse = main.AddDevice(QD_DEVICETYPE_MOUSE, true);
  main.AddDevice(QD_DEVICETYPE_KEYBOARD, false);
  main.AddDevice(QD_DEVICETYPE_KEYBOARD, false, false);
  tDevice* receiver = main.AddDevice(QD_DEVICETYPE_RECEIVER, true);
  main.AddDevice(QD_DEVICETYPE_DISPLAY, false);

  ULONG count = 0;
  ASSERT_EQ(api_.GetDeviceCount(&count), QD_SUCCESS);
  // The visible mouse and the visible receiver. The two keyboards, the display and the global
  // device are not counted, and the walk below passes over them as well.
  EXPECT_EQ(count, 2u);
  QD_POSITION pos = 0;
  ASSERT_EQ(api_.GetFirstDevicePosition(&pos), QD_SUCCESS);
  EXPECT_EQ(pos, mouse->ThisPos);
  ASSERT_EQ(api_.GetNextDevicePosition(&pos), QD_SUCCESS);
  EXPECT_EQ(pos, receiver->ThisPos);
  ASSERT_EQ(api_.GetNextDevicePosition(&pos), QD_SUCCESS);
  EXPECT_EQ(pos, QD_INVALID_POS);
  // Stepping on from the end is no error: QD_INVALID_POS goes in, comes out again, and the call
  // succeeds.
  ASSERT_EQ(api_.GetNextDevicePosition(&pos), QD_SUCCESS);
  EXPECT_EQ(pos, QD_INVALID_POS);

  // A device removed while the caller walks ends the walk.
  const QD_POSITION stale = mouse->ThisPos;
  main.RemoveDevice(mouse);
  pos = stale;
  // The position was copied before the removal and now names no device. The call reports that and
  // also sets the position to the end value, so a caller that goes on looping stops; it has to
  // start again from the first device to see the rest.
  EXPECT_EQ(api_.GetNextDevicePosition(&pos), QD_DEVICE_REMOVAL);
  EXPECT_EQ(pos, QD_INVALID_POS);
  ASSERT_EQ(api_.GetFirstDevicePosition(&pos), QD_SUCCESS);
  EXPECT_EQ(pos, receiver->ThisPos);

  GuardedBlock memory;
  EXPECT_EQ(api_.GetDeviceCount(nullptr), QD_INVALID_POINTER);
  EXPECT_EQ(api_.GetDeviceCount(reinterpret_cast<ULONG*>(memory.ReadOnly())), QD_INVALID_POINTER);
  EXPECT_EQ(api_.GetFirstDevicePosition(nullptr), QD_INVALID_POINTER);
  EXPECT_EQ(api_.GetNextDevicePosition(memory.Tail<QD_POSITION>(4)), QD_INVALID_POINTER);
}

TEST_F(ClientWithMain, DeviceInfoFillsWhatTheSizeAllows) {
  StandInMain& main = Main();
  tDevice* mouse = main.AddDevice(QD_DEVICETYPE_MOUSE, true);
  tDevice* hidden = main.AddDevice(QD_DEVICETYPE_KEYBOARD, false);
  // The parent is a hidden device. Its DUID is still reported to the caller, although asking for
  // the hidden device itself is refused further down.
  mouse->ParentDevice = hidden->DUID;
  mouse->BusType = QD_BLUETOOTH;
  const std::string longName(63, 'N');
  strcpy(mouse->sPersitentName, longName.c_str());
  // The text is exactly sixteen characters, so this copies no terminator. That is why the
  // comparison below builds its string with an explicit length of 16.
  memcpy(mouse->sIdText, "H1234_5678_9AXYZ", 16);

  // The expected lengths follow from Size - 56 with one byte for the terminator: 104 gives 48
  // bytes or 47 characters, and 119 gives 63 bytes or 62 characters. At 120 the 64 bytes take all
  // 63 characters, and 200 cannot add more. The ID text is filled from 120 on, and one byte less
  // leaves it out completely.
  struct Case {
    ULONG size;
    size_t nameLength;  // Size - 56 bytes at most, the terminator included
    bool idText;
  } cases[] = {{104, 47, false}, {119, 62, false}, {120, 63, true}, {200, 63, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    BYTE buffer[256];
    // A fill of 0xCC tells a byte that was never written from one that was written as zero.
    memset(buffer, 0xCC, sizeof buffer);
    auto* info = reinterpret_cast<QD_DEVICEINFO*>(buffer);
    info->Size = c.size;
    ASSERT_EQ(api_.GetDeviceInfo(mouse->ThisPos, info), QD_SUCCESS);
    EXPECT_EQ(info->DUID, mouse->DUID);
    EXPECT_EQ(info->ParentDevice, hidden->DUID);
    EXPECT_EQ(info->Model, mouse->Model);
    EXPECT_EQ(info->BusType, QD_BLUETOOTH);
    EXPECT_EQ(info->DeviceType, QD_DEVICETYPE_MOUSE);
    EXPECT_EQ(std::string(info->sName), longName.substr(0, c.nameLength));
    if (c.idText) {
      EXPECT_EQ(std::string(info->sIdText, 16), "H1234_5678_9AXYZ");
    } else {
      // When the ID text does not fit, not even a part of it may be written: the bytes from 100 up
      // to the declared size must still hold the fill.
      for (size_t i = 100; i < c.size; ++i) EXPECT_EQ(buffer[i], 0xCC) << "byte " << i;
    }
    for (size_t i = std::max<size_t>(c.size, 120); i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0xCC) << i;
  }

  // By DUID, with the position -1.
  QD_DEVICEINFO info = {};
  info.Size = sizeof info;
  info.DUID = mouse->DUID;
  ASSERT_EQ(api_.GetDeviceInfo(QD_INVALID_POS, &info), QD_SUCCESS);
  EXPECT_EQ(info.ParentDevice, hidden->DUID);

  // A record too small fills nothing and still succeeds.
  BYTE small[64];
  memset(small, 0xCC, sizeof small);
  reinterpret_cast<QD_DEVICEINFO*>(small)->Size = 64;
  EXPECT_EQ(api_.GetDeviceInfo(mouse->ThisPos, reinterpret_cast<QD_DEVICEINFO*>(small)), QD_SUCCESS);
  // Starts at 4, past the Size the test put there itself. By the Size - 56 rule a size of 64 would
  // still leave eight bytes for a name, but a record this small gets nothing at all.
  for (size_t i = 4; i < sizeof small; ++i) ASSERT_EQ(small[i], 0xCC) << i;

  // Failures leave the record as it was.
  QD_DEVICEINFO untouched = {};
  untouched.Size = sizeof untouched;
  untouched.Model = 0x77;
  const QD_DUID stale = mouse->DUID;
  // The failures fall into two groups. A position that is not the start of a device record gives
  // QD_DEVICE_REMOVAL, as if the device had gone. A DUID that is unknown or belongs to a hidden
  // device gives QD_INVALID_DUID, and so does a valid position of a hidden device.
  struct Failure {
    const char* name;
    QD_POSITION pos;
    QD_DUID duid;
    QD_STATUS expected;
  } failures[] = {
      {"hidden by position", hidden->ThisPos, 0, QD_INVALID_DUID},
      {"hidden by DUID", QD_INVALID_POS, hidden->DUID, QD_INVALID_DUID},
      {"unknown DUID", QD_INVALID_POS, 0x12345678, QD_INVALID_DUID},
      {"position inside a record", mouse->ThisPos + 8, 0, QD_DEVICE_REMOVAL},
  };
  for (const auto& f : failures) {
    // Each row starts from a fresh copy, so a record changed by one failure cannot hide in the
    // next.
    QD_DEVICEINFO copy = untouched;
    copy.DUID = f.duid;
    EXPECT_EQ(api_.GetDeviceInfo(f.pos, &copy), f.expected) << f.name;
    EXPECT_EQ(copy.Model, 0x77u) << f.name;
  }
  main.RemoveDevice(mouse);
  QD_DEVICEINFO copy = untouched;
  EXPECT_EQ(api_.GetDeviceInfo(stale, &copy), QD_DEVICE_REMOVAL);
  copy.DUID = stale;
  EXPECT_EQ(api_.GetDeviceInfo(QD_INVALID_POS, &copy), QD_INVALID_DUID);

  GuardedBlock memory;
  // The hidden device alone would give QD_INVALID_DUID. Getting QD_INVALID_POINTER here and below
  // shows that the record is checked before the device is looked up.
  EXPECT_EQ(api_.GetDeviceInfo(hidden->ThisPos, nullptr), QD_INVALID_POINTER);
  auto* tail = memory.Tail<QD_DEVICEINFO>(104);
  tail->Size = 120;  // declares more than it has
  EXPECT_EQ(api_.GetDeviceInfo(hidden->ThisPos, tail), QD_INVALID_POINTER);
}

TEST_F(ClientWithMain, DetailsAndNamesOfUsableDevices) {
  StandInMain& main = Main();
  tDevice* global = main.AddGlobalDevice();
  tDevice* mouse = main.AddDevice(QD_DEVICETYPE_MOUSE, true);
  tDevice* keyboard = main.AddDevice(QD_DEVICETYPE_KEYBOARD, true);
  tDevice* receiver = main.AddDevice(QD_DEVICETYPE_RECEIVER, true);
  tDevice* display = main.AddDevice(QD_DEVICETYPE_DISPLAY, true);
  tDevice* hidden = main.AddDevice(QD_DEVICETYPE_MOUSE, false);
  strcpy(mouse->sModelName, "Wireless Mouse M42");

  ULONG mouseDetails[4] = {16, 1, 2, 3};
  EXPECT_EQ(api_.GetDeviceDetails(mouse->DUID, mouseDetails), QD_SUCCESS);
  EXPECT_EQ(mouseDetails[1], 1u);
  EXPECT_EQ(mouseDetails[3], 0u);
  ULONG details[4] = {8, 5, 5, 5};
  // The first ULONG of the block declares its size, and it must match the device type: 8 for a
  // keyboard, 12 for a receiver, 16 for a mouse. A display succeeds with a first ULONG of 0. The
  // global device is found but has no details to give, so it ends in QD_INTERNAL_ERROR and not in
  // QD_INVALID_DUID.
  struct Case {
    const char* name;
    QD_DUID duid;
    ULONG firstUlong;
    QD_STATUS expected;
  } cases[] = {
      {"keyboard, 8", keyboard->DUID, 8, QD_SUCCESS},   {"keyboard, 12", keyboard->DUID, 12, QD_INVALID_SIZE},
      {"receiver, 12", receiver->DUID, 12, QD_SUCCESS}, {"mouse, 12", mouse->DUID, 12, QD_INVALID_SIZE},
      {"display", display->DUID, 0, QD_SUCCESS},        {"global", global->DUID, 16, QD_INTERNAL_ERROR},
      {"hidden", hidden->DUID, 16, QD_INVALID_DUID},    {"unknown", 0x4242, 16, QD_INVALID_DUID},
  };
  for (const auto& c : cases) {
    details[0] = c.firstUlong;
    EXPECT_EQ(api_.GetDeviceDetails(c.duid, details), c.expected) << c.name;
    // The successful rows declare at most 12 bytes, which end before the fourth ULONG, so the 5
    // there must survive both the successes and the refusals.
    EXPECT_EQ(details[3], 5u) << c.name;
  }
  EXPECT_EQ(api_.GetDeviceDetails(mouse->DUID, nullptr), QD_INVALID_POINTER);

  char name[64];
  ASSERT_EQ(api_.GetDeviceName(mouse->DUID, name, sizeof name), QD_SUCCESS);
  EXPECT_STREQ(name, "Wireless Mouse M42");
  memset(name, 'x', sizeof name);
  // Nine bytes take the eight characters of Wireless and the terminator; index 9 is the first byte
  // outside and keeps its x.
  ASSERT_EQ(api_.GetDeviceName(mouse->DUID, name, 9), QD_SUCCESS);
  EXPECT_STREQ(name, "Wireless");
  EXPECT_EQ(name[9], 'x');
  EXPECT_EQ(api_.GetDeviceName(mouse->DUID, name, 0), QD_INVALID_PARAMETER);
  // A null buffer is QD_INVALID_POINTER here, whereas GetDriverVersionString answers
  // QD_INVALID_PARAMETER to the same mistake. Callers can tell the two apart, so the difference
  // must be kept.
  EXPECT_EQ(api_.GetDeviceName(mouse->DUID, nullptr, 16), QD_INVALID_POINTER);
  EXPECT_EQ(api_.GetDeviceName(hidden->DUID, name, sizeof name), QD_INVALID_DUID);
  EXPECT_EQ(api_.GetDeviceName(0x4242, name, sizeof name), QD_INVALID_DUID);
}

TEST_F(ClientWithMain, DeviceControlChecksEverythingBeforeTheRequestLeaves) {
  StandInMain& main = Main();
  main.AddGlobalDevice();
  tDevice* mouse = main.AddDevice(QD_DEVICETYPE_MOUSE, true);
  tDevice* keyboard = main.AddDevice(QD_DEVICETYPE_KEYBOARD, true);
  tDevice* audio = main.AddDevice(QD_DEVICETYPE_AUDIO, true);
  tDevice* hidden = main.AddDevice(QD_DEVICETYPE_MOUSE, false);
  GuardedBlock memory;

  ULONG speed[3] = {12, 1, 1};
  ULONG wrongSize[4] = {16, 1, 1, 1};
  ULONG* readOnly = reinterpret_cast<ULONG*>(memory.ReadOnly());
  ULONG* tail = memory.Tail<ULONG>(8);
  // The block declares 12 bytes but only 8 can be written, so its last ULONG lies on the read-only
  // page. A check of the start address alone would accept it.
  tail[0] = 12;
  ULONG zeroWrite[2] = {0, 0};  // a variable block smaller than the function's least
  // Apart from the one thing its name gives, a row is meant to be in order, so the expected status
  // belongs to that check. In the index row, 0x37 in the low part of the function code is the 55
  // of the name.
  struct Case {
    const char* name;
    QD_DUID duid;
    QD_DEVICE_FUNCTION function;
    void* data;
    QD_STATUS expected;
  } cases[] = {
      {"mouse function on a keyboard", keyboard->DUID, QD_SET_MOUSE_GAMING_FLAGS, speed, QD_INVALID_FUNCTION},
      {"mouse index 55", mouse->DUID, 0x01000037, speed, QD_INVALID_FUNCTION},
      {"audio function without descriptor", audio->DUID, QD_GET_AUDIO_FEATURE, speed, QD_INVALID_FUNCTION},
      {"unknown type", mouse->DUID, 0x07000000, speed, QD_INVALID_FUNCTION},
      {"exact size differs", mouse->DUID, QD_SET_MOUSE_GAMING_FLAGS, wrongSize, QD_INVALID_SIZE},
      {"no block", mouse->DUID, QD_SET_MOUSE_GAMING_FLAGS, nullptr, QD_INVALID_POINTER},
      {"block not writable", mouse->DUID, QD_GET_MOUSE_GAMING_FLAGS, readOnly, QD_INVALID_POINTER},
      {"block runs out", mouse->DUID, QD_GET_MOUSE_GAMING_FLAGS, tail, QD_INVALID_POINTER},
      {"variable block without pointer", mouse->DUID, QD_DEVICE_WRITE, nullptr, QD_INVALID_POINTER},
      {"variable block below its least", mouse->DUID, QD_DEVICE_WRITE, zeroWrite, QD_INVALID_SIZE},
      {"unknown DUID", 0x7777, QD_GET_MOUSE_GAMING_FLAGS, speed, QD_INVALID_DUID},
      {"hidden device", hidden->DUID, QD_GET_MOUSE_GAMING_FLAGS, speed, QD_INVALID_DUID},
  };
  for (const auto& c : cases) EXPECT_EQ(api_.DeviceControl(c.duid, c.function, c.data), c.expected) << c.name;
  // None of them reached the main process.
  EXPECT_TRUE(main.FifoEmpty());
  // The shared counter hands out request IDs. That it is still 0 shows that the refused calls did
  // not even draw an ID, let alone queue an entry.
  EXPECT_EQ(Share()->lIoRequestCounter, 0);
}

TEST_F(ClientWithMain, RequestTravelsAsEntryAndBlockAndItsAnswerComesBack) {
  StandInMain& main = Main();
  tDevice* global = main.AddGlobalDevice();
  tDevice* mouse = main.AddDevice(QD_DEVICETYPE_MOUSE, true);
  HANDLE requestEvent = OpenEventA(SYNCHRONIZE, FALSE, QD_IOCONTROL_THREAD_EVENT_NAME);
  ASSERT_NE(requestEvent, nullptr);

  struct Case {
    const char* name;
    QD_DUID duid;
    QD_DUID expectedDuid;
    QD_DEVICE_FUNCTION function;
    std::vector<ULONG> block;
  } cases[] = {
      {"mouse getter", mouse->DUID, mouse->DUID, QD_GET_MOUSE_GAMING_FLAGS, {12, 0, 0}},
      {"global function on a mouse", mouse->DUID, mouse->DUID, QD_GET_FEATURE_CACHE_PATH, std::vector<ULONG>(67, 0)},
      // -2 is the global device, which clients reach although it is hidden.
      {"global device by -2", QD_GLOBAL_DUID, global->DUID, QD_GET_BATTERY_STATUS, {12, 0, 0}},
      // A variable-size block travels with the size its first ULONG gives.
      {"device write of 40", mouse->DUID, mouse->DUID, QD_DEVICE_WRITE, {40, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  bool first = true;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first ULONG is replaced by the block's size in bytes: 3 ULONGs give 12, the 67 of the
    // cache path give 268, and the 10 of the device write give 40.
    c.block[0] = static_cast<ULONG>(c.block.size() * sizeof(ULONG));
    // The call overwrites its block with the answer, so it gets a copy, and c.block stays as the
    // record of what was sent.
    std::vector<ULONG> data = c.block;
    const DWORD callerThread = GetCurrentThreadId();
    // DeviceControl does not return before it is answered, and this thread is the one that
    // answers, so the call needs a second thread. It also returns its thread ID, which is compared
    // with the one in the queue entry.
    auto call = std::async(std::launch::async, [&] {
      const DWORD thread = GetCurrentThreadId();
      const QD_STATUS status = api_.DeviceControl(c.duid, c.function, data.data());
      return std::make_pair(status, thread);
    });
    if (first) {
      // The request threads are woken when the FIFO becomes non-empty.
      EXPECT_EQ(WaitForSingleObject(requestEvent, kLongWaitMs), WAIT_OBJECT_0);
      first = false;
    }
    Request request;
    ASSERT_TRUE(main.Receive(&request));
    const ULONG size = static_cast<ULONG>(c.block.size() * sizeof(ULONG));
    EXPECT_EQ(request.entry.ClientPos, block_->ThisPos);
    EXPECT_EQ(request.entry.DUID, c.expectedDuid);
    EXPECT_EQ(request.entry.ulFunction, c.function);
    // The counter still shows this request's ID because only one request is under way at a time
    // here.
    EXPECT_EQ(request.entry.lRequestId, Share()->lIoRequestCounter);
    EXPECT_EQ(request.entry.pIoFctData, nullptr);
    // The pipe carries a 16-byte header, made of ID, status, data size and returned size, followed
    // by the caller's block. A block of 12 bytes is announced as 28, one of 268 as 284.
    EXPECT_EQ(request.entry.ulIoFctDataSize, 16 + size);
    // Each row gets slot 0 again because the row before has released it, as the last check of the
    // loop shows.
    EXPECT_EQ(request.entry.ulSlot, 0u);
    EXPECT_EQ(request.header.lRequestId, request.entry.lRequestId);
    // The block leaves with a failure in its status field, so success has to be put there by
    // whoever answers.
    EXPECT_EQ(request.header.Status, QD_INTERNAL_ERROR);
    EXPECT_EQ(request.header.ulDataSize, size);
    EXPECT_EQ(request.header.ulReturnedSize, 0u);
    ASSERT_EQ(request.data.size(), size);
    EXPECT_EQ(memcmp(request.data.data(), c.block.data(), size), 0);

    Reply reply;
    // A failing status together with data: the caller must get both, so the answer is copied back
    // even when the request failed.
    reply.status = QD_DEVICE_NOT_CONNECTED;
    reply.data.assign(size, 0xA5);
    ASSERT_TRUE(main.Answer(request, reply));
    auto [status, thread] = call.get();
    EXPECT_EQ(status, QD_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(request.entry.dwThreadId, thread);
    EXPECT_NE(thread, callerThread);
    for (ULONG value : data) EXPECT_EQ(value, 0xA5A5A5A5u);
    EXPECT_EQ(block_->bSlotInUse[0], 0);
  }
  CloseHandle(requestEvent);
}

TEST_F(ClientWithMain, AnswerNeverWritesBeyondTheCallersBlock) {
  StandInMain& main = Main();
  tDevice* mouse = main.AddDevice(QD_DEVICETYPE_MOUSE, true);
  // The last column is how many bytes of the caller's block may change: the smaller of the
  // returned size and the 12 bytes the block declares, so 4, 12 and 12. An answer with another
  // request's ID changes none and turns into QD_INTERNAL_ERROR.
  struct Case {
    const char* name;
    size_t returned;
    LONG idDelta;
    QD_STATUS expected;
    size_t changed;
  } cases[] = {
      {"shorter", 4, 0, QD_SUCCESS, 4},
      {"exact", 12, 0, QD_SUCCESS, 12},
      {"longer than the block", 40, 0, QD_SUCCESS, 12},
      {"for another request", 12, 5, QD_INTERNAL_ERROR, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE caller[32];
    memset(caller, 0x11, sizeof caller);
    const ULONG size = 12;
    memcpy(caller, &size, sizeof size);
    auto call =
        std::async(std::launch::async, [&] { return api_.DeviceControl(mouse->DUID, QD_GET_MOUSE_GAMING_FLAGS, caller); });
    Request request;
    ASSERT_TRUE(main.Receive(&request));
    Reply reply;
    reply.data.assign(c.returned, 0xEE);
    reply.requestIdDelta = c.idDelta;
    ASSERT_TRUE(main.Answer(request, reply));
    EXPECT_EQ(call.get(), c.expected);
    for (size_t i = 0; i < sizeof caller; ++i) {
      // Three regions are expected: the answer's bytes first, then what is left of the size the
      // caller wrote in bytes 0 to 3, then the 0x11 fill. In the row of 4 returned bytes the
      // answer covers exactly that size field.
      const BYTE expected = i < c.changed ? 0xEE : (i < 4 ? reinterpret_cast<const BYTE*>(&size)[i] : 0x11);
      ASSERT_EQ(caller[i], expected) << "byte " << i;
    }
  }
  // The slot's pipe is still in step: the next request gets its own answer.
  ULONG speed[3] = {12, 0, 0};
  auto call =
      std::async(std::launch::async, [&] { return api_.DeviceControl(mouse->DUID, QD_GET_MOUSE_GAMING_FLAGS, speed); });
  // The 40-byte answer brought 28 bytes more than the block could take. If they were still in the
  // pipe, this request's reply would start in the middle of them.
  ASSERT_TRUE(main.Echo());
  EXPECT_EQ(call.get(), QD_SUCCESS);
}

// The client's post hook records a setting in the device record after the
// answer came back. A device that went meanwhile, its slot taken by another
// device, must keep the newcomer's record as it was.
TEST_F(ClientWithMain, ASettingIsRecordedOnlyInTheDeviceThatAnsweredIt) {
  StandInMain& main = Main();
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "slot reused during the request" : "device stays");
    tDevice* mouse = main.AddDevice(QD_DEVICETYPE_MOUSE, true);
    // Copied now because in the second round the record is taken over by another device and then
    // shows that one's DUID.
    const QD_DUID duid = mouse->DUID;
    ULONG delay[2] = {8, 250};
    auto call = std::async(std::launch::async,
                           [&] { return api_.DeviceControl(duid, QD_SET_MOUSE_CHORDING_DELAY, delay); });
    Request request;
    // Taking the request off the queue first makes sure the client's own checks are over. With the
    // device removed any earlier, the call would be refused there and never reach the step under
    // test.
    ASSERT_TRUE(main.Receive(&request));
    tDevice* target = mouse;
    std::vector<tDevice*> fillers;
    if (replaced) {
      // Slots are taken round-robin: the others fill up before the freed
      // one is taken again.
      main.RemoveDevice(mouse);
      // Adds mice until one lands at the address of the removed record. That newcomer is not put
      // among the fillers, because it is the target of the checks below. A null from AddDevice
      // means no slot is free, and ends the loop too.
      for (ULONG i = 0; i < QD_MAX_DEVICES; ++i) {
        tDevice* added = main.AddDevice(QD_DEVICETYPE_MOUSE, true);
        if (!added || added == mouse) break;
        fillers.push_back(added);
      }
      // A value other than the requested 250, so a setting recorded in the wrong device changes it
      // visibly.
      target->mse.ulChordingDelay = 77;
    }
    // A copy of the whole record, taken after the newcomer is set up and before the answer is
    // sent, so a write to any of its fields during the answer shows in the comparison.
    const tDevice before = *target;
    Reply reply;
    reply.data = request.data;
    const bool answered = main.Answer(request, reply);
    const QD_STATUS status = call.get();
    for (tDevice* filler : fillers) main.RemoveDevice(filler);
    ASSERT_TRUE(answered);
    ASSERT_EQ(status, QD_SUCCESS);
    if (replaced) {
      // Guards the meaning of the next check: if the slot had not been reused, an unchanged record
      // would prove nothing.
      ASSERT_NE(target->DUID, duid) << "the freed slot was not taken again";
      EXPECT_EQ(memcmp(&before, target, sizeof before), 0) << "the new device's record was written";
      EXPECT_EQ(target->mse.ulChordingDelay, 77u);
    } else {
      EXPECT_EQ(target->mse.ulChordingDelay, 250u);
    }
    main.RemoveDevice(target);
  }
}

TEST_F(ClientWithMain, AFifthConcurrentRequestFindsNoSlot) {
  StandInMain& main = Main();
  tDevice* mouse = main.AddDevice(QD_DEVICETYPE_MOUSE, true);
  // One block for each call, so that the answers do not write into each other's memory. The outer
  // vector is not resized while the threads hold references to its elements.
  std::vector<std::vector<ULONG>> blocks(4, std::vector<ULONG>{12, 0, 0});
  std::vector<std::future<QD_STATUS>> calls;
  for (auto& b : blocks)
    calls.push_back(
        std::async(std::launch::async, [&] { return api_.DeviceControl(mouse->DUID, QD_GET_MOUSE_GAMING_FLAGS, b.data()); }));
  // The main process takes the four requests but does not answer yet.
  std::vector<Request> requests(4);
  // The threads may arrive in any order, so the slot numbers are gathered in a set; what counts is
  // that the four requests hold four different slots.
  std::set<ULONG> slots;
  for (auto& r : requests) {
    ASSERT_TRUE(main.Receive(&r));
    slots.insert(r.entry.ulSlot);
  }
  EXPECT_EQ(slots, (std::set<ULONG>{0, 1, 2, 3}));

  ULONG fifth[3] = {12, 0, 0};
  const auto started = std::chrono::steady_clock::now();
  // Called on this thread on purpose, since it has to return without an answer. A call that waited
  // for a slot without limit would never come back, because this thread is also the one that
  // answers the other four.
  EXPECT_EQ(api_.DeviceControl(mouse->DUID, QD_GET_MOUSE_GAMING_FLAGS, fifth), QD_LOW_RESOURCES);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(main.FifoEmpty());

  for (auto& r : requests) {
    Reply reply;
    reply.data = r.data;
    ASSERT_TRUE(main.Answer(r, reply));
  }
  for (auto& call : calls) EXPECT_EQ(call.get(), QD_SUCCESS);
  for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i) EXPECT_EQ(block_->bSlotInUse[i], 0);
}

TEST_F(ClientWithMain, AMainProcessThatDiesEndsTheWaitingRequest) {
  ChildProcess stand;
  ASSERT_TRUE(stand.Start(TestDir() + L"zephidle.exe", L"zephidle.exe"));
  // It holds the far ends of the slots, as the main process does once it has
  // set the client up.
  for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i) {
    // The duplicate exists in the other process and its value means nothing here, so it is not
    // closed by the test; Windows closes it when that process ends.
    HANDLE copy;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), block_->hReplyPipeWrite[i], stand.Handle(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), block_->hRequestPipeRead[i], stand.Handle(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
  }
  StandInMain& main = Main();
  main.Run(stand.Pid());
  tDevice* mouse = main.AddDevice(QD_DEVICETYPE_MOUSE, true);

  ULONG speed[3] = {12, 0, 0};
  auto call =
      std::async(std::launch::async, [&] { return api_.DeviceControl(mouse->DUID, QD_GET_MOUSE_GAMING_FLAGS, speed); });
  tIoFct entry;
  ASSERT_TRUE(main.NextEntry(&entry));  // the request is on its way and nobody answers
  // First shows that the call really waits while the process lives. Without this, an early failure
  // would look just like the one expected after the kill.
  EXPECT_EQ(call.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << "no reply, no end";

  stand.Kill();
  // Waits with a limit before get is called, because get alone would block for as long as the
  // request does.
  ASSERT_EQ(call.wait_for(std::chrono::milliseconds(kLongWaitMs)), std::future_status::ready) << "the request still waits";
  EXPECT_EQ(call.get(), QD_MAIN_PROCESS_ERROR);
  // Later requests fail at once and queue nothing.
  EXPECT_EQ(api_.DeviceControl(mouse->DUID, QD_GET_MOUSE_GAMING_FLAGS, speed), QD_MAIN_PROCESS_ERROR);
  EXPECT_TRUE(main.FifoEmpty());
}

// ---------------------------------------------------------------------------
// Registrations and notifications.

struct Delivery {
  // Says by which of the three routes the record arrived. With "post" the window procedure leaves
  // duid, type and extra empty, since such a message carries no event data.
  std::string how;  // "callback", "post", "send"
  HWND window;
  UINT message;
  ULONGLONG userData;
  ULONGLONG param;
  QD_DUID duid;
  QD_EVENT type;
  std::vector<BYTE> extra;
};

// Callbacks add to the list on the library's reader thread while the test thread reads and clears
// it, so each access takes this lock.
std::mutex g_deliveryLock;
std::vector<Delivery> g_deliveries;

void Record(Delivery d) {
  std::lock_guard<std::mutex> lock(g_deliveryLock);
  g_deliveries.push_back(std::move(d));
}

Delivery FromEventData(const char* how, HWND window, UINT message, ULONGLONG userData, const QD_EVENT_DATA* data) {
  Delivery d{how, window, message, userData, data->Param, data->DUID, data->EventType, {}};
  // The extra bytes are copied, so the delivery can still be examined after the callback or the
  // sent message has returned. With a size of 0 the pointer is not touched.
  if (data->ExtraDataSize)
    d.extra.assign(static_cast<const BYTE*>(data->ExtraData),
                   static_cast<const BYTE*>(data->ExtraData) + data->ExtraDataSize);
  return d;
}

ULONG TestCallback(ULONGLONG userData, QD_EVENT_DATA* data) {
  Record(FromEventData("callback", nullptr, 0, userData, data));
  return 1;
}

constexpr UINT kSentMessage = WM_APP + 1;
constexpr UINT kPostedMessage = WM_APP + 2;

// The two messages carry different things. A sent one has a pointer to the event data in wParam,
// usable because the sender waits until this procedure returns. A posted one is handled later, so
// its wParam is the event's parameter value itself. In both, lParam is the user data.
LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kSentMessage) {
    Record(FromEventData("send", window, message, static_cast<ULONGLONG>(lParam),
                         reinterpret_cast<const QD_EVENT_DATA*>(wParam)));
    return 0;
  }
  if (message == kPostedMessage) {
    Record({"post", window, message, static_cast<ULONGLONG>(lParam), static_cast<ULONGLONG>(wParam), 0, 0, {}});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MessageWindow() {
  // The class can be registered only once per process, so this runs on the first call and later
  // calls reuse the result. If it failed, the atom is 0 and every window comes back null.
  static ATOM atom = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = TestWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZephClientTestWindow";
    return RegisterClassW(&wc);
  }();
  // A message-only window is never shown but still gets sent and posted messages. They are handled
  // on the thread that made it, and only while that thread pumps, which WaitForDeliveries does.
  return atom ? CreateWindowW(L"ZephClientTestWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)
              : nullptr;
}

// Pumps this thread's messages until `count` deliveries were recorded.
std::vector<Delivery> WaitForDeliveries(size_t count, DWORD timeoutMs = kLongWaitMs) {
  // The elapsed time is an unsigned difference of ticks, so it stays right when the tick count
  // wraps around to 0.
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    {
      std::lock_guard<std::mutex> lock(g_deliveryLock);
      // Returns a copy made under the lock. After a timeout that copy may hold fewer deliveries
      // than asked for, and it may also hold more, so callers check the size themselves.
      if (g_deliveries.size() >= count || GetTickCount() - start > timeoutMs) return g_deliveries;
    }
    // Wakes for a window message at once, but a delivery by callback puts nothing in the queue.
    // The limit of 10 ms makes the loop look at the list again for those.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

class Notifications : public ClientWithMain {
 protected:
  void SetUp() override {
    ClientWithMain::SetUp();
    if (HasFatalFailure()) return;
    {
      std::lock_guard<std::mutex> lock(g_deliveryLock);
      // The list is global and outlives the fixture, so what the previous test received has to go.
      g_deliveries.clear();
    }
    window_ = MessageWindow();
    other_ = MessageWindow();
    ASSERT_NE(window_, nullptr);
    // Needed even where no test line uses it: unregistrations and some registrations are addressed
    // to the global device.
    global_ = Main().AddGlobalDevice();
    mouse_ = Main().AddDevice(QD_DEVICETYPE_MOUSE, true);
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
    if (other_) DestroyWindow(other_);
    ClientWithMain::TearDown();
  }

  QD_EVENT_REGISTRATION Registration(QD_EVENT type, ULONG flags, ULONGLONG userData) {
    QD_EVENT_REGISTRATION reg = {};
    reg.Size = sizeof reg;
    reg.DUID = mouse_->DUID;
    reg.EventType = type;
    // Button 3 pressed; a status registration names a status code (1).
    reg.Param = type == QD_EVENT_MOUSE_STATUS ? 0x1 : 0x10003;
    reg.UserData = userData;
    reg.Flags = flags;
    reg.hWnd = window_;
    reg.Message = (flags & QD_EVENT_FLAG_SEND_MESSAGE) ? kSentMessage : kPostedMessage;
    // Set even when the flags do not ask for a callback, just as the window is. A delivery by a
    // route that was not requested therefore shows up in the list instead of being lost on a null
    // target.
    reg.Callback = TestCallback;
    reg.Context = 0xC0;
    return reg;
  }

  // Registers through the client interface; the stand-in main process
  // answers with `handle`. The software event as the main process keeps it.
  tSWEvent Register(QD_EVENT_REGISTRATION reg, QD_HANDLE handle) {
    auto call = std::async(std::launch::async, [&] { return api_.RegisterEvent(&reg); });
    Request request;
    // EXPECT and not ASSERT, because this function returns a value and a fatal assertion can only
    // be used in a function returning void.
    EXPECT_TRUE(Main().Receive(&request));
    EXPECT_EQ(request.entry.ulFunction, QD_REGISTER_EVENT);
    QD_EVENT_REGISTRATION answered;
    // The answer starts from the bytes the client sent, not from the caller's record, so it
    // contains what the client filled in, such as ClientPos, which becomes the event's Client
    // below.
    memcpy(&answered, request.data.data(), sizeof answered);
    answered.Status = QD_SUCCESS;
    answered.hEventHandle = handle;
    Reply reply;
    reply.data.assign(reinterpret_cast<BYTE*>(&answered), reinterpret_cast<BYTE*>(&answered) + sizeof answered);
    EXPECT_TRUE(Main().Answer(request, reply));
    EXPECT_EQ(call.get(), handle);
    EXPECT_EQ(reg.Status, QD_SUCCESS);
    // Rebuilds the event from the answered registration, so that the notifications made from it
    // later agree with what the client remembers under the same handle.
    tSWEvent event = {};
    event.EventType = answered.EventType;
    event.DUID = answered.DUID;
    event.Param = answered.Param;
    event.hWnd = answered.hWnd;
    event.Message = answered.Message;
    event.Callback = answered.Callback;
    event.UserData = answered.UserData;
    event.Context = answered.Context;
    event.Flags = answered.Flags | QD_EVENT_FLAG_ENABLED;
    event.hHWEvent = 0x30000;
    event.hEventHandle = handle;
    event.Client = answered.ClientPos;
    return event;
  }

  HWND window_ = nullptr;
  HWND other_ = nullptr;
  tDevice* global_ = nullptr;
  tDevice* mouse_ = nullptr;
};

TEST_F(Notifications, RegistrationTravelsWholeAndGlobalEventsGoToTheGlobalDevice) {
  QD_EVENT_REGISTRATION reg = Registration(QD_EVENT_DEVICE_ARRIVAL, QD_EVENT_FLAG_POST_MESSAGE, 7);
  auto call = std::async(std::launch::async, [&] { return api_.RegisterEvent(&reg); });
  Request request;
  ASSERT_TRUE(Main().Receive(&request));
  EXPECT_EQ(request.entry.ulFunction, QD_REGISTER_EVENT);
  // The registration names the mouse, but a device arrival is not tied to one device. The client
  // redirects it, both in the queue entry here and in the DUID inside the block.
  EXPECT_EQ(request.entry.DUID, global_->DUID);
  ASSERT_EQ(request.data.size(), 96u);
  QD_EVENT_REGISTRATION sent;
  memcpy(&sent, request.data.data(), sizeof sent);
  EXPECT_EQ(sent.DUID, global_->DUID);
  EXPECT_EQ(sent.ClientPos, block_->ThisPos);
  EXPECT_EQ(sent.hWnd, window_);
  EXPECT_EQ(sent.UserData, 7u);
  EXPECT_EQ(sent.Context, 0xC0u);

  // The main process refuses it: the failure shows twice.
  sent.Status = QD_INVALID_EVENT;
  sent.hEventHandle = QD_INVALID_HANDLE_VALUE;
  Reply reply;
  reply.status = QD_INVALID_EVENT;
  reply.data.assign(reinterpret_cast<BYTE*>(&sent), reinterpret_cast<BYTE*>(&sent) + sizeof sent);
  ASSERT_TRUE(Main().Answer(request, reply));
  // RegisterEvent can return only a handle, so the caller sees that it failed from the invalid
  // handle and learns why from the Status in the record.
  EXPECT_EQ(call.get(), QD_INVALID_HANDLE_VALUE);
  EXPECT_EQ(reg.Status, QD_INVALID_EVENT);
  EXPECT_EQ(reg.hEventHandle, QD_INVALID_HANDLE_VALUE);

  // Read-complete and hot-status events stay on their device.
  reg = Registration(QD_EVENT_HOT_STATUS, QD_EVENT_FLAG_POST_MESSAGE, 7);
  call = std::async(std::launch::async, [&] { return api_.RegisterEvent(&reg); });
  ASSERT_TRUE(Main().Receive(&request));
  EXPECT_EQ(request.entry.DUID, mouse_->DUID);
  reply.data = request.data;
  // The reply object is used again and still holds the refusal, so the status has to be set back.
  reply.status = QD_SUCCESS;
  ASSERT_TRUE(Main().Answer(request, reply));
  call.get();
}

TEST_F(Notifications, RegistrationChecks) {
  // Its address points to data on the stack, which is not executable, so as a callback it is a
  // non-null pointer that must still be refused.
  int notCode = 0;
  struct Case {
    const char* name;
    std::function<void(QD_EVENT_REGISTRATION&)> change;
    QD_STATUS status;
    bool written;
  } cases[] = {
      {"callback that is no code",
       [&](QD_EVENT_REGISTRATION& r) { r.Callback = reinterpret_cast<QD_EVENT_CALLBACK>(&notCode); },
       QD_INVALID_CALLBACK, true},
      {"no callback", [](QD_EVENT_REGISTRATION& r) { r.Callback = nullptr; }, QD_INVALID_CALLBACK, true},
      {"unknown device", [](QD_EVENT_REGISTRATION& r) { r.DUID = 0x9999; }, QD_INVALID_DUID, true},
      {"wrong size", [](QD_EVENT_REGISTRATION& r) { r.Size = 95; }, 0x4444, false},
  };
  for (const auto& c : cases) {
    QD_EVENT_REGISTRATION reg = Registration(QD_EVENT_MOUSE_BUTTON, QD_EVENT_FLAG_CALLBACK, 1);
    c.change(reg);
    // The markers are set after the row's change. Where the size is wrong, the client cannot rely
    // on the record's layout and must leave both fields at 0x4444; in the other rows it fills in
    // both.
    reg.Status = 0x4444;
    reg.hEventHandle = 0x4444;
    EXPECT_EQ(api_.RegisterEvent(&reg), QD_INVALID_HANDLE_VALUE) << c.name;
    EXPECT_EQ(reg.Status, c.status) << c.name;
    EXPECT_EQ(reg.hEventHandle, c.written ? QD_INVALID_HANDLE_VALUE : 0x4444u) << c.name;
  }
  EXPECT_EQ(api_.RegisterEvent(nullptr), QD_INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Main().FifoEmpty());

  // The count is wrong and the pointer is null, and the answer is about the count: it is checked
  // first. With an acceptable count of 2 the null pointer is reported.
  EXPECT_EQ(api_.RegisterMultipleEvents(2049, nullptr), QD_INVALID_PARAMETER);
  EXPECT_EQ(api_.RegisterMultipleEvents(2, nullptr), QD_INVALID_POINTER);
  EXPECT_EQ(api_.UnregisterEvent(QD_INVALID_HANDLE_VALUE), QD_INVALID_PARAMETER);

  // One failing record fails the call; the others are still registered.
  QD_EVENT_REGISTRATION regs[2] = {Registration(QD_EVENT_MOUSE_BUTTON, QD_EVENT_FLAG_CALLBACK, 1),
                                   Registration(QD_EVENT_MOUSE_WHEEL, QD_EVENT_FLAG_CALLBACK, 2)};
  regs[0].DUID = 0x9999;
  auto call = std::async(std::launch::async, [&] { return api_.RegisterMultipleEvents(2, regs); });
  Request request;
  // The first request to arrive is the second record's, since the first one fails in the client on
  // its unknown DUID and is never sent.
  ASSERT_TRUE(Main().Receive(&request));
  QD_EVENT_REGISTRATION sent;
  memcpy(&sent, request.data.data(), sizeof sent);
  EXPECT_EQ(sent.EventType, QD_EVENT_MOUSE_WHEEL);
  sent.hEventHandle = 0x50001;
  Reply reply;
  reply.data.assign(reinterpret_cast<BYTE*>(&sent), reinterpret_cast<BYTE*>(&sent) + sizeof sent);
  ASSERT_TRUE(Main().Answer(request, reply));
  EXPECT_EQ(call.get(), QD_UNSUCCESSFULL);
  EXPECT_EQ(regs[0].Status, QD_INVALID_DUID);
  EXPECT_EQ(regs[1].hEventHandle, 0x50001u);
}

TEST_F(Notifications, RecordsAreDeliveredInOrderToTheRegisteredTargets) {
  const tSWEvent callback = Register(Registration(QD_EVENT_MOUSE_BUTTON, QD_EVENT_FLAG_CALLBACK, 11), 0x20001);
  const tSWEvent post = Register(Registration(QD_EVENT_MOUSE_WHEEL, QD_EVENT_FLAG_POST_MESSAGE, 22), 0x30002);
  const tSWEvent both =
      Register(Registration(QD_EVENT_MOUSE_STATUS, QD_EVENT_FLAG_CALLBACK | QD_EVENT_FLAG_SEND_MESSAGE, 33), 0x40003);
  ASSERT_TRUE(Main().OpenNotificationPipe());

  // Two records in one write, then a record larger than the reader's first
  // buffer, a posted one and callback-and-send.
  std::vector<BYTE> extra(300);
  // A running pattern instead of one repeated value, so a part of the data that is missing,
  // doubled or shifted is noticed. It starts again at 0 at index 256.
  for (size_t i = 0; i < extra.size(); ++i) extra[i] = static_cast<BYTE>(i);
  std::vector<BYTE> bytes = Notification(callback, 0, 0x101);
  const std::vector<BYTE> second = Notification(callback, 1, 0x102);
  bytes.insert(bytes.end(), second.begin(), second.end());
  ASSERT_TRUE(Main().WriteNotifications(bytes));
  ASSERT_TRUE(Main().WriteNotifications(Notification(callback, 2, 0x303, extra)));
  ASSERT_TRUE(Main().WriteNotifications(Notification(post, 3, 0x202)));
  ASSERT_TRUE(Main().WriteNotifications(Notification(both, 4, 0x404, {9, 8, 7})));

  // Callbacks and sent messages run on the reader thread in pipe order; a
  // posted message arrives whenever this thread takes it.
  const std::vector<Delivery> all = WaitForDeliveries(6);
  // Six deliveries come from five records, because the last one goes to two targets. The posted
  // one is set apart since its place among the others depends on when this thread pumps; the other
  // five can be checked by index.
  std::vector<Delivery> d, posted;
  for (const auto& delivery : all) (delivery.how == "post" ? posted : d).push_back(delivery);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].window, window_);
  EXPECT_EQ(posted[0].param, 0x202u);
  EXPECT_EQ(posted[0].userData, 22u);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].how, "callback");
  EXPECT_EQ(d[0].userData, 11u);
  EXPECT_EQ(d[0].param, 0x101u);
  EXPECT_EQ(d[0].duid, mouse_->DUID);
  EXPECT_EQ(d[0].type, QD_EVENT_MOUSE_BUTTON);
  EXPECT_TRUE(d[0].extra.empty());
  EXPECT_EQ(d[1].how, "callback");
  EXPECT_EQ(d[1].param, 0x102u);
  EXPECT_EQ(d[2].how, "callback");
  EXPECT_EQ(d[2].param, 0x303u);
  EXPECT_EQ(d[2].extra, extra);
  EXPECT_EQ(d[3].how, "callback");  // the callback first, then the message
  EXPECT_EQ(d[3].param, 0x404u);
  EXPECT_EQ(d[3].extra, (std::vector<BYTE>{9, 8, 7}));
  EXPECT_EQ(d[4].how, "send");
  EXPECT_EQ(d[4].window, window_);
  EXPECT_EQ(d[4].userData, 33u);
  EXPECT_EQ(d[4].extra, (std::vector<BYTE>{9, 8, 7}));
  EXPECT_EQ(block_->lBytesInPipe, 0);
}

TEST_F(Notifications, OnlyTheClientsOwnRegistrationsAreServed) {
  const tSWEvent post = Register(Registration(QD_EVENT_MOUSE_WHEEL, QD_EVENT_FLAG_POST_MESSAGE, 22), 0x30002);
  ASSERT_TRUE(Main().OpenNotificationPipe());

  // Targets named in the pipe do not count: the registered ones do.
  tSWEvent rewritten = post;
  // The record now names the other window, asks for a callback as well and carries user data 99.
  // The delivery must still go to window_ by post alone with 22, as registered.
  rewritten.hWnd = other_;
  rewritten.Flags |= QD_EVENT_FLAG_CALLBACK;
  rewritten.UserData = 99;
  ASSERT_TRUE(Main().WriteNotifications(Notification(rewritten, 0, 1)));
  // A handle this client never registered, and one kept past its reuse.
  tSWEvent unknown = post;
  unknown.hEventHandle = 0x40002;
  unknown.Flags = QD_EVENT_FLAG_CALLBACK | QD_EVENT_FLAG_POST_MESSAGE;
  ASSERT_TRUE(Main().WriteNotifications(Notification(unknown, 1, 2)));
  ASSERT_TRUE(Main().WriteNotifications(Notification(post, 2, 3)));

  // In order: by the last record's delivery, a wrong one would be there.
  const std::vector<Delivery> d = WaitForDeliveries(2);
  ASSERT_EQ(d.size(), 2u);
  for (const auto& delivery : d) {
    EXPECT_EQ(delivery.how, "post");
    EXPECT_EQ(delivery.window, window_);
    EXPECT_EQ(delivery.userData, 22u);
  }
  // Parameters 1 and 3 arrive. Parameter 2 belonged to handle 0x40002, which differs from the
  // registered 0x30002 only in its upper part, so the whole handle has to be compared.
  EXPECT_EQ(d[0].param, 1u);
  EXPECT_EQ(d[1].param, 3u);

  // An unregistration the main process could not carry out leaves the
  // registration in force there: its records are still delivered.
  {
    std::lock_guard<std::mutex> lock(g_deliveryLock);
    // Emptied so that the next wait for one delivery is not met by the two that were already
    // checked.
    g_deliveries.clear();
  }
  auto failed = std::async(std::launch::async, [&] { return api_.UnregisterEvent(0x30002); });
  Request refused;
  ASSERT_TRUE(Main().Receive(&refused));
  Reply mutexError;
  mutexError.status = QD_MUTEX_ERROR;
  ASSERT_TRUE(Main().Answer(refused, mutexError));
  // The main process's failure reaches the caller unchanged. The client may forget the
  // registration only when the answer is a success, otherwise events that are still being sent
  // would be dropped.
  EXPECT_EQ(failed.get(), QD_MUTEX_ERROR);
  ASSERT_TRUE(Main().WriteNotifications(Notification(post, 3, 5)));
  EXPECT_EQ(WaitForDeliveries(1).size(), 1u);

  // Unregistered: the request goes to the global device, and records for
  // the handle are dropped from then on.
  auto call = std::async(std::launch::async, [&] { return api_.UnregisterEvent(0x30002); });
  Request request;
  ASSERT_TRUE(Main().Receive(&request));
  EXPECT_EQ(request.entry.ulFunction, QD_UNREGISTER_EVENT);
  EXPECT_EQ(request.entry.DUID, global_->DUID);
  ASSERT_EQ(request.data.size(), 8u);
  QD_HANDLE sent;
  memcpy(&sent, request.data.data(), sizeof sent);
  EXPECT_EQ(sent, 0x30002u);
  ASSERT_TRUE(Main().Answer(request, Reply{}));
  EXPECT_EQ(call.get(), QD_SUCCESS);
  {
    std::lock_guard<std::mutex> lock(g_deliveryLock);
    g_deliveries.clear();
  }
  ASSERT_TRUE(Main().WriteNotifications(Notification(post, 4, 4)));
  // That nothing arrives can be shown only by waiting, so this runs for the full 500 ms, a shorter
  // limit than usual.
  EXPECT_TRUE(WaitForDeliveries(1, 500).empty());
}

TEST_F(Notifications, ASynchronousRecordSignalsItsCompletion) {
  const tSWEvent event =
      Register(Registration(QD_EVENT_MOUSE_BUTTON, QD_EVENT_FLAG_CALLBACK | QD_EVENT_FLAG_SYNCHRONOUS, 5), 0x20001);
  ASSERT_TRUE(Main().OpenNotificationPipe());
  const ULONG sequence = 0x2A;
  char name[64];
  // The event's name is made from the record's sequence number and the client's position. The same
  // sequence has to go into the notification below, or the reader would look for another name.
  snprintf(name, sizeof name, QD_NOTIFICATION_DONE_FORMAT, static_cast<unsigned>(sequence),
           static_cast<unsigned>(event.Client));
  // Created unsignaled, so the wait below can end only when someone sets the event, which is the
  // reader's part for a synchronous record.
  HANDLE done = CreateEventA(nullptr, FALSE, FALSE, name);  // made by the main process before it writes
  ASSERT_NE(done, nullptr);
  ASSERT_TRUE(Main().WriteNotifications(Notification(event, sequence, 1)));
  EXPECT_EQ(WaitForSingleObject(done, kLongWaitMs), WAIT_OBJECT_0);
  CloseHandle(done);
  EXPECT_EQ(WaitForDeliveries(1).size(), 1u);
}

TEST_F(Notifications, AStreamOutOfStepEndsTheReader) {
  ASSERT_TRUE(Main().OpenNotificationPipe());
  HANDLE reader = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), block_->hNotificationThread, GetCurrentProcess(), &reader,
                              SYNCHRONIZE, FALSE, 0));
  const ULONG zero[2] = {0, 0};  // a record of size 0 can never be read past
  std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(zero), reinterpret_cast<const BYTE*>(zero) + sizeof zero);
  ASSERT_TRUE(Main().WriteNotifications(bytes));
  // The reader must end here. If it skipped zero bytes and tried again, it would stay at the same
  // place in the stream for ever.
  EXPECT_EQ(WaitForSingleObject(reader, kLongWaitMs), WAIT_OBJECT_0);
  CloseHandle(reader);
}

// ---------------------------------------------------------------------------
// The notification pipe belongs to the client alone.

TEST_F(LoadedClient, NotificationPipeAdmitsOnlyTheUserAndTheSystem) {
  char pipe[MAX_PATH];
  snprintf(pipe, sizeof pipe, QD_NOTIFICATION_PIPE_FORMAT, static_cast<unsigned>(GetCurrentProcessId()));
  // READ_CONTROL is enough to read the security descriptor and asks for no access to the data of
  // the pipe.
  HANDLE h = CreateFileA(pipe, READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  ASSERT_EQ(GetSecurityInfo(h, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(h);
  // A null DACL would mean that Windows grants everyone full access, so it must be ruled out
  // before the entries are counted.
  ASSERT_NE(dacl, nullptr);

  HANDLE token;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  BYTE userInfo[256];
  DWORD length = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, userInfo, sizeof userInfo, &length));
  CloseHandle(token);
  // The SID lies inside userInfo and is not a copy, so that buffer has to live as long as this
  // pointer is used.
  PSID user = reinterpret_cast<TOKEN_USER*>(userInfo)->User.Sid;

  std::vector<std::string> trustees;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    // The cast above fits only the access-allowed layout, where the SID begins at SidStart, so the
    // type is checked before the SID is read.
    ASSERT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    PSID sid = &ace->SidStart;
    if (EqualSid(sid, user)) {
      trustees.push_back("user");
    } else if (IsWellKnownSid(sid, WinLocalSystemSid)) {
      trustees.push_back("system");
    } else {
      char* text = nullptr;
      ConvertSidToStringSidA(sid, &text);
      // An unexpected trustee is added as its SID text, so the failed comparison below shows who
      // else has access.
      trustees.push_back(text ? text : "?");
      LocalFree(text);
    }
  }
  // The DACL is a part of this descriptor and was not allocated separately, so it is freed here
  // with it, after the last entry was read.
  LocalFree(sd);
  EXPECT_EQ(trustees, (std::vector<std::string>{"user", "system"}));
}

// A pipe of the client's name that exists before the load is not the
// client's: the set-up refuses it, and the client's calls fail.
class SquattedPipe : public ::testing::Test {
 protected:
  // Does not load the library, unlike the other fixtures: the foreign pipe has to exist first, so
  // the test body does both in that order.
  void SetUp() override { ASSERT_FALSE(SharedMemoryExists()); }
  void TearDown() override {
    api_.Unload();
    EXPECT_FALSE(SharedMemoryExists());
  }
  TempDir stage_;
  ClientApi api_;
};

TEST_F(SquattedPipe, ClientSetUpFailsAndItsCallsFail) {
  char pipe[MAX_PATH];
  snprintf(pipe, sizeof pipe, QD_NOTIFICATION_PIPE_FORMAT, static_cast<unsigned>(GetCurrentProcessId()));
  // This pipe allows any number of instances, so a refusal by the client cannot come from a
  // reached instance limit.
  HANDLE squatter =
      CreateNamedPipeA(pipe, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES, 0, 4096, 0, nullptr);
  ASSERT_NE(squatter, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(StageLibraryWithoutMain(stage_.Path()));
  ASSERT_TRUE(api_.Load(stage_.Path()));
  ShareView share;
  ASSERT_TRUE(share);
  // There is no event to wait for when something must not happen. The pause gives the join, which
  // runs on its own thread, time to show up if it were going to.
  Sleep(200);
  EXPECT_EQ(ClientRecordOf(share.get(), GetCurrentProcessId()), nullptr) << "a client without set-up joined";
  // In a client that was set up, Close succeeds even without an open and without a main process,
  // so this failure comes from the set-up.
  EXPECT_EQ(api_.Close(), QD_INTERNAL_ERROR);
  // Marks the main process as running, so that the failure of Open cannot be put down to a missing
  // main process, which would give QD_MAIN_PROCESS_ERROR.
  share->lMainProcessState = QD_MAINPROC_RUNNING;
  EXPECT_EQ(api_.Open(), QD_INTERNAL_ERROR);
  share.Close();
  CloseHandle(squatter);
}

}  // namespace
