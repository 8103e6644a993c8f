// The pages test's fixture: one QJCUHost.exe per scenario over a world of
// ZEPHSIM receivers and devices, the rich edits' texts, link clicks, the
// balloons a page owns, and the look from the screen under Xvfb.
#pragma once

#include "HostPeer.h"

#include <algorithm>

#include "LabelFit.h"
#include "Marker.h"
#include "WindowPixels.h"

namespace qjtest {

constexpr UINT kBack = 0x8802, kGoToPage = 0x8202;
constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QJCUHost.exe";

class Pages : public HostPeer {
 public:
  static void SetUpTestSuite() {
    StartSuite({"qjpairing.sim", "qjrcv.sim", "qjweave.sim", "qjorlenta.sim", "qjeweave.sim", "qjmouse.sim", "qjkbd.sim",
                "qjspare.sim", "qjspare2.sim", "qjspare3.sim", "qjspare4.sim"},
               {"pair qjpairing 1 qjmouse", "plug qjpairing"});
  }
  // The suite's world, the marker as the http handler, and the host's
  // windows unmanaged.
  static void StartSuite(std::initializer_list<const char*> devices, std::initializer_list<const char*> lines) {
    StartPeer(devices, lines);
    http_ = std::make_unique<zephtest::MarkerUrlScheme>(L"http");
    ASSERT_TRUE(http_->Ok());
    // The host's hides then cost nothing: about four seconds a start.
    unmanaged_ = std::make_unique<zephtest::ManagedWindows>(L"QJCUHost.exe", false);
    ASSERT_TRUE(unmanaged_->Ok());
  }
  static void TearDownTestSuite() {
    unmanaged_.reset();
    http_.reset();
    HostPeer::TearDownTestSuite();
  }

 protected:
  void SetUp() override {
    HostPeer::SetUp();
    mark_ = Mark();
  }
  // The Quenmark receiver plugged for one scenario.
  struct QuenmarkPlugged {
    QuenmarkPlugged() { EXPECT_TRUE(world_->Do("plug qjrcv").ok); }
    ~QuenmarkPlugged() { world_->Do("unplug qjrcv"); }
  };
  void TearDown() override {
    if (host_.Handle() && WaitForSingleObject(host_.Handle(), 0) == WAIT_TIMEOUT) {
      if (HWND listener = FindWindowW(L"QJ_LISTENER_WINDOW_2", nullptr)) SendMessageW(listener, 0x8200, 0, 0);
      host_.Wait(zephtest::kLongWaitMs);
    }
    HostPeer::TearDown();
  }
  // The host with the display option, up to its first page.
  void StartHost(const wchar_t* option = L"/s", int page = 137) {
    ASSERT_TRUE(host_.Start(Host(), L"\"" + Host() + L"\" " + option + L" /test=" + kPeerClass));
    ASSERT_TRUE(WaitPage(page, mark_));
    ASSERT_TRUE(PumpUntil([&] { return (sheet_ = SheetAt(kNextButton)) != nullptr; }));
    ExpectTextsFit(page);
  }
  // The page reached shows its texts whole.
  void ExpectTextsFit(int page) const {
    if (HWND shown = PageWindow()) zephtest::CheckLabelFit(shown, "page " + std::to_string(page), {.overlap = false});
  }
  // The sheet under a reported button place, once it (or the button shown
  // there instead, as Finish at Next's place) shows there.
  static HWND SheetAt(int button, int shown = 0) {
    const POINT p = Place(button);
    HWND found = WindowFromPoint(POINT{p.x + 4, p.y + 4});
    return found && GetDlgCtrlID(found) == (shown ? shown : button) ? GetAncestor(found, GA_ROOT) : nullptr;
  }
  HWND PageWindow() const { return reinterpret_cast<HWND>(SendMessageW(sheet_, PSM_GETCURRENTPAGEHWND, 0, 0)); }
  HWND PageItem(int id) const { return GetDlgItem(PageWindow(), id); }
  std::wstring SheetText(int id) const { return Text(GetDlgItem(sheet_, id)); }
  // Next to the page that follows, by the button at Next's place.
  void Go(int page, int button = kNextButton, int shown = 0) {
    const size_t before = Mark();
    Press(button, shown);
    ASSERT_TRUE(WaitPage(page, before)) << page << " after " << Pages::List(Entered(before));
    ExpectTextsFit(page);
  }
  void GoByPeer(int page) {
    const size_t before = Mark();
    PostMessageW(FindWindowW(L"QJ_LISTENER_WINDOW_2", nullptr), kGoToPage, page, 0);
    ASSERT_TRUE(WaitPage(page, before)) << page;
    ExpectTextsFit(page);
  }
  static std::string List(const std::vector<int>& pages) {
    std::string out;
    for (int p : pages) out += std::to_string(p) + " ";
    return out;
  }
  // World lines undone at the end of a scenario, whatever happened.
  struct Undo {
    std::vector<std::string> lines;
    ~Undo() {
      for (auto it = lines.rbegin(); it != lines.rend(); ++it) world_->Ask(*it);
    }
  };
  bool NextOn() const { return IsWindowEnabled(GetDlgItem(sheet_, kNextButton)) != FALSE; }
  bool WaitNext(bool on) const {
    return PumpUntil([&] { return NextOn() == on; });
  }
  // A world line whose page follows.
  void DoThen(const std::string& line, int page) {
    const size_t before = Mark();
    ASSERT_TRUE(world_->Do(line).ok) << line;
    ASSERT_TRUE(WaitPage(page, before)) << line << ": " << List(Entered(before));
    ExpectTextsFit(page);
  }
  std::wstring Title() const { return Text(PageItem(1012)); }
  // The close request, and the host's end.
  void EndHost() {
    SendMessageW(FindWindowW(L"QJ_LISTENER_WINDOW_2", nullptr), 0x8200, 0, 0);
    ASSERT_TRUE(host_.Wait(zephtest::kLongWaitMs).has_value());
  }
  static bool WaitText(HWND window, const std::wstring& part) {
    return PumpUntil([&] { return Text(window).find(part) != std::wstring::npos; });
  }

