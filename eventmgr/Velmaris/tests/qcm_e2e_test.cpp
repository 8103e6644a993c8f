// The communication-manager client and its dialogs through the running
// program: Velmaris.exe from a copy of the product folder, the fake
// communication manager registered for the prefix, the server's start and
// force-close announcements posted to the main window, the recommendation
// dialogs over the main window (their pixels checked on the screen), the
// next start showing none, and a keyboard of the debugging module in its
// game-console mode getting the warning.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include "DesktopKit.h"
#include "FakeQcm.h"
#include "QdFunctions.h"
#include "RealInput.h"
#include "RegTree.h"
#include "VelmarisStage.h"
#include "WindowPixels.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;

constexpr wchar_t kMachineKey[] = L"Software\\Tarvello\\Velmaris";
constexpr wchar_t kProduct[] = L"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
constexpr ULONG kKeyboardModel = 0x2007702;
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF), kSkype = RGB(0x20, 0x80, 0xD0), kAim = RGB(0xE0, 0xA0, 0x20),
                   kYahoo = RGB(0x70, 0x30, 0xA0);

const wchar_t kNothingInstalled[] = L"app\tSkype\tcalls\t2\napp\tAIM Triton\tim\t2\napp\tYahoo! Messenger\tim\t0\n";

// The shown dialog of the process whose own texts include `control`.
HWND ShownDialog(DWORD pid, int control) {
  HWND found = nullptr;
  WaitFor([&] {
    HWND dialog = velmaris::Run::WindowOf(pid, L"#32770", true);
    found = dialog && GetDlgItem(dialog, control) ? dialog : nullptr;
    return found != nullptr;
  });
  return found;
}

// The dialog's client pixels from the screen once `ready` holds of them,
// saved for looking at when VELMARIS_QCM_SHOTS names a folder.
WindowPixels Painted(HWND dialog, const wchar_t* name, const std::function<bool(const WindowPixels&)>& ready) {
  std::unique_ptr<WindowPixels> pixels;
  WaitFor([&] {
    pixels = std::make_unique<WindowPixels>(dialog, WindowPixels::FromScreen{});
    return ready(*pixels);
  });
  wchar_t folder[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"VELMARIS_QCM_SHOTS", folder, MAX_PATH))
    pixels->Save(std::wstring(folder) + L"\\" + name + L".ppm");
  return *pixels;
}

// A child's rectangle in the dialog's client coordinates.
RECT ChildArea(HWND dialog, int control) {
  RECT area = WindowRect(GetDlgItem(dialog, control));
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
  return area;
}

// Pixels of the area that are not white: something is drawn there.
int Drawn(const WindowPixels& pixels, const RECT& area) {
  int drawn = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) drawn += pixels.At(x, y) != kWhite;
  return drawn;
}

DWORD UserFlag(const wchar_t* name) {
  DWORD value = 0, bytes = sizeof value;
  return RegGetValueW(HKEY_CURRENT_USER, kMachineKey, name, RRF_RT_ANY, nullptr, &value, &bytes) == ERROR_SUCCESS ? value
                                                                                                              : 99;
}

