// Profiles carried between the two gaming mice that share a profile format,
// the older family's (model 1000086, vmolder.sim) and the Lensa09 (1000093,
// vmlensa.sim), both plugged into one ZEPHSIM world under the real
// VelmarisII.exe, through GearConsole.exe's profile list and the real
// ProfileDump.exe. Each way: button 4 of one mouse's "Game" given the macro
// "Type ab" and applied, "Game" exported, the macro taken out of the user's
// macro file (as on another computer), the file imported into the other
// mouse: listed there, converted for its model, the macro merged back with
// its events; the imported profile saved to that mouse's first slot, which
// then types "ab" itself. Every click and key is real input; one world and
// one run of each program.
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

constexpr wchar_t kOlderModel[] = L"1000086", kOlderName[] = L"Older Gaming Mouse",
                  kLensaName[] = L"Lensa Gaming Mouse";

// The older model's folder made as the Lensa09's (the same buttons, profiles
// and tasks, the macro task among them) under its own model and name; each
// model keeps its "General" template as the installation ships it, with
// the device parameters of its kind.
void StageBothModels(LensaProgram& program) {
  AddMacroTask(program);
  PutProfileDump(program);
  const std::wstring lensa = program.ModelFolder();
  const std::wstring older = program.program.installation->Root() + L"Devices\\PointingDevice\\" + kOlderModel + L"\\";
  for (const wchar_t* stale : {L"Gaming.xml", L"Productivity.xml"}) DeleteFileW((older + L"profiles\\" + stale).c_str());
  const std::string shipped = datatest::ReadBytes(older + L"profiles\\General.xml");
  datatest::CopyTree(lensa, older);
  datatest::WriteBytes(older + L"profiles\\General.xml", shipped);
  for (const wchar_t* file :
       {L"DeviceDescription.xml", L"ProfileIndependent.xml", L"profiles\\Game.xml", L"profiles\\Work.xml"})
    datatest::EditFile(older + file, "1000093", "1000086");
  datatest::EditFile(older + L"DeviceDescription.xml", Narrow(kLensaName), Narrow(kOlderName));
}

// The older mouse plugged beside the Lensa09 once the event manager has
// taken that, until it takes this one's buttons too.
void PlugTheOlderMouse(LensaWorld& lensa) {
  ASSERT_TRUE(lensa.World().Load("vmolder.sim"));
  ASSERT_TRUE(lensa.World().Do("plug vmolder").ok);
  ASSERT_TRUE(WaitFor([&] { return lensa.Watched(4, "vmolder"); })) << "the older mouse's button 4 not taken";
}

SettingsWorld* const g_world = static_cast<SettingsWorld*>(
    ::testing::AddGlobalTestEnvironment(new SettingsWorld(StageBothModels, PlugTheOlderMouse)));

HWND Window() { return g_world->window; }
DWORD Pid() { return g_world->pid; }

// An attribute's value in the first element of that tag in a profile's
// text; "<none>" without.
std::string Attribute(const std::string& profile, const std::string& tag, const std::string& name) {
  const size_t element = profile.find("<" + tag + " ");
  const size_t end = element == std::string::npos ? element : profile.find('>', element);
  const size_t at = end == std::string::npos ? end : profile.find(" " + name + "=\"", element);
  if (at == std::string::npos || at > end) return "<none>";
  const size_t from = at + name.size() + 3;
  return profile.substr(from, profile.find('"', from) - from);
}

// On the mouse of that name (from any page): button 4 of "Game" given the
// macro "Type ab" and applied, until the mouse's user copy of "Game" has it;
// then "Game" exported from its profile list into `file` (the exported text
// in `exported`), and the macro taken out of the user's macro file (as on
// another computer). The exported file's path.
std::wstring MacroOnGameExported(const std::wstring& mouse, const std::wstring& model, const std::wstring& file,
                                 std::string& exported) {
  std::wstring carried;
  [&] {
    ASSERT_TRUE(ToTheLandingPage(Window())) << "no landing page";
    ASSERT_TRUE(ToButton4OfGame(Window(), Pid(), mouse));
    ASSERT_NO_FATAL_FAILURE(MacroOnButton4Applied(Window(), Pid(), model));
    std::wstring path;
    ASSERT_TRUE(ExportProfile(Window(), Pid(), L"Game", file, path, exported));
    EXPECT_EQ(Attribute(exported, "Device", "Model"), Narrow(model)) << exported;
    EXPECT_NE(exported.find("name=\"Type ab\" guid=\"" + std::string(kTypeAbGuid) + "\""), std::string::npos)
        << exported;
    const std::string local = ReadFileBytes(MacroFilePath());
    const std::string typeAb = MacroElement(local, kTypeAbGuid);
    ASSERT_FALSE(typeAb.empty()) << local;
    std::string without = local;
    without.erase(without.find(typeAb), typeAb.size());
    WriteFileBytes(MacroFilePath(), without);
    carried = path;
  }();
  return carried;
}

