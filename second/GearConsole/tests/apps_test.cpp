// The programs that switch the gaming mouse's profiles, given in the
// application detection manager of the profile list: the real VelmarisII.exe
// over a ZEPHSIM world with its Lensa09 gaming mouse, GearConsole.exe
// started from the tray menu. "Game" holds "vmgame.exe", "Work" "VmWork.exe"
// and "General" "vmgeneral.exe" (the one change to the shipped map). The
// programs are chosen in the manager's file dialog from files of the test's
// own folder. Every click and key is real input; one world and one run of
// each program, the cases in order.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <string>
#include <vector>

#include "DataLibTestUtil.h"
#include "DesktopKit.h"
#include "KeystrokeSteps.h"
#include "OnboardSteps.h"
#include "ProgramStage.h"
#include "ProgramWindows.h"
#include "RealInput.h"
#include "RemoteList.h"
#include "SquareCaptions.h"
#include "TransferSteps.h"
#include "VelmarisRun.h"
#include "WindowPixels.h"

namespace vmtest {
namespace {

using namespace keysteps;
using zephtest::RemoteList;

constexpr int kSwitchByMouse = 1089, kSwitchByApp = 1092, kManagerButton = 1094, kProfileCombo = 1024,
              kPrograms = 1113, kNoPrograms = 1143, kAdd = 1115, kRemove = 1114, kAppsColumn = 5, kSection = 1111;
constexpr wchar_t kManager[] = L"Application Detection Manager", kTitle[] = L"Tarvello Velmaris";
const std::wstring kTaken = L"The program is assigned already";  // IDS_APP_ALREADY_EXISTS

SettingsWorld* const g_world = static_cast<SettingsWorld*>(::testing::AddGlobalTestEnvironment(
    new SettingsWorld([](LensaProgram& program) {
      datatest::EditFile(program.ModelFolder() + L"profilemap.xml", "<applications/>",
                         "<applications><application>vmgeneral.exe</application></applications>");
    })));

HWND Window() { return g_world->window; }
DWORD Pid() { return g_world->pid; }

// The entries of a list box of the program, in order.
std::vector<std::wstring> Entries(HWND list) {
  std::vector<std::wstring> out;
  for (int i = 0; i < static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); ++i) {
    wchar_t text[MAX_PATH] = {};
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

// The element of the named profile in the user's map, with its programs.
std::string MapEntry(const std::string& name) {
  const std::wstring file = UserDeviceFile(L"profilemap.xml");
  const std::string map = file.empty() ? std::string() : ReadFileBytes(file);
  const size_t at = map.find("Name=\"" + name + "\"");
  if (at == std::string::npos) return {};
  const size_t from = map.rfind("<profile", at), to = map.find("</profile>", at);
  return to == std::string::npos ? map.substr(from) : map.substr(from, to - from);
}

// The programs' files the file dialog is given: the same names in two
// cases, in folders of their own (of this run: another prefix's run of the
// program has the same process id).
class ProgramFiles {
 public:
  ProgramFiles() : root_(TestDir() + UniqueName(L"gearconsole_apps_") + L"\\") {
    for (const wchar_t* file : {L"lower\\vmgame.exe", L"lower\\vmwork.exe", L"lower\\NotePad.exe",
                                L"lower\\vmcancel.exe", L"upper\\VMGAME.EXE", L"upper\\VMGeneral.exe"}) {
      const std::wstring path = root_ + file;
      SHCreateDirectoryExW(nullptr, path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
      WriteFileBytes(path, "MZ");
    }
  }
  ~ProgramFiles() { RemoveTree(root_); }
  std::wstring Path(const std::wstring& file) const { return root_ + file; }

 private:
  std::wstring root_;
};

class AppManager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { files = new ProgramFiles; }
  static void TearDownTestSuite() {
    delete files;
    files = nullptr;
  }
  // What a failed case left over the settings window (a file dialog, a box,
  // the manager) is cancelled, or the program started again where that
  // cannot be: the next case starts from the window alone.
  void TearDown() override {
    if (!HasFailure() || CloseOwnedDialogs(Window())) return;
    KillProcessById(Pid());
    ASSERT_TRUE(WaitFor([] { return !IsWindow(Window()); }));
    ASSERT_TRUE(g_world->Reopen()) << "no settings window again";
  }

  // The profile list of the mouse, profiles switched by application, the
  // mode once applied; the list.
  static HWND ProfileList() {
    HWND list = Descendant(Window(), kProfileList, WC_LISTVIEWW);
    if (list) return list;
    HWND devices = WaitDescendant(Window(), kDeviceList, WC_LISTVIEWW);
    EXPECT_TRUE(devices) << "no landing page";
    if (!devices || !ClickControl(devices, {.at = POINT{40, 12}, .twice = true})) return nullptr;
    if (!WaitDescendant(Window(), kProfileBox) || !ClickControl(WaitDescendant(Window(), kProfileListLink)))
      return nullptr;
    list = WaitDescendant(Window(), kProfileList, WC_LISTVIEWW);
    // Started again after a failed case, the program has the mode applied.
    if (list && IsDlgButtonChecked(GetParent(list), kSwitchByApp)) return list;
    const RemoteList rows(list, Pid());
    EXPECT_TRUE(WaitFor([&] { return rows.Find(L"Work", 1) >= 0; }));
    // Switched by the mouse's buttons, a double click on a row opens
    // nothing: the radio's click after it is taken by the page.
    EXPECT_TRUE(IsDlgButtonChecked(GetParent(list), kSwitchByMouse));
    EXPECT_TRUE(ClickRow(list, L"Work", true));
    EXPECT_TRUE(ClickControl(WaitDescendant(Window(), kSwitchByApp)));
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(Descendant(Window(), kManagerButton)) != FALSE; }));
    EXPECT_EQ(FindProcessWindow(Pid(), kManager), nullptr) << "a double click opened the manager";
    RefreshCounter refreshes;
    EXPECT_TRUE(ClickControl(WaitDescendant(Window(), kApply)));
    EXPECT_TRUE(WaitFor([&] {
      PumpMessages();
      return RefreshCounter::Count() >= 1;
    }));
    return list;
  }
  static ::testing::AssertionResult ClickRow(HWND list, const std::wstring& name, bool twice = false) {
    const RemoteList rows(list, Pid());
    const int at = rows.Find(name, 1);
    if (at < 0) return ::testing::AssertionFailure() << "no row " << Narrow(name);
    RECT row = rows.ItemRect(at);
    MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&row), 2);
    return ClickControl(list, {.at = POINT{40, (row.top + row.bottom) / 2}, .twice = twice});
  }
  // The manager, opened by the page's button or by a double click on the
  // profile's row.
  static HWND OpenManager(const std::wstring& row = {}) {
    HWND list = ProfileList();
    if (!list) return nullptr;
    if (row.empty() ? !ClickControl(WaitDescendant(Window(), kManagerButton)) : !ClickRow(list, row, true))
      return nullptr;
    HWND dialog = WaitForWindow(Pid(), kManager, L"#32770");
    if (dialog) WaitFor([&] { return IsWindowVisible(GetDlgItem(dialog, kAdd)) != FALSE; });
    return dialog;
  }
  static std::wstring Chosen(HWND dialog) {
    HWND combo = GetDlgItem(dialog, kProfileCombo);
    const int at = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    wchar_t text[128] = {};
    if (at >= 0) SendMessageW(combo, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
    return text;
  }
  static std::vector<std::wstring> Programs(HWND dialog) { return Entries(GetDlgItem(dialog, kPrograms)); }
  static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
  // The program's file chosen in Add's file dialog; the box that refuses
  // it, when one comes, answered and its text given back.
  static ::testing::AssertionResult Add(HWND dialog, const std::wstring& file, std::wstring* refusal = nullptr) {
    const std::vector<std::wstring> before = Programs(dialog);
    if (auto clicked = ClickControl(GetDlgItem(dialog, kAdd)); !clicked) return clicked;
    HWND open = FileDialog(Pid());
    if (!open) return ::testing::AssertionFailure() << "no file dialog";
    if (auto given = GiveFileName(open, files->Path(file)); !given) return given;
    if (!refusal)
      return WaitFor([&] { return Programs(dialog).size() == before.size() + 1; })
                 ? ::testing::AssertionSuccess()
                 : ::testing::AssertionFailure() << Narrow(file) << " not added";
    HWND box = WaitForWindow(Pid(), kTitle, L"#32770");
    if (!box) return ::testing::AssertionFailure() << "no box for " << Narrow(file);
    wchar_t text[512] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    *refusal = text;
    if (auto clicked = ClickDlgItem(box, IDOK); !clicked) return clicked;
    if (!WaitFor([&] { return !IsWindow(box); })) return ::testing::AssertionFailure() << "the box stays";
    return ::testing::AssertionSuccess();
  }
  static ::testing::AssertionResult Choose(HWND dialog, const std::wstring& profile) {
    ChooseText(GetDlgItem(dialog, kProfileCombo), Pid(), profile);
    return WaitFor([&] { return Chosen(dialog) == profile; }) ? ::testing::AssertionSuccess()
                                                              : ::testing::AssertionFailure() << Narrow(profile);
  }
  static ::testing::AssertionResult Close(HWND dialog, int button) {
    if (auto clicked = ClickControl(GetDlgItem(dialog, button)); !clicked) return clicked;
    return WaitFor([&] { return !IsWindow(dialog); }) ? ::testing::AssertionSuccess()
                                                      : ::testing::AssertionFailure() << "the manager stays";
  }
  // The assigned-programs column of the profile's row on the page.
  static std::wstring Column(const std::wstring& profile) {
    const RemoteList rows(Descendant(Window(), kProfileList, WC_LISTVIEWW), Pid());
    const int at = rows.Find(profile, 1);
    return at < 0 ? L"-" : rows.Text(at, kAppsColumn);
  }

  static inline ProgramFiles* files = nullptr;
};

