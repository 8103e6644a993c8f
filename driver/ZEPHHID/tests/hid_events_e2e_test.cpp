// The HID mouse's notification set and events end to end: a client's
// registrations become the set the simulated filter driver is given (its
// request log, byte for byte), and packets the world sends reach the
// client's callback as mouse events.
#include <array>
#include <cctype>

#include "GuiApp.h"
#include "HidE2eFixture.h"

#include "QdApi.h"

#include <wtsapi32.h>

using namespace hide2e;

namespace {

constexpr ULONG kRegister = 0x220404, kUnregister = 0x220408, kSet = 0x220414;
constexpr ULONG kButton = QD_EVENT_MOUSE_BUTTON, kMove = QD_EVENT_MOUSE_MOVE, kWheel = QD_EVENT_MOUSE_WHEEL,
                kPan = QD_EVENT_MOUSE_H_SCROLL;
constexpr ULONG kPassThrough = QD_EVENT_FLAG_PASS_THROUGH;

std::string Le(ULONG value, int bytes) {
  char text[3];
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    snprintf(text, sizeof text, "%02X", static_cast<unsigned>((value >> (8 * i)) & 0xFF));
    out += text;
  }
  return out;
}
struct Watch {
  ULONG action, page, first, last, type;
};
struct Map {
  ULONG action, page, usage, target;
};
std::string WatchPacket(std::initializer_list<Watch> items) {
  std::string out = Le(2000, 4);
  for (const Watch& w : items) out += Le(w.action, 2) + Le(w.page, 2) + Le(w.first, 2) + Le(w.last, 2) + Le(w.type, 4);
  return out;
}
std::string MapPacket(std::initializer_list<Map> items) {
  std::string out = Le(2100, 4);
  for (const Map& m : items) out += Le(m.action, 2) + Le(m.page, 2) + Le(m.usage, 2) + Le(m.target, 2);
  return out;
}
// An event packet of 2000 with items (page, usage, value, event type).
std::string UsagePacket(std::initializer_list<std::array<LONG, 4>> items) {
  std::string out = Le(2000, 4);
  for (const auto& i : items)
    out += Le(static_cast<ULONG>(i[0]), 2) + Le(static_cast<ULONG>(i[1]), 2) + Le(static_cast<ULONG>(i[2]), 4) +
           Le(static_cast<ULONG>(i[3]), 4);
  return out;
}
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}
// A mouse-button registration's parameter.
ULONG ButtonParam(ULONG button, ULONG flags, ULONG page = 0) { return button | flags << 16 | page << 24; }

using Lines = std::vector<std::string>;
// A watch item as `filterset` lists it.
std::string WatchLine(ULONG action, ULONG page, ULONG first, ULONG last, ULONG type) {
  char t[128];
  snprintf(t, sizeof t, "watch action=%u page=0x%X first=0x%X last=0x%X type=0x%X", static_cast<unsigned>(action),
           static_cast<unsigned>(page), static_cast<unsigned>(first), static_cast<unsigned>(last),
           static_cast<unsigned>(type));
  return std::string(t);
}

// Whether the world's driver sent the packet of a `usage` request.
std::string Sent(const zephsim::Answer& a) { return a.lines.empty() ? std::string() : Text(Parse(a.lines[0]), "sent"); }

class HidMouseEvents : public HidE2E {
 protected:
  // The devices plugged, the client started; the device of the model, once
  // it has one read waiting for a packet.
  QD_DUID StartWith(std::initializer_list<const char*> plugged, ULONG model) {
    for (const char* device : plugged) world_.Do(std::string("plug ") + device);
    Start();
    QD_DUID found = QD_INVALID_DUID_VALUE;
    EXPECT_TRUE(WaitFor([&] {
      found = Find(model);
      return found != QD_INVALID_DUID_VALUE && ReadPending(*plugged.begin());
    })) << install_.Trace();
    return found;
  }
  // The lines of a kind's set at the world's driver that begin so.
  std::vector<std::string> FilterSet(const std::string& device, const std::string& kind, const char* what = "watch") {
    std::vector<std::string> out;
    for (const std::string& line : world_.Do("filterset " + device + " " + kind).lines)
      if (line.rfind(what, 0) == 0) out.push_back(line);
    return out;
  }
  // The reads of one filter of a device; whether its last one waits.
  size_t Reads(const std::string& device, const std::string& kind) {
    size_t n = 0;
    for (const Ioctl& i : IoctlsOf(device, 0x22040C)) n += i.kind == kind;
    return n;
  }
  bool ReadPendingOn(const std::string& device, const std::string& kind) {
    const std::vector<Ioctl> reads = IoctlsOf(device, 0x22040C);
    for (size_t i = reads.size(); i-- > 0;)
      if (reads[i].kind == kind) return reads[i].result == ERROR_IO_PENDING;
    return false;
  }
  // Sends a packet to a filter and waits until its event thread has read
  // it and waits again.
  void SendPacket(const std::string& device, const std::string& kind, const std::string& hex) {
    const size_t reads = Reads(device, kind);
    ASSERT_TRUE(world_.Do("packet " + device + " " + kind + " " + hex).ok) << hex;
    EXPECT_TRUE(WaitFor([&] { return Reads(device, kind) > reads && ReadPendingOn(device, kind); }))
        << device << " " << kind << " " << hex << "\n" << install_.Trace();
  }
  // The arrived device of a model.
  QD_DUID Find(ULONG model) {
    for (ULONGLONG duid : Params(QD_EVENT_DEVICE_ARRIVAL))
      if (Value(client_->Do("infoduid " + Num(duid)), "model") == model) return duid;
    return QD_INVALID_DUID_VALUE;
  }
  QD_DUID StartWithMouse() { return StartWith({"hidmouse"}, 0x01000D01); }
  // The keyboard with its consumer-control interface, beside the mouse.
  QD_DUID StartWithKeyboard() { return StartWith({"hidkbd", "hidmouse"}, 0x02000D02); }
  // A registration of the mouse's event; its handle.
  ULONGLONG Register(QD_DUID mouse, ULONG type, ULONG param, ULONG flags = 0, QD_STATUS expected = QD_SUCCESS) {
    static ULONG user = 100;
    const Fields f = flags == 0 ? client_->Do("register " + Num(mouse) + " " + Num(type) + " " + Num(param))
                                : client_->Do("registerx " + Num(mouse) + " " + Num(type) + " " + Num(param) + " " +
                                              Num(flags | QD_EVENT_FLAG_CALLBACK) + " " + Num(++user));
    EXPECT_EQ(Value(f, "status"), expected) << std::hex << type << " " << param << "\n" << install_.Trace();
    return Value(f, "handle");
  }
  void Unregister(ULONGLONG handle) {
    EXPECT_EQ(Value(client_->Do("unregister " + Num(handle)), "status"), QD_SUCCESS) << install_.Trace();
  }
  // The last watch list and usage map the mouse's driver was given.
  std::pair<std::string, std::string> LastSet(const std::string& device = "hidmouse") {
    std::string watch, map;
    for (const Ioctl& i : Ioctls(device)) {
      const std::string in = Upper(i.in);
      if (i.code == kRegister && in.rfind(Le(2000, 4), 0) == 0) watch = in;
      if (i.code == kSet && in.rfind(Le(2100, 4), 0) == 0) map = in;
    }
    return {watch, map};
  }
  void ExpectSet(const std::string& watch, const std::string& map, const std::string& what,
                 const std::string& device = "hidmouse") {
    EXPECT_TRUE(WaitFor([&] { return LastSet(device) == std::make_pair(watch, map); }))
        << what << "\nwatch " << LastSet(device).first << "\n want " << watch << "\nmap   " << LastSet(device).second
        << "\n want " << map << "\n"
        << install_.Trace();
  }
  // The client's mouse (or key) events from index `from` on, "type:param"
  // each.
  std::vector<std::string> MouseEvents(size_t from, const char* prefix = "0x0100000") {
    std::vector<std::string> out;
    const std::vector<std::string> all = Events();
    for (size_t i = from; i < all.size(); ++i) {
      const std::string& e = all[i];
      if (e.rfind(prefix, 0) != 0) continue;
      const size_t a = e.find(':'), b = e.find(':', a + 1), c = e.find(':', b + 1);
      out.push_back(e.substr(0, a) + ":" + e.substr(b + 1, c - b - 1));
    }
    return out;
  }
};