class QcmRun : public ::testing::Test {
 protected:
  void SetUp() override {
    KeepStandardStreamsToThisProcess();
    ASSERT_TRUE(stage_.ok());
    ASSERT_TRUE(stage_.PutImages({L"SkypeBig.png", L"AIMBig.png", L"YahooBig.png"}));
    ASSERT_TRUE(fake_.Script(kNothingInstalled));
    ASSERT_TRUE(voip_.SetDword(1));
    ASSERT_TRUE(product_.SetString(kProduct));
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, uninstallPath_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    const wchar_t date[] = L"20260101";
    RegSetValueExW(key, L"InstallDate", 0, REG_SZ, reinterpret_cast<const BYTE*>(date), sizeof date);
    RegCloseKey(key);
    RegCreateKeyExW(HKEY_CURRENT_USER, kMachineKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    RegCloseKey(key);
    DeleteFileW(VelmarisLog().c_str());
  }
  void TearDown() override { debug_.Close(); }

  void Start() {
    run_ = std::make_unique<velmaris::Run>(stage_);
    ASSERT_TRUE(run_->Start(L"/log"));
    ASSERT_TRUE(main_ = run_->WaitForWindow());
  }
  void Shutdown() {
    velmaris::Run shutdown(stage_);
    ASSERT_TRUE(shutdown.Start(L"/shutdown"));
    EXPECT_EQ(run_->WaitExit(), std::optional<DWORD>(0));
  }
  // The registered message sent to the main window (its work done when it
  // returns).
  void Announce(const wchar_t* name) {
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(main_, RegisterWindowMessageW(name), 0, 0, SMTO_NORMAL, kLongWaitMs, &result));
  }
  void Started() { Announce(L"WM_STONVALESTARTED_9D33DB26-19B7-41ec-BD45-100C0844ADCD"); }
  void ForceClose() { Announce(L"WM_FORCE_CLOSE_C1F8CD74_E533_4952_AF6C_0E30D99053BF"); }
  static void Close(HWND dialog, int button) {
    ASSERT_TRUE(ClickDlgItem(dialog, button));
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }));
  }

  Stage stage_{{}};
  FakeQcm fake_;
  RegValueGuard voip_{HKEY_LOCAL_MACHINE, kMachineKey, L"VOIP"};
  RegValueGuard product_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris\\CurrentVersion\\Setup", L"ProductGUID"};
  const std::wstring uninstallPath_ = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProduct;
  RegKeyTreeGuard uninstall_{HKEY_LOCAL_MACHINE, uninstallPath_};
  RegKeyTreeGuard user_{HKEY_CURRENT_USER, kMachineKey};
  std::unique_ptr<velmaris::Run> run_;
  HWND main_ = nullptr;
  MainProcess driver_;
  DebugModule debug_;
};

