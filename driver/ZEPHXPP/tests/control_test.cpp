// The device-control dispatch: which handler each function reaches and with
// which direction, the fixed answers, the returned size the dispatcher sets,
// and the functions it does not serve. The handlers of later parts are
// watched through their seam.
#include "XppTestHost.h"

#include "QdFunctions.h"

using namespace xpptest;

namespace {

struct Call {
  std::string handler;
  ULONG argument, pass;
};
std::vector<Call> g_calls;
QD_STATUS g_answer = QD_SUCCESS;

QD_STATUS Recorder(const char* sHandler, tDevice*, void*, ULONG*, ULONG ulArgument, ULONG ulPass) {
  g_calls.push_back({sHandler, ulArgument, ulPass});
  return g_answer;
}

class Dispatch : public XppHost {
 protected:
  void SetUp() override {
    XppHost::SetUp();
    dev_ = Plug("xppregs.sim", "xppregs");
    device_ = MakeDevice(QD_DEVICETYPE_MOUSE, dev_, 0, true);
    ASSERT_TRUE(AcquireRemoveLock(UMD_XRPP, 92, device_));
    saved_ = g_pfnXppPendingHandler;
  }
  void TearDown() override {
    g_pfnXppPendingHandler = saved_;
    ReleaseRemoveLock(UMD_XRPP, 92, device_);
    XppHost::TearDown();
  }
  QD_STATUS Control(ULONG function, ULONG* returned, ULONG pass = 2) {
    BYTE data[256] = {};
    *returned = 77;
    return XrppDeviceControl(device_, function, data, returned, pass, nullptr);
  }

