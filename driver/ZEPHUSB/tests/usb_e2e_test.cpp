// The USB filter module end to end: the real main process loading
// ZEPHUSB.DLL (and ZEPHHID.DLL for a corded keyboard's consumer interface)
// over the simulated USB filter of a ZEPHSIM world: the filter's requests
// byte for byte, the children of receivers and the status events and
// answers a client of ZEPHAPI.dll gets. One world and one main process serve
// the whole program; each test plugs what it needs and unplugs it again.
#include "ModuleE2eFixture.h"

#include <wtsapi32.h>

#include <algorithm>
#include <cstring>

#include "QdApi.h"
#include "QdFunctions.h"

namespace {

using namespace zephtest;
using namespace zephtest::e2e;

constexpr ULONG kExecute = 0x220400, kRegister = 0x220404, kRead = 0x22040C;
constexpr ULONGLONG kRcv0 = 0x03000F00, kRcv1 = 0x03000F01, kRcv2 = 0x03000F02, kRcv3 = 0x03000F03,
                    kRcv4 = 0x03000F04, kSecKbd = 0x02000F85, kPlainKbd = 0x02000F05, kMouse1 = 0x01000F61,
                    kMouse2 = 0x01000F0A, kMouse3 = 0x01000F0B, kCorded = 0x02000F20, kCordedPlain = 0x02000F21;
constexpr char kKey[] = "USB-Link-Key-016";

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string Word32(ULONG v) { return Upper(Hex(&v, sizeof v)); }
// A vendor request as the filter gets it.
std::string Vendor(int type, int request, int value, int index, int length = 0) {
  char t[32];
  snprintf(t, sizeof t, "00000000%02X%02X%02X%02X%02X%02X%02X%02X", type, request, value & 0xFF, value >> 8,
           index & 0xFF, index >> 8, length & 0xFF, length >> 8);
  return t;
}
// A 56-byte notification record: the id, offsets 4, 8 and 9, 0xFF at 16 to
// 23, the request at 40 and the second at 48.
std::string Record(ULONG id, ULONG at4, int at8, int at9, const std::string& request,
                   const std::string& second = "C002FF0000000000") {
  char t[8];
  std::string r = Word32(id) + Word32(at4);
  snprintf(t, sizeof t, "%02X%02X", at8, at9);
  r += t + std::string(12, '0') + std::string(16, 'F') + std::string(32, '0') + request + second;
  return r;
}

class UsbWorld : public ModuleE2E {
 public:
  UsbWorld()
      : ModuleE2E({"usbrcv0.sim", "usbrcv1.sim", "usbrcv2.sim", "usbrcv3.sim", "usbrcv4.sim", "usbkbd.sim",
                   "usbkbdp.sim"},
                  {L"ZEPHUSB", L"ZEPHHID"}, {L"usbsim.ini"}) {}
  void TestBody() override {}
  void Up() {
    SetEnvironmentVariableA("ZEPH_USB_RETRY_PAUSE_MS", "20");
    SetUp();
    if (::testing::Test::HasFatalFailure()) return;
    StartWithPresentDevices({QD_EVENT_DEVICE_ARRIVAL, QD_EVENT_DEVICE_REMOVAL, QD_EVENT_UNKNOWN_DEVICE});
  }
  void Down() {
    TearDown();
    SetEnvironmentVariableA("ZEPH_USB_RETRY_PAUSE_MS", nullptr);
  }