// Press and release of button 4, consumed: the watch list, then the map;
// no key sequences on a model without them. The last withdrawal sends the
// empty set.
TEST_F(HidMouseEvents, AButtonRegistrationSendsItsWatchAndConsumeItemsAndTheLastWithdrawalTheEmptySet) {
  const QD_DUID mouse = StartWithMouse();
  world_.Do("ioctls hidmouse clear");
  const ULONGLONG handle = Register(mouse, kButton, ButtonParam(4, 3));
  ExpectSet(WatchPacket({{1, 9, 4, 4, kButton}, {2, 9, 4, 4, kButton}}), MapPacket({{16, 9, 4, 4}, {16, 9, 4, 4}}),
            "button 4");
  std::vector<Ioctl> sent = Ioctls("hidmouse");
  std::vector<std::string> order;
  for (const Ioctl& i : sent)
    if (i.code != 0x22040C) order.push_back(Num(i.code) + ":" + Upper(i.in).substr(0, 8));
  EXPECT_EQ(order, (std::vector<std::string>{"0x220404:D0070000", "0x220414:34080000"})) << "no 2001 without KEY";

  Unregister(handle);
  ExpectSet(Le(2000, 4), Le(2100, 4), "the empty set");
  for (const Ioctl& i : Ioctls("hidmouse")) EXPECT_NE(Upper(i.in).substr(0, 8), Le(2001, 4));
}

// A failing map leaves the interface with nothing: the watch list just
// sent is withdrawn, the map emptied, and the client has the error.
TEST_F(HidMouseEvents, AFailingUsageMapWithdrawsTheWatchListAndTheClientGetsTheError) {
  const QD_DUID mouse = StartWithMouse();
  world_.Do("ioctls hidmouse clear");
  ASSERT_TRUE(world_.Do("ioctlfault hidmouse hid-mouse 1 code=0x220414 error 5 at-once").ok);
  Register(mouse, kButton, ButtonParam(4, 1), 0, QD_IOCONTROL_ERROR);
  std::vector<std::string> order;
  EXPECT_TRUE(WaitFor([&] {
    order.clear();
    for (const Ioctl& i : Ioctls("hidmouse"))
      if (i.code != 0x22040C) order.push_back(Num(i.code) + ":" + Upper(i.in) + ":" + std::to_string(i.result));
    return order.size() >= 4;
  })) << install_.Trace();
  // The refused registration's withdrawal may send the empty set after.
  ExpectSet(Le(2000, 4), Le(2100, 4), "nothing left");
  order.resize(4);
  EXPECT_EQ(order, (std::vector<std::string>{"0x220404:" + WatchPacket({{1, 9, 4, 4, kButton}}) + ":0",
                                              "0x220414:" + MapPacket({{16, 9, 4, 4}}) + ":5",
                                              "0x220408:" + Le(2000, 4) + ":0", "0x220414:" + Le(2100, 4) + ":0"}));
}