// The mouse of that name opened from the landing page; the file imported
// from its profile list.
::testing::AssertionResult ImportInto(const std::wstring& mouse, const std::wstring& path) {
  HWND devices = ToTheLandingPage(Window());
  if (!devices) return ::testing::AssertionFailure() << "no landing page";
  if (auto clicked = ClickRow(devices, Pid(), mouse, 0, 40, true); !clicked) return clicked;
  if (!WaitDescendant(Window(), kProfileBox)) return ::testing::AssertionFailure() << Narrow(mouse) << " did not open";
  return ImportProfile(Window(), Pid(), path);
}

// The program's box with that text, answered with its OK.
void ToldAndAnswered(const std::wstring& text) {
  HWND box = WaitProgramBox(Pid());
  ASSERT_TRUE(box) << "not told" << WindowsInFront(Pid());
  EXPECT_EQ(BoxText(box), text);
  ASSERT_TRUE(ClickControl(GetDlgItem(box, IDOK)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));
}

struct Expected {
  const char* tag;
  const char* name;
  const char* value;
};

// The imported profile in the user folder of its new model: the attributes
// as expected, the macro on button 4 and the macro block gone; the macro
// back in the user's macro file with its events.
void ExpectImported(const std::wstring& name, const std::wstring& model, std::initializer_list<Expected> expected) {
  const std::wstring imported = UserDeviceFile(L"profiles\\" + name + L".xml", model);
  ASSERT_FALSE(imported.empty()) << Narrow(name) << " not in the folder of " << Narrow(model);
  const std::string profile = ReadFileBytes(imported);
  for (const Expected& e : expected) EXPECT_EQ(Attribute(profile, e.tag, e.name), e.value) << e.name << ": " << profile;
  EXPECT_EQ(profile.find("<macros>"), std::string::npos) << profile;
  EXPECT_NE(ButtonElement(profile, 4).find(kTypeAbGuid), std::string::npos) << profile;
  const std::string merged = MacroElement(ReadFileBytes(MacroFilePath()), kTypeAbGuid);
  EXPECT_NE(merged.find("name=\"Type ab\""), std::string::npos) << merged;
  EXPECT_NE(merged.find("<event type=\"keydown\" makecode=\"48\" vkey=\"66\" flags=\"0\"/>"), std::string::npos)
      << "the macro's events came with it: " << merged;
}

