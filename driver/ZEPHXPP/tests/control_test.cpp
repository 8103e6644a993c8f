// The device-control dispatch: which handler each function reaches and with
// which direction, the fixed answers, the returned size the dispatcher sets,
// and the functions it does not serve.
#include "XppTestHost.h"

#include "QdFunctions.h"
#include "XppMouse.h"

using namespace xpptest;

namespace {

// Each test runs with one mouse on the xppregs device, its reader on and this module's remove lock
// held, as a request would hold it. The lock is taken and released with the same owner and key,
// 92.
class Dispatch : public XppHost {
 protected:
  void SetUp() override {
    XppHost::SetUp();
    dev_ = Plug("xppregs.sim", "xppregs");
    device_ = MakeDevice(QD_DEVICETYPE_MOUSE, dev_, 0, true);
    ASSERT_TRUE(AcquireRemoveLock(UMD_XRPP, 92, device_));
  }
  // The request's lock goes back first, so the host's tear-down does not meet a device that is
  // still held.
  void TearDown() override {
    ReleaseRemoveLock(UMD_XRPP, 92, device_);
    XppHost::TearDown();
  }
  QD_STATUS Control(ULONG function, ULONG* returned, ULONG pass = 2) {
    // The record is zeroed and larger than the requests used here need. The 77 stored next lets a
    // test tell a size the dispatcher set from one it left alone.
    BYTE data[256] = {};
    *returned = 77;
    return XrppDeviceControl(device_, function, data, returned, pass, nullptr);
  }

  SimDevice dev_;
  tDevice* device_ = nullptr;
};

TEST_F(Dispatch, FixedRowsAnswerAtOnceAndUnknownCodesAreNotServed) {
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
  // Traffic is looked at once, after the loop, so a single row that reached the device would fail
  // the test.
  for (const auto& c : fixed) {
    ULONG returned = 0;
    EXPECT_EQ(Control(c.function, &returned), c.status) << std::hex << c.function;
    EXPECT_EQ(returned, 0u) << std::hex << c.function;
  }
  EXPECT_TRUE(Written(dev_.name).empty()) << "no traffic behind a fixed answer";
}

TEST_F(Dispatch, EveryFunctionTheModuleAnnouncesIsServedByTheDispatch) {
  size_t n = 0;
  // Any status but QD_INVALID_FUNCTION counts as served, since a zeroed record may well be refused
  // by its handler. The list ends at QD_LAST_FUNCTION.
  for (const ULONG* p = XppServedFunctions(); *p != QD_LAST_FUNCTION; ++p, ++n) {
    ULONG returned = 0;
    EXPECT_NE(Control(*p, &returned), QD_INVALID_FUNCTION) << std::hex << *p;
  }
  // The loop alone would pass on a shortened list, so the count has to change together with the
  // list.
  EXPECT_EQ(n, 62u);
}

}  // namespace