// The merge over several registrations of the mouse: the set after each
// registration, and the same sets again as they are withdrawn in reverse,
// each a rebuild from the registrations left.
struct Step {
  ULONG type, param, flags;
  std::string watch, map;
};
TEST_F(HidMouseEvents, RegistrationsMergeIntoRangesAndEveryWithdrawalRebuildsTheSet) {
  const QD_DUID mouse = StartWithMouse();
  const std::string none = Le(2100, 4);
  const std::vector<std::vector<Step>> cases = {
      // Adjacent buttons join, a gap keeps two items, the gap filled joins all.
      {{kButton, ButtonParam(5, 1), 0, WatchPacket({{1, 9, 5, 5, kButton}}), MapPacket({{16, 9, 5, 5}})},
       {kButton, ButtonParam(6, 1), 0, WatchPacket({{1, 9, 5, 6, kButton}}), MapPacket({{16, 9, 5, 6}})},
       {kButton, ButtonParam(8, 1), 0, WatchPacket({{1, 9, 5, 6, kButton}, {1, 9, 8, 8, kButton}}),
        MapPacket({{16, 9, 5, 6}, {16, 9, 8, 8}})},
       {kButton, ButtonParam(9, 1), 0, WatchPacket({{1, 9, 5, 6, kButton}, {1, 9, 8, 9, kButton}}),
        MapPacket({{16, 9, 5, 6}, {16, 9, 8, 9}})},
       {kButton, ButtonParam(7, 1), 0, WatchPacket({{1, 9, 5, 9, kButton}}), MapPacket({{16, 9, 5, 9}})}},
      // Press and release of one button in two registrations: two equal
      // consume items.
      {{kButton, ButtonParam(4, 1), 0, WatchPacket({{1, 9, 4, 4, kButton}}), MapPacket({{16, 9, 4, 4}})},
       {kButton, ButtonParam(4, 2), 0, WatchPacket({{1, 9, 4, 4, kButton}, {2, 9, 4, 4, kButton}}),
        MapPacket({{16, 9, 4, 4}, {16, 9, 4, 4}})}},
      // Pass-through: watched, not consumed; a consuming one beside it is.
      {{kButton, ButtonParam(3, 1), kPassThrough, WatchPacket({{1, 9, 3, 3, kButton}}), none},
       {kMove, 0, kPassThrough,
        WatchPacket({{4, 1, 0x30, 0, kMove}, {4, 1, 0x31, 0, kMove}, {1, 9, 3, 3, kButton}}), none},
       {kMove, 0, 0, WatchPacket({{4, 1, 0x30, 0, kMove}, {4, 1, 0x31, 0, kMove}, {1, 9, 3, 3, kButton}}),
        MapPacket({{64, 1, 0x30, 0}, {64, 1, 0x31, 0}})}},
      // A button beyond the mask is still watched; the wheel, and every
      // button pressed, with the initial state, passed through.
      {{kButton, ButtonParam(40, 1), 0, WatchPacket({{1, 9, 40, 40, kButton}}), MapPacket({{16, 9, 40, 40}})},
       {kWheel, 0, 0, WatchPacket({{4, 1, 0x38, 0, kWheel}, {1, 9, 40, 40, kButton}}),
        MapPacket({{64, 1, 0x38, 0}, {16, 9, 40, 40}})},
       {kButton, ButtonParam(0, 5), kPassThrough,
        WatchPacket({{4, 1, 0x38, 0, kWheel}, {1, 9, 1, 0xFFFF, kButton}, {8, 9, 1, 0xFFFF, kButton}}),
        MapPacket({{64, 1, 0x38, 0}, {16, 9, 40, 40}})}},
      // A consuming pan button consumes the pan usage with nobody on
      // horizontal scroll; a pass-through one does not.
      {{kButton, ButtonParam(0x5B, 1, 0xF0), kPassThrough, WatchPacket({{1, 0xF0, 0x5B, 0x5B, kButton}}), none},
       {kButton, ButtonParam(0x5D, 1, 0xF0), 0, WatchPacket({{1, 0xF0, 0x5B, 0x5B, kButton}, {1, 0xF0, 0x5D, 0x5D, kButton}}),
        MapPacket({{64, 12, 0x238, 0}, {16, 0xF0, 0x5D, 0x5D}})},
       {kPan, 0, kPassThrough,
        WatchPacket({{4, 12, 0x238, 0, kPan}, {1, 0xF0, 0x5B, 0x5B, kButton}, {1, 0xF0, 0x5D, 0x5D, kButton}}),
        MapPacket({{64, 12, 0x238, 0}, {16, 0xF0, 0x5D, 0x5D}})}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    std::vector<ULONGLONG> handles;
    for (size_t s = 0; s < cases[c].size(); ++s) {
      const Step& step = cases[c][s];
      handles.push_back(Register(mouse, step.type, step.param, step.flags));
      ExpectSet(step.watch, step.map, "case " + std::to_string(c) + " registration " + std::to_string(s));
    }
    for (size_t s = cases[c].size(); s-- > 0;) {
      Unregister(handles[s]);
      if (s > 0)
        ExpectSet(cases[c][s - 1].watch, cases[c][s - 1].map,
                  "case " + std::to_string(c) + " withdrawal of " + std::to_string(s));
    }
    ExpectSet(Le(2000, 4), none, "case " + std::to_string(c) + " all withdrawn");
  }
}

// Packets of the world reach the client: buttons one by one as they come,
// then movement, wheel and pan summed over the packet.
TEST_F(HidMouseEvents, PacketsBecomeButtonEventsInOrderAndSummedMovementWheelAndPan) {
  const QD_DUID mouse = StartWithMouse();
  Register(mouse, kButton, ButtonParam(0, 3));
  Register(mouse, kMove, 0);
  Register(mouse, kWheel, 0);
  Register(mouse, kPan, 0);
  ExpectSet(WatchPacket({{4, 1, 0x30, 0, kMove},
                         {4, 1, 0x31, 0, kMove},
                         {4, 1, 0x38, 0, kWheel},
                         {4, 12, 0x238, 0, kPan},
                         {1, 9, 1, 0xFFFF, kButton},
                         {2, 9, 1, 0xFFFF, kButton}}),
            MapPacket({{64, 1, 0x30, 0}, {64, 1, 0x31, 0}, {64, 1, 0x38, 0}, {64, 12, 0x238, 0}, {16, 9, 1, 0xFFFF},
                       {16, 9, 1, 0xFFFF}}),
            "every mouse event");
  const auto B = [](ULONG param) { return Fixed(kButton) + ":" + Fixed(param); };
  const auto M = [](ULONG param) { return Fixed(kMove) + ":" + Fixed(param); };
  const auto W = [](ULONG param) { return Fixed(kWheel) + ":" + Fixed(param); };
  const auto P = [](ULONG param) { return Fixed(kPan) + ":" + Fixed(param); };
  const LONG b = static_cast<LONG>(kButton), m = static_cast<LONG>(kMove), w = static_cast<LONG>(kWheel),
             p = static_cast<LONG>(kPan);
  struct Case {
    std::string packet;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {UsagePacket({{1, 0x30, 3, m}, {1, 0x31, -2, m}, {1, 0x30, 4, m}}), {M(7 | 0xFFFEu << 16)}},
      {UsagePacket({{1, 0x38, 1, w}}), {W(0xFFFFu << 16)}},
      {UsagePacket({{12, 0x238, 5, p}, {1, 0x38, 1, w}}), {W(0xFFFF0005u), P(5u << 16)}},
      {UsagePacket({{1, 0x30, 2, m}, {9, 2, 1, b}, {9, 2, 0, b}}), {B(0x10002), B(0x20002), M(2)}},
      {UsagePacket({{9, 1, 1, b}, {1, 0x30, 5, 0x9999}, {1, 0x30, 3, m}, {9, 1, 0, b}}), {B(0x10001)}},
      // Not a usage packet, nothing but a zero move, a tail shorter than an item.
      {Le(2001, 4) + Le(0x00090001, 4), {}},
      {UsagePacket({{1, 0x30, 0, m}}), {}},
      {UsagePacket({{9, 3, 1, b}}) + "0900", {B(0x10003)}},
  };
  for (const Case& c : cases) {
    const size_t from = Events().size(), reads = IoctlsOf("hidmouse", 0x22040C).size();
    ASSERT_TRUE(world_.Do("packet hidmouse hid-mouse " + c.packet).ok) << c.packet;
    // The read that follows the packet's shows it decoded; a packet of no
    // event shows a stray one in the next case's.
    EXPECT_TRUE(WaitFor([&] { return IoctlsOf("hidmouse", 0x22040C).size() > reads && ReadPending("hidmouse"); }))
        << install_.Trace();
    EXPECT_TRUE(WaitFor([&] { return MouseEvents(from).size() >= c.events.size(); })) << c.packet << "\n"
                                                                                     << install_.Trace();
    EXPECT_EQ(MouseEvents(from), c.events) << c.packet;
  }
}

// Keys of the consumer-control interface: a registration names its page
// and usage; the kind merges page 12, then the button page, and dispatches
// items of its packets as key events.
TEST_F(HidMouseEvents, AConsumerKeyRegistrationWatchesItsUsageAndItsItemsReachTheClientAsKeys) {
  const QD_DUID keyboard = StartWithKeyboard();
  const ULONG key = QD_EVENT_KEYBOARD_KEY;
  const ULONGLONG volume = Register(keyboard, key, 0x030C00E9);
  ExpectSet(WatchPacket({{1, 12, 0xE9, 0xE9, key}, {2, 12, 0xE9, 0xE9, key}}),
            MapPacket({{16, 12, 0xE9, 0xE9}, {16, 12, 0xE9, 0xE9}}), "volume up", "hidkbd");
  const LONG k = static_cast<LONG>(key);
  struct Case {
    std::string packet;
    std::vector<std::string> events;
  };
  const auto K = [&](ULONG param) { return Fixed(key) + ":" + Fixed(param); };
  const Case cases[] = {
      {UsagePacket({{12, 0xE9, 1, k}, {12, 0xE9, 0, k}}), {K(0x010C00E9), K(0x020C00E9)}},
      // A foreign item ends the packet; the keys before it stay.
      {UsagePacket({{12, 0xE9, 1, k}, {12, 0xE9, 1, 0x1000000}, {12, 0xE9, 0, k}}), {K(0x010C00E9)}},
      {Le(2001, 4) + Le(0x00F00012, 4), {}},
      {UsagePacket({{12, 0xE9, 5, k}}), {K(0x010C00E9)}},
  };
  for (const Case& c : cases) {
    const size_t from = Events().size(), reads = IoctlsOf("hidkbd", 0x22040C).size();
    ASSERT_TRUE(world_.Do("packet hidkbd hid-cc " + c.packet).ok) << c.packet;
    EXPECT_TRUE(WaitFor([&] { return IoctlsOf("hidkbd", 0x22040C).size() > reads && ReadPending("hidkbd"); }))
        << install_.Trace();
    EXPECT_TRUE(WaitFor([&] { return MouseEvents(from, "0x02000000").size() >= c.events.size(); }))
        << c.packet << "\n" << install_.Trace();
    EXPECT_EQ(MouseEvents(from, "0x02000000"), c.events) << c.packet;
  }

  // Every key of every page, and a page no consumer kind merges.
  const ULONGLONG every = Register(keyboard, key, 0x03000000, kPassThrough);
  ExpectSet(WatchPacket({{1, 12, 1, 0xFFFF, key}, {2, 12, 1, 0xFFFF, key}, {1, 9, 1, 0xFFFF, key},
                         {2, 9, 1, 0xFFFF, key}}),
            MapPacket({{16, 12, 0xE9, 0xE9}, {16, 12, 0xE9, 0xE9}}), "every key passed through", "hidkbd");
  Unregister(every);
  Unregister(volume);
  ExpectSet(Le(2000, 4), Le(2100, 4), "withdrawn", "hidkbd");
  const ULONGLONG page7 = Register(keyboard, key, 0x03070004);
  ExpectSet(Le(2000, 4), Le(2100, 4), "the keyboard page is not the consumer kind's", "hidkbd");
  Unregister(page7);

  // Withdrawn, the kind dispatches nothing more.
  const size_t from = Events().size(), reads = IoctlsOf("hidkbd", 0x22040C).size();
  ASSERT_TRUE(world_.Do("packet hidkbd hid-cc " + UsagePacket({{12, 0xE9, 1, k}})).ok);
  EXPECT_TRUE(WaitFor([&] { return IoctlsOf("hidkbd", 0x22040C).size() > reads && ReadPending("hidkbd"); }));
  const ULONGLONG mute = Register(keyboard, key, 0x010C00E2);
  ExpectSet(WatchPacket({{1, 12, 0xE2, 0xE2, key}}), MapPacket({{16, 12, 0xE2, 0xE2}}), "mute", "hidkbd");
  ASSERT_TRUE(world_.Do("packet hidkbd hid-cc " + UsagePacket({{12, 0xE2, 1, k}})).ok);
  EXPECT_TRUE(WaitFor([&] { return !MouseEvents(from, "0x02000000").empty(); })) << install_.Trace();
  EXPECT_EQ(MouseEvents(from, "0x02000000"), std::vector<std::string>{K(0x010C00E2)});
  Unregister(mute);

  // A key registration on the mouse reaches no key kind: refused.
  const QD_DUID mouse = Find(0x01000D01);
  ASSERT_NE(mouse, QD_INVALID_DUID_VALUE);
  world_.Do("ioctls hidmouse clear");
  const Fields refused = client_->Do("register " + Num(mouse) + " " + Num(key) + " " + Num(0x030C00E9));
  EXPECT_EQ(Value(refused, "status"), QD_INVALID_EVENT);
  EXPECT_TRUE(IoctlsOf("hidmouse", kRegister).empty() && IoctlsOf("hidmouse", kSet).empty());
}

}  // namespace

