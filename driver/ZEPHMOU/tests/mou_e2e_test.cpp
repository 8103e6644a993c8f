// The mouse filter module end to end: the real main process with ZEPHMOU
// (and ZEPHHID for the chording mouse) over the world's simulated mouse
// filter, seen in the filter's request log byte for byte and in the
// client's events and answers.
#include <algorithm>
#include <cstring>

#include "ModuleE2eFixture.h"
#include "QdFunctions.h"

using namespace zephtest;
using namespace zephtest::e2e;

namespace {

constexpr ULONG kSet = 0x220414, kGet = 0x220410, kRegister = 0x220404, kUnregister = 0x220408;
constexpr ULONG ID_CHORDING = 3112;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}
std::string W(ULONG value) { return Upper(Hex(&value, sizeof value)); }
std::string F(float value) { return Upper(Hex(&value, sizeof value)); }
std::string Words(std::initializer_list<ULONG> words) {
  std::string out;
  for (ULONG w : words) out += W(w);
  return out;
}
std::vector<BYTE> Bytes(const std::string& hex) {
  std::vector<BYTE> out;
  for (size_t i = 0; i + 2 <= hex.size(); i += 2) out.push_back(static_cast<BYTE>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

class MouE2E : public ModuleE2E {
 protected:
  MouE2E() : ModuleE2E({"moumouse.sim", "moumouse2.sim", "mouchord.sim"}, {L"ZEPHMOU", L"ZEPHHID"}, {L"mousim.ini"}) {}

  // The devices plugged and the client started; each device's mouse filter
  // has its read waiting.
  void StartWith(std::initializer_list<const char*> plugged) {
    for (const char* device : plugged) world_.Do(std::string("plug ") + device);
    StartWithPresentDevices({QD_EVENT_DEVICE_ARRIVAL, QD_EVENT_DEVICE_REMOVAL});
    for (const char* device : plugged)
      EXPECT_TRUE(WaitFor([&] { return MouReadPending(device); })) << device << "\n" << install_.Trace();
  }
  bool MouReadPending(const std::string& device) {
    const std::vector<LoggedIoctl> reads = IoctlsOf(device, 0x22040C);
    for (size_t i = reads.size(); i-- > 0;)
      if (reads[i].kind == "mou") return reads[i].result == ERROR_IO_PENDING;
    return false;
  }
  QD_DUID Find(ULONG model) {
    QD_DUID found = QD_INVALID_DUID_VALUE;
    EXPECT_TRUE(WaitFor([&] {
      for (ULONGLONG duid : ArrivedOnce())
        if (Value(client_->Do("infoduid " + Num(duid)), "model") == model) found = duid;
      return found != QD_INVALID_DUID_VALUE;
    })) << std::hex << model << "\n" << install_.Trace();
    return found;
  }
  // The inputs of the mouse filter's requests of a code, upper-case hex.
  std::vector<std::string> Sent(const std::string& device, ULONG code) {
    std::vector<std::string> out;
    for (const LoggedIoctl& i : IoctlsOf(device, code))
      if (i.kind == "mou") {
        std::string in = i.in;
        for (char& c : in) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        out.push_back(in);
      }
    return out;
  }
  std::string LastSet(const std::string& device) {
    const std::vector<std::string> sets = Sent(device, kSet);
    return sets.empty() ? std::string() : sets.back();
  }
  Fields Control(QD_DUID duid, ULONG function, const std::string& hex) {
    return client_->Do("control " + Num(duid) + " " + Num(function) + " " + hex);
  }
  std::string Data(const Fields& f) {
    std::string d = Text(f, "data");
    for (char& c : d) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return d;
  }
  // Sends a packet to the mouse filter and waits until it has been read
  // and the next read waits.
  void SendPacket(const std::string& device, const std::string& hex) {
    const size_t reads = IoctlsOf(device, 0x22040C).size();
    ASSERT_TRUE(world_.Do("packet " + device + " mou " + hex).ok) << hex;
    EXPECT_TRUE(WaitFor([&] { return IoctlsOf(device, 0x22040C).size() > reads && MouReadPending(device); }))
        << hex << "\n" << install_.Trace();
  }
};

TEST_F(MouE2E, StartSetsTheProcessingModeFirst) {
  StartWith({"moumouse"});
  Find(0x01000E01);
  const std::vector<std::string> sets = Sent("moumouse", kSet);
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.front(), Words({3105, 0x30000}));
}

// A request's answer and what the filter was last given.
struct Case {
  const char* what;
  ULONG function;
  std::string record;
  QD_STATUS status;
  std::string sent;  // the last set afterwards; "" for nothing new
  std::string data;  // the answered record; "" not checked
};

TEST_F(MouE2E, SettingsReachTheFilterAsItsWordsAndReadBack) {
  StartWith({"moumouse"});
  const QD_DUID mouse = Find(0x01000E01);
  std::string curve3;
  const ULONG c3[] = {0x01000010, 0x01400020, 0x01800030, 0x01C00040, 0x02000050, 0x02400070, 0x02800090,
                      0x02C000B0, 0x030000D0, 0x03400100, 0x03800130, 0x03C00160, 0x04000190, 0x044001C0,
                      0x048001F0, 0x04C00230, 0x05000270, 0x054002B0, 0x05800300, 0x05C00350, 0x060003C0};
  for (ULONG p : c3) curve3 += W(p);
  const std::string curve3Record = Words({140, 3, 21}) + curve3 + std::string(11 * 8, '0');
  const std::string emptyCurve = Words({140, 3, 0}) + std::string(32 * 8, '0');
  const std::string two = Words({140, 3, 2, 0x01000010, 0x02000020}) + std::string(30 * 8, '0');
  const std::string none = "";
  const std::vector<Case> cases = {
      {"speed 10", QD_SET_MOUSE_SPEED, Words({12, 10, 10}), QD_SUCCESS, Words({3102, 819 << 16 | 819}), ""},
            {"speed 50", QD_SET_MOUSE_SPEED, Words({12, 50, 50}), QD_SUCCESS, Words({3102, 0x10001000}), ""},
      {"speed 800 refused", QD_SET_MOUSE_SPEED, Words({12, 800, 50}), QD_INVALID_PARAMETER, none, ""},
      {"curve 3 default", QD_GET_MOUSE_ACCELERATION_CURVE, emptyCurve, QD_SUCCESS, none, curve3Record},
      {"curve 3 emptied", QD_SET_MOUSE_ACCELERATION_CURVE, emptyCurve, QD_SUCCESS, none, ""},
      {"curve 3 default again", QD_GET_MOUSE_ACCELERATION_CURVE, emptyCurve, QD_SUCCESS, none, curve3Record},
      {"curve 7 refused", QD_GET_MOUSE_ACCELERATION_CURVE, Words({140, 7, 0}) + std::string(32 * 8, '0'),
       QD_INVALID_PARAMETER, none, ""},
      {"acceleration 7 refused", QD_SET_MOUSE_ACCELERATION, Words({8, 7}), QD_INVALID_PARAMETER, none, ""},
      {"acceleration 0", QD_SET_MOUSE_ACCELERATION, Words({8, 0}), QD_SUCCESS, Words({3111, 0}), ""},
      {"acceleration 3", QD_SET_MOUSE_ACCELERATION, Words({8, 3}), QD_SUCCESS, W(3111) + W(3) + curve3, ""},
      {"curve 3 in use re-sent", QD_SET_MOUSE_ACCELERATION_CURVE, two, QD_SUCCESS,
       Words({3111, 3, 0x01000010, 0x02000020}), ""},
      {"curve 2 not in use", QD_SET_MOUSE_ACCELERATION_CURVE, Words({140, 2, 1, 5}) + std::string(31 * 8, '0'),
       QD_SUCCESS, none, ""},
      {"wheel acceleration", QD_SET_MOUSE_WHEEL_ACCELERATION, Words({24, 1, 10, 100}) + F(3.5f) + F(1.25f),
       QD_SUCCESS, Words({3106, 1, 12 << 16 | 8, 125 << 16 | 80, 0x02CC0460}), ""},
      {"wheel acceleration reads 9 and 100", QD_GET_MOUSE_WHEEL_ACCELERATION, Words({24, 0, 0, 0, 0, 0}),
       QD_SUCCESS, none, ""},
      {"MaxAcc 200 with 0.5 refused", QD_SET_MOUSE_WHEEL_ACCELERATION,
       Words({24, 1, 10, 100}) + F(200.0f) + F(0.5f), QD_INVALID_PARAMETER, none, ""},
      {"Min = Max refused", QD_SET_MOUSE_WHEEL_ACCELERATION, Words({24, 1, 10, 10}) + F(3.5f) + F(1.25f),
       QD_INVALID_PARAMETER, none, ""},
      {"wheel speed 1, 1", QD_SET_MOUSE_WHEEL_SPEED, W(12) + F(1.0f) + F(1.0f), QD_SUCCESS,
       Words({3107, 0x01000100}), ""},
      {"wheel offset 2.5 refused", QD_SET_MOUSE_WHEEL_SPEED, W(12) + F(1.0f) + F(2.5f), QD_INVALID_PARAMETER, none,
       ""},
      {"wheel filter, snap-stop wheel", QD_SET_MOUSE_WHEEL_FILTER, Words({20, 0, 0, 4, 6}), QD_SUCCESS,
       Words({3108, 2, 100, 250, 4, 6}), ""},
      {"wheel filter given", QD_SET_MOUSE_WHEEL_FILTER, Words({20, 5, 7, 4, 6}), QD_SUCCESS,
       Words({3108, 3, 5, 7, 4, 6}), ""},
      {"wheel resolution hard enable", QD_SET_MOUSE_WHEEL_RESOLUTION, Words({12, 1, 0}), QD_SUCCESS,
       Words({3116, 1, 8}), ""},
      {"wheel resolution state 3 refused", QD_SET_MOUSE_WHEEL_RESOLUTION, Words({12, 3, 0}), QD_INVALID_PARAMETER,
       none, ""},
      {"orientation", QD_SET_MOUSE_ORIENTATION, Words({8, 2}), QD_SUCCESS, Words({3103, 2}), ""},
      {"report rate", QD_SET_MOUSE_REPORT_RATE_ACC, Words({8, 125}), QD_SUCCESS, Words({3114, 125}), ""},
  };
  // Before any set the main process has no orientation of its own: the
  // get reads the driver's 3103.
  ASSERT_TRUE(world_.Do("param moumouse mou 3103 02000000").ok);
  EXPECT_EQ(Data(Control(mouse, QD_GET_MOUSE_ORIENTATION, Words({8, 0}))), Words({8, 2}));
  EXPECT_EQ(Sent("moumouse", kGet).back(), W(3103));
  for (const Case& c : cases) {
    const size_t before = Sent("moumouse", kSet).size();
    const Fields f = Control(mouse, c.function, c.record);
    EXPECT_EQ(Value(f, "status"), c.status) << c.what << "\n" << install_.Trace();
    if (c.sent.empty()) {
      EXPECT_EQ(Sent("moumouse", kSet).size(), before) << c.what;
    } else {
      EXPECT_EQ(LastSet("moumouse"), c.sent) << c.what;
    }
    if (!c.data.empty()) {
      EXPECT_EQ(Data(f), c.data) << c.what;
    }
  }
  // Read back through the conversions: Min 9, Max 100.
  const std::vector<BYTE> back = Bytes(Data(Control(mouse, QD_GET_MOUSE_WHEEL_ACCELERATION, Words({24, 0, 0, 0, 0, 0}))));
  ASSERT_EQ(back.size(), 24u);
  ULONG w[4];
  memcpy(w, back.data(), sizeof w);
  EXPECT_EQ(w[1], 1u);
  EXPECT_EQ(w[2], 9u);
  EXPECT_EQ(w[3], 100u);
}

// A curve slot's length is in memory every client maps writable: one that
// a client sets far beyond the slot is read as the slot's 32 points, both
// by the curve's read and by the acceleration sent with it.
TEST_F(MouE2E, ACurveLengthCorruptedInTheSharedRecordIsBoundedByItsSlot) {
  StartWith({"moumouse"});
  const QD_DUID mouse = Find(0x01000E01);
  const std::string emptyCurve = Words({140, 3, 0}) + std::string(32 * 8, '0');
  ASSERT_EQ(Value(Control(mouse, QD_GET_MOUSE_ACCELERATION_CURVE, emptyCurve), "status"), QD_SUCCESS);
  tMainShare* share = main_.Share();
  ASSERT_NE(share, nullptr);
  tDevice* record = nullptr;
  QD_POSITION pos = QD_INVALID_POS;
  for (auto* d = static_cast<tDevice*>(ListGetFirst(share, &share->deviceList, &pos)); d;
       d = static_cast<tDevice*>(ListGetNext(share, &share->deviceList, &pos)))
    if (d->DUID == mouse) record = d;
  ASSERT_NE(record, nullptr);
  tAccelerationCurve& slot = record->mse.AccelerationCurveX[2];
  ASSERT_EQ(slot.ulValidBytes, 21u * 4) << "the default curve 3";
  std::string points;
  for (ULONG i = 0; i < 32; ++i) {
    slot.ulPoint[i] = 0x00100000 + i;
    points += W(slot.ulPoint[i]);
  }
  slot.ulValidBytes = 0x10000;
  const Fields f = Control(mouse, QD_GET_MOUSE_ACCELERATION_CURVE, emptyCurve);
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Data(f), Words({140, 3, 32}) + points);
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_ACCELERATION, Words({8, 3})), "status"), QD_SUCCESS);
  EXPECT_EQ(LastSet("moumouse"), W(3111) + W(3) + points);
  EXPECT_TRUE(main_.Running());
}

