// The wizard's frame and view: its settings under HKLM, the logo it
// chooses, and every page's look on screen.
#include "WizardFixture.h"

using namespace btwiztest;

namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\Tarvello\\Bluetooth";

DWORD Setting(const wchar_t* name) {
  DWORD value = 0xFFFFFFFF, size = sizeof value, type = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, name, RRF_RT_ANY, &type, &value, &size) != ERROR_SUCCESS)
    return 0xFFFFFFFF;
  return type == REG_DWORD ? value : 0xFFFFFFFE;
}

void SetSetting(const wchar_t* name, DWORD value) {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// A window of the test's own that takes the foreground from the wizard.
class OtherWindow {
 public:
  OtherWindow() {
    window_ = CreateWindowExW(0, L"Static", L"other", WS_POPUP | WS_VISIBLE, 40, 40, 200, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  }
  ~OtherWindow() { DestroyWindow(window_); }
  HWND Handle() const { return window_; }

 private:
  HWND window_;
};

COLORREF ViewPixel(int x, int y) {
  WindowPixels pixels(WizardTest::View(), WindowPixels::FromScreen{});
  return pixels.At(x, y);
}

using FrameTest = WizardTest;

TEST_F(FrameTest, SettingsAreWrittenWithTheirDefaults) {
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSettingsKey);
  Show(7);
  for (const wchar_t* name : {L"WindowOnTop", L"WindowMovable", L"WizardCentered"})
    EXPECT_EQ(Setting(name), 1u) << Narrow(name);
}

TEST_F(FrameTest, TopmostAndItsTimerFollowWindowOnTop) {
  for (DWORD onTop : {1u, 0u}) {
    Close();
    SetSetting(L"WindowOnTop", onTop);
    Show(7);
    ASSERT_TRUE(ComeToFront());
    EXPECT_EQ((GetWindowLongPtrW(Frame(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, onTop != 0);
    OtherWindow other;
    SetForegroundWindow(other.Handle());
    if (onTop) {
      EXPECT_TRUE(ComeToFront()) << "the 500 ms timer brings it back";
    } else {
      ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == other.Handle(); }));
      PumpFor(2000);
      EXPECT_EQ(GetForegroundWindow(), other.Handle()) << "no timer pulls it to the front";
    }
  }
  SetSetting(L"WindowOnTop", 1);
}

TEST_F(FrameTest, PlacementAndDragging) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  for (DWORD on : {0u, 1u}) {
    Close();
    SetSetting(L"WizardCentered", on);
    SetSetting(L"WindowMovable", on);
    Show(7);
    ASSERT_TRUE(ComeToFront());
    const RECT before = WindowRect(Frame());
    if (!on) {
      EXPECT_EQ(before.top, 0);
      EXPECT_EQ(before.right, work.right - work.left);
    }
    // A press on the caption's band and a move.
    POINT from = {before.left + 300, before.top + 60};
    MoveCursor(from);
    MouseButtons(MOUSEEVENTF_LEFTDOWN);
    MoveCursor({from.x - 40, from.y + 30});
    MouseButtons(MOUSEEVENTF_LEFTUP);
    if (on) {
      EXPECT_TRUE(PumpUntil([&] {
        const RECT now = WindowRect(Frame());
        return now.left == before.left - 40 && now.top == before.top + 30;
      })) << "movable: dragged";
    } else {
      Settle();
      PumpFor(500);
      const RECT now = WindowRect(Frame());
      EXPECT_EQ(now.left, before.left) << "not movable";
      EXPECT_EQ(now.top, before.top) << "not movable";
    }
  }
}