namespace {

// A mouse both modules serve: what the mouse kind asks of the report-protocol
// module shows in the mouse's register writes, what it sets in the filter
// driver in the world's request log.
class HidMouseFeatures : public HidMouseEvents {
 protected:
  QD_DUID StartWithFeatureMouse() {
    EXPECT_TRUE(CopyFileW((ProductDir() + L"ZEPHXPP.dll").c_str(), (install_.Dir() + L"ZEPHXPP.DLL").c_str(), FALSE));
    return StartWith({"hidfeat"}, 0x01000D07);
  }
  std::vector<std::string> Writes() {
    std::vector<std::string> out;
    for (const std::string& line : world_.Do("writes hidfeat").lines) out.push_back(Upper(Text(Parse(line), "hex")));
    return out;
  }
  // The register writes (not reads) since the last clear, and clears them.
  std::vector<std::string> TakeWrites() {
    std::vector<std::string> out;
    for (const std::string& w : Writes())
      if (w.size() >= 6 && (w.substr(4, 2) == "80" || w.substr(4, 2) == "82")) out.push_back(w);
    world_.Do("writes hidfeat clear");
    return out;
  }
  // The filter parameters (id and value) set since the last call.
  std::vector<std::string> TakeParams() {
    std::vector<std::string> out;
    const std::vector<Ioctl> sets = IoctlsOf("hidfeat", kSet);
    for (size_t i = paramsSeen_; i < sets.size(); ++i)
      if (Upper(sets[i].in).rfind(Le(2100, 4), 0) != 0) out.push_back(Upper(sets[i].in));
    paramsSeen_ = sets.size();
    return out;
  }
  size_t paramsSeen_ = 0;
  Fields Control(QD_DUID mouse, ULONG function, const std::vector<ULONG>& words) {
    std::string hex;
    for (ULONG w : words) hex += Le(w, 4);
    return client_->Do("control " + Num(mouse) + " " + Num(function) + " " + hex);
  }
};

// A request's record in words, as the client's answer gives it.
std::vector<ULONG> Words(const Fields& answer) {
  const std::string hex = Text(answer, "data");
  std::vector<ULONG> out;
  for (size_t i = 0; i + 8 <= hex.size(); i += 8) {
    ULONG w = 0;
    for (int b = 3; b >= 0; --b) w = w << 8 | std::stoul(hex.substr(i + 2 * b, 2), nullptr, 16);
    out.push_back(w);
  }
  return out;
}
// A resolution-list record: size, 16 X, 16 Y, count, current index.
std::vector<ULONG> ResolutionList(std::initializer_list<std::pair<ULONG, ULONG>> entries, ULONG index) {
  std::vector<ULONG> list(35, 0);
  list[0] = 140;
  size_t i = 0;
  for (const auto& [x, y] : entries) {
    list[1 + i] = x;
    list[17 + i] = y;
    ++i;
  }
  list[33] = static_cast<ULONG>(entries.size());
  list[34] = index;
  return list;
}

std::string Param(ULONG id, std::initializer_list<ULONG> words) {
  std::string out = Le(id, 4);
  for (ULONG w : words) out += Le(w, 4);
  return out;
}

// Smart scroll on button 4, the resolution button 6 and the air feature of
// button 12, each switched off while a client holds its button and on again
// when none does: register 0x01 bits 1 and 7, register 0x55, and the
// driver's neutral prescaler.
TEST_F(HidMouseFeatures, FeatureButtonsStepAsideWhileAClientHoldsThem) {
  const QD_DUID mouse = StartWithFeatureMouse();
  TakeWrites();
  TakeParams();
  const std::string neutral = Param(2203, {4096, 4096});
  struct Expect {
    std::vector<std::string> writes, params;
  };
  const auto check = [&](const std::string& what, const Expect& e) {
    EXPECT_EQ(TakeWrites(), e.writes) << what << "\n" << install_.Trace();
    EXPECT_EQ(TakeParams(), e.params) << what;
  };
  const ULONGLONG sms = Register(mouse, kButton, ButtonParam(4, 3));
  check("smart scroll off, the resolution button on", {{"10008001800000", "10008001800000"}, {neutral}});
  const ULONGLONG rcb = Register(mouse, kButton, ButtonParam(6, 3));
  check("the resolution button off", {{"10008001000000"}, {}});
  const ULONGLONG air = Register(mouse, kButton, ButtonParam(12, 3));
  check("feature 7 read, in mode 0: set to mode 2", {{"10008055380000"}, {}});
  Unregister(air);
  check("feature 7 back to mode 0", {{"10008055180011"}, {}});
  Unregister(rcb);
  check("the resolution button on", {{"10008001800000"}, {neutral}});
  Unregister(sms);
  check("smart scroll on", {{"10008001820000"}, {neutral}});

  // A feature not in mode 0 when its button is taken is left alone.
  ASSERT_TRUE(world_.Do("set hidfeat 0x55 2B0000").ok);
  const ULONGLONG other = Register(mouse, kButton, ButtonParam(11, 3));
  check("feature 0 in mode 1: only read", {{}, {neutral}});
  Unregister(other);
  check("and not switched on", {{}, {neutral}});

  // Smart scroll stays off while its button is remapped.
  const ULONGLONG held = Register(mouse, kButton, ButtonParam(4, 1));
  check("smart scroll off", {{"10008001800000"}, {neutral}});
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_BUTTON_MAPPING, {12, 4, 5}), "status"), QD_SUCCESS);
  check("mapped", {{}, {neutral}});
  Unregister(held);
  check("still off: mapped", {{}, {neutral}});
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_BUTTON_MAPPING, {12, 4, 4}), "status"), QD_SUCCESS);
  check("the mapping gone: on", {{"10008001820000"}, {neutral}});
}