// A curve sent to one mouse's driver (its acceleration in use re-sent) does
// not hold back another mouse's: the curve lock is the device's own.
TEST_F(MouE2E, ACurveHeldAtOneMousesDriverDoesNotHoldBackAnothers) {
  StartWith({"moumouse", "moumouse2"});
  const QD_DUID first = Find(0x01000E01), second = Find(0x01000E02);
  for (QD_DUID mouse : {first, second})
    ASSERT_EQ(Value(Control(mouse, QD_SET_MOUSE_ACCELERATION, Words({8, 3})), "status"), QD_SUCCESS);
  const std::string two = Words({140, 3, 2, 0x01000010, 0x02000020}) + std::string(30 * 8, '0');
  // The first mouse's re-send is held at its driver for 1.8 s (within the
  // module's 2 s for a request).
  ASSERT_TRUE(world_.Do("ioctlfault moumouse mou 1 code=0x220414 pending 1800").ok);
  client_->Do("async held control " + Num(first) + " " + Num(QD_SET_MOUSE_ACCELERATION_CURVE) + " " + two);
  auto heldPending = [&] {
    const std::vector<LoggedIoctl> sets = IoctlsOf("moumouse", kSet);
    return !sets.empty() && sets.back().kind == "mou" && sets.back().result == ERROR_IO_PENDING;
  };
  ASSERT_TRUE(WaitFor(heldPending)) << install_.Trace();
  EXPECT_EQ(Value(Control(second, QD_SET_MOUSE_ACCELERATION_CURVE, two), "status"), QD_SUCCESS);
  EXPECT_EQ(LastSet("moumouse2"), Words({3111, 3, 0x01000010, 0x02000020}));
  EXPECT_TRUE(heldPending()) << "the second mouse's curve waited for the first's";
  EXPECT_EQ(Value(client_->Do("await held 20000"), "status"), QD_SUCCESS);
}

