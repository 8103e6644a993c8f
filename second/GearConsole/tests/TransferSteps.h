// What the tests of Export and Import through the real "ProfileDump.exe"
// share: the converter installed beside the settings program, the file
// dialogs of the profile list, an exported file in the user's documents and
// a macro's element in a macro file's text.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "DataLibTestUtil.h"
#include "DesktopKit.h"
#include "LensaWorld.h"
#include "OnboardSteps.h"
#include "ProgramWindows.h"

namespace vmtest::keysteps {

constexpr int kMacroCombo = 1140, kImport = 1096, kExport = 1097;
constexpr char kTypeAbGuid[] = "{6B1E0A10-0003-4C2D-9E11-000000000003}";

// With button 4 of a profile selected on the button page (of process pid):
// the macro "Type ab" chosen in its dialog and applied, until the mouse's
// user copy of "Game" (of the Lensa09's model, or the one given) has it.
inline void MacroOnButton4Applied(HWND window, DWORD pid, const std::wstring& model = L"1000093") {
  ChooseText(WaitDescendant(window, kTaskCombo), pid, L"Macro");
  HWND macros = WaitDescendant(window, kMacroCombo);
  ASSERT_TRUE(macros) << "no macro dialog";
  ChooseText(macros, pid, L"Type ab");
  ASSERT_TRUE(ClickControl(WaitDescendant(window, kApply)));
  std::string game;
  ASSERT_TRUE(WaitFor([&] {
    return (game = ReadFileBytes(UserDeviceFile(L"profiles\\Game.xml", model))).find(kTypeAbGuid) != std::string::npos;
  })) << game;
}

// The profile converter and the parser library it loads, beside the
// settings program, as installed.
inline void PutProfileDump(LensaProgram& program) {
  for (const wchar_t* file : {L"ProfileDump.exe", L"ornutb.dll"})
    ASSERT_TRUE(CopyFileW((ProductDir() + file).c_str(), (program.program.stage->ProgramDir() + file).c_str(), FALSE));
}

// The element of the macro with that identifier in a macro file's text, up
// to its end tag; empty without.
inline std::string MacroElement(const std::string& file, const std::string& guid) {
  const size_t at = file.find("guid=\"" + guid + "\"");
  if (at == std::string::npos) return {};
  const size_t from = file.rfind("<macro ", at), to = file.find("</macro>", at);
  return to == std::string::npos ? std::string() : file.substr(from, to + 8 - from);
}

// The file dialog the settings program (of process pid) opens from the
// profile list: a dialog of its process with a file-name box.
inline HWND FileDialog(DWORD pid) {
  HWND dialog = nullptr;
  WaitFor([&] {
    for (HWND w : TopLevelWindows(pid, true)) {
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
inline std::string WindowsInFront(DWORD pid) {
  std::string out;
  for (HWND w : TopLevelWindows(pid, true)) {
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
inline std::wstring InDocuments(const std::wstring& name) {
  wchar_t documents[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents);
  return FileInSubfolder(std::wstring(documents) + L"\\", name);
}

// The profile list's Export of the profile `name` of the mouse on display
// (of process pid) into a file of that name in the folder the save dialog
// opens on, until the file is whole: its path in `carried`, its text in
// `exported`.
inline ::testing::AssertionResult ExportProfile(HWND window, DWORD pid, const std::wstring& name,
                                                const std::wstring& file, std::wstring& carried,
                                                std::string& exported) {
  using ::testing::AssertionFailure;
  if (auto clicked = ClickControl(WaitDescendant(window, kProfileListLink)); !clicked) return clicked;
  HWND profiles = WaitDescendant(window, kProfileList, WC_LISTVIEWW);
  if (!profiles) return AssertionFailure() << "no profile list";
  if (auto clicked = ClickRow(profiles, pid, name, 1, 40); !clicked) return clicked;
  if (auto clicked = ClickControl(WaitDescendant(window, kExport)); !clicked) return clicked;
  HWND save = FileDialog(pid);
  if (!save) return AssertionFailure() << "no save dialog";
  if (auto given = GiveFileName(save, file); !given) return given;
  if (!WaitFor([&] {
        carried = InDocuments(file);
        exported = carried.empty() ? std::string() : ReadFileBytes(carried);
        return exported.size() > 9 && exported.compare(exported.size() - 9, 9, "</Source>") == 0;
      }))
    return AssertionFailure() << "nothing exported: " << exported << WindowsInFront(pid);
  return ::testing::AssertionSuccess();
}

// The profile list's Import of the file `path` into the mouse on display;
// whether it could be given (what the program answers is the caller's).
inline ::testing::AssertionResult ImportProfile(HWND window, DWORD pid, const std::wstring& path) {
  if (auto clicked = ClickControl(WaitDescendant(window, kProfileListLink)); !clicked) return clicked;
  if (!WaitDescendant(window, kProfileList, WC_LISTVIEWW)) return ::testing::AssertionFailure() << "no profile list";
  if (auto clicked = ClickControl(WaitDescendant(window, kImport)); !clicked) return clicked;
  HWND open = FileDialog(pid);
  if (!open) return ::testing::AssertionFailure() << "no open dialog";
  return GiveFileName(open, path);
}

// Until the mouse's profile map (of the Lensa09's model, or the one given)
// has the profile in the first slot.
inline bool WaitInTheFirstSlot(const std::wstring& name, const std::wstring& model = L"1000093") {
  const std::string entry = "Name=\"" + Narrow(name) + "\"";
  return WaitFor([&] {
    const std::wstring map = UserDeviceFile(L"profilemap.xml", model);
    const std::string text = map.empty() ? std::string() : ReadFileBytes(map);
    const size_t at = text.find(entry);
    return at != std::string::npos && text.substr(text.rfind("<profile", at), 120).find("Index=\"1\"") != std::string::npos;
  });
}

}  // namespace vmtest::keysteps