// Button mapping: the remap items follow the set's own, a mapping to itself
// removes one, a ninth and button 17 are refused with nothing sent.
TEST_F(HidMouseFeatures, ButtonMappingSendsRemapItemsAfterTheSetsOwnAndRefusesWhatHasNoRoom) {
  const QD_DUID mouse = StartWithFeatureMouse();
  Register(mouse, kMove, 0);
  ExpectSet(WatchPacket({{4, 1, 0x30, 0, kMove}, {4, 1, 0x31, 0, kMove}}), MapPacket({{64, 1, 0x30, 0}, {64, 1, 0x31, 0}}),
            "move", "hidfeat");
  EXPECT_EQ(FilterSet("hidfeat", "hid-mouse", "sequences"), Lines{"sequences 00000000"}) << "a model with KEY entries";
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_BUTTON_MAPPING, {12, 2, 7}), "status"), QD_SUCCESS);
  ExpectSet(WatchPacket({{4, 1, 0x30, 0, kMove}, {4, 1, 0x31, 0, kMove}}),
            MapPacket({{64, 1, 0x30, 0}, {64, 1, 0x31, 0}, {16, 9, 2, 2}, {32, 9, 2, 7}}), "button 2 as 7", "hidfeat");
  Fields f = Control(mouse, QD_GET_MOUSE_BUTTON_MAPPING, {12, 2, 0});
  EXPECT_EQ(Upper(Text(f, "data")), Upper(Le(12, 4) + Le(2, 4) + Le(7, 4)));
  f = Control(mouse, QD_GET_MOUSE_BUTTON_MAPPING, {12, 3, 0});
  EXPECT_EQ(Upper(Text(f, "data")), Upper(Le(12, 4) + Le(3, 4) + Le(3, 4))) << "unmapped: itself";
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_BUTTON_MAPPING, {12, 2, 2}), "status"), QD_SUCCESS);
  ExpectSet(WatchPacket({{4, 1, 0x30, 0, kMove}, {4, 1, 0x31, 0, kMove}}), MapPacket({{64, 1, 0x30, 0}, {64, 1, 0x31, 0}}),
            "mapped to itself: removed", "hidfeat");

  for (ULONG b = 1; b <= 8; ++b)
    EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_BUTTON_MAPPING, {12, b, b + 8}), "status"), QD_SUCCESS) << b;
  const size_t sets = IoctlsOf("hidfeat", kSet).size(), registers = IoctlsOf("hidfeat", kRegister).size();
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_BUTTON_MAPPING, {12, 9, 1}), "status"), QD_INVALID_PARAMETER);
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_BUTTON_MAPPING, {12, 17, 1}), "status"), QD_INVALID_PARAMETER);
  // Targets beyond button 16, also those that are a button in their low 16 bits.
  for (const auto& [button, target] : {std::pair<ULONG, ULONG>{4, 0x10004}, {2, 17}, {2, 0xFFFF}, {1, 0x10001}})
    EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_BUTTON_MAPPING, {12, button, target}), "status"), QD_INVALID_PARAMETER)
        << button << " as " << std::hex << target;
  EXPECT_EQ(IoctlsOf("hidfeat", kSet).size(), sets) << "nothing sent";
  EXPECT_EQ(IoctlsOf("hidfeat", kRegister).size(), registers);
  f = Control(mouse, QD_GET_MOUSE_BUTTON_MAPPING, {12, 9, 0});
  EXPECT_EQ(Upper(Text(f, "data")), Upper(Le(12, 4) + Le(9, 4) + Le(9, 4))) << "nothing stored";
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_BUTTON_MAPPING, {12, 8, 1}), "status"), QD_SUCCESS) << "a change has room";

  // The driver reports a remapped button as its target: button 1 as 9.
  Register(mouse, kButton, ButtonParam(9, 3));
  const size_t from = Events().size();
  EXPECT_EQ(Sent(world_.Do("usage hidfeat hid-mouse 9 1 1")), "1");
  EXPECT_EQ(Sent(world_.Do("usage hidfeat hid-mouse 9 2 1")), "0") << "button 2 is 10, not watched";
  EXPECT_TRUE(WaitFor([&] { return !MouseEvents(from).empty(); })) << install_.Trace();
  EXPECT_EQ(MouseEvents(from), std::vector<std::string>{Fixed(kButton) + ":" + Fixed(0x10009)});
}