  // The inputs of a device's requests of one code and filter kind.
  std::vector<std::string> In(const std::string& device, ULONG code, const std::string& kind = "usb") {
    std::vector<std::string> out;
    for (const LoggedIoctl& i : IoctlsOf(device, code))
      if (i.kind == kind) out.push_back(Upper(i.in));
    return out;
  }
  bool ReadPending(const std::string& device, const std::string& kind) {
    const std::vector<LoggedIoctl> reads = IoctlsOf(device, kRead);
    for (size_t i = reads.size(); i-- > 0;)
      if (reads[i].kind == kind) return reads[i].result == ERROR_IO_PENDING;
    return false;
  }
  // The device of that model that arrives after the plug (one still on
  // its way out is not it).
  Dev Plug(const std::string& device, ULONGLONG model) {
    Clear(device);
    const std::vector<ULONGLONG> before = ArrivedOnce();
    EXPECT_TRUE(world_.Do("plug " + device).ok);
    Dev d{QD_INVALID_DUID_VALUE, 0, 0, 0};
    EXPECT_TRUE(WaitFor([&] {
      for (const Dev& x : Present())
        if (x.model == model && std::find(before.begin(), before.end(), x.duid) == before.end()) d = x;
      return d.duid != QD_INVALID_DUID_VALUE;
    })) << std::hex << model << "\n" << install_.Trace();
    // A receiver's start ends with status reporting on.
    if (model >> 24 == 3) {
      EXPECT_TRUE(WaitFor([&] {
        for (const std::string& in : In(device, kExecute))
          if (in.compare(8, 6, "400204") == 0) return true;
        return false;
      })) << install_.Trace();
    }
    EXPECT_TRUE(WaitFor([&] { return ReadPending(device, "usb"); })) << install_.Trace();
    return d;
  }
  // Done once everything the plug brought is gone: the device, its other
  // interfaces (the same model) and their children. A child already on its
  // way out may outlast its receiver, and the next test's plug must not
  // find it (nor a stale second interface) as its own.
  void Unplug(const std::string& device, QD_DUID duid) {
    std::vector<QD_DUID> brought{duid};
    const std::vector<Dev> present = Present();
    ULONGLONG model = 0;
    for (const Dev& d : present)
      if (d.duid == duid) model = d.model;
    for (const Dev& d : present)
      if (d.duid != duid && model && d.model == model) brought.push_back(d.duid);
    for (const Dev& d : present)
      if (std::find(brought.begin(), brought.end(), d.parent) != brought.end()) brought.push_back(d.duid);
    world_.Do("unplug " + device);
    EXPECT_TRUE(WaitFor([&] {
      for (QD_DUID d : brought)
        if (!Gone(d)) return false;
      for (const Dev& d : Present())
        if (std::find(brought.begin(), brought.end(), d.parent) != brought.end()) return false;
      return true;
    })) << install_.Trace();
  }
  bool Gone(QD_DUID duid) { return Value(client_->Do("infoduid " + Num(duid)), "status") != QD_SUCCESS; }
  // Changes a status byte; waits until the module has read the packet, when
  // the driver sends one.
  void Status(const std::string& device, const std::string& change, const std::string& kind = "usb") {
    const size_t reads = IoctlsOf(device, kRead).size();
    const zephsim::Answer r = world_.Do("usbstatus " + device + " " + change);
    ASSERT_TRUE(r.ok) << change;
    if (r.lines.empty() || r.lines[0] != "usbstatus sent=1") return;
    EXPECT_TRUE(WaitFor([&] { return IoctlsOf(device, kRead).size() > reads && ReadPending(device, kind); }))
        << change << "\n" << install_.Trace();
  }
  void Packet(const std::string& device, const std::string& hex, const std::string& kind = "usb") {
    const size_t reads = IoctlsOf(device, kRead).size();
    ASSERT_TRUE(world_.Do("packet " + device + " " + kind + " " + hex).ok) << hex;
    EXPECT_TRUE(WaitFor([&] { return IoctlsOf(device, kRead).size() > reads && ReadPending(device, kind); }))
        << hex << "\n" << install_.Trace();
  }
  QD_STATUS Register(QD_DUID duid, QD_EVENT type, ULONG param = 0, QD_HANDLE* handle = nullptr) {
    const Fields f = client_->Do("register " + Num(duid) + " " + Num(type) + " " + Num(param));
    if (handle) *handle = Value(f, "handle");
    return static_cast<QD_STATUS>(Value(f, "status"));
  }
  void Unregister(QD_HANDLE handle) { client_->Do("unregister " + Num(handle)); }
  // Waits until the device's events of the type are these, in order.
  void Expect(QD_EVENT type, QD_DUID duid, const std::vector<ULONGLONG>& expected, const char* what) {
    EXPECT_TRUE(WaitFor([&] { return Params(type, duid) == expected; }, 5000))
        << what << "\n" << install_.Trace();
    EXPECT_EQ(Params(type, duid), expected) << what;
  }
  // The device of that model other than `not`.
  Dev Other(ULONGLONG model, QD_DUID notThis) {
    Dev found{QD_INVALID_DUID_VALUE, 0, 0, 0};
    EXPECT_TRUE(WaitFor([&] {
      for (const Dev& d : Present())
        if (d.model == model && d.duid != notThis) found = d;
      return found.duid != QD_INVALID_DUID_VALUE;
    }));
    return found;
  }
  // Waits for the device's status events of the type to number n.
  std::vector<ULONGLONG> WaitEvents(QD_EVENT type, QD_DUID duid, size_t n) {
    EXPECT_TRUE(WaitFor([&] { return Params(type, duid).size() >= n; })) << install_.Trace();
    return Params(type, duid);
  }
  // The extra bytes of the client's last event of a device and type.
  std::string LastExtra(QD_EVENT type, QD_DUID duid) {
    const std::vector<std::string> all = Events();
    const std::string prefix = Fixed(type) + ":" + Fixed(duid) + ":";
    for (size_t i = all.size(); i-- > 0;)
      if (all[i].rfind(prefix, 0) == 0) return Upper(Text(client_->Do("extra " + std::to_string(i)), "extra"));
    return {};
  }
  void Power(WPARAM event, const char* done) {
    const size_t before = install_.TraceCount(done);
    ASSERT_TRUE(PostMessageA(main_.Window(), WM_POWERBROADCAST, event, 0));
    ASSERT_TRUE(WaitFor([&] { return install_.TraceCount(done) > before; })) << install_.Trace();
  }
  void Session(WPARAM change, const char* done) {
    const size_t before = install_.TraceCount(done);
    ASSERT_TRUE(PostMessageA(main_.Window(), WM_WTSSESSION_CHANGE, change, WTSGetActiveConsoleSessionId()));
    ASSERT_TRUE(WaitFor([&] { return install_.TraceCount(done) > before; })) << install_.Trace();
  }
  // A child's receiver.
  Dev Receiver(const Dev& child) {
    for (const Dev& d : Present())
      if (d.duid == child.parent) return d;
    ADD_FAILURE() << "no receiver " << std::hex << child.parent;
    return Dev{QD_INVALID_DUID_VALUE, 0, 0, 0};
  }
  // The child of that model of a receiver. A receiver with two interfaces
  // arrives as two devices of its model, and Plug returns whichever it saw
  // first: the child's parent is the receiver's interface that names it.
  Dev Child(QD_DUID receiver, ULONGLONG model) {
    ULONGLONG receiverModel = 0;
    for (const Dev& d : Present())
      if (d.duid == receiver) receiverModel = d.model;
    Dev d = WaitForModel(model);
    const Dev parent = Receiver(d);
    EXPECT_TRUE(parent.duid == receiver || (receiverModel && parent.model == receiverModel))
        << std::hex << "parent " << d.parent << ", receiver " << receiver;
    return d;
  }

