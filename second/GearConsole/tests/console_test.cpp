// GearConsole.exe over the real VelmarisII.exe and a ZEPHSIM world whose
// Lensa09 gaming mouse another computer owns (its owner mark changed once
// the event manager had taken it), so that opening it asks to associate;
// every click and key is real input. In order: the association question
// against a second mouse unplugged and a close meanwhile, profile files that
// cannot be read, the profile box's opened list, the command line's profile
// name, the file-launcher dialog opened and left, a close while an
// unreadable file is told, and a shipped profile renamed across a restart.
// One world for the whole test program.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <optional>
#include <string>
#include <vector>

#include "DataLibTestUtil.h"
#include "PathUtil.h"
#include "DesktopKit.h"
#include "KeystrokeSteps.h"
#include "LensaWorld.h"
#include "ProgramStage.h"
#include "ProgramWindows.h"
#include "RealInput.h"
#include "TransferSteps.h"
#include "VelmarisRun.h"
#include "WindowPixels.h"

namespace vmtest {
namespace {

using namespace keysteps;

constexpr int kBreadcrumb = 1012, kLaunchName = 15086;

// The owner mark at byte 256 of sector 1, as the world shows it in hex.
constexpr size_t kMarkAt = 512, kMarkLength = 32;

SettingsWorld* const g_world = static_cast<SettingsWorld*>(::testing::AddGlobalTestEnvironment(new SettingsWorld(
    [](LensaProgram& program) {
      // The file-launcher task in the list and on "Game"'s "Side Rear"
      // (button 12), stored without its two parameters.
      datatest::EditFile(program.ModelFolder() + L"handlers.xml", "</Handlers>",
                         "<Handler Name=\"FileLauncher\" Class=\"FileLauncher\" HelpString=\"Launch a program\" "
                         "TaskDesc=\"\"><Param SettingsUI=\"1\"/></Handler></Handlers>");
      datatest::EditFile(program.ModelFolder() + L"profiles\\Game.xml",
                         "<Button Number=\"12\"><Trigger Class=\"ButtonPress\"><TriggerState Handler=\"GenericMouseButton\"",
                         "<Button Number=\"12\"><Trigger Class=\"ButtonPress\"><TriggerState Handler=\"FileLauncher\"");
    },
    [](LensaWorld& lensa) {
      // Another computer's mark over the one the event manager wrote.
      std::string sector;
      ASSERT_TRUE(WaitFor([&] {
        sector = SectorHex(lensa, 1);
        return sector.size() >= kMarkAt + kMarkLength &&
               sector.substr(kMarkAt, kMarkLength) != std::string(kMarkLength, 'f');
      })) << sector;
      sector.replace(kMarkAt, kMarkLength, std::string(kMarkLength, '1'));
      ASSERT_TRUE(lensa.World().Do("memory vmlensa set 1 " + sector).ok);
    })));

HWND Window() { return g_world->window; }
DWORD Pid() { return g_world->pid; }

HWND Box() { return ProgramBox(Pid()); }

HWND DeviceList() { return WaitDescendant(Window(), kDeviceList, WC_LISTVIEWW); }
int Rows(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

// The breadcrumb as drawn, the pointer away from it.
std::vector<COLORREF> Breadcrumb() {
  HWND crumb = WaitDescendant(Window(), kBreadcrumb);
  MoveCursor(ScreenCentre(Window()));
  SettleInput(crumb);
  RedrawWindow(crumb, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  WaitFor([&] { return !GetUpdateRect(crumb, nullptr, FALSE); });
  const WindowPixels shot(crumb, WindowPixels::FromScreen{});
  std::vector<COLORREF> pixels;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) pixels.push_back(shot.At(x, y));
  return pixels;
}

// The mouse's row (the first, the one there first) opened by a double click.
::testing::AssertionResult OpenTheMouse() {
  HWND list = DeviceList();
  if (!list) return ::testing::AssertionFailure() << "no landing page";
  return ClickControl(list, {.at = POINT{40, 12}, .twice = true});
}

HWND WaitBox() { return WaitProgramBox(Pid()); }

// A second start with the mouse, a profile and a page as its switches,
// which it hands to the running window before it ends.
void StartAgainWith(const std::wstring& profile, int page) {
  wchar_t args[160];
  swprintf(args, 160, L" /device:%llx /profile:%ls /page:%d", static_cast<unsigned long long>(g_world->vm.duid),
           profile.c_str(), page);
  const std::wstring program = g_world->vm.program.stage->ProgramDir() + L"GearConsole.exe";
  ChildProcess second;
  ASSERT_TRUE(second.Start(program, L"\"" + program + L"\"" + args));
  EXPECT_EQ(second.Wait(kLongWaitMs), std::optional<DWORD>(0));
}

class Console : public ::testing::Test {};

// The question stays while another mouse goes and is answered No by the
// user; a close asked for while it is open waits for it, and the program
// ends cleanly.
TEST_F(Console, TheAssociationQuestionOutlivesAnotherMouseAndWaitsForAClose) {
  sim::World& world = g_world->vm.lensa.World();
  ASSERT_TRUE(world.Load("vmlensa2.sim"));
  ASSERT_TRUE(world.Do("plug vmlensa2").ok);
  HWND list = DeviceList();
  ASSERT_TRUE(list);
  ASSERT_TRUE(WaitFor([&] { return Rows(list) == 2; })) << Rows(list);
  ASSERT_TRUE(OpenTheMouse());
  HWND box = WaitBox();
  ASSERT_TRUE(box) << "no question";
  EXPECT_NE(BoxText(box).find(L"associated"), std::wstring::npos) << Narrow(BoxText(box));
  ASSERT_TRUE(world.Do("unplug vmlensa2").ok);
  ASSERT_TRUE(WaitFor([&] { return Rows(list) == 1; })) << "the other mouse is still listed";
  EXPECT_TRUE(IsWindow(box) && IsWindowVisible(box)) << "the other mouse's going answered the question";
  if (IsWindow(box)) {
    ASSERT_TRUE(ClickDlgItem(box, IDNO));
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));
  }
  EXPECT_TRUE(IsWindowVisible(list)) << "No keeps the landing page";