// A program is refused wherever it is assigned already, in any letter
// case: the box names the other profile that holds it; the list stays.
// Each case opens the manager on its profile's row and leaves it by Escape:
// once the file dialog and then the box have gone, Wine keeps the settings
// window above the manager, where a click would land on the settings window.
TEST_F(AppManager, AProgramAssignedAlreadyIsRefused) {
  const struct {
    const wchar_t* profile;
    const wchar_t* file;
    std::wstring told;
  } cases[] = {
      {L"Game", L"lower\\vmgame.exe", kTaken},
      {L"Game", L"upper\\VMGAME.EXE", kTaken},
      {L"Game", L"lower\\vmwork.exe", kTaken + L" - Work"},
      {L"Work", L"upper\\VMGAME.EXE", kTaken + L" - Game"},
      {L"Work", L"upper\\VMGeneral.exe", kTaken + L" - General"},
  };
  const std::map<std::wstring, std::vector<std::wstring>> lists = {{L"Game", {L"vmgame.exe"}},
                                                                   {L"Work", {L"VmWork.exe"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.file) + " for " + Narrow(c.profile));
    HWND dialog = OpenManager(c.profile);
    ASSERT_TRUE(dialog) << "no manager";
    EXPECT_EQ(Chosen(dialog), c.profile) << "the double-clicked row's profile";
    std::wstring told;
    ASSERT_TRUE(Add(dialog, c.file, &told));
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(Programs(dialog), lists.at(c.profile));
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; }));
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); })) << "the manager stays";
  }
  EXPECT_EQ(Column(L"Game"), L"vmgame.exe");
  EXPECT_EQ(Column(L"Work"), L"VmWork.exe");
}