  using ModuleE2E::Call;
  using ModuleE2E::Dev;
  using ModuleE2E::Params;
  using ModuleE2E::Events;
  using ModuleE2E::client_;
  using ModuleE2E::install_;
  using ModuleE2E::main_;
  using ModuleE2E::world_;
};

using Usb = SharedWorldSuite<UsbWorld>;
using Dev = UsbWorld::Dev;

// A receiver's start: its status notification, the full status, the child
// it names and status reporting on, on each interface.
TEST_F(Usb, AReceiverStartsWithItsNotificationItsScanItsChildAndReporting) {
  UsbWorld& w = W();
  w.Plug("usbrcv1", kRcv1);
  const Dev kbd = w.WaitForModel(kSecKbd);
  const Dev rcv = w.Receiver(kbd);
  EXPECT_EQ(kbd.type, 2u);
  const std::string request0 = "C009020000000500", request1 = "C009020100010500";
  ASSERT_TRUE(WaitFor([&] { return w.In("usbrcv1", kExecute).size() == 2; })) << w.install_.Trace();
  EXPECT_EQ(w.In("usbrcv1", kRegister), std::vector<std::string>({Record(0x2000, 5, 0, 1, request0)}));
  EXPECT_EQ(w.In("usbrcv1", kExecute),
            std::vector<std::string>({Vendor(0xC0, 9, 0x0003, 0x0000), Vendor(0x40, 2, 0x0004, 0x0001)}));
  ASSERT_TRUE(WaitFor([&] { return w.In("usbrcv1", kExecute, "usb1").size() == 2; })) << w.install_.Trace();
  EXPECT_EQ(w.In("usbrcv1", kRegister, "usb1"), std::vector<std::string>({Record(0x2000, 0x15, 1, 5, request1)}));
  EXPECT_EQ(w.In("usbrcv1", kExecute, "usb1"),
            std::vector<std::string>({Vendor(0xC0, 9, 0x0103, 0x0100), Vendor(0x40, 2, 0x0104, 0x0101)}));
  w.Unplug("usbrcv1", rcv.duid);
  EXPECT_TRUE(w.Gone(kbd.duid));
}

// The status record of each configuration and interface; a configuration
// outside the table, or an interface it does not have, arms nothing.
TEST_F(Usb, EachConfigurationArmsItsOwnRecordAndOthersAreRefused) {
  UsbWorld& w = W();
  struct Case {
    const char* device;
    ULONGLONG model;
    std::string kind, record;
  } cases[] = {
      {"usbrcv0", kRcv0, "usb", Record(0x2000, 5, 0x10, 5, "C009020000000500")},
      {"usbrcv2", kRcv2, "usb", Record(0x2000, 5, 0, 1, "C009020000000500")},
      {"usbrcv2", kRcv2, "usb1", Record(0x2000, 0x15, 1, 6, "C009020100010500")},
      {"usbrcv3", kRcv3, "usb", Record(0x2000, 5, 0, 4, "C009020000000500")},
  };
  for (const Case& c : cases) {
    const Dev d = w.Plug(c.device, c.model);
    ASSERT_TRUE(WaitFor([&] { return !w.In(c.device, kRegister, c.kind).empty(); })) << c.device << c.kind;
    EXPECT_EQ(w.In(c.device, kRegister, c.kind)[0], c.record) << c.device << " " << c.kind;
    w.Unplug(c.device, d.duid);
  }
  // Configuration 4: the start arms nothing and a status registration fails.
  const Dev r4 = w.Plug("usbrcv4", kRcv4);
  EXPECT_EQ(w.Register(r4.duid, QD_EVENT_RECEIVER_STATUS), QD_INTERNAL_ERROR);
  EXPECT_TRUE(w.In("usbrcv4", kRegister).empty());
  w.Unplug("usbrcv4", r4.duid);
}

// P4 names the child: the same model keeps it, another replaces it, 0
// keeps it, an unknown one is reported; mouse button, move and wheel
// registrations are another module's and arm nothing here.
TEST_F(Usb, TheReceiversP4KeepsReplacesOrReportsItsChild) {
  UsbWorld& w = W();
  const Dev rcv = w.Plug("usbrcv0", kRcv0);
  const Dev kbd = w.Child(rcv.duid, kPlainKbd);
  w.Status("usbrcv0", "p4 0x05");
  EXPECT_EQ(w.WaitForModel(kPlainKbd).duid, kbd.duid);
  w.Status("usbrcv0", "p4 0x0A");
  const Dev mouse = w.Child(rcv.duid, kMouse2);
  EXPECT_TRUE(WaitFor([&] { return w.Gone(kbd.duid); }));
  w.Status("usbrcv0", "p4 0x00");
  EXPECT_EQ(w.WaitForModel(kMouse2).duid, mouse.duid);
  w.Status("usbrcv0", "p4 0x1F");
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<ULONGLONG> u = w.Params(QD_EVENT_UNKNOWN_DEVICE);
    return std::find(u.begin(), u.end(), 0x0400001Fu) != u.end();
  })) << w.install_.Trace();
  EXPECT_EQ(w.WaitForModel(kMouse2).duid, mouse.duid);

  const size_t before = w.In("usbrcv0", kRegister).size();
  for (QD_EVENT type : {QD_EVENT_MOUSE_BUTTON, QD_EVENT_MOUSE_MOVE, QD_EVENT_MOUSE_WHEEL})
    EXPECT_NE(w.Register(mouse.duid, type, 0x10001), QD_SUCCESS) << std::hex << type;
  EXPECT_EQ(w.In("usbrcv0", kRegister).size(), before);
  w.Status("usbrcv0", "p4 0x05");
  w.Child(rcv.duid, kPlainKbd);
  w.Unplug("usbrcv0", rcv.duid);
}