  // A close (as the event manager's exit, or a second start with
  // "/shutdown") while the question is open.
  ASSERT_TRUE(OpenTheMouse());
  box = WaitBox();
  ASSERT_TRUE(box) << "no question the second time";
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, Pid());
  ASSERT_TRUE(process);
  PostMessageW(Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(process, kLongWaitMs), WAIT_OBJECT_0);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  EXPECT_EQ(code, 0u);
  if (code == STILL_ACTIVE) KillProcessById(Pid());
  g_world->pid = 0;
}

// "General.xml" and "Work.xml" made unreadable: opening the mouse names
// each file in a box, the breadcrumb stays with the landing page and the
// files stay as they are; with "General.xml" mended the mouse opens, without
// "Work".
TEST_F(Console, UnreadableProfileFilesAreNamedAndLeftAsTheyAre) {
  // The first mouse's own folder (the second one has one too).
  const std::wstring folder = datalib::GetUserDevicesFolder() + L"PointingDevice\\1000093\\VML09SER01\\profiles\\";
  const std::wstring general = folder + L"General.xml", work = folder + L"Work.xml";
  ASSERT_TRUE(datalib::FileExists(general)) << Narrow(general);
  const std::string good = ReadFileBytes(general), broken = "<Profile><profile Delete=\"FALSE\"><Device";
  ASSERT_TRUE(WriteFileBytes(general, broken));
  ASSERT_TRUE(WriteFileBytes(work, broken));
  ASSERT_TRUE(g_world->Reopen());
  const std::vector<COLORREF> before = Breadcrumb();
  ASSERT_TRUE(OpenTheMouse());
  // This run asks again, and the user says yes.
  HWND box = WaitBox();
  ASSERT_TRUE(box);
  ASSERT_NE(BoxText(box).find(L"associated"), std::wstring::npos) << Narrow(BoxText(box));
  ASSERT_TRUE(ClickDlgItem(box, IDYES));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));
  for (const std::wstring& file : {general, work}) {
    SCOPED_TRACE(Narrow(file));
    HWND told = WaitBox();
    ASSERT_TRUE(told) << "nothing told";
    const std::wstring name = file.substr(file.find(L"VML09SER01"));
    EXPECT_NE(BoxText(told).find(name), std::wstring::npos) << Narrow(BoxText(told));
    ASSERT_TRUE(ClickDlgItem(told, IDOK));
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(told); }));
  }
  EXPECT_TRUE(IsWindowVisible(DeviceList())) << "the landing page stays";
  EXPECT_TRUE(before == Breadcrumb()) << "the breadcrumb names a page that is not shown";
  EXPECT_EQ(ReadFileBytes(general), broken);
  EXPECT_EQ(ReadFileBytes(work), broken);

  ASSERT_TRUE(WriteFileBytes(general, good));
  ASSERT_TRUE(OpenTheMouse());
  HWND profiles = WaitDescendant(Window(), kProfileBox);
  ASSERT_TRUE(profiles) << "the mouse did not open";
  ASSERT_TRUE(WaitFor([&] { return Descendant(Window(), kApply) != nullptr; }));
  EXPECT_EQ(Box(), nullptr) << "told again";
  auto holds = [&](const wchar_t* name) {
    return SendMessageW(profiles, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name)) != CB_ERR;
  };
  EXPECT_TRUE(holds(L"General"));
  EXPECT_FALSE(holds(L"Work"));
  EXPECT_EQ(ReadFileBytes(work), broken);
  DeleteFileW(work.c_str());
}

