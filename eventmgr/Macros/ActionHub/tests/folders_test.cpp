// The personal-folder and picture handlers in this program: the folder each
// one resolves, creates on disk and hands, quoted, to the marker standing in
// for "explorer.exe"; the folder picker answered from a second thread; the
// photo program as a marker copy.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <fstream>
#include <set>
#include <string>

#include "ActionHubModule.h"
#include "DialogCloser.h"
#include "Marker.h"
#include "PersonalFolders.h"
#include "TestSupport.h"

namespace {

std::set<int> g_missing;  // special folders the seam reports as missing
CStdStr<wchar_t> LookUp(int csidl) {
  if (g_missing.count(csidl)) return L"";
  wchar_t path[MAX_PATH] = {};
  return SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE) ? CStdStr<wchar_t>(path) : CStdStr<wchar_t>();
}

std::wstring Folder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE);
  return path;
}

class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    explorer_ = dir_.Path() + L"explorer.exe";
    ASSERT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), explorer_.c_str(), FALSE));
    previousExplorer_ = orn::CHandlerPersonalFolders::SetExplorer(explorer_);
    previousLookup_ = orn::CHandlerPersonalFolders::SetFolderLookup(&LookUp);
    g_missing.clear();
    const std::wstring texts = dir_.Path() + L"texts.xml";
    std::ofstream(texts.c_str(), std::ios::binary)
        << "<T><String Id=\"IDS_MYMUSIC\">Zeph Music</String><String Id=\"IDS_MYPICTURES\">Zeph Pictures</String></T>";
    ASSERT_TRUE(orn::GetXMLParser()->SetCustomizationFile(texts.c_str(), nullptr));
    ASSERT_STREQ(orn::GetXMLParser()->LoadStringW(L"IDS_MYMUSIC"), L"Zeph Music");
  }
  void TearDown() override {
    orn::CHandlerPersonalFolders::SetExplorer(previousExplorer_);
    orn::CHandlerPersonalFolders::SetFolderLookup(previousLookup_);
    orn::GetXMLParser()->SetCustomizationFile(L"", nullptr);
  }
  // The command line explorer got for a handler's press.
  std::wstring Opened(orn::IHandler& handler) {
    zephtest::MarkerRun marker;
    EXPECT_EQ(handler.Go(L"ButtonState=ButtonDown", nullptr), 1);
    if (!marker.Wait()) return L"<nothing started>";
    const std::wstring line = marker.GetW("cmdline");
    const size_t at = line.find(L"explorer.exe");
    return at == std::wstring::npos ? line : line.substr(at + 12 + (line[at + 12] == L'"'));
  }
  static std::wstring Arg(const std::wstring& folder) { return L" \"" + folder + L"\""; }

  zephtest::TempDir dir_;
  std::wstring explorer_, previousExplorer_;
  orn::CHandlerPersonalFolders::FolderLookupFn previousLookup_ = nullptr;
};

TEST_F(FoldersTest, EachFolderNameOpensItsFolderQuoted) {
  const std::wstring desktop = Folder(CSIDL_DESKTOP), documents = Folder(CSIDL_PERSONAL);
  ASSERT_FALSE(documents.empty());
  CreateDirectoryW(documents.c_str(), nullptr);
  struct Case {
    const wchar_t* name;
    std::wstring argument;
  };
  const Case cases[] = {
      {L"", Arg(desktop)},
      {L"CSIDL_NOTHING", Arg(desktop)},
      {L"csidl_personal", Arg(documents)},
      // No file-system path: the documents folder and a backslash, doubled
      // so that it does not escape the closing quote.
      {L"CSIDL_NETWORK", L" \"" + documents + L"\\\\\""},
  };
  for (const Case& c : cases) {
    orn::CHandlerPersonalFolders handler;
    handler.SetParamText(L"FolderName", c.name);
    EXPECT_EQ(Opened(handler), c.argument) << zephtest::Narrow(c.name);
  }
}