  SimDevice dev_;
  tDevice* device_ = nullptr;
  PFN_XPP_PENDING_HANDLER saved_ = nullptr;
};

// The rows whose handlers come with later parts, as the table routes them.
struct Row {
  ULONG function;
  const char* handler;
  ULONG argument;
  bool passGiven;    // the handler receives the pass number
  bool stateRecord;  // 8 bytes go back on success
};
const Row kPendingRows[] = {
    {QD_DEVICE_WRITE, "XPPDeviceWrite", 0, false, false},
    {QD_GET_BATTERY_STATUS, "XPPGetBatteryStatus", 0, false, false},
    {QD_GET_DEVICE_DETAILS, "XPPGetDevicedDetails", 0, false, false},
    {QD_HOT_WRITE, "HOTDeviceWrite", 0, false, false},
    {QD_SET_POWER_STATUS, "XPPSetPowerStatus", 0, false, false},
    {QD_GET_DEVICE_FEATURE, "XPPGetSetFeature", 1, false, false},
    {QD_SET_DEVICE_FEATURE, "XPPGetSetFeature", 0, false, false},
    {QD_GET_3GWHEEL_STATE, "XPPGetSet3GWheelState", 1, false, false},
    {QD_SET_3GWHEEL_STATE, "XPPGetSet3GWheelState", 0, false, false},
    {QD_GET_RADIO_SIGNAL, "XPPGetRadioSignal", 0, false, false},
    {QD_GET_BACKLIGHT_SETTINGS, "XPPGetBacklightSettings", 0, false, false},
    {QD_SET_BACKLIGHT_TIMEOUT, "XPPSetBacklightTimeout", 0, false, false},
    {QD_GET_BACKLIGHT_INTENSITY, "XPPGetBacklightIntensity", 0, false, false},
    {QD_GET_MOUSE_WHEEL_RESOLUTION, "XPPGetSetWheelResolution", 1, true, false},
    {QD_SET_MOUSE_WHEEL_RESOLUTION, "XPPGetSetWheelResolution", 0, true, false},
    {QD_SET_KBD_FLOCK_STATE, "XPPGetSetFLockStatus", 1, false, false},
    {QD_GET_KBD_FLOCK_STATE, "XPPGetSetFLockStatus", 0, false, true},
    {QD_SET_KBD_SWHEELACC_STATE, "XPPGetSetSWheelAccStatus", 1, false, false},
    {QD_GET_KBD_SWHEELACC_STATE, "XPPGetSetSWheelAccStatus", 0, false, true},
    {QD_SET_RCV_LOCK_STATE, "XPPSetReceiverLockState", 0, false, false},
    {QD_SET_RCV_MODE, "XPPRcvGetSetMode", 1, false, false},
    {QD_GET_RCV_MODE, "XPPRcvGetSetMode", 0, false, true},
    {QD_SET_RCV_FLOCK_STATE, "XPPGetSetFLockStatus", 1, false, false},  // the keyboard's handler, same direction
    {QD_SET_RCV_SOFTWARE_PRESENT, "XPPRcvSetSoftwarePresent", 0, false, false},
    {QD_GET_EXT_AUDIO_DEVICES_STATE, "XPPAudioGetExtDeviceState", 0, false, false},
};

TEST_F(Dispatch, EachPendingRowReachesItsHandlerWithItsDirectionAndOnlyThreeReadsReturnEightBytesOnSuccess) {
  g_pfnXppPendingHandler = Recorder;
  for (QD_STATUS answer : {QD_SUCCESS, QD_DEVICE_NOT_CONNECTED}) {
    g_answer = answer;
    for (const Row& r : kPendingRows) {
      g_calls.clear();
      ULONG returned = 0;
      EXPECT_EQ(Control(r.function, &returned), answer) << std::hex << r.function;
      ASSERT_EQ(g_calls.size(), 1u) << std::hex << r.function;
      EXPECT_EQ(g_calls[0].handler, r.handler) << std::hex << r.function;
      EXPECT_EQ(g_calls[0].argument, r.argument) << std::hex << r.function;
      EXPECT_EQ(g_calls[0].pass, r.passGiven ? 2u : 0u) << std::hex << r.function;
      EXPECT_EQ(returned, answer == QD_SUCCESS && r.stateRecord ? 8u : 0u) << std::hex << r.function;
    }
  }
}

TEST_F(Dispatch, PendingRowsAnswerNotImplementedFixedRowsAnswerAtOnceAndUnknownCodesAreNotServed) {
  for (const Row& r : kPendingRows) {
    ULONG returned = 0;
    EXPECT_EQ(Control(r.function, &returned), QD_NOT_IMPLEMENTED) << std::hex << r.function;
    EXPECT_EQ(returned, 0u);
  }
  g_pfnXppPendingHandler = Recorder;
  g_calls.clear();
  const struct {
    ULONG function;
    QD_STATUS status;
  } fixed[] = {
      {QD_GET_MOUSE_KEEN_SCROLL, QD_NOT_IMPLEMENTED},
      {QD_GET_MOUSE_RES_CHANGE_BTN, QD_NOT_IMPLEMENTED},
      {QD_GET_KBD_SECURED_STATE, QD_DEVICE_NOT_CAPABLE},
      {QD_GET_MOUSE_SPEED, QD_INVALID_FUNCTION},
      {QD_SET_MOUSE_REPORT_RATE_ACC, QD_INVALID_FUNCTION},
      {0x1000031, QD_INVALID_FUNCTION},
      {QD_GET_RCV_FLOCK_STATE, QD_INVALID_FUNCTION},
      {QD_GET_TIME_STAMP, QD_INVALID_FUNCTION},
      {QD_GET_FEATURE_CACHE_PATH, QD_INVALID_FUNCTION},
      {QD_GET_AUDIO_FEATURE, QD_INVALID_FUNCTION},
      {QD_LAST_FUNCTION, QD_INVALID_FUNCTION},
  };
  for (const auto& c : fixed) {
    ULONG returned = 0;
    EXPECT_EQ(Control(c.function, &returned), c.status) << std::hex << c.function;
    EXPECT_EQ(returned, 0u) << std::hex << c.function;
  }
  EXPECT_TRUE(g_calls.empty()) << "no handler behind a fixed answer";
  EXPECT_TRUE(Written(dev_.name).empty()) << "and no traffic";
}

TEST_F(Dispatch, EveryFunctionTheModuleAnnouncesIsServedByTheDispatch) {
  size_t n = 0;
  for (const ULONG* p = XppServedFunctions(); *p != QD_LAST_FUNCTION; ++p, ++n) {
    ULONG returned = 0;
    EXPECT_NE(Control(*p, &returned), QD_INVALID_FUNCTION) << std::hex << *p;
  }
  EXPECT_EQ(n, 62u);
}

}  // namespace
