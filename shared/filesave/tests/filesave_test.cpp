// A file replaced whole while another program has it open: the save lands
// or is reported as not done, and once the holder lets go the file holds
// the old or the new content, never a part; no temporary file is left.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <iterator>
#include <string>

#include "FileHolder.h"
#include "FileSave.h"
#include "TestSupport.h"

namespace {

using namespace zephtest;

const std::string kOld = "the old content, whole\r\n";
const std::string kNew = std::string(70000, 'n') + "\r\nthe new content, whole\r\n";

TEST(FileSave, ReplacesAFileWholeAndMakesOneThatIsMissing) {
  TempDir dir;
  const std::wstring path = dir.Path() + L"store.bin";
  ASSERT_TRUE(filesave::SaveWhole(path, kOld.data(), kOld.size()));
  EXPECT_EQ(ReadFileBytes(path), kOld);
  ASSERT_TRUE(filesave::SaveWhole(Narrow(path).c_str(), kNew.data(), kNew.size()));
  EXPECT_EQ(ReadFileBytes(path), kNew);
  ASSERT_TRUE(filesave::SaveWhole(path, "", 0));
  EXPECT_EQ(GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES, true);
  EXPECT_EQ(ReadFileBytes(path), "");
  EXPECT_EQ(FilesIn(dir.Path()), 1u) << "a temporary file is left";
}

// Another program reads the file all through the save: with the sharings
// readers use, and with none.
TEST(FileSave, AFileHeldOpenKeepsItsOldContentOrTakesTheNewWholeAndAFailureIsReported) {
  struct Case {
    const char* what;
    DWORD share;
  } cases[] = {{"read and write sharing", kReaderSharing},
               {"delete sharing too", kReaderSharingWithDelete},
               {"no sharing", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::wstring path = dir.Path() + L"store.bin";
    ASSERT_TRUE(WriteFileBytes(path, kOld));
    FileHolder holder;
    ASSERT_TRUE(holder.Hold(path, c.share));
    const bool saved = filesave::SaveWhole(path, kNew.data(), kNew.size());
    const DWORD error = GetLastError();
    holder.Release();
    EXPECT_EQ(ReadFileBytes(path), saved ? kNew : kOld);
    if (!saved) {
      EXPECT_TRUE(error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) << error;
    }
    if (c.share != kReaderSharingWithDelete) {
      EXPECT_FALSE(saved) << "the move went over an open file";
    }
    EXPECT_EQ(FilesIn(dir.Path()), 1u) << "a temporary file is left";
  }
}

// The save's calls to MoveFileExW and GetTickCount, through this program's
// import table: the first refused move tells the test and waits until the
// test has let the holder go, and the save's clock leaves out that wait, so
// the holder lets go at a point the test chooses inside the retry's time.
struct MoveGate {
  decltype(&MoveFileExW) move = nullptr;
  decltype(&GetTickCount) tick = nullptr;
  HANDLE refused = nullptr, go = nullptr;
  std::atomic<long> refusals{0};
  std::atomic<DWORD> heldMs{0};
};
MoveGate g_gate;

BOOL WINAPI GatedMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (g_gate.move(from, to, flags)) return TRUE;
  const DWORD error = GetLastError();
  if (++g_gate.refusals == 1) {
    const DWORD start = g_gate.tick();
    SetEvent(g_gate.refused);
    WaitForSingleObject(g_gate.go, INFINITE);
    g_gate.heldMs = g_gate.tick() - start;
  }
  SetLastError(error);
  return FALSE;
}
DWORD WINAPI GatedTick() { return g_gate.tick() - g_gate.heldMs; }

// A holder that lets go while the save retries: the first move is refused,
// the holder ends, and the save's next try lands the new content whole.
TEST(FileSave, AHolderThatLetsGoSoonLetsTheSaveLand) {
  TempDir dir;
  const std::wstring path = dir.Path() + L"store.bin";
  ASSERT_TRUE(WriteFileBytes(path, kOld));
  FileHolder holder;
  ASSERT_TRUE(holder.Hold(path, kReaderSharing));
  void** moveSlot = ImportSlot("kernel32.dll", "MoveFileExW");
  void** tickSlot = ImportSlot("kernel32.dll", "GetTickCount");
  ASSERT_TRUE(moveSlot && tickSlot);
  g_gate.refused = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_gate.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_gate.refusals = 0;
  g_gate.heldMs = 0;
  g_gate.tick = reinterpret_cast<decltype(&GetTickCount)>(SwapImport(tickSlot, reinterpret_cast<void*>(&GatedTick)));
  g_gate.move = reinterpret_cast<decltype(&MoveFileExW)>(SwapImport(moveSlot, reinterpret_cast<void*>(&GatedMove)));
  struct Save {
    std::wstring path;
    bool saved = false;
    DWORD error = 0;
  } save{path};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* s = static_cast<Save*>(p);
        s->saved = filesave::SaveWhole(s->path, kNew.data(), kNew.size());
        s->error = GetLastError();
        return 0;
      },
      &save, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  HANDLE waits[] = {g_gate.refused, thread};
  const DWORD first = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  EXPECT_EQ(first, WAIT_OBJECT_0) << "the save ended without a refused move";
  holder.Release();
  SetEvent(g_gate.go);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  SwapImport(moveSlot, reinterpret_cast<void*>(g_gate.move));
  SwapImport(tickSlot, reinterpret_cast<void*>(g_gate.tick));
  CloseHandle(g_gate.refused);
  CloseHandle(g_gate.go);
  EXPECT_TRUE(save.saved) << "the save gave up after the holder let go (error " << save.error << ")";
  EXPECT_EQ(g_gate.refusals, 1);
  EXPECT_EQ(ReadFileBytes(path), kNew);
  EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

// Temporary files that saves cut short left behind (their process ended
// before the move) go with the next save of their prefix in that folder; a
// save's temporary file that another program still has open, and files of
// other names, stay.
TEST(FileSave, ASaveSweepsTheLeftoversOfCutSavesAndNothingElse) {
  TempDir dir;
  const std::wstring path = dir.Path() + L"store.bin";
  const wchar_t* leftovers[] = {L"ini1.tmp", L"INI2A3F.TMP", L"iniFFFF.tmp"};
  const wchar_t* others[] = {L"ini12345.tmp", L"initial.tmp", L"ini12.bak", L"pmc1234.tmp", L"ini.tmp"};
  for (const wchar_t* name : leftovers) ASSERT_TRUE(WriteFileBytes(dir.Path() + name, "cut"));
  for (const wchar_t* name : others) ASSERT_TRUE(WriteFileBytes(dir.Path() + name, "other"));
  ASSERT_TRUE(WriteFileBytes(dir.Path() + L"ini7777.tmp", "in use"));
  FileHolder inUse;
  ASSERT_TRUE(inUse.Hold(dir.Path() + L"ini7777.tmp", FILE_SHARE_DELETE));

  ASSERT_TRUE(filesave::SaveWhole(path, kNew.data(), kNew.size(), L"ini"));
  EXPECT_EQ(ReadFileBytes(path), kNew);
  for (const wchar_t* name : leftovers)
    EXPECT_EQ(GetFileAttributesW((dir.Path() + name).c_str()), INVALID_FILE_ATTRIBUTES) << Narrow(name);
  for (const wchar_t* name : others) EXPECT_EQ(ReadFileBytes(dir.Path() + name), "other") << Narrow(name);
  inUse.Release();
  EXPECT_EQ(ReadFileBytes(dir.Path() + L"ini7777.tmp"), "in use");
  EXPECT_EQ(FilesIn(dir.Path()), 1u + std::size(others) + 1u);
}

TEST(FileSave, AFolderThatIsMissingFailsWithAnError) {
  TempDir dir;
  EXPECT_FALSE(filesave::SaveWhole(dir.Path() + L"missing\\store.bin", kNew.data(), kNew.size()));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_EQ(FilesIn(dir.Path()), 0u);
}

}  // namespace
