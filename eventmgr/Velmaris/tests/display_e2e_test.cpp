// A display device through the running program: Velmaris.exe over the
// staged driver layer, the display made by the debugging module
// (tests/ZEPHDBG), whose call log holds the records the program sent.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "QdFunctions.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using Record = std::vector<ULONG>;
using Records = std::vector<Record>;

constexpr ULONG kDisplayModel = 0x4000001;

// An LED display's lamps are both set to 1 when its manager attaches, the
// temperature format and the key-sound and touch-pad switches go to the
// device, and the records reach it byte for byte through the driver.
TEST(DisplayEndToEnd, AnLedDisplayGetsItsLampsAndSettings) {
  KeepStandardStreamsToThisProcess();
  Stage stage{{}};
  ASSERT_TRUE(stage.ok());
  ASSERT_TRUE(stage.PutDescription(L"Display", kDisplayModel,
                                   "<Devices><Device Model=\"" + std::to_string(kDisplayModel) +
                                       "\" Class=\"4\" DisplayName=\"QK210 LED Display Device\"><Param "
                                       "UseCelcius=\"1\" BeepForCapsLockFMode=\"0\"/></Device></Devices>"));
  ASSERT_TRUE(stage.PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><UserOptions>"
                                "<UserOption Name=\"OSSwitchHasBeenSuggested\">1</UserOption></UserOptions>"
                                "<Devices/></Source>\n"));
  velmaris::Run run(stage);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.WaitForWindow());
  MainProcess main;
  ASSERT_TRUE(main.Attach()) << stage.Driver().Trace();
  DebugModule debug;
  ASSERT_TRUE(debug.Connect(main.Pid()));
  const SimDevice display{QD_DEVICETYPE_DISPLAY, static_cast<QD_DEVICE_MODEL>(kDisplayModel), 0x4001, 0, QD_USB,
                          {QD_SET_DISPLAY_CONTROL, QD_SET_DISPLAY_TEMP_FORMAT, QD_SET_DEVICE_FEATURE}, {},
                          "Debug display", "DBGDISPLAY", "", "\\ICON#0x3\\TEMP#0x3\\SND#0x2"};
  const QD_DUID duid = debug.Plug(display);
  ASSERT_NE(duid, QD_INVALID_DUID_VALUE);
  auto sent = [&](ULONG function) { return debug.ControlRecords(duid, function); };
  ASSERT_TRUE(WaitFor([&] { return sent(QD_SET_DISPLAY_CONTROL).size() >= 2; })) << stage.Driver().Trace();
  EXPECT_EQ(sent(QD_SET_DISPLAY_CONTROL), (Records{{16, 1, 0x1, 0}, {16, 1, 0x10, 0}}));
  EXPECT_EQ(sent(QD_SET_DISPLAY_TEMP_FORMAT), (Records{{20, 2, 0, 0, 0}}));
  EXPECT_EQ(sent(QD_SET_DEVICE_FEATURE), (Records{{16, 2, 1, 0}})) << "the key sound off; no touch-pad switch";
  velmaris::Run shutdown(stage);
  ASSERT_TRUE(shutdown.Start(L"/shutdown"));
  EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
  debug.Close();
  EXPECT_TRUE(main.Close());
}

}  // namespace