// Dropped, the profile box shows every entry at once.
TEST_F(Console, TheProfileBoxOpensWithAllItsEntries) {
  HWND profiles = WaitDescendant(Window(), kProfileBox);
  ASSERT_TRUE(profiles);
  const int count = static_cast<int>(SendMessageW(profiles, CB_GETCOUNT, 0, 0));
  ASSERT_GE(count, 3);  // the profiles, the separator, the new profile's entry
  ASSERT_TRUE(ClickControl(profiles));
  HWND opened = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (HWND w : TopLevelWindows(Pid()))
      if (wchar_t cls[32] = {}; GetClassNameW(w, cls, 32) && wcscmp(cls, L"ComboLBox") == 0) opened = w;
    return opened != nullptr;
  }));
  RECT inside{};
  GetClientRect(opened, &inside);
  const int row = static_cast<int>(SendMessageW(opened, LB_GETITEMHEIGHT, 0, 0));
  EXPECT_GE(inside.bottom - inside.top, count * row) << count << " rows of " << row << " px";
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(opened); }));
}

// A second start's "/profile:General" shows the profile as it is named.
TEST_F(Console, TheCommandLinesProfileKeepsItsLetterCase) {
  ASSERT_TRUE(WaitFor([&] { return Descendant(Window(), kApply) != nullptr; }));
  const std::vector<COLORREF> clicked = Breadcrumb();
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kHome)));
  ASSERT_TRUE(WaitFor([&] { return Descendant(Window(), kApply) == nullptr; }));
  ASSERT_NO_FATAL_FAILURE(StartAgainWith(L"General", 101));
  ASSERT_TRUE(WaitFor([&] { return Descendant(Window(), kApply) != nullptr; }));
  EXPECT_TRUE(clicked == Breadcrumb()) << "the breadcrumb shows another name";
}

// "Game"'s launcher button selected (its dialog shows the stored, empty
// texts) and left again: Apply writes nothing.
TEST_F(Console, OpeningTheFileLauncherDialogChangesNothing) {
  ChooseText(WaitDescendant(Window(), kProfileBox), Pid(), L"Game");
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kButtonsLink)));
  HWND buttons = WaitDescendant(Window(), kButtonList, WC_LISTVIEWW);
  ASSERT_TRUE(buttons);
  ASSERT_TRUE(ClickControl(buttons, {.at = POINT{30, 8}}));
  for (int i = 0; i < 6; ++i) PressKey(VK_DOWN);  // "Side Rear", button 12
  HWND name = WaitDescendant(Window(), kLaunchName, L"Edit");
  ASSERT_TRUE(name) << "no file-launcher dialog";
  EXPECT_EQ(WindowText(name), L"");
  PressKey(VK_UP);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(name); }));
  const std::wstring options = datalib::GetUserDevicesFolder() + L"Options.xml";
  auto lastWrite = [&] {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(options.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
  };
  const FILETIME before = lastWrite();
  RefreshCounter refreshes;
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kApply)));
  // Apply writes the options last, after any broadcast of its saves.
  ASSERT_TRUE(WaitFor([&] {
    const FILETIME now = lastWrite();
    return CompareFileTime(&before, &now) != 0;
  }));
  PumpMessages();
  EXPECT_EQ(RefreshCounter::Count(), 0);
  EXPECT_EQ(GameFile(), L"") << ReadFileBytes(GameFile());
}