TEST_F(FrameTest, LogoByChannelAndCustomisation) {
  RegValueGuard channel(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", L"Channel");
  struct Case {
    const char* name;
    const wchar_t* channel;  // null: no value
    const char* japanese;
    COLORREF colour;
  } cases[] = {{"oem", L"OEM", "1", RGB(0x6A, 0x1B, 0x9A)},
               {"japanese", L"retail", "1", RGB(0xC6, 0x28, 0x28)},
               {"plain", nullptr, "0", RGB(0x2E, 0x7D, 0x32)}};
  for (const Case& c : cases) {
    Close();
    if (c.channel)
      channel.SetString(c.channel);
    else
      channel.Delete();
    OverrideTexts(std::string("<String Id=\"USE_JAPANESE_LOGO\">") + c.japanese + "</String>");
    Show(7);
    Settle();
    EXPECT_EQ(ViewPixel(18 + 20, 10 + 20), c.colour) << c.name;
  }
  RestoreTexts();
}

// Every page as shown: background and logo there, each picture loaded and
// on screen, every visible control inside the page, its text not cut, and
// no two overlapping (a status link sits right behind its text by design).
TEST_F(FrameTest, EveryPageShowsWholeControls) {
  GuiCommandBlock& block = host_->Block();
  block.mouseModel = 0;
  block.keyboardModel = 0;
  block.numpadModel = 0;
  block.receiverPresent = 1;
  block.receiverModel = 0xB315;
  block.connectOtherMode = 1;
  memcpy(block.passkey, "1234", 5);
  wchar_t shots[MAX_PATH] = {};
  const bool save = GetEnvironmentVariableW(L"BTWIZ_SHOTS", shots, MAX_PATH) > 0;
  for (int index = 0; index < 20; ++index) {
    HWND page = Show(index);
    ASSERT_NE(page, nullptr) << index;
    if (index == 4 || index == 12) host_->Update(guicmd::kPasskeyInstructions);
    Settle();
    WindowPixels view(View(), WindowPixels::FromScreen{});
    EXPECT_EQ(view.At(600, 50), RGB(0x1E, 0x4E, 0x8C)) << "background, page " << index;
    EXPECT_EQ(view.At(38, 30), RGB(0x2E, 0x7D, 0x32)) << "logo, page " << index;
    if (save) {
      std::vector<uint32_t> argb;
      for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 700; ++x) {
          const COLORREF c = view.At(x, y);
          argb.push_back(0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        }
      WriteImageFile(std::wstring(shots) + L"\\page" + std::to_wstring(index) + L".png", 700, 500, argb);
    }

    RECT client{};
    GetClientRect(page, &client);
    std::vector<std::pair<int, RECT>> shown;
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (!IsWindowVisible(child)) continue;
      const int id = GetDlgCtrlID(child);
      RECT rect = WindowRect(child);
      MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rect), 2);
      EXPECT_TRUE(rect.left >= 0 && rect.top >= 0 && rect.right <= client.right && rect.bottom <= client.bottom)
          << "control " << id << " outside page " << index;
      wchar_t kind[32] = {};
      GetClassNameW(child, kind, 32);
      const LONG style = GetWindowLongW(child, GWL_STYLE);
      if (wcscmp(kind, L"Static") == 0 && (style & SS_TYPEMASK) == SS_BITMAP) {
        EXPECT_NE(SendMessageW(child, STM_GETIMAGE, IMAGE_BITMAP, 0), 0) << "picture " << id << ", page " << index;
        WindowPixels pixels(child, WindowPixels::FromScreen{});
        RECT all = {0, 0, pixels.Width(), 10000};
        const int white = pixels.Count(RGB(255, 255, 255), all).first;
        EXPECT_LT(white, (rect.right - rect.left) * (rect.bottom - rect.top) / 2) << "picture " << id;
      }
      const std::wstring text = WindowText(child);
      const bool picture = wcscmp(kind, L"Static") == 0 && ((style & SS_TYPEMASK) == SS_ICON ||
                                                             (style & SS_TYPEMASK) == SS_BITMAP);
      if (!text.empty() && !picture && (wcscmp(kind, L"Static") == 0 || wcscmp(kind, L"Button") == 0)) {
        HDC dc = GetDC(child);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
        RECT need = {0, 0, rect.right - rect.left - (wcscmp(kind, L"Button") == 0 ? 20 : 0), 0};
        DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(child, dc);
        EXPECT_LE(need.bottom, rect.bottom - rect.top) << "text of " << id << " cut, page " << index;
        EXPECT_LE(need.right, rect.right - rect.left) << "text of " << id << " cut, page " << index;
      }
      shown.push_back({id, rect});
    }
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j) {
        const int a = shown[i].first, b = shown[j].first;
        if (std::min(a, b) >= 2009 && std::max(a, b) <= 2016 && std::abs(a - b) == 1) continue;
        RECT overlap{};
        EXPECT_FALSE(IntersectRect(&overlap, &shown[i].second, &shown[j].second))
            << "controls " << a << " and " << b << " overlap on page " << index;
      }
  }
}

}  // namespace