TEST_F(MouE2E, DriverTypeSetsProcessingAndTheInUseHandleOnEveryMousePastAFailingOne) {
  StartWith({"moumouse", "moumouse2"});
  Find(0x01000E01);
  Find(0x01000E02);
  // The first mouse refuses every set of the next two requests.
  ASSERT_TRUE(world_.Do("ioctlfault moumouse mou 2 code=0x220414 error 31 at-once").ok);
  EXPECT_EQ(Value(Control(QD_GLOBAL_DUID, QD_SET_MOUSE_DRIVER_TYPE, Words({12, 2, 0})), "status"), QD_SUCCESS)
      << install_.Trace();
  const std::vector<std::string> second = Sent("moumouse2", kSet);
  ASSERT_GE(second.size(), 3u);
  EXPECT_EQ(second[second.size() - 2], Words({3105, 0x30000}));
  EXPECT_EQ(second.back().substr(0, 8), W(3117));
  EXPECT_EQ(second.back().size(), 24u);
  EXPECT_NE(second.back().substr(8), std::string(16, '0')) << "the main process's in-use handle";

  EXPECT_EQ(Value(Control(QD_GLOBAL_DUID, QD_SET_MOUSE_DRIVER_TYPE, Words({12, 1, 0})), "status"), QD_SUCCESS);
  for (const char* device : {"moumouse", "moumouse2"}) {
    const std::vector<std::string> sets = Sent(device, kSet);
    ASSERT_GE(sets.size(), 2u);
    EXPECT_EQ(sets[sets.size() - 2], Words({3105, 0x30000})) << device;
    EXPECT_EQ(sets.back(), W(3117) + std::string(16, '0')) << device;
  }
  EXPECT_EQ(Value(Control(QD_GLOBAL_DUID, QD_SET_MOUSE_DRIVER_TYPE, Words({12, 0, 0})), "status"), QD_SUCCESS);
  const std::vector<std::string> sets = Sent("moumouse", kSet);
  EXPECT_EQ(sets[sets.size() - 2], Words({3105, 3}));
  // With a device the request is refused.
  EXPECT_EQ(Value(Control(Find(0x01000E01), QD_SET_MOUSE_DRIVER_TYPE, Words({12, 2, 0})), "status"),
            QD_INVALID_PARAMETER);
}