// Resolution through the sensor resolution of the other module and the
// driver's prescaler; resolution buttons; a two-entry list on the firmware
// toggle.
TEST_F(HidMouseFeatures, ResolutionScalesTheSensorsAndTheButtonsAndListsReachDriverAndToggle) {
  const QD_DUID mouse = StartWithFeatureMouse();
  TakeWrites();
  TakeParams();
  Fields f = Control(mouse, QD_SET_MOUSE_RESOLUTION, {16, 500, 0, 0});
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Upper(Text(f, "data")), Upper(Le(16, 4) + Le(500, 4) + Le(800, 4) + Le(0, 4))) << "sensor 800";
  EXPECT_EQ(TakeWrites(), std::vector<std::string>{"10008063820000"});
  EXPECT_EQ(TakeParams(), std::vector<std::string>{Param(2203, {2560, 2560})});
  // A client taking the resolution button: the button off, the stored
  // prescaler kept; its withdrawal: on, and the neutral one.
  const ULONGLONG rcb = Register(mouse, kButton, ButtonParam(6, 3));
  EXPECT_EQ(TakeWrites(), (std::vector<std::string>{"10008001820000", "10008001020000"})) << "smart scroll on, RCB off";
  EXPECT_EQ(TakeParams(), (std::vector<std::string>{Param(2203, {2560, 2560})}));
  Unregister(rcb);
  EXPECT_EQ(TakeWrites(), (std::vector<std::string>{"10008001820000"}));
  EXPECT_EQ(TakeParams(), (std::vector<std::string>{Param(2203, {4096, 4096})}));
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_RESOLUTION, {16, 9000, 0, 0}), "status"), QD_INVALID_PARAMETER);
  EXPECT_TRUE(TakeWrites().empty() && TakeParams().empty());
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_RESOLUTION, {16, 8000, 0, 0}), "status"), QD_SUCCESS);
  TakeWrites();
  EXPECT_EQ(TakeParams(), std::vector<std::string>{Param(2203, {40960, 40960})});
  // A driver that answers prescalers 0 and 0: the sensor's own resolution.
  ASSERT_TRUE(world_.Do("param hidfeat hid-mouse 2203 0000000000000000").ok);
  f = Control(mouse, QD_GET_MOUSE_RESOLUTION, {16, 0, 0, 0});
  EXPECT_EQ(Upper(Text(f, "data")), Upper(Le(16, 4) + Le(800, 4) + Le(800, 4) + Le(0, 4)));

  // Buttons 3 and 104 (wrapping) in a 12-byte record; 117 refused.
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_RESOLUTION_BUTTONS, {12, 3, 104}), "status"), QD_SUCCESS);
  EXPECT_EQ(TakeParams(), std::vector<std::string>{Param(2201, {4, 8, 8, 0})});
  f = Control(mouse, QD_GET_MOUSE_RESOLUTION_BUTTONS, {12, 0, 0});
  EXPECT_EQ(Upper(Text(f, "data")), Upper(Le(12, 4) + Le(3, 4) + Le(104, 4)));
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_RESOLUTION_BUTTONS, {12, 117, 0}), "status"), QD_INVALID_PARAMETER);
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_RESOLUTION_BUTTONS, {16, 0, 17, 0}), "status"), QD_INVALID_PARAMETER);
  EXPECT_TRUE(TakeParams().empty()) << "nothing sent";
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_RESOLUTION_BUTTONS, {12, 0, 0}), "status"), QD_SUCCESS);
  TakeParams();

  // 300 and 700 dpi on the toggle: sensors 400 and 800, each entry scaled
  // against its own; entry 0 current.
  TakeWrites();
  f = Control(mouse, QD_SET_MOUSE_RESOLUTION_LIST, ResolutionList({{300, 300}, {700, 700}}, 0));
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(TakeWrites(), (std::vector<std::string>{"100080658182FF", "10008063810000"}));
  EXPECT_EQ(TakeParams(), (std::vector<std::string>{Param(2200, {3072, 3072, 3584, 3584}), Param(2202, {0})}));

  // Read back: a toggle without buttons is not in use, so both entries scale
  // the sensor's 400 dpi; once resolution buttons reach the toggle, each
  // entry scales its own sensor resolution.
  f = Control(mouse, QD_GET_MOUSE_RESOLUTION_LIST, ResolutionList({}, 0));
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Words(f), ResolutionList({{300, 300}, {350, 350}}, ~0u));
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_RESOLUTION_BUTTONS, {12, 3, 104}), "status"), QD_SUCCESS);
  EXPECT_EQ(TakeParams(), std::vector<std::string>{Param(2201, {4, 8, 8, 0})});
  EXPECT_EQ(TakeWrites(), std::vector<std::string>{"10008065818234"}) << "the toggle's buttons";
  EXPECT_EQ(Words(Control(mouse, QD_GET_MOUSE_RESOLUTION_LIST, ResolutionList({}, 0))),
            ResolutionList({{300, 300}, {700, 700}}, ~0u));

  // The index: the driver's, and the toggle's sensor resolution with it; -1
  // keeps the driver's own.
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_RESOLUTION_INDEX, {8, 1}), "status"), QD_SUCCESS);
  EXPECT_EQ(TakeParams(), std::vector<std::string>{Param(2202, {1})});
  EXPECT_EQ(TakeWrites(), std::vector<std::string>{"10008063820000"});
  EXPECT_EQ(Words(Control(mouse, QD_GET_MOUSE_RESOLUTION_INDEX, {8, 0})), (std::vector<ULONG>{8, 1}));
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_RESOLUTION_INDEX, {8, ~0u}), "status"), QD_SUCCESS);
  EXPECT_EQ(TakeParams(), std::vector<std::string>{Param(2202, {1})});
  TakeWrites();

  // X and Y: the larger picks the sensor; the list gives way (its table
  // emptied, the toggle off).
  f = Control(mouse, QD_SET_MOUSE_RESOLUTION_XY, {20, 300, 600, 0, 0});
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Words(f), (std::vector<ULONG>{20, 300, 600, 800, 0}));
  EXPECT_EQ(TakeParams(), (std::vector<std::string>{Param(2200, {}), Param(2203, {1536, 3072})}));
  EXPECT_EQ(TakeWrites(), (std::vector<std::string>{"100080650000FF", "10008063820000"}));
  EXPECT_EQ(Words(Control(mouse, QD_GET_MOUSE_RESOLUTION_XY, {20, 0, 0, 0, 0})), (std::vector<ULONG>{20, 300, 600, 800, 0}));
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_RESOLUTION_XY, {20, 300, 0, 0, 0}), "status"), QD_DEVICE_NOT_CAPABLE);

  // Back to the device's own resolution (0) drops the list but keeps the
  // resolution buttons: the next list's toggle gets them.
  ASSERT_EQ(Value(Control(mouse, QD_SET_MOUSE_RESOLUTION_BUTTONS, {12, 3, 104}), "status"), QD_SUCCESS);
  ASSERT_EQ(Value(Control(mouse, QD_SET_MOUSE_RESOLUTION_LIST, ResolutionList({{300, 300}, {700, 700}}, 0)), "status"),
            QD_SUCCESS);
  const std::vector<std::string> withButtons = TakeWrites();
  ASSERT_FALSE(withButtons.empty());
  TakeParams();
  EXPECT_EQ(Value(Control(mouse, QD_SET_MOUSE_RESOLUTION, {16, 0, 0, 0}), "status"), QD_SUCCESS) << install_.Trace();
  TakeWrites();
  TakeParams();
  ASSERT_EQ(Value(Control(mouse, QD_SET_MOUSE_RESOLUTION_LIST, ResolutionList({{300, 300}, {700, 700}}, 0)), "status"),
            QD_SUCCESS);
  EXPECT_EQ(TakeWrites(), withButtons) << "the toggle with the stored buttons";
}