// Keyboard-status registrations: a corded keyboard's first registers its
// F-Lock key with the HID filter's consumer interface, whose press reports
// the opposite of the global F-Lock state; a later one arms the F-Lock
// notification. Without that interface the first fails and arms nothing; a
// keyboard without a secured link (its own or a parent's) arms no undefined
// key press; an interface outside the configuration arms nothing.
TEST_F(Usb, KeyboardStatusRegistrationsArmByKindOfKeyboard) {
  UsbWorld& w = W();
  const std::string cfg0 = "C009020000000500";
  const std::string flock = Record(0x2001, 2, 0, 1, "1000000000000000", std::string(16, '0'));
  const Dev kbd = w.Plug("usbkbd", kCorded);
  QD_HANDLE first = 0, second = 0;
  ASSERT_EQ(w.Register(kbd.duid, QD_EVENT_KEYBOARD_STATUS, 0, &first), QD_SUCCESS) << w.install_.Trace();
  EXPECT_EQ(w.In("usbkbd", kRegister),
            std::vector<std::string>({Record(0x2003, 5, 0x10, 5, cfg0), Record(0x2000, 5, 0x10, 5, cfg0)}));
  bool watched = false;
  for (const std::string& line : w.world_.Do("filterset usbkbd hid-cc").lines)
    watched |= line.find("page=0x9 first=0x40 last=0x40") != std::string::npos;
  EXPECT_TRUE(watched) << "the F-Lock key is watched by the consumer interface";
  ASSERT_TRUE(w.world_.Do("usage usbkbd hid-cc 9 0x40 1").ok);
  w.Expect(QD_EVENT_KEYBOARD_STATUS, kbd.duid, {0x00000201}, "the global F-Lock is on: the key reports off");
  // A second registration, by posted messages (the same target again would be a duplicate).
  const Fields f = w.client_->Do("registerx " + Num(kbd.duid) + " " + Num(QD_EVENT_KEYBOARD_STATUS) + " 0 " +
                                 Num(QD_EVENT_FLAG_POST_MESSAGE) + " 7");
  ASSERT_EQ(Value(f, "status"), QD_SUCCESS) << w.install_.Trace();
  second = Value(f, "handle");
  EXPECT_EQ(w.In("usbkbd", kRegister).size(), 5u);
  EXPECT_EQ(w.In("usbkbd", kRegister)[2], flock);
  w.Unregister(second);
  w.Unregister(first);
  w.Unplug("usbkbd", kbd.duid);

  const Dev plain = w.Plug("usbkbdp", kCordedPlain);
  EXPECT_NE(w.Register(plain.duid, QD_EVENT_KEYBOARD_STATUS), QD_SUCCESS);
  EXPECT_TRUE(w.In("usbkbdp", kRegister).empty());
  w.Unplug("usbkbdp", plain.duid);

  const Dev rcv = w.Plug("usbrcv0", kRcv0);
  const Dev child = w.Child(rcv.duid, kPlainKbd);
  w.Clear("usbrcv0");
  ASSERT_EQ(w.Register(child.duid, QD_EVENT_KEYBOARD_STATUS), QD_SUCCESS);
  EXPECT_EQ(w.In("usbrcv0", kRegister), std::vector<std::string>({flock, Record(0x2000, 5, 0x10, 5, cfg0)}))
      << "no 0x2003: the keyboard has no secured link";
  w.Unplug("usbrcv0", rcv.duid);

  const Dev r3 = w.Plug("usbrcv3", kRcv3);
  const Dev r3b = w.Other(kRcv3, r3.duid);
  EXPECT_EQ(w.Register(r3.duid, QD_EVENT_RECEIVER_STATUS) == QD_INTERNAL_ERROR,
            w.Register(r3b.duid, QD_EVENT_RECEIVER_STATUS) != QD_INTERNAL_ERROR)
      << "one of the two interfaces is outside configuration 3";
  EXPECT_TRUE(w.In("usbrcv3", kRegister, "usb1").empty());
  w.Unplug("usbrcv3", r3.duid);
}

