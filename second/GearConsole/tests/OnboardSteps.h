// What the tests of GearConsole.exe that end at the mouse's own memory
// share: a profile saved to the mouse and moved to its first slot in the
// onboard memory manager, and the programs closed with a slot of the mouse
// then run as its profile button would run it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "KeystrokeSteps.h"
#include "ProgramWindows.h"
#include "RemoteList.h"
#include "VelmarisRun.h"
#include "WindowPixels.h"

namespace vmtest::keysteps {

constexpr int kProfileListLink = 1130, kProfileList = 1191, kOnboardManager = 1091, kAllProfiles = 1106,
              kMouseProfiles = 1107, kSaveToMouse = 1108, kMoveUp = 1109;

// From any page of the mouse: the profile list's memory manager, where the
// profile `name` is saved to the mouse behind the `kept` profiles it holds,
// named in their slots' order by `held` (the installation puts "Game"
// on the mouse), and moved up to the first slot; OK. `shot`, when not
// empty, is where the manager's picture goes before OK.
inline ::testing::AssertionResult SaveToTheFirstSlot(HWND window, DWORD pid, const std::wstring& name, int kept,
                                                     const std::wstring& shot = {},
                                                     const std::vector<std::wstring>& held = {L"Game"}) {
  using ::testing::AssertionFailure;
  if (auto clicked = ClickControl(WaitDescendant(window, kProfileListLink)); !clicked) return clicked;
  if (auto clicked = ClickControl(WaitDescendant(window, kOnboardManager)); !clicked) return clicked;
  HWND manager = WaitForWindow(pid, L"Onboard Memory Manager");
  if (!manager) return AssertionFailure() << "no memory manager";
  HWND all = WaitDescendant(manager, kAllProfiles, WC_LISTVIEWW);
  HWND onMouse = WaitDescendant(manager, kMouseProfiles, WC_LISTVIEWW);
  if (!all || !onMouse) return AssertionFailure() << "no lists in the memory manager";
  zephtest::RemoteList allRows(all, pid), mouseRows(onMouse, pid);
  if (static_cast<size_t>(kept) != held.size())
    return AssertionFailure() << kept << " kept, " << held.size() << " named";
  const auto heldAsNamed = [&] {
    for (int i = 0; i < kept; ++i)
      if (mouseRows.Text(i, 2) != held[static_cast<size_t>(i)]) return false;
    return true;
  };
  if (!WaitFor([&] { return mouseRows.Count() == kept && heldAsNamed() && allRows.Find(name, 0) >= 0; }))
    return AssertionFailure() << mouseRows.Count() << " on the mouse, the first "
                              << Narrow(mouseRows.Count() > 0 ? mouseRows.Text(0, 2) : L"") << ", " << Narrow(name)
                              << " at " << allRows.Find(name, 0);
  if (auto clicked = ClickRow(all, pid, name, 0, 12); !clicked) return clicked;
  if (!WaitFor([&] { return IsWindowEnabled(Descendant(manager, kSaveToMouse)) != FALSE; }))
    return AssertionFailure() << "Save to mouse stays disabled";
  if (auto clicked = ClickControl(Descendant(manager, kSaveToMouse)); !clicked) return clicked;
  if (!WaitFor([&] { return mouseRows.Count() == kept + 1 && mouseRows.Text(kept, 2) == name; }))
    return AssertionFailure() << Narrow(name) << " not saved to the mouse";
  for (int i = 0; i < kept; ++i)
    if (auto clicked = ClickControl(Descendant(manager, kMoveUp)); !clicked) return clicked;
  if (!WaitFor([&] { return mouseRows.Text(0, 2) == name; })) return AssertionFailure() << "not moved up";
  if (!shot.empty()) {
    WaitPainted(manager);
    WindowPixels(manager, WindowPixels::FromScreen{}).Save(shot);
  }
  if (auto clicked = ClickControl(Descendant(manager, IDOK)); !clicked) return clicked;
  if (!WaitFor([&] { return !IsWindow(manager); })) return AssertionFailure() << "the manager stays";
  return ::testing::AssertionSuccess();
}

// The programs closed (the settings window before the event manager, so
// that the driver's last client ends as it should: the event manager would
// put its own profile into the mouse's RAM once it sees the slot change),
// then the mouse's slot `slot` run as its profile button would run it.
inline ::testing::AssertionResult CloseAndRunSlot(SettingsWorld& world, int slot) {
  using ::testing::AssertionFailure;
  HANDLE settings = OpenProcess(SYNCHRONIZE, FALSE, world.pid);
  if (!settings) return AssertionFailure() << "no settings process";
  PostMessageW(world.window, WM_CLOSE, 0, 0);
  const DWORD ended = WaitForSingleObject(settings, kLongWaitMs);
  CloseHandle(settings);
  if (ended != WAIT_OBJECT_0) return AssertionFailure() << "the settings window stays";
  CloseRun(world.vm.run);
  LensaWorld& lensa = world.vm.lensa;
  if (!lensa.World().Do("memory vmlensa boot " + std::to_string(slot)).ok ||
      !lensa.World().Do("memory vmlensa reboot").ok)
    return AssertionFailure() << "the mouse did not reboot";
  std::string state;
  if (!WaitFor([&] {
        state = lensa.World().Do("memory vmlensa state").lines.at(0);
        const Fields fields = Parse(state);
        return Text(fields, "running") == "slot" && Value(fields, "slot") == static_cast<ULONGLONG>(slot);
      }))
    return AssertionFailure() << state << " entry 4: " << RunningEntry4(lensa);
  return ::testing::AssertionSuccess();
}

}  // namespace vmtest::keysteps