TEST_F(FoldersTest, AMissingFolderIsMadeBelowTheDocumentsFolder) {
  const std::wstring documents = Folder(CSIDL_PERSONAL);
  CreateDirectoryW(documents.c_str(), nullptr);
  const std::wstring music = documents + L"\\Zeph Music";
  RemoveDirectoryW(music.c_str());
  g_missing = {CSIDL_MYMUSIC};
  orn::CHandlerPersonalFolders handler;
  handler.SetParamText(L"FolderName", L"CSIDL_MYMUSIC");
  EXPECT_EQ(Opened(handler), Arg(music));
  EXPECT_NE(GetFileAttributesW(music.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u) << "created";
  EXPECT_NE(GetFileAttributesW(music.c_str()), INVALID_FILE_ATTRIBUTES);
  RemoveDirectoryW(music.c_str());
}

TEST_F(FoldersTest, AnUncreatableFolderAsksAndCancelStartsNothing) {
  g_missing = {CSIDL_MYVIDEO, CSIDL_PERSONAL};
  const std::wstring starts = dir_.Path() + L"starts.txt";
  SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", starts.c_str());
  orn::CHandlerPersonalFolders handler;
  handler.SetParamText(L"FolderName", L"CSIDL_MYVIDEO");
  {
    zephtest::DialogCloser closer(GetCurrentThreadId(), IDCANCEL);
    EXPECT_EQ(handler.Go(L"ButtonState=ButtonDown", nullptr), 0);
    EXPECT_TRUE(closer.Join()) << "the folder picker showed";
  }
  orn::CHandlerPersonalFolders desktop;
  EXPECT_EQ(Opened(desktop), Arg(Folder(CSIDL_DESKTOP)));
  SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", nullptr);
  EXPECT_EQ(zephtest::Occurrences(zephtest::ReadFileBytes(starts), "start "), 1u) << "only the desktop's start";
}

TEST_F(FoldersTest, TheOlderSystemsVariantOpensItsPathOrAddsTheName) {
  orn::CHandlerPersonalFolders2kAndLower given;
  given.SetParamText(L"FolderPath", dir_.Path().c_str());
  EXPECT_EQ(Opened(given), L" \"" + dir_.Path() + (dir_.Path().back() == L'\\' ? L"\\" : L"") + L"\"");

  const std::wstring pictures = Folder(CSIDL_PERSONAL) + L"\\Zeph Pictures";
  RemoveDirectoryW(pictures.c_str());
  g_missing = {CSIDL_MYPICTURES};
  orn::CHandlerPersonalFolders2kAndLower derived;
  derived.SetParamText(L"FolderName", L"CSIDL_MYPICTURES");
  EXPECT_EQ(Opened(derived), Arg(pictures)) << "the name is not added twice";
  RemoveDirectoryW(pictures.c_str());
}

TEST_F(FoldersTest, PictureSearchStartsThePhotoProgramOrOpensThePictures) {
  const std::wstring photos = dir_.Path() + L"photo program.exe";
  ASSERT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), photos.c_str(), FALSE));
  {
    orn::cHandlerSearchPicture handler;
    handler.SetParamText(L"FileName", (L"\"" + photos + L"\" /view -x").c_str());
    zephtest::MarkerRun marker;
    EXPECT_EQ(handler.Go(L"ButtonState=ButtonDown", nullptr), 1);
    ASSERT_TRUE(marker.Wait());
    const std::wstring line = marker.GetW("cmdline");
    EXPECT_NE(line.find(L"photo program.exe"), std::wstring::npos) << zephtest::Narrow(line);
    EXPECT_EQ(line.substr(line.size() - 9), L" /view -x") << zephtest::Narrow(line);
  }
  const std::wstring pictures = Folder(CSIDL_MYPICTURES);
  for (const std::wstring& fileName : {std::wstring(), dir_.Path() + L"absent.exe -a"}) {
    orn::cHandlerSearchPicture handler;
    handler.SetParamText(L"FileName", fileName.c_str());
    EXPECT_EQ(Opened(handler), Arg(pictures)) << zephtest::Narrow(fileName);
  }
}

}  // namespace