// Status reports of a receiver and its keyboard: short or long monitor
// packets are dropped; the receiver lock, unlock, channel, battery, the
// link key once and its held-off secure request.
TEST_F(Usb, StatusReportsReachTheClientsAsTheirEvents) {
  UsbWorld& w = W();
  w.Plug("usbrcv1", kRcv1);
  const Dev kbd = w.WaitForModel(kSecKbd);
  const Dev rcv = w.Receiver(kbd);
  ASSERT_EQ(w.Register(rcv.duid, QD_EVENT_RECEIVER_STATUS), QD_SUCCESS);
  ASSERT_EQ(w.Register(kbd.duid, QD_EVENT_KEYBOARD_STATUS), QD_SUCCESS);
  // P6 0 in 8 and 10 bytes: decoded, either would lock the receiver.
  w.Packet("usbrcv1", "0020000000000600");
  w.Packet("usbrcv1", "00200000000000060000");
  w.Status("usbrcv1", "p6 0x08");
  w.Expect(QD_EVENT_KEYBOARD_STATUS, kbd.duid, {0x00010302}, "unlocked");
  w.Expect(QD_EVENT_RECEIVER_STATUS, rcv.duid, {}, "the receiver's lock state is unchanged");
  w.Status("usbrcv1", "p6 0x00");
  w.Status("usbrcv1", "p6 0x08");
  w.Status("usbrcv1", "p6 0x88");
  w.Expect(QD_EVENT_RECEIVER_STATUS, rcv.duid, {0x00020301, 0x00010301}, "lock changes");
  w.Expect(QD_EVENT_KEYBOARD_STATUS, kbd.duid, {0x00010302, 0x00000302}, "unlock once per change");

  w.Status("usbrcv1", "p5 0x03");
  w.Status("usbrcv1", "p5 0x0B");
  w.Status("usbrcv1", "p5 0x08");
  w.Expect(QD_EVENT_KEYBOARD_STATUS, kbd.duid, {0x00010302, 0x00000302, 0x00010002, 0x00020002},
           "channel 1 then 2; a keyboard's battery 0 is not told");

  w.Clear("usbrcv1");
  w.Status("usbrcv1", "p6 0x8A");
  EXPECT_EQ(w.In("usbrcv1", kExecute), std::vector<std::string>({Vendor(0xC0, 9, 7, 0, 16)}));
  EXPECT_EQ(w.IoctlsOf("usbrcv1", kExecute).at(0).out, 64u);
  w.Expect(QD_EVENT_KEYBOARD_STATUS, kbd.duid, {0x00010302, 0x00000302, 0x00010002, 0x00020002, 0x00100204},
           "the link key");
  EXPECT_EQ(w.LastExtra(QD_EVENT_KEYBOARD_STATUS, kbd.duid), Upper(Hex(kKey, 16)) + "00");
  w.Status("usbrcv1", "p5 0x88");
  w.Status("usbrcv1", "p6 0x88");
  w.Status("usbrcv1", "p5 0x88");
  w.Expect(QD_EVENT_KEYBOARD_STATUS, kbd.duid,
           {0x00010302, 0x00000302, 0x00010002, 0x00020002, 0x00100204, 0x00010202},
           "the secure request held off until the next P6");

  const std::string block = "48000000" + std::string(136, '0');
  Fields f = w.client_->Do("control " + Num(kbd.duid) + " " + Num(QD_GET_KBD_CRYPTO_KEY) + " " + block);
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << w.install_.Trace();
  EXPECT_EQ(Upper(Text(f, "data")), "4800000010000000" + Upper(Hex(kKey, 16)) + std::string(2 * 48, '0'));
  f = w.client_->Do("control " + Num(kbd.duid) + " " + Num(QD_GET_KBD_CRYPTO_KEY) + " " + block);
  EXPECT_EQ(Value(f, "status"), QD_IOCONTROL_ERROR);
  const std::string trace = w.install_.Trace();
  EXPECT_EQ(trace.find("USB-Link"), std::string::npos) << "the key in the trace log";
  EXPECT_EQ(Upper(trace).find("55 53 42 2D 4C 69"), std::string::npos);
  EXPECT_EQ(SharedMemoryHolds("USB-Link"), 0) << "the key in the shared records";
  // P6 bit 4: the keyboard leaves the receiver, which stays.
  w.Status("usbrcv1", "p6 0x90");
  EXPECT_TRUE(WaitFor([&] { return w.Gone(kbd.duid); })) << w.install_.Trace();
  EXPECT_FALSE(w.Gone(rcv.duid));
  // The world keeps the bytes for the next plug: as described again.
  w.Status("usbrcv1", "p5 0x03");
  w.Status("usbrcv1", "p6 0x80");
  w.Unplug("usbrcv1", rcv.duid);
}

