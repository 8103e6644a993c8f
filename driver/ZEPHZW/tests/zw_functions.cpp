// The legacy mouse module's device functions end to end (ZwWorld.h): a
// client's request through the main process, the driver requests it became
// (byte for byte, in order) and the record the client got back.
#include "ZwWorld.h"

#include <algorithm>

namespace {

using namespace zwtest;

ULONG F(float f) {
  ULONG u = 0;
  memcpy(&u, &f, sizeof u);
  return u;
}
std::string Words(std::initializer_list<ULONG> words) { return Upper(Hex(Block(words))); }
// A driver request as the tests name it: the function, then its input.
std::string Req(ULONG n, std::initializer_list<ULONG> words) { return std::to_string(n) + ":" + Words(words); }
std::string SetP(ULONG device, ULONG param, ULONG value) { return Req(585, {0, device, param, value}); }
std::string GetP(ULONG device, ULONG param) { return Req(584, {0, device, param, 0}); }

struct Case {
  const char* what;
  ULONGLONG model;  // the device, by its model
  ULONG function;
  std::initializer_list<ULONG> record;
  QD_STATUS status;
  std::vector<std::string> sent;  // every request for the device's number, in order
  std::vector<ULONG> answer;      // the record the client got back; empty: not looked at
};

class ZwFunctions {
 public:
  explicit ZwFunctions(ZwWorld& w) : w_(w) {}
  // The requests since the last Clear for one driver number, or for any
  // (driver-wide requests carry no number).
  std::vector<std::string> Sent(long number) {
    std::vector<std::string> out;
    for (const LoggedIoctl& i : w_.Ioctls(kDriver)) {
      const ULONG n = ((i.code >> 2) & 0xFFF) - 0x800;
      if (number >= 0 && (n == 271 || FieldAt(i.in, 4, 4) != static_cast<ULONG>(number))) continue;
      out.push_back(std::to_string(n) + ":" + Upper(i.in));
    }
    return out;
  }
  Fields Control(QD_DUID duid, ULONG function, std::initializer_list<ULONG> record) {
    return w_.client_->Control(duid, function, Block(record));
  }
  void Run(const Case& c) {
    SCOPED_TRACE(c.what);
    const ZwWorld::Dev d = w_.WaitForModel(c.model);
    const ULONG number = NumberOf(c.model);
    w_.Clear(kDriver);
    const Fields f = Control(d.duid, c.function, c.record);
    EXPECT_EQ(Value(f, "status"), c.status) << w_.install_.Trace();
    EXPECT_EQ(Sent(number), c.sent);
    if (!c.answer.empty()) {
      std::vector<BYTE> bytes(c.answer.size() * 4);
      memcpy(bytes.data(), c.answer.data(), bytes.size());
      EXPECT_EQ(Upper(Text(f, "data")), Upper(Hex(bytes)));
    }
  }
  void Fault(ULONG function, long status) {
    ASSERT_TRUE(w_.world_.Do("legacyfault legacydrv " + std::to_string(function) + " 1 status " +
                             std::to_string(status)).ok);
  }

  // The driver number of a model of legacydrv.sim.
  static ULONG NumberOf(ULONGLONG model) {
    switch (model) {
      case kReceiver:
      case kCordless: return 0;
      case kSensor1600: return 7;
      case kSensor1800: return 8;
      case kSensor800: return 9;
      case kDisplayMouse:
      case kDisplay: return 10;
      default: ADD_FAILURE() << std::hex << model; return 0;
    }
  }

