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
#include <shlobj.h>

#include <string>

#include "DataLibTestUtil.h"
#include "DesktopKit.h"
#include "KeystrokeSteps.h"
#include "LensaWorld.h"
#include "OnboardSteps.h"
#include "ProfileVault.h"
#include "ProgramStage.h"
#include "ProgramWindows.h"
#include "RealInput.h"
#include "RemoteList.h"
#include "Settings.h"
#include "VelmarisRun.h"
#include "WindowPixels.h"

namespace vmtest {
namespace {

using namespace keysteps;
using zephtest::RemoteList;

constexpr int kMacroCombo = 1140, kImport = 1096, kExport = 1097;
constexpr char kTypeAbGuid[] = "{6B1E0A10-0003-4C2D-9E11-000000000003}";

// The mouse's task list with the macro task; the profile converter and the
// parser library it loads beside the settings program, as installed.
SettingsWorld* const g_world = static_cast<SettingsWorld*>(::testing::AddGlobalTestEnvironment(
    new SettingsWorld([](LensaProgram& program) {
      AddMacroTask(program);
      for (const wchar_t* file : {L"ProfileDump.exe", L"ornutb.dll"})
        ASSERT_TRUE(CopyFileW((ProductDir() + file).c_str(), (program.program.stage->ProgramDir() + file).c_str(),
                              FALSE));
    })));

HWND Window() { return g_world->window; }
DWORD Pid() { return g_world->pid; }

// The element of the macro with that identifier in a macro file's text, up
// to its end tag; empty without.
std::string MacroElement(const std::string& file, const std::string& guid) {
  const size_t at = file.find("guid=\"" + guid + "\"");
  if (at == std::string::npos) return {};
  const size_t from = file.rfind("<macro ", at), to = file.find("</macro>", at);
  return to == std::string::npos ? std::string() : file.substr(from, to + 8 - from);
}

// The file dialog the settings program opens from the profile list: a
// dialog of its process with a file-name box.
HWND FileDialog() {
  HWND dialog = nullptr;
  WaitFor([&] {
    for (HWND w : TopLevelWindows(Pid(), true)) {
      wchar_t cls[16] = {};
      GetClassNameW(w, cls, 16);
      if (wcscmp(cls, L"#32770") == 0 && FileNameBox(w)) dialog = w;
    }
    return dialog != nullptr;
  });
  return dialog;
}

// The settings program's windows in front, with their texts (a box's
// message), for a failure's message.
std::string WindowsInFront() {
  std::string out;
  for (HWND w : TopLevelWindows(Pid(), true)) {
    out += "\n[" + Narrow(WindowText(w)) + "]";
    EnumChildWindows(w, [](HWND c, LPARAM p) -> BOOL {
      wchar_t cls[32] = {};
      GetClassNameW(c, cls, 32);
      if (_wcsicmp(cls, L"Static") == 0) *reinterpret_cast<std::string*>(p) += " " + Narrow(WindowText(c));
      return TRUE;
    }, reinterpret_cast<LPARAM>(&out));
  }
  return out;
}

// The file of that name in a folder of the user's documents; empty when
// there is none.
std::wstring InDocuments(const std::wstring& name) {
  wchar_t documents[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents);
  return FileInSubfolder(std::wstring(documents) + L"\\", name);
}

// A click on the profile list's row of that profile.
::testing::AssertionResult ClickProfileRow(HWND list, const std::wstring& name) {
  const RemoteList rows(list, Pid());
  if (!WaitFor([&] { return rows.Find(name, 1) >= 0; })) return ::testing::AssertionFailure() << "no row";
  RECT row = rows.ItemRect(rows.Find(name, 1));
  MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&row), 2);
  return ClickControl(list, {.at = POINT{40, (row.top + row.bottom) / 2}});
}

TEST(Transfer, AProfileWithItsMacroOutAndBackInAndPlayedByTheMouse) {
  // Button 4 of "Game", "Thumb Front" (the fourth row), gets the macro.
  ASSERT_TRUE(ToButton4OfGame(Window(), Pid()));
  ChooseText(WaitDescendant(Window(), kTaskCombo), Pid(), L"Macro");
  HWND macros = WaitDescendant(Window(), kMacroCombo);
  ASSERT_TRUE(macros) << "no macro dialog";
  ChooseText(macros, Pid(), L"Type ab");
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kApply)));
  std::string game;
  ASSERT_TRUE(WaitFor([&] { return (game = ReadFileBytes(GameFile())).find(kTypeAbGuid) != std::string::npos; }))
      << game;

  // Exported from the profile list to a file outside, in the folder the
  // save dialog opens on (a sub-folder of the user's documents).
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kProfileListLink)));
  HWND profiles = WaitDescendant(Window(), kProfileList, WC_LISTVIEWW);
  ASSERT_TRUE(profiles) << "no profile list";
  ASSERT_TRUE(ClickProfileRow(profiles, L"Game"));
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kExport)));
  HWND save = FileDialog();
  ASSERT_TRUE(save) << "no save dialog";
  ASSERT_TRUE(GiveFileName(save, L"Traveller.xml")) << Narrow(WindowText(save));
  std::string exported;
  std::wstring carried;
  ASSERT_TRUE(WaitFor([&] {
    carried = InDocuments(L"Traveller.xml");
    exported = carried.empty() ? std::string() : ReadFileBytes(carried);
    return exported.size() > 9 && exported.compare(exported.size() - 9, 9, "</Source>") == 0;
  })) << "nothing exported: " << exported << WindowsInFront();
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
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kImport)));
  HWND open = FileDialog();
  ASSERT_TRUE(open) << "no open dialog";
  ASSERT_TRUE(GiveFileName(open, carried)) << Narrow(carried);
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
  ASSERT_TRUE(WaitFor([&] {
    const std::wstring map = UserDeviceFile(L"profilemap.xml");
    const std::string text = map.empty() ? std::string() : ReadFileBytes(map);
    const size_t at = text.find("Name=\"Traveller\"");
    return at != std::string::npos && text.substr(text.rfind("<profile", at), 120).find("Index=\"1\"") != std::string::npos;
  })) << "Traveller is not in the first slot";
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
