// A keystroke given to button 4 of the gaming mouse's "Game" in
// GearConsole.exe, as the user gives it with real input, and the mouse
// playing it: each step answers whether it went and what it found, so that
// the keystroke test asserts on the answers and the run command's older-line
// step prints them.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "DataLibTestUtil.h"
#include "LensaWorld.h"
#include "ProgramWindows.h"
#include "RealInput.h"
#include "RemoteList.h"

namespace vmtest::keysteps {

constexpr int kApply = 1128, kCancel = 10010, kHome = 1007, kProfileBox = 1009, kButtonsLink = 1000,
              kDeviceList = 1116, kButtonList = 1214, kTaskCombo = 1017, kKeystrokeEdit = 1085;

// The window on its landing page (Home clicked unless it is there); its list.
inline HWND ToTheLandingPage(HWND window) {
  HWND list = Descendant(window, kDeviceList, WC_LISTVIEWW);
  if (!list && !ClickControl(WaitDescendant(window, kHome))) return nullptr;
  return list ? list : WaitDescendant(window, kDeviceList, WC_LISTVIEWW);
}

// A click (or two) at x in the row of a list of the program whose column
// holds the text, once there is one.
inline ::testing::AssertionResult ClickRow(HWND list, DWORD pid, const std::wstring& text, int column, int x,
                                           bool twice = false) {
  const zephtest::RemoteList rows(list, pid);
  if (!WaitFor([&] { return rows.Find(text, column) >= 0; }))
    return ::testing::AssertionFailure() << "no row " << Narrow(text);
  RECT row = rows.ItemRect(rows.Find(text, column));
  MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&row), 2);
  return ClickControl(list, {.at = POINT{x, (row.top + row.bottom) / 2}, .twice = twice});
}

// From the landing page of the settings window (of process pid): the mouse
// (the first row, or the one of that name) opened by a double click, "Game"
// chosen, the button page by its link, button 4 selected.
inline ::testing::AssertionResult ToButton4OfGame(HWND window, DWORD pid, const std::wstring& device = {}) {
  using ::testing::AssertionFailure;
  HWND list = WaitDescendant(window, kDeviceList, WC_LISTVIEWW);
  if (!list) return AssertionFailure() << "no landing page";
  if (auto clicked = device.empty() ? ClickControl(list, {.at = POINT{40, 12}, .twice = true})
                                    : ClickRow(list, pid, device, 0, 40, true);
      !clicked)
    return clicked;
  HWND box = WaitDescendant(window, kProfileBox);
  if (!box) return AssertionFailure() << "the mouse did not open";
  if (auto chosen = ChooseEntry(box, pid, 0); !chosen) return chosen;  // "Game", first of the sorted names
  HWND link = WaitDescendant(window, kButtonsLink);
  if (!link) return AssertionFailure() << "no link to the button page";
  if (auto clicked = ClickControl(link); !clicked) return clicked;
  HWND buttons = WaitDescendant(window, kButtonList, WC_LISTVIEWW);
  if (!buttons) return AssertionFailure() << "no button page";
  // Row 0 clicked, then down to the fourth row, "Thumb Front" (button 4).
  if (auto clicked = ClickControl(buttons, {.at = POINT{30, 8}}); !clicked) return clicked;
  for (int i = 0; i < 3; ++i) PressKey(VK_DOWN);
  if (!WaitFor([&] { return ListView_GetNextItem(buttons, -1, LVNI_SELECTED) == 3; }))
    return AssertionFailure() << "button 4 is not selected";
  return ::testing::AssertionSuccess();
}

// The same, then the keystroke task chosen and its box clicked (edit).
inline ::testing::AssertionResult ToTheKeystrokeBox(HWND window, DWORD pid, HWND& edit) {
  using ::testing::AssertionFailure;
  if (auto reached = ToButton4OfGame(window, pid); !reached) return reached;
  HWND tasks = WaitDescendant(window, kTaskCombo);
  if (!tasks) return AssertionFailure() << "no task list";
  if (auto chosen = ChooseEntry(tasks, pid, 0); !chosen) return chosen;  // "Keystroke", first of the sorted tasks
  edit = WaitDescendant(window, kKeystrokeEdit, L"Edit");
  if (!edit) return AssertionFailure() << "no keystroke dialog";
  return ClickControl(edit);
}

// The mouse's task list given the macro task, before the world starts.
inline void AddMacroTask(LensaProgram& program) {
  datatest::EditFile(program.ModelFolder() + L"handlers.xml", "</Handlers>",
                     "<Handler Name=\"Macro\" Class=\"Macro\" HelpString=\"IDS_TASK_MACRO\" TaskDesc=\"\">"
                     "<Param SettingsUI=\"1\"/></Handler></Handlers>");
}

// The key pressed into the keystroke box, until the box names it so.
inline ::testing::AssertionResult PressIntoBox(HWND edit, WORD key, const std::wstring& name) {
  PressKey(key);
  if (!WaitFor([&] { return WindowText(edit) == name; }))
    return ::testing::AssertionFailure() << "the box reads " << Narrow(WindowText(edit));
  return ::testing::AssertionSuccess();
}

// The user's "Game.xml" once it holds a keystroke task (game: its text).
inline ::testing::AssertionResult WaitKeystrokeInGame(std::string& game) {
  if (!WaitFor([&] {
        game = ReadFileBytes(GameFile());
        return game.find("KeystrokeAssignment") != std::string::npos;
      }))
    return ::testing::AssertionFailure() << game;
  return ::testing::AssertionSuccess();
}

// The element of a button in a profile's text; empty without.
inline std::string ButtonElement(const std::string& profile, int number) {
  const size_t from = profile.find("<Button Number=\"" + std::to_string(number) + "\"");
  const size_t to = from == std::string::npos ? from : profile.find("</Button>", from);
  return to == std::string::npos ? std::string() : profile.substr(from, to + 9 - from);
}

// Button 4's entry in the header of the profile that runs, as the mouse
// holds it (hex).
inline std::string RunningEntry4(LensaWorld& lensa) {
  const std::string header = RunningHeaderHex(lensa);
  return header.size() >= 102 ? header.substr(2 * 48, 6) : std::string();
}

// The mouse (of that name in the world) plays button 4 itself: pressed and
// let go in its memory.
inline ::testing::AssertionResult PlayButton4(LensaWorld& lensa, const std::string& mouse = "vmlensa") {
  if (!lensa.World().Do("memory " + mouse + " press 4 1").ok || !lensa.World().Do("memory " + mouse + " press 4 0").ok)
    return ::testing::AssertionFailure() << "the mouse did not play button 4";
  return ::testing::AssertionSuccess();
}

}  // namespace vmtest::keysteps
