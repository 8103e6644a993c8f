// A macro, resolution levels, a report rate and a scroll speed given through
// the programs: the real VelmarisII.exe over a ZEPHSIM world with its fresh
// Lensa09 gaming mouse, GearConsole.exe started from the tray menu; the user
// gives button 4 of "Game" the recorded macro "Type ab" in its dialog, sets
// two levels of 400 and 1600 and the report rate 500 on the pointer page and
// the vertical speed 8 on the scrolling page, and applies. The profile file,
// the header the mouse then runs and the macro in its memory are read, and
// the mouse itself plays the button into notepad. Every click, drag and key
// is real input; one world and one run of each program.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "DataLibTestUtil.h"
#include "KeystrokeSteps.h"
#include "LensaWorld.h"
#include "ProfileVault.h"
#include "ProgramStage.h"
#include "ProgramWindows.h"
#include "RealInput.h"
#include "VelmarisRun.h"
#include "WindowPixels.h"

namespace vmtest {
namespace {

constexpr int kApply = 1128, kPointerLink = 1002, kScrollingLink = 1004, kTaskCombo = 1017, kMacroCombo = 1140,
              kLevels = 1039, kSliderX = 1194, kRate500 = 1051, kVertical = 1219;
constexpr char kTypeAbGuid[] = "{6B1E0A10-0003-4C2D-9E11-000000000003}";

// The mouse's task list with the macro task, and the template of its profiles
// with the text settings of the pointer page.
SettingsWorld* const g_world = static_cast<SettingsWorld*>(::testing::AddGlobalTestEnvironment(
    new SettingsWorld([](LensaProgram& program) {
      keysteps::AddMacroTask(program);
      // Profiles are written over the model's "General" template, which
      // names the text settings they keep.
      datatest::EditFile(program.ModelFolder() + L"profiles\\General.xml", "<STRING guid=\"\"/>",
                         "<STRING guid=\"\" DPILevels=\"\" SetSeparateXY=\"\" GameModeResolutionPresetsX=\"\" "
                         "GameModeResolutionPresetsY=\"\" ReportRate=\"\"/>");
      // "Game" starts with two levels far apart, so that each thumb is
      // pressed where no other lies.
      datatest::EditFile(program.ModelFolder() + L"profiles\\Game.xml", "<STRING guid=\"\"/>",
                         "<STRING guid=\"\" DPILevels=\"2\" GameModeResolutionPresetsX=\"800,2400\" "
                         "GameModeResolutionPresetsY=\"800,2400\"/>");
    })));

HWND Window() { return g_world->window; }

void ChooseText(HWND combo, const std::wstring& text) { vmtest::ChooseText(combo, g_world->pid, text); }

// The bytes the onboard translator builds for the macro of that identifier
// on button 4 of a Lensa09 mouse.
std::vector<BYTE> BuiltMacro(const std::string& guid) {
  MacroList macros;
  macros.Load(MacroFilePath());
  const MacroEntry* macro = nullptr;
  if (!macros.Find(std::wstring(guid.begin(), guid.end()), &macro)) return {};
  CHandlerInfo handler;
  handler.name = L"Macro";
  handler.steps = MacroList::ReadMacroSteps(*macro);
  tDeviceFamily lensa;
  lensa.IsLensa09 = true;
  std::vector<BYTE> bytes(512);
  s_buttonvector entry{};
  const auto length = BuildMacro(lensa, handler, 3, Hardware, bytes.data(), bytes.size(), &entry, false, nullptr, nullptr);
  bytes.resize(static_cast<size_t>(length <= bytes.size() ? length : 0));
  return bytes;
}

TEST(Programs, AMacroLevelsRateAndScrollSpeedReachTheMouse) {
  // The mouse opened on the landing page, "Game" chosen; button 4, "Thumb
  // Front" (the fourth row), gets the macro.
  ASSERT_TRUE(keysteps::ToButton4OfGame(Window(), g_world->pid));
  ChooseText(WaitDescendant(Window(), kTaskCombo), L"Macro");
  HWND macros = WaitDescendant(Window(), kMacroCombo);
  ASSERT_TRUE(macros) << "no macro dialog";
  ChooseText(macros, L"Type ab");
  SaveLook(Window(), L"gearconsole_macro_dialog");
  // Two levels, 400 and 1600 (from 800 and 2400), and 500 reports a second.
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kPointerLink)));
  HWND levels = WaitDescendant(Window(), kLevels);
  ASSERT_TRUE(levels) << "no pointer page";
  ChooseText(levels, L"2");
  HWND sliderX = WaitDescendant(Window(), kSliderX);
  ASSERT_TRUE(DragThumb(sliderX, 200, 3200, 2400, 1600));
  ASSERT_TRUE(DragThumb(sliderX, 200, 3200, 800, 400));
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kRate500)));
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(Descendant(Window(), kRate500), BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  // The vertical scroll speed 8 (from the default 5).
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kScrollingLink)));
  HWND vertical = WaitDescendant(Window(), kVertical);
  ASSERT_TRUE(vertical) << "no scrolling page";
  ASSERT_TRUE(DragThumb(vertical, 1, 10, 5, 8));
  RefreshCounter refreshes;
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kApply)));
  std::string game;
  ASSERT_TRUE(WaitFor([&] {
    game = ReadFileBytes(GameFile());
    return game.find(kTypeAbGuid) != std::string::npos && game.find("VertScrollSpeed") != std::string::npos;
  })) << game;
  EXPECT_NE(game.find("GameModeResolutionPresetsX=\"400,1600\""), std::string::npos) << game;
  EXPECT_NE(game.find("ReportRate=\"500\""), std::string::npos) << game;
  EXPECT_NE(game.find("VertScrollSpeed=\"8\""), std::string::npos) << game;
  EXPECT_NE(game.find("Handler=\"Macro\""), std::string::npos) << game;
  ASSERT_TRUE(WaitFor([&] {
    PumpMessages();
    return RefreshCounter::Count() >= 1;
  }));
  // The event manager writes the profile into the mouse: levels 400 and 1600
  // in stored units (17, 68), report divisor 2, button 4 the address of the
  // macro the translator builds (the header and the macro's sector may be
  // written one after the other).
  const std::string built = HexText(BuiltMacro(kTypeAbGuid));
  ASSERT_FALSE(built.empty());
  std::string header, entry, code;
  unsigned sector = 0, word = 0;
  ASSERT_TRUE(WaitFor([&] {
    header = RunningHeaderHex(g_world->vm.lensa);
    if (header.size() < 2 * 78 || header.substr(8, 8) != "00110011" || header.substr(20, 8) != "00440044") return false;
    entry = header.substr(2 * 48, 6);
    sector = std::stoul(entry.substr(0, 2), nullptr, 16);
    word = std::stoul(entry.substr(2, 2), nullptr, 16);
    if (sector >= 0x7F) return false;
    code = SectorHex(g_world->vm.lensa, sector);
    return code.size() >= 4 * word + built.size() && code.substr(4 * word, built.size()) == built;
  })) << "header " << header << "\nbutton 4 " << entry << ", sector " << sector << " word " << word << ": " << code;
  EXPECT_EQ(header.substr(2 * 38, 2), "02") << header;
  // The mouse plays the macro itself into the program in front.
  Notepad notepad;
  ASSERT_TRUE(notepad.Start() && notepad.Activate());
  sim::World& world = g_world->vm.lensa.World();
  ASSERT_TRUE(world.Do("memory vmlensa press 4 1").ok);
  ASSERT_TRUE(world.Do("memory vmlensa press 4 0").ok);
  EXPECT_TRUE(WaitFor([&] { return notepad.Text() == "ab"; })) << notepad.Text();
  const auto played = world.Do("macro vmlensa 4 wait 10000");
  ASSERT_FALSE(played.lines.empty());
  EXPECT_EQ(played.lines.back(), "macro ended=end");
  notepad.Close();
}

}  // namespace
}  // namespace vmtest
