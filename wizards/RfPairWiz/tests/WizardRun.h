// The radio-link wizard as its tests meet it: the program with its texts
// and libraries in a folder of its own, started with a command line, its
// window, pages and controls found as a user sees them, its key groups
// typed and its pages' look checked.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "HostProcess.h"
#include "ImageFiles.h"
#include "LabelFit.h"
#include "RealInput.h"
#include "TestSupport.h"
#include "WindowPixels.h"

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

inline std::wstring ItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

// A visible top-level window of the process (0: of any) with that title,
// or null.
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
        if ((s->pid == 0 || owner == s->pid) && IsWindowVisible(window) && WindowText(window) == *s->title)
          s->found = window;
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
            matches(WindowText(GetDlgItem(window, 0xFFFF)), *s->text))
          s->found = window;
        return s->found == nullptr;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The wizard window as a user meets it: its frame, its view and the page
// shown.
class WizardWindow {
 public:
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

 protected:
  HWND frame_ = nullptr;
};

// One start of the wizard, ended by its id when it outlives the object.
class WizardRun : public WizardWindow {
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

 private:
  std::wstring dir_;
  ChildProcess process_;
};

// The keyboard focus of the wizard's window thread.
inline HWND FocusOf(HWND window) {
  GUITHREADINFO info{sizeof info};
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

// The user types the groups shown on the key page into its boxes, pressing
// Enter and Escape in each first (the page does nothing with them): each
// full box hands the focus on and is disabled.
inline void TypeTheGroups(const WizardWindow& run) {
  HWND page = run.PageWindow();
  ASSERT_TRUE(ClickDlgItem(page, 1010));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    HWND box = GetDlgItem(page, 1010 + i);
    ASSERT_TRUE(WaitFor([&] { return FocusOf(run.Frame()) == box; }));
    // Keys go to the window in front: a user types once the wizard is there.
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == run.Frame(); }))
        << "the foreground is \"" << Narrow(WindowText(GetForegroundWindow())) << "\"";
    SettleInput(run.Frame());
    PressKey(VK_RETURN);
    PressKey(VK_ESCAPE);
    TypeText(ItemText(page, 1006 + i));
    ASSERT_TRUE(WaitFor([&] { return !IsWindowEnabled(box); }))
        << "the box holds \"" << Narrow(ItemText(page, 1010 + i)) << "\", the foreground is \""
        << Narrow(WindowText(GetForegroundWindow())) << "\"";
    EXPECT_EQ(ItemText(page, 1010 + i), ItemText(page, 1006 + i));
  }
}

// What a user sees of a page, read from the screen: the background's
// colours beside the page, the logo, the caption, the white title on its
// band, the page's explanation in the information panel, and the page's
// shown controls inside the page without overlapping; every text shown
// whole. With
// RFPAIRWIZ_SHOTS naming a folder, the picture is kept there as a PNG.
inline void CheckLook(const WizardWindow& run, const char* name) {
  SCOPED_TRACE(name);
  HWND view = run.View(), page = run.PageWindow();
  ASSERT_NE(page, nullptr);
  // Painted once the page shows and the panel was repainted.
  RedrawWindow(run.Frame(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  const WindowPixels pixels(view, WindowPixels::FromScreen{});
  ASSERT_EQ(pixels.Width(), 700);
  if (const char* dir = getenv("RFPAIRWIZ_SHOTS")) {
    std::vector<uint32_t> argb;
    for (int y = 0; y < 500; ++y)
      for (int x = 0; x < 700; ++x) argb.push_back(0xFF000000u | GetRValue(pixels.At(x, y)) << 16 | GetGValue(pixels.At(x, y)) << 8 | GetBValue(pixels.At(x, y)));
    WriteImageFile(Widen(dir) + L"\\" + Widen(name) + L".png", 700, 500, argb);
  }
  const COLORREF light = RGB(0xE4, 0xEB, 0xF5), panel = RGB(0xD3, 0xDE, 0xEE), dark = RGB(0x14, 0x2E, 0x5C);
  EXPECT_EQ(pixels.At(5, 490), light);
  EXPECT_EQ(pixels.At(690, 300), light);
  EXPECT_EQ(pixels.At(512, 400), panel);
  EXPECT_EQ(pixels.At(515, 114), dark);
  EXPECT_NE(pixels.At(18 + 5, 10 + 5), pixels.At(5, 5)) << "the logo";
  auto count = [&](const RECT& r, auto&& is) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += is(pixels.At(x, y));
    return n;
  };
  auto blackish = [](COLORREF c) { return GetRValue(c) < 0x60 && GetGValue(c) < 0x60 && GetBValue(c) < 0x60; };
  EXPECT_GT(count(RECT{117, 35, 517, 85}, blackish), 40) << "the caption";
  EXPECT_GT(count(RECT{518, 118, 678, 137}, [](COLORREF c) { return c == RGB(0xFF, 0xFF, 0xFF); }), 20) << "the title";
  EXPECT_GT(count(RECT{531, 158, 668, 407}, blackish), 20) << "the page's explanation";
  EXPECT_GT(count(RECT{524, 56, 676, 83}, blackish), 20) << "the technology line";
  // The page stands at (13, 108) and its shown controls lie inside it,
  // none over another.
  RECT pageRect;
  GetWindowRect(page, &pageRect);
  MapWindowPoints(nullptr, view, reinterpret_cast<POINT*>(&pageRect), 2);
  EXPECT_EQ(pageRect.left, 13);
  EXPECT_EQ(pageRect.top, 108);
  EXPECT_LE(pageRect.right, 518) << "the page reaches into the information panel";
  EXPECT_LE(pageRect.bottom, 500);
  for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, view, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_TRUE(r.left >= pageRect.left && r.top >= pageRect.top && r.right <= pageRect.right && r.bottom <= pageRect.bottom)
        << "control " << GetDlgCtrlID(child);
  }
  CheckLabelFit(page, std::string(name) + ", the page");
  // The information panel's texts too; its pictures lie under them.
  CheckLabelFit(view, std::string(name) + ", the panel", {.overlap = false});
  EXPECT_EQ(pixels.At(pageRect.left + 3, pageRect.bottom - 3), RGB(0xFF, 0xFF, 0xFF)) << "the page's white";
}

}  // namespace zephtest::rfpair