 private:
  ZwWorld& w_;
};

void RunAll(ZwWorld& w, std::initializer_list<Case> cases) {
  ZwFunctions f(w);
  for (const Case& c : cases) f.Run(c);
}

// The sensor resolution is chosen from the sensor's own list (RES), set as
// an index of the driver's table, and read back as what the sensor has.
TEST_F(Zw, ResolutionsPickTheSensorAndItsPrescaler) {
  const ULONG A = 7, B = 8, C = 9;
  RunAll(W(), {
      {"1800 is index 6", kSensor1600, QD_SET_MOUSE_SENSOR_RESOLUTION, {8, 1800}, QD_SUCCESS, {SetP(A, 20, 6)}, {}},
      {"1000 is no index", kSensor1600, QD_SET_MOUSE_SENSOR_RESOLUTION, {8, 1000}, QD_INVALID_PARAMETER, {}, {}},
      {"index 6 of a 1800 sensor", kSensor1800, QD_SET_MOUSE_SENSOR_RESOLUTION, {8, 1600}, QD_SUCCESS,
       {SetP(B, 20, 6)}, {}},
      {"reads 1800", kSensor1800, QD_GET_MOUSE_SENSOR_RESOLUTION, {8, 0}, QD_SUCCESS, {GetP(B, 19)}, {8, 1800}},
      {"X 800 Y 400", kSensor1600, QD_SET_MOUSE_RESOLUTION_XY, {20, 800, 400, 0, 0}, QD_SUCCESS,
       {SetP(A, 20, 4), SetP(A, 27, 0x08001000)}, {}},
      {"read back", kSensor1600, QD_GET_MOUSE_RESOLUTION_XY, {20, 0, 0, 0, 0}, QD_SUCCESS,
       {GetP(A, 19), GetP(A, 26), GetP(A, 135)}, {20, 800, 400, 800, 0}},
      {"10000 on 800", kSensor800, QD_SET_MOUSE_RESOLUTION_XY, {20, 10000, 10000, 0, 0}, QD_INVALID_PARAMETER, {},
       {}},
      // 7.5 in 4.12, X alone; above ACE 4000 the report rate is scaled by 4000/6000.
      {"6000 on 800", kSensor800, QD_SET_MOUSE_RESOLUTION_XY, {20, 6000, 6000, 0, 0}, QD_SUCCESS,
       {SetP(C, 20, 4), SetP(C, 27, 30720), SetP(C, 29, 2730)}, {}},
      {"resolution 0 sends nothing", kSensor1600, QD_SET_MOUSE_RESOLUTION, {16, 0, 0, 0}, QD_INVALID_PARAMETER, {},
       {}},
      {"resolution 400", kSensor1600, QD_SET_MOUSE_RESOLUTION, {16, 400, 0, 0}, QD_SUCCESS,
       {SetP(A, 20, 3), SetP(A, 27, 4096)}, {}},
      {"its mean", kSensor1600, QD_GET_MOUSE_RESOLUTION, {16, 0, 0, 0}, QD_SUCCESS,
       {GetP(A, 19), GetP(A, 26), GetP(A, 135)}, {16, 400, 400, 0}},
      {"rate 8", kSensor1800, QD_SET_MOUSE_REPORT_RATE_ACC, {8, 8}, QD_SUCCESS, {SetP(B, 29, 4096)}, {}},
      {"rate 4", kSensor1800, QD_SET_MOUSE_REPORT_RATE_ACC, {8, 4}, QD_SUCCESS, {SetP(B, 29, 8192)}, {}},
      {"rate 0", kSensor1800, QD_SET_MOUSE_REPORT_RATE_ACC, {8, 0}, QD_INVALID_PARAMETER, {}, {}},
  });
}

// A resolution list neutralises the prescaler and fills the driver's
// table; the buttons that step through it are masks of one button each.
TEST_F(Zw, AResolutionListAndItsButtons) {
  const ULONG A = 7;
  // X 400, 800 and Y 400, 800 at index 1: sensor 800, scales 0.5 and 1.0.
  std::initializer_list<ULONG> list = {140, 400, 800, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       400, 800, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1};
  RunAll(W(), {
      {"list", kSensor1600, QD_SET_MOUSE_RESOLUTION_LIST, list, QD_SUCCESS,
       {SetP(A, 27, 4096), SetP(A, 20, 4), SetP(A, 144, 0x08000800), SetP(A, 145, 0x10001000), SetP(A, 128, 2),
        SetP(A, 134, 1)},
       {}},
      {"17 entries", kSensor1600, QD_SET_MOUSE_RESOLUTION_LIST,
       {140, 400, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17, 0},
       QD_INVALID_PARAMETER, {}, {}},
      {"index", kSensor1600, QD_GET_MOUSE_RESOLUTION_INDEX, {8, 0}, QD_SUCCESS, {GetP(A, 133)}, {8, 1}},
      {"index kept", kSensor1600, QD_SET_MOUSE_RESOLUTION_INDEX, {8, 0xFFFFFFFF}, QD_SUCCESS,
       {GetP(A, 133), SetP(A, 134, 1)}, {}},
      {"buttons 103 and 2", kSensor1600, QD_SET_MOUSE_RESOLUTION_BUTTONS, {12, 103, 2}, QD_SUCCESS,
       {SetP(A, 130, 0x2), SetP(A, 129, 0x4), SetP(A, 131, 0x4)}, {}},
      {"read back", kSensor1600, QD_GET_MOUSE_RESOLUTION_BUTTONS, {12, 0, 0}, QD_SUCCESS,
       {GetP(A, 129), GetP(A, 130), GetP(A, 131)}, {12, 103, 2}},
      {"with flags", kSensor1600, QD_GET_MOUSE_RESOLUTION_BUTTONS, {16, 0, 0, 0}, QD_SUCCESS,
       {GetP(A, 129), GetP(A, 130), GetP(A, 131)}, {16, 3, 2, 1}},
      {"button 17 has no bit", kSensor1600, QD_SET_MOUSE_RESOLUTION_BUTTONS, {16, 17, 1, 0}, QD_INVALID_PARAMETER, {},
       {}},
      {"a resolution ends the list", kSensor1600, QD_SET_MOUSE_RESOLUTION_XY, {20, 800, 800, 0, 0}, QD_SUCCESS,
       {SetP(A, 128, 0), SetP(A, 20, 4), SetP(A, 27, 4096)}, {}},
  });
}

// The wheel's words: 8.8 split pairs and integer pairs of a value with its
// offset; an acceleration switched off writes its switch alone.
TEST_F(Zw, WheelSettingsBecomeTheDriversPairs) {
  const ULONG A = 7;
  RunAll(W(), {
      {"1.0 and 1.0", kSensor1600, QD_SET_MOUSE_WHEEL_SPEED, {12, F(1.0f), F(1.0f)}, QD_SUCCESS,
       {SetP(A, 168, 0x01000100)}, {}},
      {"3.5 and 0.5", kSensor1600, QD_SET_MOUSE_WHEEL_SPEED, {12, F(3.5f), F(0.5f)}, QD_SUCCESS,
       {SetP(A, 168, 0x070001C0)}, {}},
      {"read back", kSensor1600, QD_GET_MOUSE_WHEEL_SPEED, {12, 0, 0}, QD_SUCCESS, {GetP(A, 168)},
       {12, F(3.5f), F(0.5f)}},
      {"offset 0", kSensor1600, QD_SET_MOUSE_WHEEL_SPEED, {12, F(1.0f), F(0.0f)}, QD_INVALID_PARAMETER, {}, {}},
      {"off", kSensor1600, QD_SET_MOUSE_WHEEL_ACCELERATION, {24, 0, 9, 1, F(0.0f), F(9.0f)}, QD_SUCCESS,
       {SetP(A, 160, 0)}, {}},
      {"on", kSensor1600, QD_SET_MOUSE_WHEEL_ACCELERATION, {24, 1, 2, 10, F(4.0f), F(1.0f)}, QD_SUCCESS,
       {SetP(A, 161, 0x00020002), SetP(A, 162, 0x000A000A), SetP(A, 163, 0x04000400), SetP(A, 160, 1)}, {}},
      {"read back", kSensor1600, QD_GET_MOUSE_WHEEL_ACCELERATION, {24, 0, 0, 0, 0, 0}, QD_SUCCESS,
       {GetP(A, 160), GetP(A, 161), GetP(A, 162), GetP(A, 163)}, {24, 1, 2, 10, F(4.0f), F(1.0f)}},
      // 200 / 0.5 has no 8-bit integer part: the word would be wrong.
      {"factor beyond the pair", kSensor1600, QD_SET_MOUSE_WHEEL_ACCELERATION, {24, 1, 2, 10, F(200.0f), F(0.5f)},
       QD_INVALID_PARAMETER, {}, {}},
      {"no snap stop", kSensor1600, QD_SET_MOUSE_WHEEL_FILTER, {20, 0, 250, 7, 3}, QD_SUCCESS,
       {SetP(A, 169, 0), SetP(A, 165, 0), SetP(A, 164, 0), SetP(A, 166, 3), SetP(A, 167, 7)}, {}},
      {"snap stop", kSensor1600, QD_SET_MOUSE_WHEEL_FILTER, {20, 100, 250, 7, 3}, QD_SUCCESS,
       {SetP(A, 169, 3), SetP(A, 165, 250), SetP(A, 164, 100), SetP(A, 166, 3), SetP(A, 167, 7)}, {}},
      {"filter read back", kSensor1600, QD_GET_MOUSE_WHEEL_FILTER, {20, 0, 0, 0, 0}, QD_SUCCESS,
       {GetP(A, 169), GetP(A, 165), GetP(A, 164), GetP(A, 166), GetP(A, 167)}, {20, 100, 250, 7, 3}},
  });
}

// A smart-scroll state the mouse already has is not sent again; the
// receiver lock and the display's icons are driver parameters.
TEST_F(Zw, SmartScrollReceiverLockAndIcons) {
  const ULONG A = 7, R = 0, D = 10;
  RunAll(W(), {
      {"smart scroll off", kSensor1600, QD_SET_MOUSE_KEEN_SCROLL, {8, 0}, QD_SUCCESS, {SetP(A, 24, 0)}, {}},
      {"again", kSensor1600, QD_SET_MOUSE_KEEN_SCROLL, {8, 0}, QD_SUCCESS, {}, {}},
      {"on", kSensor1600, QD_SET_MOUSE_KEEN_SCROLL, {8, 1}, QD_SUCCESS, {SetP(A, 24, 1)}, {}},
      {"lock", kReceiver, QD_SET_RCV_LOCK_STATE, {8, 1}, QD_SUCCESS, {SetP(R, 2, 1)}, {}},
      {"unlock", kReceiver, QD_SET_RCV_LOCK_STATE, {8, 2}, QD_SUCCESS, {SetP(R, 2, 0)}, {}},
      {"lock 3", kReceiver, QD_SET_RCV_LOCK_STATE, {8, 3}, QD_INVALID_PARAMETER, {}, {}},
      // Icons 1, 2 and 4 are the display's: the states of 1 and 2 go.
      {"icons", kDisplay, QD_SET_DISPLAY_CONTROL, {16, 1, 0x00054321, 0}, QD_SUCCESS, {SetP(D, 30, 0x32)}, {}},
      {"no icon state", kDisplay, QD_SET_DISPLAY_CONTROL, {16, 1, 0x00050001, 0}, QD_SUCCESS, {}, {}},
      {"kind 2", kDisplay, QD_SET_DISPLAY_CONTROL, {16, 2, 0x00054321, 0}, QD_INVALID_PARAMETER, {}, {}},
  });
}

// The driver-wide switch of the driver's own pointer handling, and the
// in-use event handed to every device, also past one that fails.
TEST_F(Zw, TheDriverTypeReachesEveryDevice) {
  ZwWorld& w = W();
  ZwFunctions f(w);
  const size_t devices = w.Present().size();
  for (ULONG type : {2u, 0u}) {
    SCOPED_TRACE(type);
    w.Clear(kDriver);
    ASSERT_TRUE(w.world_.Do("ioctlfault legacydrv tmouke 1 code=" + Num(Code(588)) + " error 31 at-once").ok);
    EXPECT_EQ(Value(f.Control(QD_GLOBAL_DUID, QD_SET_MOUSE_DRIVER_TYPE, {12, type, 0}), "status"), QD_SUCCESS);
    const std::vector<LoggedIoctl> sent = w.Ioctls(kDriver);
    ASSERT_FALSE(sent.empty()) << w.install_.Trace();
    EXPECT_EQ(sent[0].code, Code(271));
    EXPECT_EQ(Upper(sent[0].in), Words({0, 1025, type != 0 ? 1u : 0u}));
    std::vector<ULONGLONG> numbers, handles;
    for (const LoggedIoctl& i : sent)
      if (i.code == Code(588)) {
        numbers.push_back(FieldAt(i.in, 4, 4));
        handles.push_back(FieldAt(i.in, 8, 8));
      }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<ULONGLONG>{0, 0, 1, 2, 6, 7, 8, 9, 10, 10})) << "every device, past the first";
    EXPECT_EQ(numbers.size(), devices);
    for (ULONGLONG h : handles) EXPECT_EQ(h != 0, type == 2) << std::hex << h;
  }
  // The tests after this one set the speed through the module.
  EXPECT_EQ(Value(f.Control(QD_GLOBAL_DUID, QD_SET_MOUSE_DRIVER_TYPE, {12, 2, 0}), "status"), QD_SUCCESS);
}