// "General" neither gains nor loses a program: opened on its row, the
// manager shows its program as text, without the list, and both buttons
// stay disabled; another profile chosen has them again.
TEST_F(AppManager, GeneralNeitherGainsNorLosesPrograms) {
  HWND dialog = OpenManager(L"General");
  ASSERT_TRUE(dialog) << "no manager";
  EXPECT_EQ(Chosen(dialog), L"General") << "the double-clicked row's profile";
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, kPrograms)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, kNoPrograms)));
  EXPECT_EQ(WindowText(GetDlgItem(dialog, kNoPrograms)), L"vmgeneral.exe");
  EXPECT_FALSE(Enabled(dialog, kAdd));
  EXPECT_FALSE(Enabled(dialog, kRemove));
  WaitPainted(dialog);
  WindowPixels(dialog, WindowPixels::FromScreen{}).Save(TestDir() + L"gearconsole_apps_general.ppm");
  // The section link wraps its caption beside its link, which the
  // one-line measure of a drawn caption cannot follow.
  zephtest::CheckLabelFit(dialog, "application detection manager",
                          {.except = {{kSection, "a wrapped section link"}},
                           .drawn = SquareCaptions({kAdd, kRemove, IDOK, IDCANCEL})});
  ASSERT_TRUE(Choose(dialog, L"Game"));
  EXPECT_TRUE(Enabled(dialog, kAdd));
  EXPECT_TRUE(Enabled(dialog, kRemove));
  EXPECT_EQ(Programs(dialog), std::vector<std::wstring>{L"vmgame.exe"});
  ASSERT_TRUE(Choose(dialog, L"General"));
  EXPECT_FALSE(Enabled(dialog, kAdd));
  EXPECT_FALSE(Enabled(dialog, kRemove));
  ASSERT_TRUE(Close(dialog, IDOK));
  EXPECT_NE(MapEntry("General").find("<application>vmgeneral.exe</application>"), std::string::npos)
      << MapEntry("General");
}

