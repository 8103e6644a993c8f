// The radio-link wizard as its tests meet it: the program with its texts
// and libraries in a folder of its own, started with a command line, its
// window, pages and controls found as a user sees them.
#pragma once

#include <windows.h>

#include <string>

#include "HostProcess.h"
#include "TestSupport.h"

namespace zephtest::rfpair {

inline constexpr wchar_t kCaption[] = L"Secure Connection Wizard";
inline constexpr wchar_t kSettingsKey[] = L"Software\\Tarvello\\Velmaris\\RF Wizard";
enum class Page { None, Wait, CloseLock, WaitKey, Finish };

// The texts of "RfPairWiz.xml" that the tests read back.
inline constexpr wchar_t kHeader1Of3[] = L"Step 1 of 3: start the secure connection";
inline constexpr wchar_t kHeader2Of3[] = L"Step 2 of 3: wait for the key";
inline constexpr wchar_t kHeader3Of3[] = L"Step 3 of 3: type the key";
inline constexpr wchar_t kHeader1Of2[] = L"Step 1 of 2: wait for the key";
inline constexpr wchar_t kHeader2Of2[] = L"Step 2 of 2: type the key";
inline constexpr wchar_t kHeaderLowBattery[] = L"The keyboard's batteries are low";

// The program and what it loads, copied into `dir`.
inline bool StageWizard(const std::wstring& dir) {
  if (!StageRuntime(dir)) return false;
  for (const wchar_t* file : {L"RfPairWiz.exe", L"RfPairWiz.xml", L"afxlite.dll", L"OrnXML.dll", L"ornutb.dll",
                              L"OrnUtil.dll", L"OrnWnd.dll"})
    if (!CopyFileW((ProductDir() + file).c_str(), (dir + file).c_str(), FALSE)) return false;
  return true;
}

inline std::wstring Text(HWND window) {
  wchar_t text[256] = {};
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &ignored);
  return text;
}
inline std::wstring ItemText(HWND dialog, int id) { return Text(GetDlgItem(dialog, id)); }

// A visible top-level window of the process with that title, or null.
inline HWND TopWindowOf(DWORD pid, const std::wstring& title) {
  struct Search {
    DWORD pid;
    const std::wstring* title;
    HWND found;
  } search = {pid, &title, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s->pid && IsWindowVisible(window) && Text(window) == *s->title) s->found = window;
        return s->found == nullptr;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A visible message box of the process (dialog class) whose static text is
// `text` (with a trailing "*": begins with it), or null.
inline HWND MessageBoxWith(DWORD pid, const std::wstring& text) {
  struct Search {
    DWORD pid;
    const std::wstring* text;
    HWND found;
  } search = {pid, &text, nullptr};
  static auto matches = [](const std::wstring& seen, const std::wstring& wanted) {
    if (!wanted.empty() && wanted.back() == L'*') return seen.compare(0, wanted.size() - 1, wanted, 0, wanted.size() - 1) == 0;
    return seen == wanted;
  };
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (owner == s->pid && IsWindowVisible(window) && wcscmp(name, L"#32770") == 0 &&
            matches(Text(GetDlgItem(window, 0xFFFF)), *s->text))
          s->found = window;
        return s->found == nullptr;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// One start of the wizard, ended by its id when it outlives the object.
class WizardRun {
 public:
  explicit WizardRun(const std::wstring& dir) : dir_(dir) {}
  ~WizardRun() { process_.Kill(); }
  bool Start(const std::wstring& arguments) {
    const std::wstring program = dir_ + L"RfPairWiz.exe";
    return process_.Start(program, L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments));
  }
  DWORD Pid() const { return process_.Pid(); }
  bool Running() const { return WaitForSingleObject(process_.Handle(), 0) == WAIT_TIMEOUT; }
  std::optional<DWORD> WaitExit(DWORD timeoutMs = kLongWaitMs) { return process_.Wait(timeoutMs); }
  // The wizard window once it shows; null when the program ended first.
  HWND WaitForWindow() {
    WaitFor([&] { return (frame_ = TopWindowOf(Pid(), kCaption)) != nullptr || !Running(); });
    return frame_;
  }
  HWND Frame() const { return frame_; }
  HWND View() const { return GetWindow(frame_, GW_CHILD); }
  // The shown page's dialog and which page it is.
  HWND PageWindow() const {
    for (HWND child = GetWindow(View(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t name[16] = {};
      GetClassNameW(child, name, 16);
      if (IsWindowVisible(child) && wcscmp(name, L"#32770") == 0) return child;
    }
    return nullptr;
  }
  Page Current() const {
    HWND page = PageWindow();
    if (!page) return Page::None;
    if (GetDlgItem(page, 1006)) return Page::WaitKey;
    if (GetDlgItem(page, 1018)) return Page::Finish;
    if (GetDlgItem(page, 1012)) return Page::Wait;
    return Page::CloseLock;
  }
  bool WaitForPage(Page page) { return WaitFor([&] { return Current() == page; }); }
  std::wstring Header() const { return ItemText(PageWindow(), 1000); }

 private:
  std::wstring dir_;
  ChildProcess process_;
  HWND frame_ = nullptr;
};

}  // namespace zephtest::rfpair
