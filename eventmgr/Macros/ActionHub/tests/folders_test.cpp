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
#include "DialogDriver.h"
#include "GuiApp.h"
#include "NewFolder.h"
#include "Marker.h"
#include "PersonalFolders.h"
#include "ProcessFinder.h"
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
  auto count = [&] { return zephtest::Occurrences(zephtest::ReadFileBytes(starts), "start "); };
  EXPECT_TRUE(zephtest::WaitFor([&] { return count() >= 1; }));
  EXPECT_EQ(count(), 1u) << "only the desktop's start";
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

// ---------------------------------------------------------------------------
// The new folder: a guiapp copy "explorer.exe" with a "CabinetWClass" window
// in front stands for an Explorer window; the shell's window list is a seam
// answering the folder the test gives.

std::wstring g_shownFolder;
int g_shownAsked = 0;
CStdStr<wchar_t> Shown(HWND) {
  ++g_shownAsked;
  return g_shownFolder;
}

class NewFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The event manager's finder, which the foreground record uses.
    ASSERT_NE(CProcessFinder::Instance(false), nullptr);
    previous_ = orn::CHandlerNewFolder::SetShownFolder(&Shown);
    g_shownFolder = dir_.Path();
    while (!g_shownFolder.empty() && g_shownFolder.back() == L'\\') g_shownFolder.pop_back();
    g_shownAsked = 0;
  }
  void TearDown() override { orn::CHandlerNewFolder::SetShownFolder(previous_); }

  // The pointer over a window of the program (not the desktop).
  static void PointAt(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  }
  // A press with the name typed into the dialog and Create pressed; false
  // when no dialog showed.
  bool PressAndName(const std::wstring& name) {
    DialogDriver driver(GetCurrentThreadId(), [&](HWND dialog) {
      SetDlgItemTextW(dialog, orn::CNewFolderDlg::IDC_NAME, name.c_str());
    }, orn::CNewFolderDlg::IDC_CREATE);
    orn::CHandlerNewFolder handler;
    EXPECT_EQ(handler.Go(L"ButtonState=ButtonDown", nullptr), 1);
    return driver.Join();
  }
  bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  zephtest::TempDir dir_;
  orn::CHandlerNewFolder::ShownFolderFn previous_ = nullptr;
};

TEST_F(NewFolderTest, TheExplorerWindowsFolderGetsTheNamedFolder) {
  zephtest::GuiApp explorer;
  ASSERT_TRUE(explorer.Start(L"explorer.exe", {L"--window", L"CabinetWClass"}));
  ASSERT_TRUE(explorer.Activate());
  PointAt(explorer.Window());
  ASSERT_TRUE(PressAndName(L"Made Here"));
  EXPECT_TRUE(IsFolder(g_shownFolder + L"\\Made Here"));
  EXPECT_TRUE(zephtest::WaitFor([&] { return GetForegroundWindow() == explorer.Window(); }))
      << "the window in front before the dialog is in front again";

  // Empty, existing and refused names create nothing; the dialog closes.
  for (const wchar_t* name : {L"", L"Made Here", L"..\\Outside", L"a/b", L"c:d", L"x..y", L"q?"}) {
    ASSERT_TRUE(explorer.Activate());
    EXPECT_TRUE(PressAndName(name)) << zephtest::Narrow(name);
  }
  WIN32_FIND_DATAW found{};
  int entries = 0;
  HANDLE search = FindFirstFileW((g_shownFolder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (wcscmp(found.cFileName, L".") && wcscmp(found.cFileName, L"..")) ++entries;
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  EXPECT_EQ(entries, 1) << "only \"Made Here\"";
  EXPECT_FALSE(IsFolder(dir_.Path() + L"..\\Outside"));
  RemoveDirectoryW((g_shownFolder + L"\\Made Here").c_str());
}

TEST_F(NewFolderTest, NotAFolderShowsTheErrorAndOtherProgramsGetNothing) {
  zephtest::GuiApp explorer;
  ASSERT_TRUE(explorer.Start(L"explorer.exe", {L"--window", L"CabinetWClass"}));
  ASSERT_TRUE(explorer.Activate());
  PointAt(explorer.Window());
  g_shownFolder = L"<Not A Directory>";
  {
    zephtest::DialogCloser closer(GetCurrentThreadId(), IDOK);
    orn::CHandlerNewFolder handler;
    EXPECT_EQ(handler.Go(L"ButtonState=ButtonDown", nullptr), 1);
    ASSERT_TRUE(closer.Join());
    EXPECT_EQ(closer.Title(), L"Error");
  }

  zephtest::GuiApp other;
  ASSERT_TRUE(other.Start(L"zephguiapp.exe", {L"--window", L"CabinetWClass"}));
  ASSERT_TRUE(other.Activate());
  PointAt(other.Window());
  g_shownAsked = 0;
  orn::CHandlerNewFolder handler;
  EXPECT_EQ(handler.Go(L"ButtonState=ButtonDown", nullptr), 1);
  EXPECT_EQ(g_shownAsked, 0) << "a program other than explorer is not asked";
}

TEST_F(NewFolderTest, ThePointerOverTheDesktopTargetsTheDesktopFolder) {
  zephtest::GuiApp front;
  ASSERT_TRUE(front.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(front.Activate());
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  SetCursorPos(width - 3, height - 3);
  POINT at{width - 3, height - 3};
  ASSERT_EQ(WindowFromPoint(at), GetDesktopWindow());
  const std::wstring made = Folder(CSIDL_DESKTOP) + L"\\Zeph Desk";
  CreateDirectoryW(Folder(CSIDL_DESKTOP).c_str(), nullptr);
  RemoveDirectoryW(made.c_str());
  ASSERT_TRUE(PressAndName(L"Zeph Desk"));
  EXPECT_TRUE(IsFolder(made));
  EXPECT_EQ(g_shownAsked, 0);
  RemoveDirectoryW(made.c_str());
}

}  // namespace
