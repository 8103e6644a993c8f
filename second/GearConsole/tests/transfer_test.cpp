// A profile carried out and back in through the profile list's Export and
// Import, with the real ProfileDump.exe beside GearConsole.exe, the real
// VelmarisII.exe over a ZEPHSIM world with its fresh Lensa09 gaming mouse:
// button 4 of "Game" given the macro "Type ab" and applied, "Game" exported
// to a file in the user's documents, the macro taken out of the user's macro
// file (as on another computer), the file imported back as "Traveller": the profile
// listed, the macro back in the macro file with its events, "Traveller"
// saved to the mouse's first slot; the mouse then types "ab" itself. Every
// click and key is real input; one world and one run of each program.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "DataLibTestUtil.h"
#include "KeystrokeSteps.h"
#include "LensaWorld.h"
#include "OnboardSteps.h"
#include "ProfileVault.h"
#include "ProgramWindows.h"
#include "RealInput.h"
#include "RemoteList.h"
#include "Settings.h"
#include "TransferSteps.h"

namespace vmtest {
namespace {

using namespace keysteps;
using zephtest::RemoteList;

// The mouse's task list with the macro task; the profile converter beside
// the settings program.
SettingsWorld* const g_world = static_cast<SettingsWorld*>(::testing::AddGlobalTestEnvironment(
    new SettingsWorld([](LensaProgram& program) {
      AddMacroTask(program);
      PutProfileDump(program);
    })));

HWND Window() { return g_world->window; }
DWORD Pid() { return g_world->pid; }

TEST(Transfer, AProfileWithItsMacroOutAndBackInAndPlayedByTheMouse) {
  // Button 4 of "Game", "Thumb Front" (the fourth row), gets the macro.
  ASSERT_TRUE(ToButton4OfGame(Window(), Pid()));
  ASSERT_NO_FATAL_FAILURE(MacroOnButton4Applied(Window(), Pid()));

  // Exported from the profile list to a file outside, in the folder the
  // save dialog opens on (a sub-folder of the user's documents).
  std::string exported;
  std::wstring carried;
  ASSERT_TRUE(ExportProfile(Window(), Pid(), L"Game", L"Traveller.xml", carried, exported));
  EXPECT_NE(exported.find("\r\n<macros>"), std::string::npos) << exported;
  const std::string local = ReadFileBytes(MacroFilePath());
  const std::string typeAb = MacroElement(local, kTypeAbGuid);
  ASSERT_FALSE(typeAb.empty()) << local;
  EXPECT_NE(exported.find("name=\"Type ab\" guid=\"" + std::string(kTypeAbGuid) + "\""), std::string::npos)
      << exported;
  EXPECT_EQ(exported.find("name=\"Fire\""), std::string::npos) << "only the macros the profile uses";

  // The macro gone from this computer's macro file; the file imported back.
  std::string without = local;
  without.erase(without.find(typeAb), typeAb.size());
  WriteFileBytes(MacroFilePath(), without);
  ASSERT_TRUE(ImportProfile(Window(), Pid(), carried)) << Narrow(carried);
  HWND profiles = WaitDescendant(Window(), kProfileList, WC_LISTVIEWW);
  const RemoteList rows(profiles, Pid());
  ASSERT_TRUE(WaitFor([&] { return rows.Find(L"Traveller", 1) >= 0; })) << "the imported profile is not listed";
  const std::wstring imported = UserDeviceFile(L"profiles\\Traveller.xml");
  ASSERT_FALSE(imported.empty());
  const std::string inProfiles = ReadFileBytes(imported);
  EXPECT_EQ(inProfiles.find("<macros>"), std::string::npos) << inProfiles;
  EXPECT_NE(ButtonElement(inProfiles, 4).find(kTypeAbGuid), std::string::npos) << inProfiles;
  const std::string merged = MacroElement(ReadFileBytes(MacroFilePath()), kTypeAbGuid);
  EXPECT_NE(merged.find("name=\"Type ab\""), std::string::npos) << merged;
  EXPECT_NE(merged.find("<event type=\"keydown\" makecode=\"48\" vkey=\"66\" flags=\"0\"/>"), std::string::npos)
      << "the macro's events came with it: " << merged;

  // "Traveller" saved to the mouse's first slot and applied; with that slot
  // running, the programs closed, the mouse types the macro itself.
  ASSERT_TRUE(SaveToTheFirstSlot(Window(), Pid(), L"Traveller", 1));
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kApply)));
  ASSERT_TRUE(WaitInTheFirstSlot(L"Traveller")) << "Traveller is not in the first slot";
  ASSERT_TRUE(CloseAndRunSlot(*g_world, 0));
  LensaWorld& lensa = g_world->vm.lensa;
  Notepad notepad;
  ASSERT_TRUE(notepad.Start() && notepad.Activate());
  ASSERT_TRUE(PlayButton4(lensa));
  EXPECT_TRUE(WaitFor([&] { return notepad.Text() == "ab"; })) << notepad.Text();
  notepad.Close();
}

}  // namespace
}  // namespace vmtest