// A client of button 3 on a chording mouse that the HID filter's mouse kind
// and this module serve gets the chording button's states on its button
// event: the mouse kind registers the chording event, which arms the
// driver's 3112 once; a packet without its value word dispatches nothing;
// the last withdrawal disarms it. The mouse's start set the chording delay.
TEST_F(MouE2E, ButtonThreesClientGetsTheChordingStatesOnItsButtonEvent) {
  StartWith({"mouchord"});
  const QD_DUID mouse = Find(0x01000E03);
  const std::vector<std::string> sets = Sent("mouchord", kSet);
  EXPECT_NE(std::find(sets.begin(), sets.end(), Words({3109, 50})), sets.end()) << install_.Trace();
  const std::string armed = W(ID_CHORDING);
  // The main process takes a button registration only with a state (bits 16 to 23).
  EXPECT_EQ(Value(client_->Do("register " + Num(mouse) + " " + Num(QD_EVENT_MOUSE_BUTTON) + " 3"), "status"),
            QD_INVALID_PARAMETER);
  const Fields first = client_->Do("register " + Num(mouse) + " " + Num(QD_EVENT_MOUSE_BUTTON) + " 0x30003");
  ASSERT_EQ(Value(first, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Sent("mouchord", kRegister), std::vector<std::string>({armed}));
  const Fields second = client_->Do("registerx " + Num(mouse) + " " + Num(QD_EVENT_MOUSE_BUTTON) + " 0x30003 " +
                                    Num(0x10000) + " 7");
  ASSERT_EQ(Value(second, "status"), QD_SUCCESS);
  EXPECT_EQ(Sent("mouchord", kRegister).size(), 1u) << "a second registration arms nothing more";

  SendPacket("mouchord", "280C000001000000");
  SendPacket("mouchord", "280C0000000000");  // no value word
  SendPacket("mouchord", "280C000000000000");
  EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_MOUSE_BUTTON, mouse).size() >= 2; })) << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_MOUSE_BUTTON, mouse), (std::vector<ULONGLONG>{0x10003, 0x20003}));

  client_->Do("unregister " + Num(Value(second, "handle")));
  EXPECT_TRUE(Sent("mouchord", kUnregister).empty());
  client_->Do("unregister " + Num(Value(first, "handle")));
  EXPECT_TRUE(WaitFor([&] { return Sent("mouchord", kUnregister) == std::vector<std::string>({armed}); }))
      << install_.Trace();
}

}  // namespace