  static inline std::unique_ptr<zephtest::MarkerUrlScheme> http_;
  static inline std::unique_ptr<zephtest::ManagedWindows> unmanaged_;
  zephtest::ChildProcess host_;
  HWND sheet_ = nullptr;
  size_t mark_ = 0;
};

// The whole text of a rich edit, as its window text (paragraphs end in
// "\r\n"; an embedded picture is one character).
inline std::wstring RichText(HWND edit) {
  // Asked of the control itself: another process's window text is only
  // its caption.
  const auto n = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  text.resize(static_cast<size_t>(
      SendMessageW(edit, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

// A left click on a text of a rich edit (its place asked in the first
// control version's form, which needs no memory of this process).
inline ::testing::AssertionResult ClickText(HWND edit, const std::wstring& part) {
  const std::wstring text = RichText(edit);
  const size_t at = text.find(part);
  if (at == std::wstring::npos) return ::testing::AssertionFailure() << "no such text: " << zephtest::Narrow(text);
  // The control counts a paragraph end as one character.
  const long position = static_cast<long>(at) - static_cast<long>(std::count(text.begin(), text.begin() + at, L'\n'));
  const LRESULT place = SendMessageW(edit, EM_POSFROMCHAR, position + 1, 0);
  zephtest::ClickHow how;
  how.at = POINT{static_cast<short>(LOWORD(place)) + 2, static_cast<short>(HIWORD(place)) + 4};
  return zephtest::ClickControl(edit, how);
}

// The visible balloon the page owns, or none.
inline HWND Balloon(HWND page) {
  struct Search {
    HWND owner;
    HWND found;
  } search{page, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) {
        auto* s = reinterpret_cast<Search*>(param);
        wchar_t name[32] = {};
        GetClassNameW(window, name, 32);
        if (_wcsicmp(name, L"tooltips_class32") != 0 || !IsWindowVisible(window) ||
            GetWindow(window, GW_OWNER) != s->owner)
          return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}


// ---------------------------------------------------------------------------
// The look, from the screen under Xvfb. The screenshots are kept in testbin
// as "qjcu_look_<page>.ppm" for looking at.

// A control's rectangle in the sheet's client places.
inline RECT InSheet(HWND sheet, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

template <typename Test>
inline int CountIn(const zephtest::WindowPixels& pixels, const RECT& r, Test test) {
  int n = 0;
  for (int y = std::max(0L, r.top); y < r.bottom; ++y)
    for (int x = std::max(0L, r.left); x < std::min<LONG>(r.right, pixels.Width()); ++x) n += test(pixels.At(x, y));
  return n;
}

inline bool Near(COLORREF c, COLORREF want, int within = 24) {
  return std::abs(GetRValue(c) - GetRValue(want)) <= within && std::abs(GetGValue(c) - GetGValue(want)) <= within &&
         std::abs(GetBValue(c) - GetBValue(want)) <= within;
}

// The rows of a rectangle that hold dark pixels (text), first to last.
inline int InkHeight(const zephtest::WindowPixels& pixels, const RECT& r) {
  int first = -1, last = -1;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (GetRValue(pixels.At(x, y)) < 80 && GetGValue(pixels.At(x, y)) < 80 && GetBValue(pixels.At(x, y)) < 80) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return first < 0 ? 0 : last - first + 1;
}

inline zephtest::WindowPixels Shot(HWND sheet, const wchar_t* name) {
  zephtest::WindowPixels pixels(sheet, zephtest::WindowPixels::FromScreen{});
  pixels.Save(zephtest::ProductDir() + L"qjcu_look_" + name + L".ppm");
  return pixels;
}

// The screen taken again until the probe holds (the host paints in its
// own time); the last one kept. What it shows then, the window and what
// is shown in it (a page, a device panel), shows its texts whole.
template <typename Probe>
inline bool ShotWhen(HWND sheet, const wchar_t* name, zephtest::WindowPixels& pixels, Probe probe) {
  const bool held = PumpUntil([&] {
    pixels = Shot(sheet, name);
    return probe(pixels);
  });
  zephtest::CheckLabelFit(sheet, zephtest::Narrow(name), {.overlap = false, .nested = true});
  return held;
}


}  // namespace qjtest