// Cancel after a program added to "Game", both of its programs removed and
// "Work"'s removed puts both lists back and leaves the profiles unchanged:
// a reopened manager shows them as they were, and Apply writes nothing of
// them.
TEST_F(AppManager, CancelPutsTheListsBackAndNothingIsWritten) {
  HWND dialog = OpenManager();
  ASSERT_TRUE(dialog) << "no manager";
  const std::wstring folder = UserDeviceFile(L"profilemap.xml");
  ASSERT_FALSE(folder.empty());
  const auto before = FilesBelow(folder.substr(0, folder.rfind(L'\\') + 1));
  ASSERT_TRUE(Choose(dialog, L"Game"));
  ASSERT_TRUE(Add(dialog, L"lower\\vmcancel.exe"));
  EXPECT_EQ(Programs(dialog), (std::vector<std::wstring>{L"vmgame.exe", L"vmcancel.exe"}));
  // Remove takes the selected entry, the one just added; the entry before
  // it, now the last, is selected in its place.
  HWND programs = GetDlgItem(dialog, kPrograms);
  EXPECT_EQ(SendMessageW(programs, LB_GETCURSEL, 0, 0), 1);
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, kRemove)));
  ASSERT_TRUE(WaitFor([&] { return Programs(dialog).size() == 1; }));
  EXPECT_EQ(Programs(dialog), std::vector<std::wstring>{L"vmgame.exe"});
  EXPECT_EQ(SendMessageW(programs, LB_GETCURSEL, 0, 0), 0);
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, kRemove)));
  ASSERT_TRUE(WaitFor([&] { return Programs(dialog).empty(); }));
  ASSERT_TRUE(Choose(dialog, L"Work"));
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, kRemove)));
  ASSERT_TRUE(WaitFor([&] { return Programs(dialog).empty(); }));
  ASSERT_TRUE(Close(dialog, IDCANCEL));
  EXPECT_EQ(Column(L"Game"), L"vmgame.exe");
  EXPECT_EQ(Column(L"Work"), L"VmWork.exe");
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kApply)));
  // Reopened: the program's one thread has ended Apply before it takes the
  // double click.
  dialog = OpenManager(L"Work");
  ASSERT_TRUE(dialog) << "no manager";
  EXPECT_EQ(Programs(dialog), std::vector<std::wstring>{L"VmWork.exe"});
  ASSERT_TRUE(Choose(dialog, L"Game"));
  EXPECT_EQ(Programs(dialog), std::vector<std::wstring>{L"vmgame.exe"});
  ASSERT_TRUE(Close(dialog, IDCANCEL));
  EXPECT_TRUE(FilesBelow(folder.substr(0, folder.rfind(L'\\') + 1)) == before) << "nothing written";
}

// "Work"'s program removed and another added, OK: the page shows the new
// program, and Apply stores it (in lower case, as the map keeps programs)
// in place of the old one.
TEST_F(AppManager, OkKeepsTheChangeWhichApplyStores) {
  HWND dialog = OpenManager(L"Work");
  ASSERT_TRUE(dialog) << "no manager";
  EXPECT_EQ(Chosen(dialog), L"Work");
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, kRemove)));
  ASSERT_TRUE(WaitFor([&] { return Programs(dialog).empty(); }));
  ASSERT_TRUE(Add(dialog, L"lower\\NotePad.exe"));
  EXPECT_EQ(Programs(dialog), std::vector<std::wstring>{L"NotePad.exe"});
  ASSERT_TRUE(Close(dialog, IDOK));
  EXPECT_TRUE(WaitFor([&] { return Column(L"Work") == L"NotePad.exe"; })) << Narrow(Column(L"Work"));
  EXPECT_EQ(Column(L"Game"), L"vmgame.exe");
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kApply)));
  std::string work;
  EXPECT_TRUE(WaitFor([&] { return (work = MapEntry("Work")).find("notepad.exe") != std::string::npos; })) << work;
  EXPECT_EQ(work.find("vmwork.exe"), std::string::npos) << work;
  EXPECT_EQ(work.find("VmWork.exe"), std::string::npos) << work;
  EXPECT_NE(MapEntry("Game").find("<application>vmgame.exe</application>"), std::string::npos) << MapEntry("Game");
}

// The page's button preselects the frame's current profile, the profile
// box's.
TEST_F(AppManager, TheButtonPreselectsTheCurrentProfile) {
  ASSERT_TRUE(ProfileList());
  const std::wstring current = WindowText(WaitDescendant(Window(), kProfileBox));
  HWND dialog = OpenManager();
  ASSERT_TRUE(dialog) << "no manager";
  EXPECT_EQ(Chosen(dialog), current);
  ASSERT_TRUE(Close(dialog, IDCANCEL));
}

}  // namespace
}  // namespace vmtest
