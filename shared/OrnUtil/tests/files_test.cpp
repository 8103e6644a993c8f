// Paths, folders, text files, libraries by name and the two pickers, with
// the dialogs closed from a second thread as a user would.
#include <gtest/gtest.h>

#include "DialogCloser.h"
#include "FileName.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

using Str = CStdStr<wchar_t>;

Str P(const CFileName& f) { return Str(f.c_str()); }

TEST(FileNameTest, ComposedAndSplitPaths) {
  struct Case {
    CFileName path;
    const wchar_t* expected;
  } composed[] = {
      {CFileName(L"C:\\Data", L"log", L"txt"), L"C:\\Data\\log.txt"},
      {CFileName(L"C:\\Data\\", L"log", L".txt"), L"C:\\Data\\log.txt"},
      {CFileName(L"C:\\Data\\old.ini", L"log", L"txt"), L"C:\\Data\\old.ini"},  // a dot fourth from the end
      {CFileName(L"C:\\D", L"log", L"txt"), L"C:\\D"},                           // shorter than 5
      {CFileName(L"C:\\Data", L"log", nullptr), L"C:\\Data\\log"},
      {CFileName::FromPathAndFile(L"D:\\x\\y.exe", L"cfg", L"xml"), L"D:\\x\\cfg.xml"},
      {CFileName(CFileName::ExeInstance, L"a", L"b"), nullptr},
  };
  for (const Case& c : composed)
    EXPECT_EQ(P(c.path), c.expected ? c.expected : (TestDir() + L"a.b").c_str());
  EXPECT_EQ(P(CFileName()), TestDir().c_str());
  EXPECT_EQ(P(CFileName(GetModuleHandleW(L"OrnUtil.dll"), L"x", L"y")), (TestDir() + L"x.y").c_str());

  const CFileName log(L"C:\\Data\\log.txt");
  EXPECT_EQ(log.GetPath(), L"C:\\Data\\");
  EXPECT_EQ(log.GetFile(), L"log");
  EXPECT_EQ(log.GetExtension(), L".txt");
  EXPECT_EQ(log.GetDrive(), L"C:");
  EXPECT_EQ(log.GetPathNoDrive(), L"\\Data\\");
  Str folder, file;
  log.Split(folder, file);
  EXPECT_EQ(folder, L"C:\\Data\\");
  EXPECT_EQ(file, L"log.txt");
  EXPECT_EQ(CFileName(L"log.txt").GetPath(), L"");

  CFileName edit(L"C:\\Data\\log.txt");
  edit.SetFilename(L"new", L"ini");
  EXPECT_EQ(P(edit), L"C:\\Data\\new.ini");
  CFileName dir(L"C:\\Data");
  dir.AppendDirectory(L"sub");
  EXPECT_EQ(P(dir), L"C:\\Data\\sub");
  dir.AppendDirectory(L"more");
  EXPECT_EQ(P(dir), L"C:\\Data\\sub\\more");
}

TEST(FileNameTest, StripsAndBackslashes) {
  struct Case {
    bool (*strip)(Str&);
    const wchar_t* in;
    bool result;
    const wchar_t* out;
  } cases[] = {
      {CFileName::StripExtension, L"C:\\App.old\\readme", true, L"C:\\App"},
      {CFileName::StripExtension, L"readme", false, L"readme"},
      {CFileName::StripPath, L"C:\\a\\b.txt", true, L"b.txt"},
      {CFileName::StripPath, L"b.txt", false, L"b.txt"},
      {CFileName::StripTrailingSeparator, L"C:\\a\\", true, L"C:\\a"},
      {CFileName::StripTrailingSeparator, L"C:\\a", false, L"C:\\a"},
  };
  for (const Case& c : cases) {
    Str text(c.in);
    EXPECT_EQ(c.strip(text), c.result) << Narrow(c.in);
    EXPECT_EQ(text, c.out);
  }
  const struct {
    void (*change)(Str&);
    const wchar_t* in;
    const wchar_t* out;
  } slashes[] = {
      {StripTrailingBackslash, L"\\", L"\\"},   {StripTrailingBackslash, L"C:\\", L"C:"},
      {StripTrailingBackslash, L"C:", L"C:"},   {EnsureTrailingBackslash, L"", L"\\"},
      {EnsureTrailingBackslash, L"C:\\a", L"C:\\a\\"}, {EnsureTrailingBackslash, L"C:\\a\\", L"C:\\a\\"},
  };
  for (const auto& c : slashes) {
    Str text(c.in);
    c.change(text);
    EXPECT_EQ(text, c.out) << Narrow(c.in);
  }
}