// A mouse behind a receiver: battery 0 after 3 is told; without a status
// client nothing is, yet the battery query sees the level.
TEST_F(Usb, AMousesBatteryIsToldAndKeptWithoutAClient) {
  UsbWorld& w = W();
  const Dev rcv = w.Plug("usbrcv2", kRcv2);
  const Dev mouse = w.Child(rcv.duid, kMouse1);
  w.Status("usbrcv2", "p5 0x05");
  EXPECT_EQ(w.Params(QD_EVENT_MOUSE_STATUS, mouse.duid), std::vector<ULONGLONG>{});
  EXPECT_EQ(w.Call(mouse.duid, QD_GET_BATTERY_STATUS, {12, 0, 0}),
            (std::pair<QD_STATUS, std::vector<ULONG>>{QD_SUCCESS, {12, 0, 5}}));
  ASSERT_EQ(w.Register(mouse.duid, QD_EVENT_MOUSE_STATUS), QD_SUCCESS);
  w.Status("usbrcv2", "p5 0x03");
  w.Status("usbrcv2", "p5 0x00");
  w.Expect(QD_EVENT_MOUSE_STATUS, mouse.duid, {0x00030001, 0x00000001}, "3, then 0");
  w.Status("usbrcv2", "p5 0x03");
  w.Unplug("usbrcv2", rcv.duid);
}