// Values the driver keeps as it is given them; every set answers what the
// driver said, the speed, acceleration and orientation included.
TEST_F(Zw, PassedThroughValuesAndTheDriversStatus) {
  ZwWorld& w = W();
  ZwFunctions f(w);
  ASSERT_EQ(Value(f.Control(QD_GLOBAL_DUID, QD_SET_MOUSE_DRIVER_TYPE, {12, 2, 0}), "status"), QD_SUCCESS);
  const ULONG A = 7, C = 0;
  struct Faulted {
    Case c;
    ULONG function;  // answers the status below once; 0 for none
    long status;
  } cases[] = {
      {{"removed", kSensor1600, QD_GET_MOUSE_SPEED, {12, 0, 0}, QD_DEVICE_REMOVAL, {Req(516, {0, A, 0, 0})}, {}},
       516, -1},
      {{"speed", kSensor1600, QD_GET_MOUSE_SPEED, {12, 0, 0}, QD_SUCCESS, {Req(516, {0, A, 0, 0})}, {12, 10, 10}},
       0, 0},
      {{"speed refused", kSensor1600, QD_SET_MOUSE_SPEED, {12, 20, 20}, QD_DEVICE_NOT_CAPABLE,
        {Req(517, {0, A, 20, 20})}, {}},
       517, -12},
      {{"speed set", kSensor1600, QD_SET_MOUSE_SPEED, {12, 20, 20}, QD_SUCCESS, {Req(517, {0, A, 20, 20})}, {}}, 0, 0},
      {{"acceleration refused", kSensor1600, QD_SET_MOUSE_ACCELERATION, {8, 3}, QD_DEVICE_NOT_CAPABLE,
        {Req(515, {0, A, 3, 0})}, {}},
       515, -13},
      {{"orientation failed", kSensor1600, QD_SET_MOUSE_ORIENTATION, {8, 2}, QD_UNSUCCESSFULL, {Req(533, {0, A, 2})},
        {}},
       533, -5},
      {{"orientation", kSensor1600, QD_SET_MOUSE_ORIENTATION, {8, 2}, QD_SUCCESS, {Req(533, {0, A, 2})}, {}}, 0, 0},
      {{"chording", kSensor1600, QD_SET_MOUSE_CHORDING_DELAY, {8, 60}, QD_SUCCESS, {Req(544, {0, A, 60})}, {}}, 0, 0},
      {{"mapping", kSensor1600, QD_SET_MOUSE_BUTTON_MAPPING, {12, 2, 3}, QD_SUCCESS, {Req(527, {0, A, 2, 3})}, {}},
       0, 0},
      {{"unmapped", kSensor1600, QD_GET_MOUSE_BUTTON_MAPPING, {12, 4, 0}, QD_SUCCESS, {Req(526, {0, A, 4, 0})},
        {12, 4, 4}},
       0, 0},
      {{"swapping", kSensor1600, QD_SET_MOUSE_BUTTON_SWAPPING, {16, 9, 9, 1}, QD_SUCCESS, {Req(524, {0, A, 1, 0})},
        {}},
       0, 0},
      {{"channel", kCordless, QD_GET_CHANNEL_STATUS, {8, 0}, QD_SUCCESS, {Req(534, {0, C, 0, 0})}, {8, 3}}, 0, 0},
  };
  w.Legacy("0 channel=3");
  for (const Faulted& c : cases) {
    if (c.function != 0) f.Fault(c.function, c.status);
    f.Run(c.c);
  }
  // A request that cannot be sent.
  ASSERT_TRUE(w.world_.Do("ioctlfault legacydrv tmouke 1 code=" + Num(Code(584)) + " error 31 at-once").ok);
  EXPECT_EQ(Value(f.Control(w.WaitForModel(kSensor1600).duid, QD_GET_MOUSE_WHEEL_SPEED, {12, 0, 0}), "status"),
            QD_IOCONTROL_ERROR);
}

// The last used device is the mouse of the number the driver names, by its
// time stamp; none when the driver names none.
TEST_F(Zw, TheLastUsedDeviceIsTheDriversNumber) {
  ZwWorld& w = W();
  ZwFunctions f(w);
  const QD_DUID b = w.WaitForModel(kSensor1800).duid;
  w.Legacy("8 stamp=5");
  Fields answer = f.Control(QD_GLOBAL_DUID, QD_GET_LAST_USED_DEVICE, {0, 0});
  EXPECT_EQ(Value(answer, "status"), QD_SUCCESS);
  EXPECT_EQ(Upper(Text(answer, "data")), Upper(Hex(&b, sizeof b)));
  w.Legacy("8 stamp=0");
  answer = f.Control(QD_GLOBAL_DUID, QD_GET_LAST_USED_DEVICE, {0, 0});
  EXPECT_EQ(Value(answer, "status"), QD_SUCCESS);
  EXPECT_EQ(Upper(Text(answer, "data")), "FFFFFFFFFFFFFFFF");
}

}  // namespace
