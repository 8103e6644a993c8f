// The whole road a user takes through the settings window, down to the
// mouse: the real VelmarisII.exe over a ZEPHSIM world with its fresh
// Lensa09 gaming mouse, GearConsole.exe started from the tray menu. The user
// opens the mouse on the landing page and sees the overview, finds "Game"
// marked as kept on the mouse in the profile list, gives button 4 of "Game"
// the keystroke "x", two resolution levels and the vertical scroll speed 8,
// saves "Work" to the mouse in the onboard memory manager, moves it above
// "Game" and applies. The files, the broadcast and the mouse's two slots are
// read; with "Game"'s slot running, the programs closed, the mouse itself
// types the key. Every
// click, drag and key is real input; one world and one run of each program.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "DataLibTestUtil.h"
#include "KeystrokeSteps.h"
#include "OnboardSteps.h"
#include "LensaWorld.h"
#include "ProfileVault.h"
#include "ProgramStage.h"
#include "ProgramWindows.h"
#include "RealInput.h"
#include "RemoteList.h"
#include "StringsXml.h"
#include "VelmarisRun.h"
#include "WindowPixels.h"

namespace vmtest {
namespace {

using namespace keysteps;
using zephtest::RemoteList;

constexpr int kPointerLink = 1002, kScrollingLink = 1004, kLevels = 1039, kVertical = 1219;
const tDeviceFamily kLensa = {true, false, true};

// The installation as it ships: the shipped map gives "Work" no slot index
// and the "General" template names none of the settings the pointer page
// adds; the save writes them all the same.
SettingsWorld* const g_world = static_cast<SettingsWorld*>(::testing::AddGlobalTestEnvironment(new SettingsWorld));

HWND Window() { return g_world->window; }
DWORD Pid() { return g_world->pid; }

// A visible descendant of the window with that text.
HWND WithText(HWND top, const std::wstring& text) {
  struct Find {
    const std::wstring* text;
    HWND found;
  } find{&text, nullptr};
  EnumChildWindows(top, [](HWND w, LPARAM p) -> BOOL {
    auto* f = reinterpret_cast<Find*>(p);
    if (IsWindowVisible(w) && WindowText(w) == *f->text) {
      f->found = w;
      return FALSE;
    }
    return TRUE;
  }, reinterpret_cast<LPARAM>(&find));
  return find.found;
}

// The element of the named profile in a map's text, up to its end tag.
std::string MapElement(const std::string& map, const std::string& name) {
  const size_t at = map.find("Name=\"" + name + "\"");
  if (at == std::string::npos) return {};
  const size_t from = map.rfind("<profile", at);
  const size_t to = map.find('>', at);
  return map.substr(from, to + 1 - from);
}

// The header the onboard translator builds for the saved profile, as hex.
std::string BuiltHeader(const std::wstring& serial, const std::wstring& name) {
  datalib::cStringsXML strings;
  datalib::CDataServices services;
  if (!services.Initialize(L"1000093", serial, 0, &strings)) return {};
  std::vector<BYTE> image(15000, 0xEE);
  unsigned __int64 length = 0;
  CStdStr<wchar_t> profile(name.c_str());
  BuildProfile(kLensa, services, Hardware, profile, image.data(), &length, image.size(), nullptr);
  const size_t size = ProfileHeaderSize(kLensa);
  return length >= size ? HexText(std::vector<BYTE>(image.begin(), image.begin() + size)) : std::string();
}

TEST(Road, FromTheLandingPageToTheMouse) {
  // The mouse opened on the landing page: its overview.
  HWND list = WaitDescendant(Window(), kDeviceList, WC_LISTVIEWW);
  ASSERT_TRUE(list) << "no landing page";
  ASSERT_TRUE(ClickControl(list, {.at = POINT{40, 12}, .twice = true}));
  HWND box = WaitDescendant(Window(), kProfileBox);
  ASSERT_TRUE(box) << "the mouse did not open";
  HWND overview = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (overview = WithText(Window(), L"Overview")) != nullptr && !IsWindowVisible(list); }))
      << "no overview";
  SaveLook(Window(), L"gearconsole_road_overview");

  // The profile list: "Game" is kept on the mouse, "Work" is not.
  ASSERT_TRUE(ChooseEntry(box, Pid(), 0));  // "Game", first of the sorted names
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kProfileListLink)));
  HWND profiles = WaitDescendant(Window(), kProfileList, WC_LISTVIEWW);
  ASSERT_TRUE(profiles) << "no profile list";
  {
    RemoteList rows(profiles, Pid());
    ASSERT_TRUE(WaitFor([&] { return rows.Find(L"Work", 1) >= 0; }));
    const int mark = rows.Image(rows.Find(L"Game", 1), 4);
    EXPECT_GE(mark, 0) << "the onboard mark";
    EXPECT_NE(rows.Image(rows.Find(L"Work", 1), 4), mark);
  }
  SaveLook(Window(), L"gearconsole_road_list");

  // Button 4 of "Game", "Thumb Front" (the fourth row), gets the keystroke.
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kButtonsLink)));
  HWND buttons = WaitDescendant(Window(), kButtonList, WC_LISTVIEWW);
  ASSERT_TRUE(buttons) << "no button page";
  ASSERT_TRUE(ClickControl(buttons, {.at = POINT{30, 8}}));
  for (int i = 0; i < 3; ++i) PressKey(VK_DOWN);
  ASSERT_TRUE(WaitFor([&] { return ListView_GetNextItem(buttons, -1, LVNI_SELECTED) == 3; }));
  ASSERT_TRUE(ChooseEntry(WaitDescendant(Window(), kTaskCombo), Pid(), 0));  // "Keystroke"
  HWND edit = WaitDescendant(Window(), kKeystrokeEdit, L"Edit");
  ASSERT_TRUE(edit) << "no keystroke dialog";
  ASSERT_TRUE(ClickControl(edit));
  ASSERT_TRUE(PressIntoBox(edit, 'X', L"x"));

  // Two resolution levels; the vertical scroll speed 8 (from the default 5).
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kPointerLink)));
  HWND levels = WaitDescendant(Window(), kLevels);
  ASSERT_TRUE(levels) << "no pointer page";
  ChooseText(levels, Pid(), L"2");
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kScrollingLink)));
  HWND vertical = WaitDescendant(Window(), kVertical);
  ASSERT_TRUE(vertical) << "no scrolling page";
  ASSERT_TRUE(DragThumb(vertical, 1, 10, 5, 8));

  // The memory manager: "Work" saved to the mouse and moved above "Game".
  ASSERT_TRUE(SaveToTheFirstSlot(Window(), Pid(), L"Work", 1, TestDir() + L"gearconsole_road_memory.ppm"));

  RefreshCounter refreshes;
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kApply)));
  std::wstring gameFile;
  ASSERT_TRUE(WaitFor([&] { return !(gameFile = GameFile()).empty(); })) << "no \"Game.xml\" written";
  const std::wstring folder = gameFile.substr(0, gameFile.size() - std::wstring(L"profiles\\Game.xml").size());
  std::string game, map;
  ASSERT_TRUE(WaitFor([&] {
    game = ReadFileBytes(gameFile);
    map = ReadFileBytes(folder + L"profilemap.xml");
    return game.find("KeystrokeAssignment") != std::string::npos &&
           MapElement(map, "Work").find("Index=\"1\"") != std::string::npos;
  })) << game << "\n" << map;
  EXPECT_NE(ButtonElement(game, 4).find("VirtualKey=\"88\""), std::string::npos) << game;
  EXPECT_NE(game.find("VertScrollSpeed=\"8\""), std::string::npos) << game;
  EXPECT_NE(game.find("DPILevels=\"2\""), std::string::npos) << game;
  EXPECT_NE(MapElement(map, "Game").find("Index=\"2\""), std::string::npos) << map;
  EXPECT_EQ(MapElement(map, "General").find("Index="), std::string::npos) << map;
  ASSERT_TRUE(WaitFor([&] {
    PumpMessages();
    return RefreshCounter::Count() >= 1;
  }));

  // The event manager writes the two slots: "Work" first, then "Game", each
  // as the translator builds its saved profile.
  LensaWorld& lensa = g_world->vm.lensa;
  const std::wstring serial = folder.substr(folder.rfind(L'\\', folder.size() - 2) + 1, std::wstring::npos);
  const std::string workHeader = BuiltHeader(serial.substr(0, serial.size() - 1), L"Work");
  const std::string gameHeader = BuiltHeader(serial.substr(0, serial.size() - 1), L"Game");
  ASSERT_FALSE(workHeader.empty());
  ASSERT_FALSE(gameHeader.empty());
  EXPECT_NE(workHeader, gameHeader);
  std::string first, second;
  EXPECT_TRUE(WaitFor([&] {
    first = SectorHex(lensa, 2).substr(0, workHeader.size());
    second = SectorHex(lensa, 3).substr(0, gameHeader.size());
    return first == workHeader && second == gameHeader;
  })) << "slot 0 " << first << "\n  built " << workHeader << "\nslot 1 " << second << "\n  built " << gameHeader;
  PumpFor(500);
  EXPECT_EQ(RefreshCounter::Count(), 1);

  // "Game"'s slot chosen as the mouse's profile button would, and run; the
  // mouse types the key itself.
  ASSERT_TRUE(CloseAndRunSlot(*g_world, 1));
  Notepad notepad;
  ASSERT_TRUE(notepad.Start() && notepad.Activate());
  const auto pressed = lensa.World().Do("memory vmlensa press 4 1");
  const auto released = lensa.World().Do("memory vmlensa press 4 0");
  ASSERT_TRUE(pressed.ok && released.ok);
  EXPECT_TRUE(WaitFor([&] { return notepad.Text() == "x"; })) << notepad.Text() << [&] {
    std::string t;
    for (const auto& l : pressed.lines) t += "\n" + l;
    for (const auto& l : lensa.World().Do("memory vmlensa state").lines) t += "\n" + l;
    char fg[128] = {};
    GetWindowTextA(GetForegroundWindow(), fg, 128);
    return t + "\nfront: " + fg;
  }();
  notepad.Close();
}

}  // namespace
}  // namespace vmtest
