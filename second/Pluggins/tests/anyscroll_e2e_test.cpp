// Scrolling by the mouse's movements the whole way: a ZEPHSIM mouse's
// button starts the run in the real VelmarisII.exe, which loads
// AnyScrollAction.dll from its "Pluggins\" folder; the mouse's movements,
// reported by ZEPHHID at the simulated filter driver and handed to the
// library on the program's main window, scroll a guiapp window that was
// under the pointer; a key from the keyboard, or a button of the mouse,
// ends the run and gives the movements back.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "DataLibTestUtil.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "LensaWorld.h"
#include "PluginStage.h"
#include "VelmarisRun.h"

namespace vmtest {
namespace {

constexpr int kButton = 17;
constexpr int kEndButton = 3;
constexpr char kMoveType[] = "0x1000001";
constexpr char kButtonType[] = "0x1000000";
constexpr char kAnyPress[] = "0x10000";  // any button, pressed

class World : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(vm.Start(
        [](LensaProgram& vm) {
          AssignButtons17And18(vm, "<Handler Name=\"Any\" Class=\"UniversalScroll\"/>", "Any", "Any");
        },
        [](Stage& stage) { PutPlugins(stage, {L"AnyScrollAction.dll"}); }));
  }
  void TearDown() override { vm.Stop(); }

  LensaProgram vm;
};
World* const g_world = static_cast<World*>(::testing::AddGlobalTestEnvironment(new World));

// The mouse moved vertically by dy at its filter driver; whether the driver
// took it (only while a move is registered).
bool Moved(int dy) {
  const auto lines = g_world->vm.lensa.World().Do("usage vmlensa hid-mouse 1 49 " + std::to_string(dy)).lines;
  return !lines.empty() && Text(Parse(lines[0]), "sent") == "1";
}

// A window with a vertical bar beside its pane, the pointer on the pane.
struct ScrollWindow {
  zephtest::GuiApp app;
  bool Open() {
    return app.Start(L"zephguiapp.exe", {L"--window", L"AnyE2E", L"--rect", L"100,100,320,600", L"--child",
                                         L"AnyPane", L"--rect", L"0,0,300,600", L"--child", L"SCROLLBAR",
                                         L"--style", L"1", L"--rect", L"300,0,18,600", L"--in", L"0", L"--range",
                                         L"0,99,10,50"}) &&
           app.Activate();
  }
};

// The mouse keeps moving by dy until one decision of five samples reached
// the window: from `from` on, the first step of that direction, the four
// after it the same, then the end, all with the bar. The samples are taken
// a tenth of a second apart, so most of these moves are passed over.
::testing::AssertionResult ScrollsBy(const zephtest::GuiApp& app, int dy, size_t from) {
  const WPARAM step = dy > 0 ? SB_LINEDOWN : SB_LINEUP;
  size_t first = 0;
  const bool came = WaitFor([&] {
    if (!Moved(dy)) return false;
    const auto got = app.Messages(WM_VSCROLL);
    for (size_t i = from; i < got.size(); ++i)
      if (got[i].wParam == step) return first = i, got.size() >= i + 6;
    return false;
  });
  if (!came) return ::testing::AssertionFailure() << "no decision of " << dy << "\n" << g_world->vm.run->Log();
  const auto got = app.Messages(WM_VSCROLL);
  for (size_t i = first; i < first + 6; ++i) {
    const WPARAM want = i < first + 5 ? step : static_cast<WPARAM>(SB_ENDSCROLL);
    if (got[i].wParam != want || got[i].lParam != reinterpret_cast<LPARAM>(app.Window(2)))
      return ::testing::AssertionFailure() << "message " << i - first << " of the decision: " << got[i].wParam << ","
                                           << got[i].lParam;
  }
  return ::testing::AssertionSuccess();
}

// The run started by a press of the button: its move and button
// registrations granted, the latest ones still standing.
::testing::AssertionResult Started(size_t runs) {
  VelmarisRun& run = *g_world->vm.run;
  if (!g_world->vm.lensa.AtTheMouse(kButton, 1) || !g_world->vm.lensa.AtTheMouse(kButton, 0))
    return ::testing::AssertionFailure() << "the press was not sent";
  const bool started = WaitFor([&] {
    const auto moves = Registrations(run, kMoveType), buttons = Registrations(run, kButtonType, kAnyPress);
    return moves.size() == runs && !moves.back().unregistered && buttons.size() == runs &&
           !buttons.back().unregistered;
  });
  return started ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no run\n" << run.Log();
}

// The run ended: both registrations given back, the driver no longer takes
// movements, the window gets no more steps and the program still answers.
void ExpectEnded(const zephtest::GuiApp& app) {
  VelmarisRun& run = *g_world->vm.run;
  ASSERT_TRUE(WaitFor([&] {
    const auto moves = Registrations(run, kMoveType), buttons = Registrations(run, kButtonType, kAnyPress);
    return std::all_of(moves.begin(), moves.end(), [](const RunRegistration& r) { return r.unregistered; }) &&
           std::all_of(buttons.begin(), buttons.end(), [](const RunRegistration& r) { return r.unregistered; });
  })) << run.Log();
  ASSERT_TRUE(app.Settle());
  const size_t ended = app.Messages(WM_VSCROLL).size();
  EXPECT_FALSE(Moved(10));
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(app.Messages(WM_VSCROLL).size(), ended);
  EXPECT_TRUE(Answers(run));
}

TEST(AnyScrollEndToEnd, MovementsScrollTheWindowUnderThePointerUntilAKey) {
  VelmarisRun& run = *g_world->vm.run;
  ASSERT_TRUE(WaitFor([&] { return g_world->vm.lensa.Watched(kButton); })) << run.Log();
  EXPECT_FALSE(Moved(10)) << "movements are the system's until a run";
  ScrollWindow window;
  ASSERT_TRUE(window.Open());
  zephtest::PlaceCursor({250, 300});
  ASSERT_TRUE(Started(1));
  // Down, then up: each decision follows the movement.
  ASSERT_TRUE(ScrollsBy(window.app, 10, 0));
  ASSERT_TRUE(ScrollsBy(window.app, -10, window.app.Messages(WM_VSCROLL).size()));
  keybd_event('Q', 0, 0, 0);
  keybd_event('Q', 0, KEYEVENTF_KEYUP, 0);
  ExpectEnded(window.app);
}

// The end from the driver's own button notification: the registrations are
// given back from there, and a later run registers and scrolls again.
TEST(AnyScrollEndToEnd, AButtonOfTheMouseEndsTheRun) {
  VelmarisRun& run = *g_world->vm.run;
  ASSERT_TRUE(WaitFor([&] { return g_world->vm.lensa.Watched(kButton); })) << run.Log();
  ScrollWindow window;
  ASSERT_TRUE(window.Open());
  zephtest::PlaceCursor({250, 300});
  const size_t before = Registrations(run, kMoveType).size();
  for (size_t runs = before + 1; runs <= before + 2; ++runs) {
    ASSERT_TRUE(Started(runs));
    ASSERT_TRUE(ScrollsBy(window.app, 10, window.app.Messages(WM_VSCROLL).size()));
    ASSERT_TRUE(g_world->vm.lensa.AtTheMouse(kEndButton, 1)) << "the run's button registration is not watched";
    g_world->vm.lensa.AtTheMouse(kEndButton, 0);  // watched or not: the press is what counts
    ExpectEnded(window.app);
  }
}

}  // namespace
}  // namespace vmtest