// The start announcement connects (the program registered by its full
// path), the telephony recommendation opens over the main window with its
// logo centred at 70; force-close releases every object; with "VOIP" 0 the
// next announcement shows the messenger recommendation with its two logos
// in place; the next start shows none.
TEST_F(QcmRun, AnnouncementsConnectAndTheRecommendationsShowOverTheMainWindow) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Started();
  EXPECT_EQ(fake_.LinesStarting("dm RegisterClient"),
            (std::vector<std::string>{"dm RegisterClient Velmaris|" + Narrow(stage_.Program())}));
  EXPECT_EQ(fake_.LinesStarting("cm RegisterApplication").size(), 3u);
  const HWND skype = ShownDialog(run_->Pid(), 8166);
  ASSERT_NE(skype, nullptr);
  EXPECT_EQ(GetWindow(skype, GW_OWNER), main_);
  EXPECT_EQ(WindowText(skype), L"Velmaris");
  RECT client;
  GetClientRect(skype, &client);
  const int left = (client.right - 96) / 2;
  const RECT button = ChildArea(skype, 100);
  const WindowPixels shot = Painted(skype, L"6242", [&](const WindowPixels& p) {
    return p.At(left + 48, 75) == kSkype && Drawn(p, button) > 0;
  });
  EXPECT_EQ(shot.At(left, 70), kSkype);
  EXPECT_EQ(shot.At(left + 95, 117), kSkype);
  EXPECT_EQ(shot.At(left - 1, 75), kWhite);
  EXPECT_EQ(shot.At(left + 96, 75), kWhite);
  EXPECT_EQ(shot.At(left + 48, 69), kWhite);
  EXPECT_EQ(shot.At(left + 48, 118), kWhite);
  EXPECT_EQ(shot.Count(kSkype, {left, 70, left + 96, 118}).second, 0);
  Close(skype, 2015);

  ForceClose();
  EXPECT_EQ(fake_.Live(), 0);
  ASSERT_TRUE(voip_.SetDword(0));
  Started();
  EXPECT_EQ(fake_.Live(), 2);
  const HWND messengers = ShownDialog(run_->Pid(), 2003);
  ASSERT_NE(messengers, nullptr);
  EXPECT_EQ(GetWindow(messengers, GW_OWNER), main_);
  GetClientRect(messengers, &client);
  const int quarter = client.right / 4;
  const RECT aim = {quarter * 3 - 32, 90, quarter * 3 + 32, 138}, yahoo = {quarter - 32, 120, quarter + 32, 168};
  const RECT ok = ChildArea(messengers, IDOK);
  const WindowPixels both = Painted(messengers, L"6243", [&](const WindowPixels& p) {
    return p.At(aim.left + 1, aim.top + 1) == kAim && p.At(yahoo.left + 1, yahoo.top + 1) == kYahoo && Drawn(p, ok) > 0;
  });
  for (const auto& [rect, colour] : {std::pair{aim, kAim}, std::pair{yahoo, kYahoo}}) {
    EXPECT_EQ(both.At(rect.left, rect.top), colour);
    EXPECT_EQ(both.At(rect.right - 1, rect.bottom - 1), colour);
    EXPECT_EQ(both.At(rect.left - 1, rect.top + 2), kWhite);
    EXPECT_EQ(both.At(rect.left + 2, rect.top - 1), kWhite);
    EXPECT_EQ(both.Count(colour, rect).second, 0);
  }
  EXPECT_EQ(both.At(2, 80), kWhite);
  Close(messengers, IDOK);

  // The next start: connected again, no dialog.
  Shutdown();
  EXPECT_EQ(fake_.Live(), 0);
  Start();
  ASSERT_FALSE(HasFatalFailure());
  fake_.ClearLog();
  Started();
  EXPECT_EQ(fake_.LinesStarting("cm RegisterApplication").size(), 3u);
  EXPECT_EQ(velmaris::Run::WindowOf(run_->Pid(), L"#32770", true), nullptr);
  EXPECT_EQ(UserFlag(L"YIMAIMShown"), 1u);
  EXPECT_EQ(UserFlag(L"SkypeShown"), 1u);

  // A keyboard in its game-console mode: the warning over the main window
  // with the system's warning icon; ticking its box writes 1 at the click.
  ASSERT_TRUE(driver_.Attach()) << stage_.Driver().Trace();
  ASSERT_TRUE(debug_.Connect(driver_.Pid()));
  ASSERT_TRUE(stage_.PutDescription(L"Keyboard", kKeyboardModel,
                                    "<Devices><Device Model=\"" + std::to_string(kKeyboardModel) +
                                        "\" Class=\"2\" DisplayName=\"Debug Keyboard\"/></Devices>"));
  const ULONG mode[2] = {8, 2};
  const auto* bytes = reinterpret_cast<const BYTE*>(mode);
  ASSERT_EQ(debug_.Answer(QD_INVALID_DUID_VALUE, 0x2000008, QD_SUCCESS, {bytes, bytes + sizeof mode}, sizeof mode),
            QD_SUCCESS);
  const SimDevice keyboard{QD_DEVICETYPE_KEYBOARD, static_cast<QD_DEVICE_MODEL>(kKeyboardModel), 0x7702, 0, QD_USB,
                           {0x2000008}, {}, "Debug keyboard", "DBGKEYS"};
  ASSERT_NE(debug_.Plug(keyboard), QD_INVALID_DUID_VALUE);
  const HWND warning = ShownDialog(run_->Pid(), 2018);
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(GetWindow(warning, GW_OWNER), main_);
  EXPECT_EQ(WindowText(warning), L"Velmaris");
  EXPECT_NE(SendDlgItemMessageW(warning, 2016, STM_GETICON, 0, 0), 0);
  const RECT icon = ChildArea(warning, 2016), okButton = ChildArea(warning, IDOK);
  // The system's warning icon is drawn in its control on the white dialog.
  const WindowPixels drawn = Painted(warning, L"211", [&](const WindowPixels& p) {
    return p.At(2, 2) == kWhite && Drawn(p, {icon.left, icon.top, icon.left + 32, icon.top + 32}) > 100 &&
           Drawn(p, okButton) > 0;
  });
  EXPECT_EQ(drawn.At(2, 2), kWhite);
  EXPECT_EQ(IsDlgButtonChecked(warning, 2017), BST_UNCHECKED);
  ASSERT_TRUE(ClickDlgItem(warning, 2017));
  EXPECT_TRUE(WaitFor([] { return UserFlag(L"ShowPcPS3Message") == 1u; }));
  Close(warning, IDOK);
  Shutdown();
  EXPECT_EQ(fake_.Live(), 0);
}

}  // namespace