// The Lensa09's "Game" (levels up to 5700 from its template) carried into
// the older mouse: the box telling that its levels were rebuilt, the
// profile listed, converted for the older model (no angle snapping, no DPI
// step, the levels above 3200 dropped); "Lensa" saved to the older mouse's
// first slot, which then plays the macro. (Before the other case, which
// closes the programs.)
// The imported profile the current one, as the profile box shows, and on
// the pointer page: the number of levels it offers and whether it offers
// angle snapping (unchecked).
void ExpectPointerPage(const std::wstring& profile, const std::wstring& levels, bool angleSnapping) {
  constexpr int kPointerLink = 1002, kLevels = 1039, kAngleSnapping = 1161;
  HWND box = WaitDescendant(Window(), kProfileBox);
  ASSERT_TRUE(box) << "no profile box";
  EXPECT_EQ(WindowText(box), profile);
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kPointerLink)));
  HWND combo = WaitDescendant(Window(), kLevels);
  ASSERT_TRUE(combo) << "no pointer page";
  EXPECT_TRUE(WaitFor([&] { return WindowText(combo) == levels; })) << Narrow(WindowText(combo));
  HWND snapping = GetDlgItem(GetParent(combo), kAngleSnapping);
  ASSERT_TRUE(snapping) << "no angle snapping box";
  EXPECT_EQ(IsWindowVisible(snapping) != FALSE, angleSnapping);
  EXPECT_EQ(SendMessageW(snapping, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

// What the older mouse runs and how its button 4's macro went, for a
// failure's message.
std::string WhatTheMousePlayed() {
  std::string out;
  for (const char* request : {"memory vmolder state", "macro vmolder 4"}) {
    const auto answer = g_world->vm.lensa.World().Ask(request);
    out += std::string("\n") + request + " -> " + answer.status;
    for (const std::string& line : answer.lines) out += "; " + line;
  }
  return out;
}

// A Lensa09 profile as the installation ships it, never saved over its
// template and so without the device parameters, cannot be converted for
// the older mouse: the import is told as failed and what the converter left
// goes again, so that the older mouse opens after a restart without a box
// about it. (First: the other cases close the programs.)
TEST(CrossModel, AProfileThatCannotBeConvertedIsToldAndLeavesNothingBehind) {
  wchar_t documents[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)));
  const std::wstring outside = std::wstring(documents) + L"\\Shipped.xml";
  ASSERT_TRUE(WriteFileBytes(outside, ReadFileBytes(g_world->vm.ModelFolder() + L"profiles\\Work.xml")));
  ASSERT_TRUE(ImportInto(kOlderName, outside));
  ASSERT_NO_FATAL_FAILURE(ToldAndAnswered(L"The profile could not be imported."));
  const RemoteList rows(WaitDescendant(Window(), kProfileList, WC_LISTVIEWW), Pid());
  EXPECT_LT(rows.Find(L"Shipped", 1), 0) << "listed";
  EXPECT_EQ(UserDeviceFile(L"profiles\\Shipped.xml", kOlderModel), L"") << "left in the older mouse's folder";
  const std::wstring map = UserDeviceFile(L"profilemap.xml", kOlderModel);
  ASSERT_FALSE(map.empty());
  EXPECT_EQ(ReadFileBytes(map).find("Name=\"Shipped\""), std::string::npos) << ReadFileBytes(map);

  // Started again, the older mouse opens with nothing to tell.
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kCancel)));
  ASSERT_TRUE(WaitFor([] { return !IsWindow(Window()); }));
  ASSERT_TRUE(g_world->Reopen()) << "no settings window again";
  HWND devices = WaitDescendant(Window(), kDeviceList, WC_LISTVIEWW);
  ASSERT_TRUE(devices) << "no landing page";
  ASSERT_TRUE(ClickRow(devices, Pid(), kOlderName, 0, 40, true));
  ASSERT_TRUE(WaitDescendant(Window(), kProfileBox)) << "the older mouse did not open" << WindowsInFront(Pid());
  ASSERT_TRUE(WaitFor([&] { return Descendant(Window(), kApply) != nullptr; }));
  EXPECT_EQ(ProgramBox(Pid()), nullptr) << "told at the open" << WindowsInFront(Pid());
}

