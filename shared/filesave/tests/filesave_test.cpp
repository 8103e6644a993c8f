// A file replaced whole while another program has it open: the save lands
// or is reported as not done, and once the holder lets go the file holds
// the old or the new content, never a part; no temporary file is left.
#include <gtest/gtest.h>

#include <windows.h>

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

// A holder that lets go while the save retries: the save lands, or (on a
// machine too slow to end the holder in time) is reported, never half.
TEST(FileSave, AHolderThatLetsGoSoonLetsTheSaveLand) {
  TempDir dir;
  const std::wstring path = dir.Path() + L"store.bin";
  ASSERT_TRUE(WriteFileBytes(path, kOld));
  FileHolder holder;
  ASSERT_TRUE(holder.Hold(path, kReaderSharing));
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct Save {
    std::wstring path;
    HANDLE go;
    bool saved = false;
  } save{path, go};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* s = static_cast<Save*>(p);
        SetEvent(s->go);
        s->saved = filesave::SaveWhole(s->path, kNew.data(), kNew.size());
        return 0;
      },
      &save, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(go, INFINITE);
  holder.Release();
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(go);
  EXPECT_EQ(ReadFileBytes(path), save.saved ? kNew : kOld);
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