// "Game" and "Work" made unreadable and the mouse opened after a restart: a
// close asked for while the first is told ends the program at once, no box
// shown for the other.
TEST_F(Console, ACloseWhileAFileIsToldTellsNoMore) {
  const std::wstring folder = datalib::GetUserDevicesFolder() + L"PointingDevice\\1000093\\VML09SER01\\profiles\\";
  const std::string broken = "<Source><profile Delete=\"FALSE\"/><Device";
  for (const wchar_t* name : {L"Game.xml", L"Work.xml"}) ASSERT_TRUE(WriteFileBytes(folder + name, broken));
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kCancel)));
  ASSERT_TRUE(WaitFor([] { return !IsWindow(Window()); }));
  ASSERT_TRUE(g_world->Reopen());
  WindowCreations creations;
  ASSERT_TRUE(creations.Working());
  ASSERT_TRUE(OpenTheMouse());
  HWND box = WaitBox();
  ASSERT_TRUE(box) << "nothing told";
  if (BoxText(box).find(L"associated") != std::wstring::npos) {
    ASSERT_TRUE(ClickDlgItem(box, IDYES));
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));
    box = WaitBox();
    ASSERT_TRUE(box) << "nothing told";
  }
  EXPECT_NE(BoxText(box).find(L"Game.xml"), std::wstring::npos) << Narrow(BoxText(box));
  const size_t shown = creations.By(Pid());
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, Pid());
  ASSERT_TRUE(process);
  PostMessageW(Window(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(creations.PumpUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }));
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  EXPECT_EQ(code, 0u);
  if (code == STILL_ACTIVE) KillProcessById(Pid());
  EXPECT_EQ(creations.By(Pid()), shown) << "a window (the next file's box) made after the close";
  g_world->pid = 0;
  for (const wchar_t* name : {L"Game.xml", L"Work.xml"}) {
    EXPECT_EQ(ReadFileBytes(folder + name), broken);
    DeleteFileW((folder + name).c_str());
  }
}

// The shipped "Work" (never saved: the user has no file of it) renamed on
// the basics page and applied; after a restart the profile box holds the
// new name once and the old one no more, and so does the map.
TEST_F(Console, ARenamedShippedProfileShowsOnceAfterARestart) {
  constexpr int kName = 1026, kDescription = 1029;
  ASSERT_EQ(UserDeviceFile(L"profiles\\Work.xml"), L"") << "Work was saved before";
  // Opened after a start (this run may ask again, and the user says yes).
  auto open = [&] {
    ASSERT_TRUE(g_world->Reopen()) << "no settings window";
    ASSERT_TRUE(OpenTheMouse());
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = Box()) != nullptr || Descendant(Window(), kApply) != nullptr; }))
        << "the mouse did not open" << WindowsInFront(Pid());
    if (box) {
      ASSERT_NE(BoxText(box).find(L"associated"), std::wstring::npos) << Narrow(BoxText(box));
      ASSERT_TRUE(ClickDlgItem(box, IDYES));
      ASSERT_TRUE(WaitFor([&] { return !IsWindow(box) && Descendant(Window(), kApply) != nullptr; }))
          << "the mouse did not open" << WindowsInFront(Pid());
    }
  };
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(StartAgainWith(L"Work", 102));  // its basics page
  HWND name = WaitDescendant(Window(), kName, L"Edit");
  ASSERT_TRUE(name) << "no basics page";
  ASSERT_TRUE(WaitFor([&] { return WindowText(name) == L"Work"; })) << Narrow(WindowText(name));
  ASSERT_TRUE(ClickControl(name));
  PressKey(VK_END);
  PressChord({VK_SHIFT, VK_HOME});
  TypeText(L"Travel");
  ASSERT_TRUE(WaitFor([&] { return WindowText(name) == L"Travel"; })) << Narrow(WindowText(name));
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kDescription, L"Edit")));
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kApply)));
  const std::wstring map = UserDeviceFile(L"profilemap.xml");
  ASSERT_FALSE(map.empty());
  ASSERT_TRUE(WaitFor([&] {
    const std::string text = ReadFileBytes(map);
    return !UserDeviceFile(L"profiles\\Travel.xml").empty() && text.find("Name=\"Travel\"") != std::string::npos &&
           text.find("Name=\"Work\"") == std::string::npos;
  })) << ReadFileBytes(map);

  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kCancel)));
  ASSERT_TRUE(WaitFor([] { return !IsWindow(Window()); }));
  ASSERT_NO_FATAL_FAILURE(open());
  HWND profiles = WaitDescendant(Window(), kProfileBox);
  auto find = [&](const wchar_t* text, int after) {
    return static_cast<int>(SendMessageW(profiles, CB_FINDSTRINGEXACT, static_cast<WPARAM>(after),
                                         reinterpret_cast<LPARAM>(text)));
  };
  const int travel = find(L"Travel", -1);
  ASSERT_NE(travel, CB_ERR) << "the new name is not there";
  EXPECT_EQ(find(L"Travel", travel), travel) << "the new name twice";  // the search wraps round
  EXPECT_EQ(find(L"Work", -1), CB_ERR) << "the old name came back";
  const std::string text = ReadFileBytes(map);
  EXPECT_EQ(text.find("Name=\"Travel\""), text.rfind("Name=\"Travel\"")) << text;
  EXPECT_EQ(text.find("Name=\"Work\""), std::string::npos) << text;
}

}  // namespace
}  // namespace vmtest