// A keyboard whose five filter interfaces make one keyboard: each kind
// watches its own pages of one key registration, the world's driver sends
// what its set watches, and the wheel and power kinds report theirs.
TEST_F(HidMouseEvents, TheKeyboardsKindsShareOneRecordAndEachServesItsOwnPages) {
  const QD_DUID keyboard = StartWith({"hidkeys"}, 0x02000D08);
  ASSERT_TRUE(WaitFor([&] {
    size_t pending = 0;
    for (const Ioctl& i : IoctlsOf("hidkeys", 0x22040C)) pending += i.result == ERROR_IO_PENDING;
    return pending == 5;
  })) << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_DEVICE_ARRIVAL).size(), 1u) << "one record";
  const ULONG key = QD_EVENT_KEYBOARD_KEY, wheel = QD_EVENT_KEYBOARD_WHEEL;
  const auto set = [&](const char* kind, const char* what = "watch") { return FilterSet("hidkeys", kind, what); };
  const auto watch = WatchLine;
  const auto send = [&](const std::string& request, const char* prefix, size_t count) {
    const size_t from = Events().size();
    const std::string sent = Sent(world_.Do(request));
    EXPECT_TRUE(WaitFor([&] { return MouseEvents(from, prefix).size() >= count; })) << request << "\n"
                                                                                    << install_.Trace();
    return std::make_pair(sent, MouseEvents(from, prefix));
  };
  const auto K = [&](ULONG param) { return Fixed(key) + ":" + Fixed(param); };

  // The sleep key before any registration: nothing to dispatch on.
  SendPacket("hidkeys", "hid-power", Le(2310, 4));
  EXPECT_TRUE(MouseEvents(0, "0x02000000").empty());

  // Every key: each kind its own pages, the keyboard kind both sequences,
  // the others none, the power button armed.
  const ULONGLONG every = Register(keyboard, key, 0x03000000);
  EXPECT_EQ(set("hid-cc"), (Lines{watch(1, 12, 1, 0xFFFF, key), watch(2, 12, 1, 0xFFFF, key), watch(1, 9, 1, 0xFFFF, key),
                                  watch(2, 9, 1, 0xFFFF, key)}));
  EXPECT_EQ(set("hid-keyboard"), (Lines{watch(1, 7, 1, 0xFFFF, key), watch(2, 7, 1, 0xFFFF, key),
                                        watch(1, 0xF0, 1, 0xFFFF, key), watch(2, 0xF0, 1, 0xFFFF, key)}));
  const auto sequences = [&](const char* kind) {
    const Lines l = set(kind, "sequences");
    return l.empty() ? std::string() : l[0].substr(0, 18);
  };
  EXPECT_EQ(sequences("hid-keyboard"), "sequences 02000000") << "both sequences";
  EXPECT_EQ(sequences("hid-cc"), "sequences 00000000") << "a model with sequences: a zero count";
  EXPECT_EQ(set("hid-other"), (Lines{watch(1, 0xFFBC, 1, 0xFFFF, key), watch(2, 0xFFBC, 1, 0xFFFF, key)}));
  EXPECT_EQ(set("hid-power", "power"), Lines{"power armed=1"});
  EXPECT_EQ(send("usage hidkeys hid-other 0xFFBC 3 1", "0x02000000", 1), std::make_pair(std::string("1"), Lines{K(0x01BC0003)}));
  EXPECT_EQ(send("usage hidkeys hid-keyboard 7 0x28 0", "0x02000000", 1), std::make_pair(std::string("1"), Lines{K(0x02070028)}));
  EXPECT_EQ(send("packet hidkeys hid-keyboard " + Le(2001, 4) + Le(0x00F00012, 4), "0x02000000", 2).second,
            (Lines{K(0x01F00012), K(0x02F00012)}));
  EXPECT_EQ(send("packet hidkeys hid-power " + Le(2310, 4), "0x02000000", 2).second, (Lines{K(0x1010082), K(0x2010082)}));
  Unregister(every);
  EXPECT_TRUE(set("hid-power", "power").empty() && set("hid-cc").empty() && set("hid-keyboard").empty());
  EXPECT_EQ(sequences("hid-keyboard"), "sequences 00000000") << "nothing watched, no sequence";

  // Withdrawn, the power kind dispatches nothing on the event it had.
  const size_t from = Events().size();
  ASSERT_TRUE(world_.Do("packet hidkeys hid-power " + Le(2310, 4)).ok);

  // The keyboard page reaches only the keyboard kind; one sequence selected;
  // the power button stays disarmed.
  const ULONGLONG enter = Register(keyboard, key, 0x03070028);
  const ULONGLONG played = Register(keyboard, key, 0x01F00012);
  EXPECT_EQ(set("hid-keyboard"), (Lines{watch(1, 7, 0x28, 0x28, key), watch(2, 7, 0x28, 0x28, key),
                                        watch(1, 0xF0, 0x12, 0x12, key)}));
  EXPECT_EQ(sequences("hid-keyboard"), "sequences 01000000") << "the one sequence";
  EXPECT_TRUE(set("hid-cc").empty() && set("hid-other").empty() && set("hid-power", "power").empty());
  EXPECT_EQ(Sent(world_.Do("usage hidkeys hid-keyboard 7 0x29 1")), "0") << "not watched: not sent";
  // A consumer key alone: the power kind unregisters 2310 for it.
  const auto disarms = [&] {
    size_t n = 0;
    for (const Ioctl& i : IoctlsOf("hidkeys", kUnregister)) n += i.kind == "hid-power" && Upper(i.in) == Le(2310, 4);
    return n;
  };
  const size_t disarmed = disarms();
  const ULONGLONG volume = Register(keyboard, key, 0x030C00E9);
  EXPECT_EQ(disarms(), disarmed + 1);
  EXPECT_TRUE(set("hid-power", "power").empty());
  Unregister(volume);
  const ULONGLONG sleep = Register(keyboard, key, 0x03010082);
  EXPECT_EQ(set("hid-power", "power"), Lines{"power armed=1"});
  EXPECT_EQ(send("packet hidkeys hid-power " + Le(2310, 4), "0x02000000", 2).second, (Lines{K(0x1010082), K(0x2010082)}));
  EXPECT_EQ(MouseEvents(from, "0x02000000").size(), 2u) << "none after the last withdrawal";
  for (ULONGLONG h : {sleep, played, enter}) Unregister(h);

  // A letter's registration stands for every key of the keyboard page: the
  // kind watches the whole page, and the client gets the page's other keys.
  const ULONGLONG letter = Register(keyboard, key, 0x03070004);
  EXPECT_EQ(set("hid-keyboard"), (Lines{watch(1, 7, 1, 0xFFFF, key), watch(2, 7, 1, 0xFFFF, key)}));
  EXPECT_TRUE(set("hid-cc").empty() && set("hid-power", "power").empty());
  EXPECT_EQ(send("usage hidkeys hid-keyboard 7 0x05 1", "0x02000000", 1), std::make_pair(std::string("1"), Lines{K(0x01070005)}));
  EXPECT_EQ(send("usage hidkeys hid-keyboard 7 0x2C 0", "0x02000000", 1), std::make_pair(std::string("1"), Lines{K(0x0207002C)}));
  Unregister(letter);

  // The wheel: signed bytes summed; consumed, or passed on to the system,
  // 120 a step, where a window receives it (Wine gives a wheel to the
  // window under the cursor).
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(app.Activate());
  RECT r;
  ASSERT_TRUE(GetWindowRect(app.Window(), &r));
  ASSERT_TRUE(SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  const auto W = [&](ULONG param) { return Fixed(wheel) + ":" + Fixed(param); };
  const LONG w = static_cast<LONG>(wheel);
  const ULONGLONG consuming = Register(keyboard, wheel, 0);
  EXPECT_EQ(set("hid-wheel"), Lines{watch(4, 1, 0x38, 0, wheel)});
  EXPECT_EQ(set("hid-wheel", "map"), Lines{"map action=64 page=0x1 usage=0x38 target=0x0"});
  const size_t before = Events().size();
  ASSERT_TRUE(world_.Do("packet hidkeys hid-wheel " + UsagePacket({{1, 0x38, 0x01, w}, {1, 0x38, 0xFF, w}})).ok);
  EXPECT_EQ(send("packet hidkeys hid-wheel " + UsagePacket({{1, 0x38, 0x02, w}, {1, 0x38, 0x03, w}}), "0x02000002", 1).second,
            Lines{W(0x00050000)});
  EXPECT_EQ(MouseEvents(before, "0x02000002").size(), 1u) << "a sum of 0 is no event";
  EXPECT_EQ(send("packet hidkeys hid-wheel " + UsagePacket({{1, 0x38, 0x180, w}}), "0x02000002", 1).second,
            Lines{W(0xFF800000)});
  EXPECT_FALSE(install_.TraceHas("QD_SEND_INPUT - Status")) << "consumed: nothing for the system";
  Unregister(consuming);
  Register(keyboard, wheel, 0, kPassThrough);
  EXPECT_EQ(set("hid-wheel"), Lines{watch(4, 1, 0x38, 0, wheel)});
  EXPECT_TRUE(set("hid-wheel", "map").empty()) << "passed through: not consumed";
  ASSERT_TRUE(world_.Do("packet hidkeys hid-wheel " + UsagePacket({{1, 0x38, 0x02, w}, {1, 0x38, 0x03, w}})).ok);
  EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("dwMouseData 00000258"); })) << "600 for the system\n"
                                                                                 << install_.Trace();
  // Input comes in order: this wheel is the window's first, none came of
  // the consumed ones.
  ASSERT_TRUE(WaitFor([&] { return !app.Messages(WM_MOUSEWHEEL).empty(); })) << "no wheel at the window";
  const std::vector<AppMessage> wheels = app.Messages(WM_MOUSEWHEEL);
  EXPECT_EQ(wheels.size(), 1u);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), 600);

  // A failing map on a model with key sequences withdraws them as well;
  // the client has the error of the vendor-usage kind, the event's last.
  const std::vector<Ioctl> earlier = Ioctls("hidkeys");
  ASSERT_TRUE(world_.Do("ioctlfault hidkeys hid-other 1 code=0x220414 error 5 at-once").ok);
  Register(keyboard, key, 0x01BC0003, 0, QD_IOCONTROL_ERROR);
  Lines order;
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<Ioctl> all = Ioctls("hidkeys");
    order.clear();
    for (size_t i = earlier.size(); i < all.size(); ++i)
      if (all[i].kind == "hid-other" && all[i].code != 0x22040C)
        order.push_back(Num(all[i].code) + ":" + Upper(all[i].in) + ":" + std::to_string(all[i].result));
    return order.size() >= 5;
  })) << install_.Trace();
  order.resize(5);
  EXPECT_EQ(order, (Lines{"0x220404:" + WatchPacket({{1, 0xFFBC, 3, 3, key}}) + ":0",
                          "0x220414:" + MapPacket({{16, 0xFFBC, 3, 3}}) + ":5", "0x220408:" + Le(2000, 4) + ":0",
                          "0x220414:" + Le(2100, 4) + ":0", "0x220408:" + Le(2001, 4) + ":0"}));
}