// Device functions as vendor requests; the recorded ones again after a
// resume, retried while they fail; nothing while the session is away.
TEST_F(Usb, FunctionsSendTheirRequestsAndAResumeSendsThemAgain) {
  UsbWorld& w = W();
  const Dev rcv = w.Plug("usbrcv2", kRcv2);
  const Dev mouse = w.Child(rcv.duid, kMouse1);
  using Answer = std::pair<QD_STATUS, std::vector<ULONG>>;
  w.Clear("usbrcv2");
  EXPECT_EQ(w.Call(mouse.duid, QD_SET_MOUSE_KEEN_SCROLL, {8, 5}).first, QD_SUCCESS);
  EXPECT_EQ(w.In("usbrcv2", kExecute), std::vector<std::string>({Vendor(0x40, 2, 0x0017, 1)}));
  EXPECT_EQ(w.In("usbrcv2", kRegister), std::vector<std::string>({Word32(0x2005) + std::string(104, '0')}));
  EXPECT_EQ(w.Call(mouse.duid, QD_GET_MOUSE_KEEN_SCROLL, {8, 0}), (Answer{QD_SUCCESS, {8, 1}}));
  EXPECT_EQ(w.Call(mouse.duid, QD_SET_MOUSE_SENSOR_RESOLUTION, {8, 1800}).first, QD_SUCCESS);
  EXPECT_EQ(w.In("usbrcv2", kExecute).back(), Vendor(0x40, 2, 0x000E, 6));
  EXPECT_EQ(w.Call(mouse.duid, QD_GET_MOUSE_SENSOR_RESOLUTION, {8, 0}), (Answer{QD_SUCCESS, {8, 1800}}));
  const size_t sent = w.In("usbrcv2", kExecute).size();
  EXPECT_EQ(w.Call(mouse.duid, QD_SET_MOUSE_SENSOR_RESOLUTION, {8, 1200}).first, QD_DEVICE_NOT_CAPABLE);
  EXPECT_EQ(w.In("usbrcv2", kExecute).size(), sent);
  const std::string write = "0C000000" "40" "02" "3412" "1700" "0000";
  EXPECT_EQ(Value(w.client_->Do("control " + Num(mouse.duid) + " " + Num(QD_DEVICE_WRITE) + " " + write), "status"),
            QD_SUCCESS);
  EXPECT_EQ(w.In("usbrcv2", kExecute).back(), Vendor(0x40, 2, 0x0017, 0x1234)) << "wIndex before wValue";
  w.Packet("usbrcv2", "052000000102");
  EXPECT_TRUE(w.install_.TraceHas("read error notification IRP:0x1 URB:0x2")) << w.install_.Trace();

  // The resume sends smart scroll (1, for 5) and 1800 again, not the refused 1200.
  const std::vector<std::string> again = {Vendor(0x40, 2, 0x0017, 1), Vendor(0x40, 2, 0x000E, 6)};
  w.Clear("usbrcv2");
  w.Power(PBT_APMRESUMESUSPEND, "UsbResumeCallback - Entry");
  ASSERT_TRUE(WaitFor([&] { return w.In("usbrcv2", kExecute).size() >= 2; })) << w.install_.Trace();
  EXPECT_EQ(w.In("usbrcv2", kExecute), again);
  // Three failures: the first attempt and the first retry fail, the second retry succeeds.
  w.Clear("usbrcv2");
  ASSERT_TRUE(w.world_.Do("ioctlfault usbrcv2 usb 3 code=0x220400 error 31 at-once").ok);
  w.Power(PBT_APMRESUMESUSPEND, "UsbResumeCallback - Entry");
  ASSERT_TRUE(WaitFor([&] { return w.IoctlsOf("usbrcv2", kExecute).size() >= 6; })) << w.install_.Trace();
  EXPECT_TRUE(w.install_.TraceHas("Retrying device reconfiguration (Count:2/10)."));
  EXPECT_FALSE(w.install_.TraceHas("Retrying device reconfiguration (Count:3/10)."));
  // Every attempt fails: ten retries, then the error.
  ASSERT_TRUE(w.world_.Do("ioctlfault usbrcv2 usb 22 code=0x220400 error 31 at-once").ok);
  w.Power(PBT_APMRESUMESUSPEND, "UsbResumeCallback - Entry");
  ASSERT_TRUE(WaitFor([&] { return w.install_.TraceHas("Device configuration failed after 10 attempts."); }))
      << w.install_.Trace();
  // A disconnected session neither sends nor enumerates.
  w.Session(WTS_CONSOLE_DISCONNECT, "MainOnConsoleDisconnectThread - Exit");
  w.Clear("usbrcv2");
  w.Power(PBT_APMRESUMESUSPEND, "UsbControl - session is disconnected");
  w.Session(WTS_CONSOLE_CONNECT, "MainOnConsoleConnectThread - Exit");
  EXPECT_TRUE(w.In("usbrcv2", kExecute).empty());
  w.Unplug("usbrcv2", rcv.duid);

  // Variant 2: 800 sends three writes, 400 one; the receiver lock of interface 1.
  const Dev r0 = w.Plug("usbrcv0", kRcv0);
  w.Status("usbrcv0", "p4 0x0A");
  const Dev m2 = w.Child(r0.duid, kMouse2);
  w.Clear("usbrcv0");
  EXPECT_EQ(w.Call(m2.duid, QD_SET_MOUSE_SENSOR_RESOLUTION, {8, 800}).first, QD_SUCCESS);
  EXPECT_EQ(w.Call(m2.duid, QD_SET_MOUSE_SENSOR_RESOLUTION, {8, 400}).first, QD_SUCCESS);
  EXPECT_EQ(w.In("usbrcv0", kExecute), std::vector<std::string>({Vendor(0x40, 1, 0, 0x100A), Vendor(0x40, 1, 0, 0xA53C),
                                                                 Vendor(0x40, 1, 0, 0x2112), Vendor(0x40, 1, 0, 0x000A)}));
  EXPECT_EQ(w.Call(m2.duid, QD_GET_MOUSE_SENSOR_RESOLUTION, {8, 0}), (Answer{QD_SUCCESS, {8, 400}}));
  w.Unplug("usbrcv0", r0.duid);
  w.Plug("usbrcv1", kRcv1);
  const Dev r1 = w.Receiver(w.WaitForModel(kSecKbd));
  const Dev r1b = w.Other(kRcv1, r1.duid);
  EXPECT_EQ(w.Call(r1b.duid, QD_SET_RCV_LOCK_STATE, {8, 1}).first, QD_SUCCESS);
  const std::vector<std::string> one = w.In("usbrcv1", kExecute, "usb1");
  EXPECT_NE(std::find(one.begin(), one.end(), Vendor(0x40, 2, 0x0106, 1)), one.end());
  w.Unplug("usbrcv1", r1.duid);
}

}  // namespace