TEST(CrossModel, ALensa09ProfileWithItsMacroImportedIntoTheOlderMouseAndPlayedByIt) {
  std::string exported;
  const std::wstring carried = MacroOnGameExported(kLensaName, L"1000093", L"Lensa.xml", exported);
  ASSERT_FALSE(carried.empty());
  EXPECT_EQ(Attribute(exported, "STRING", "GameModeResolutionPresetsX"), "800,1600,3200,5700") << exported;
  ASSERT_TRUE(ImportInto(kOlderName, carried)) << Narrow(carried);
  ASSERT_NO_FATAL_FAILURE(ToldAndAnswered(L"The profile's resolution levels were rebuilt."));
  const RemoteList rows(WaitDescendant(Window(), kProfileList, WC_LISTVIEWW), Pid());
  ASSERT_TRUE(WaitFor([&] { return rows.Find(L"Lensa", 1) >= 0; })) << "the imported profile is not listed";

  // Converted for the older model: no angle snapping, no DPI step, the
  // levels above 3200 dropped.
  ExpectImported(L"Lensa", kOlderModel,
                 {{"Device", "Model", "1000086"},
                  {"INT", "SupportAngleSnapping", "0"},
                  {"INT", "AngleSnapping", "0"},
                  {"STRING", "DPIInterval", "0"},
                  {"STRING", "GameModeResolutionPresetsX", "800,1600,3200"},
                  {"STRING", "GameModeResolutionPresetsY", "800,1600,3200"},
                  {"STRING", "DPILevels", "3"}});

  ASSERT_NO_FATAL_FAILURE(ExpectPointerPage(L"Lensa", L"3", false));

  ASSERT_TRUE(SaveToTheFirstSlot(Window(), Pid(), L"Lensa", 1));
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kApply)));
  ASSERT_TRUE(WaitInTheFirstSlot(L"Lensa", kOlderModel)) << "Lensa is not in the older mouse's first slot";
  // The event manager activates "Lensa" on the older mouse: the mouse runs
  // the first slot, then a copy of its header whose macro buttons are plain
  // ones while the profile is written to its RAM, and last that RAM profile
  // from address 0:0, button 4 the address of a macro (the older family's
  // entries from byte 23 of the header), which the mouse plays itself. A
  // press before that last step is a plain button.
  std::string state, entry;
  ASSERT_TRUE(WaitFor([&] {
    state = g_world->vm.lensa.World().Do("memory vmolder state").lines.at(0);
    const Fields fields = Parse(state);
    if (Text(fields, "running") != "ram" || Value(fields, "word") != 0) return false;
    const std::string header = RunningHeaderHex(g_world->vm.lensa, "vmolder");
    entry = header.size() >= 2 * 35 ? header.substr(2 * 32, 6) : std::string();
    return !entry.empty() && std::stoul(entry.substr(0, 2), nullptr, 16) < 0x7F;
  })) << state << ", button 4 of the older mouse runs " << entry;
  Notepad notepad;
  ASSERT_TRUE(notepad.Start() && notepad.Activate());
  ASSERT_TRUE(PlayButton4(g_world->vm.lensa, "vmolder"));
  EXPECT_TRUE(WaitFor([&] { return notepad.Text() == "ab"; })) << notepad.Text() << WhatTheMousePlayed();
  notepad.Close();
}

TEST(CrossModel, AnOlderMousesProfileWithItsMacroImportedIntoTheLensa09AndPlayedByIt) {
  std::string exported;
  const std::wstring carried = MacroOnGameExported(kOlderName, kOlderModel, L"Older.xml", exported);
  ASSERT_FALSE(carried.empty());
  ASSERT_TRUE(ImportInto(kLensaName, carried)) << Narrow(carried);
  HWND profiles = WaitDescendant(Window(), kProfileList, WC_LISTVIEWW);
  const RemoteList rows(profiles, Pid());
  ASSERT_TRUE(WaitFor([&] { return rows.Find(L"Older", 1) >= 0; }))
      << "the imported profile is not listed" << WindowsInFront(Pid());
  EXPECT_EQ(UserDeviceFile(L"profiles\\Older.xml", kOlderModel), L"") << "imported into the older mouse";

  // Converted for the Lensa09: angle snapping supported and off, the DPI
  // step 100, the levels as they were.
  ExpectImported(L"Older", L"1000093",
                 {{"Device", "Model", "1000093"},
                  {"INT", "SupportAngleSnapping", "1"},
                  {"INT", "AngleSnapping", "0"},
                  {"STRING", "DPIInterval", "100"},
                  {"STRING", "GameModeResolutionPresetsX", "400,800,1600,3200"},
                  {"STRING", "DPILevels", "4"}});

  // "Older" saved to the Lensa09's first slot and applied; with that slot
  // running, the programs closed, the Lensa09 types the macro itself.
  ASSERT_NO_FATAL_FAILURE(ExpectPointerPage(L"Older", L"4", true));

  ASSERT_TRUE(SaveToTheFirstSlot(Window(), Pid(), L"Older", 1));
  ASSERT_TRUE(ClickControl(WaitDescendant(Window(), kApply)));
  ASSERT_TRUE(WaitInTheFirstSlot(L"Older")) << "Older is not in the Lensa09's first slot";
  ASSERT_TRUE(CloseAndRunSlot(*g_world, 0));
  Notepad notepad;
  ASSERT_TRUE(notepad.Start() && notepad.Activate());
  ASSERT_TRUE(PlayButton4(g_world->vm.lensa));
  EXPECT_TRUE(WaitFor([&] { return notepad.Text() == "ab"; })) << notepad.Text();
  notepad.Close();
}

}  // namespace
}  // namespace vmtest