// A console that goes elsewhere withdraws every kind's set from its drivers
// with the registrations still held, so that no packet reaches a client;
// its return sends every set again. Malformed packets change nothing. The
// navigation keyboard's wheel (KNAV bit 2) is watched as the driver's own.
TEST_F(HidMouseEvents, ADisconnectedConsoleWithdrawsEverySetAndItsReturnSendsThemAgain) {
  const QD_DUID keys = StartWith({"hidkeys", "hidmouse", "hidnav"}, 0x02000D08);
  QD_DUID mouse = QD_INVALID_DUID_VALUE, nav = QD_INVALID_DUID_VALUE;
  ASSERT_TRUE(WaitFor([&] {
    mouse = Find(0x01000D01), nav = Find(0x02000D09);
    return mouse != QD_INVALID_DUID_VALUE && nav != QD_INVALID_DUID_VALUE && ReadPending("hidmouse") &&
           ReadPending("hidnav");
  })) << install_.Trace();
  const ULONG key = QD_EVENT_KEYBOARD_KEY, wheel = QD_EVENT_KEYBOARD_WHEEL;
  Register(mouse, kButton, ButtonParam(4, 3));
  Register(keys, key, 0x03000000);
  Register(nav, wheel, 0);
  EXPECT_EQ(FilterSet("hidnav", "hid-wheel"), Lines{WatchLine(16, 8, 8, 0, wheel)}) << "KNAV bit 2";
  EXPECT_EQ(FilterSet("hidnav", "hid-wheel", "map"), Lines{"map action=64 page=0x1 usage=0x38 target=0x0"});

  const std::pair<const char*, const char*> kinds[] = {{"hidmouse", "hid-mouse"}, {"hidnav", "hid-wheel"},
                                                       {"hidkeys", "hid-cc"},     {"hidkeys", "hid-keyboard"},
                                                       {"hidkeys", "hid-other"},  {"hidkeys", "hid-power"}};
  // Every driver's watch items, map items and power-button registration.
  const auto sets = [&] {
    Lines out;
    for (const auto& [device, kind] : kinds)
      for (const char* what : {"watch", "map", "power"})
        for (const std::string& line : FilterSet(device, kind, what))
          out.push_back(std::string(device) + " " + kind + " " + line);
    return out;
  };
  const Lines armed = sets();
  for (const auto& [device, kind] : kinds)
    EXPECT_TRUE(std::any_of(armed.begin(), armed.end(), [&, d = device, k = kind](const std::string& line) {
      return line.rfind(std::string(d) + " " + k + " ", 0) == 0;
    })) << device << " " << kind << " has a set";

  const LONG b = static_cast<LONG>(kButton), k = static_cast<LONG>(key), w = static_cast<LONG>(wheel);
  struct Packet {
    const char *device, *kind;
    std::string hex;
  };
  const Packet wellFormed[] = {{"hidmouse", "hid-mouse", UsagePacket({{9, 4, 1, b}})},
                               {"hidkeys", "hid-keyboard", UsagePacket({{7, 4, 1, k}})},
                               {"hidkeys", "hid-keyboard", Le(2001, 4) + Le(0x00F00012, 4)},
                               {"hidkeys", "hid-cc", UsagePacket({{12, 0xE9, 1, k}})},
                               {"hidkeys", "hid-power", Le(2310, 4)},
                               {"hidnav", "hid-wheel", UsagePacket({{8, 8, 2, w}})}};
  // Too short for an id, a key sequence without its key, a part of an item.
  const Packet malformed[] = {{"hidmouse", "hid-mouse", "D00700"},       {"hidkeys", "hid-keyboard", Le(2001, 4)},
                              {"hidkeys", "hid-cc", "D0070000090004"},   {"hidkeys", "hid-power", "0609"},
                              {"hidnav", "hid-wheel", "D007000008000800"}, {"hidkeys", "hid-other", "BC"}};

  const DWORD session = WTSGetActiveConsoleSessionId();
  const auto console = [&](WPARAM change, const char* done) {
    const size_t before = install_.TraceCount(done);
    ASSERT_TRUE(PostMessageA(main_.Window(), WM_WTSSESSION_CHANGE, change, session));
    ASSERT_TRUE(WaitFor([&] { return install_.TraceCount(done) > before; })) << install_.Trace();
  };
  console(WTS_CONSOLE_DISCONNECT, "MainOnConsoleDisconnectThread - Exit.");
  EXPECT_EQ(sets(), Lines{}) << "every set withdrawn";
  ExpectSet(Le(2000, 4), Le(2100, 4), "the mouse's empty set");
  size_t from = Events().size();
  for (const Packet& p : wellFormed) SendPacket(p.device, p.kind, p.hex);
  for (const Packet& p : malformed) SendPacket(p.device, p.kind, p.hex);
  EXPECT_EQ(Events().size(), from) << "no client hears a withdrawn kind";

  console(WTS_CONSOLE_CONNECT, "MainOnConsoleConnectThread - Exit.");
  EXPECT_EQ(sets(), armed) << "every set sent again from the registrations held";
  from = Events().size();
  for (const Packet& p : malformed) SendPacket(p.device, p.kind, p.hex);
  EXPECT_EQ(sets(), armed);
  EXPECT_EQ(Events().size(), from) << "malformed packets give nothing";
  for (const Packet& p : wellFormed) SendPacket(p.device, p.kind, p.hex);
  const auto K = [&](ULONG param) { return Fixed(key) + ":" + Fixed(param); };
  EXPECT_TRUE(WaitFor([&] { return Events().size() >= from + 8; })) << install_.Trace();
  EXPECT_EQ(MouseEvents(from), Lines{Fixed(kButton) + ":" + Fixed(0x10004)});
  EXPECT_EQ(MouseEvents(from, "0x02000000"),
            (Lines{K(0x01070004), K(0x01F00012), K(0x02F00012), K(0x010C00E9), K(0x1010082), K(0x2010082)}));
  EXPECT_EQ(MouseEvents(from, "0x02000002"), Lines{Fixed(wheel) + ":" + Fixed(0x00020000)});
}

}  // namespace