// Programs are told apart by their whole file name, never by a name that
// holds another ("pad.exe" in "notepad.exe").
TEST(FileNameTest, ProgramsAreTheirWholeFileNames) {
  EXPECT_EQ(ProgramFileKey(L"C:\\Tools\\Edit.com"), L"edit.exe");
  EXPECT_EQ(ProgramFileKey(L"c:/x/NotePad"), L"notepad.exe");
  const struct {
    const wchar_t* entry;
    const wchar_t* program;
    bool same;
  } cases[] = {
      {L"c:\\windows\\notepad.exe", L"notepad.exe", true},
      {L"c:\\windows\\notepad.exe", L"D:\\Other\\NOTEPAD.EXE", true},
      {L"c:\\windows\\notepad.exe", L"pad.exe", false},
      {L"c:\\windows\\pad.exe", L"c:\\windows\\notepad.exe", false},
      {L"c:\\windows\\notepad.exe", L"c:\\windows", false},
      {L"c:\\lotus\\nlnotes.exe", L"notes.exe", true},
      {L"c:\\lotus\\notes.exe", L"C:\\Lotus\\NLNotes.exe", true},
      {L"c:\\lotus\\notes.exe", L"otes.exe", false},
      {L"", L"", false},
      {nullptr, L"notepad.exe", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsSameProgram(c.entry, c.program), c.same)
        << Narrow(c.entry ? c.entry : L"(none)") << " / " << Narrow(c.program);
}

TEST(FileNameTest, PathsBeyondTheLimitsAreEmptyNotOverflowing) {
  const std::wstring folder = L"C:\\" + std::wstring(250, L'f');
  EXPECT_EQ(P(CFileName(folder.c_str(), L"name", L"txt")), L"");  // 259 + more
  const std::wstring fits = L"C:\\" + std::wstring(240, L'f');
  EXPECT_EQ(P(CFileName(fits.c_str(), L"name", L"txt")), (fits + L"\\name.txt").c_str());
  // A name part beyond 255 characters: every part is empty.
  const CFileName longName((L"C:\\d\\" + std::wstring(300, L'n') + L".txt").c_str());
  EXPECT_EQ(longName.GetFile(), L"");
  EXPECT_EQ(longName.GetDrive(), L"");
  EXPECT_EQ(longName.GetPath(), L"");
  CFileName edit(longName);
  edit.SetFilename(L"x", L"y");
  EXPECT_EQ(P(edit), L"x.y");
  CFileName deep(fits.c_str());
  deep.AppendDirectory(std::wstring(30, L'g').c_str());
  EXPECT_EQ(P(deep), L"");
}

TEST(FileNameTest, FoldersAndExistence) {
  TempDir temp;
  CFileName nested((temp.Path() + L"one\\two\\three\\").c_str());
  EXPECT_FALSE(CFileName::FileExists((temp.Path() + L"one").c_str()));
  EXPECT_NE(nested.CreateDirectoryW(true), 0);
  EXPECT_TRUE(CFileName::FileExists((temp.Path() + L"one\\two\\three").c_str()));
  EXPECT_EQ(nested.CreateDirectoryW(true), 0);  // exists: a failure
  CFileName missingParent((temp.Path() + L"four\\five\\file.txt").c_str());
  EXPECT_EQ(missingParent.CreateDirectoryW(false), 0);
  EXPECT_FALSE(CFileName::FileExists((temp.Path() + L"four").c_str()));
  EXPECT_NE(missingParent.CreateDirectoryW(true), 0);
  EXPECT_TRUE(CFileName::FileExists((temp.Path() + L"four\\five").c_str()));
  EXPECT_FALSE(CFileName::FileExists((temp.Path() + L"four\\five\\file.txt").c_str()));
  EXPECT_FALSE(CFileName::FileExists(L""));
  EXPECT_FALSE(CFileName::FileExists(L"C:\\no\\such\\path"));
  EXPECT_TRUE(CFileName(SelfPath().c_str()).Exists());
  RemoveDirectoryW((temp.Path() + L"one\\two\\three").c_str());
  RemoveDirectoryW((temp.Path() + L"one\\two").c_str());
  RemoveDirectoryW((temp.Path() + L"one").c_str());
  RemoveDirectoryW((temp.Path() + L"four\\five").c_str());
  RemoveDirectoryW((temp.Path() + L"four").c_str());
}

void WriteFile(const std::wstring& path, const std::string& bytes) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

TEST(TextFileTest, WholeFileZeroTerminated) {
  TempDir temp;
  WriteFile(temp.Path() + L"empty.txt", "");
  WriteFile(temp.Path() + L"ten.txt", "0123456789");
  {
    cTextFile empty;
    EXPECT_FALSE(empty.Read((temp.Path() + L"empty.txt").c_str()));
    cTextFile missing;
    EXPECT_FALSE(missing.Read((temp.Path() + L"missing.txt").c_str()));
    EXPECT_EQ(missing.GetBuffer(), nullptr);
    cTextFile ten;
    ASSERT_TRUE(ten.Read((temp.Path() + L"ten.txt").c_str()));
    EXPECT_EQ(ten.GetSize(), 10u);
    EXPECT_EQ(std::string(ten.GetBuffer(), 10), "0123456789");
    EXPECT_EQ(ten.GetBuffer()[10], '\0');
    Str line(L"x");
    EXPECT_FALSE(ten.GetNextLine(line));
    EXPECT_TRUE(line.IsEmpty());
    // Read sharing: another reader may open the file meanwhile.
    HANDLE other = CreateFileW((temp.Path() + L"ten.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    CloseHandle(other);
  }
  DeleteFileW((temp.Path() + L"empty.txt").c_str());
  DeleteFileW((temp.Path() + L"ten.txt").c_str());
}

TEST(DynFuncLoadTest, ExportsByName) {
  CDynFuncLoad kernel(L"kernel32.dll");
  EXPECT_NE(kernel.getInstanceHandle(), nullptr);
  EXPECT_EQ(kernel.getFunction("GetTickCount"), GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount"));
  EXPECT_EQ(kernel.getFunction("NoSuchExport"), nullptr);
  CDynFuncLoad none(L"no_such_library_zeph.dll");
  EXPECT_EQ(none.getInstanceHandle(), nullptr);
  EXPECT_EQ(none.getFunction("GetTickCount"), nullptr);
}

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(PickerTest, CancelledFolderPickerLeavesNoFolderBehind) {
  TempDir temp;
  const std::wstring start = temp.Path() + L"NewStart";
  Str folder(start.c_str());
  DialogCloser closer(GetCurrentThreadId(), IDCANCEL);
  EXPECT_FALSE(BrowseForFolder(L"Pick a folder", folder, nullptr));
  EXPECT_TRUE(closer.Join());
  EXPECT_EQ(folder, start.c_str());
  EXPECT_FALSE(CFileName::FileExists(start.c_str()));
}

// A helper derived in the test: the library calls its overrides.
class RecordingHelper : public CBrowseForFolderHelper {
 public:
  void OnInitialized() override {
    ++initialized;
    dialogSeen = m_hDialog;
    CBrowseForFolderHelper::OnInitialized();
    PostMessageW(m_hDialog, WM_COMMAND, IDOK, 0);
  }
  void OnSelChanged(LPITEMIDLIST item) override {
    ++selections;
    CBrowseForFolderHelper::OnSelChanged(item);
  }
  int initialized = 0, selections = 0;
  HWND dialogSeen = nullptr;
};

TEST_F(PickerTest, DerivedHelperIsCalledBackAndConfirmsTheStartFolder) {
  // The picker's tree shows no hidden folders (the temporary folder lies
  // below one): a folder at the top of drive C.
  const std::wstring base = L"C:\\ZephPick" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  ASSERT_TRUE(CreateDirectoryW(base.c_str(), nullptr));
  // A folder that the shell has long known.
  wchar_t windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  std::wstring start = windows;
  Str folder(start.c_str());
  RecordingHelper helper;
  EXPECT_TRUE(helper.Browse(L"Pick", folder));
  EXPECT_EQ(helper.initialized, 1);
  EXPECT_NE(helper.dialogSeen, nullptr);
  EXPECT_GE(helper.selections, 1);
  EXPECT_EQ(folder.CompareNoCase(start.c_str()), 0) << Narrow(folder);
  EXPECT_TRUE(CFileName::FileExists(start.c_str()));

  // A start folder created for the dialog stays when it was chosen and goes
  // otherwise. (Whether the picker's tree already shows a folder created
  // just before it opened depends on the shell's refresh.)
  start = base + L"CreatedForTheDialog";
  folder = start.c_str();
  RecordingHelper again;
  EXPECT_TRUE(again.Browse(L"Pick", folder));
  const bool chosen = folder.CompareNoCase(start.c_str()) == 0;
  EXPECT_EQ(CFileName::FileExists(start.c_str()), chosen) << Narrow(folder);
  RemoveDirectoryW(start.c_str());
  RemoveDirectoryW(base.c_str());
}

TEST_F(PickerTest, CancelledFilePickerKeepsTheFile) {
  Str file(L"unchanged");
  DialogCloser closer(GetCurrentThreadId(), IDCANCEL);
  EXPECT_FALSE(BrowseFiles(L"Text files|*.txt|All files|*.*|", file, TestDir().c_str(), L"Open"));
  EXPECT_TRUE(closer.Join());
  EXPECT_EQ(file, L"unchanged");
}

}  // namespace
