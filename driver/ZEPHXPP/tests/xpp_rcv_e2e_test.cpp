// Receivers end to end: a simulated receiver of the maker's radio with
// devices paired on its slots, the real main process with ZEPHXPP.DLL, and a
// client that sees the receiver and its paired devices arrive and go.
#include "XppE2eFixture.h"

#include <wtsapi32.h>

#include <algorithm>

using namespace xppe2e;

namespace {

constexpr char kMouseName[] = "SN:1031-11-22-33-44";
constexpr char kKeyboardName[] = "SN:1032-55-66-77-88";
// One connection announcement handled, whether the child was found or made.
constexpr char kConnectHandled[] = "XPPRcvProcessConnect - Exit .";

class RcvE2E : public XppE2E {
 protected:
  void SetUp() override {
    XppE2E::SetUp();
    for (const char* file : {"xpprcv.sim", "xpprcvq.sim", "xpprcvx.sim", "xpprcvh.sim", "xppwmouse.sim", "xppwkbd.sim", "xppwpocket.sim", "xppfkbd.sim",
                             "xppbkbd.sim"})
      ASSERT_TRUE(world_.Load(file)) << file;
    // The scans' waits for devices that do not come.
    ASSERT_TRUE(scanWait_.SetDword(500));
  }

  // The receiver with the mouse on slot 1 and the keyboard on slot 2, as
  // the client first sees them.
  void StartWithTwoChildren() {
    world_.Do("pair xpprcv 1 xppwmouse");
    world_.Do("pair xpprcv 2 xppwkbd");
    world_.Do("plug xpprcv");
    Start();
    receiver_ = WaitForDevice("XPR-0030");
    mouse_ = WaitForDevice(kMouseName);
    keyboard_ = WaitForDevice(kKeyboardName);
  }

  // The receiver's requests, its children's included, from the first one on.
  std::vector<std::string> ReceiverWrites() { return WriteHex("xpprcv"); }
  size_t CountOf(ULONGLONG duid, QD_EVENT type) {
    const std::vector<ULONGLONG> all = Params(type);
    return static_cast<size_t>(std::count(all.begin(), all.end(), duid));
  }
  bool Removed(QD_DUID duid) { return CountOf(duid, QD_EVENT_DEVICE_REMOVAL) == 1; }
  // Waits until the scans the trace shows have all ended.
  bool ScansEnded(size_t count) {
    return WaitFor([&] {
      const std::string t = install_.Trace();
      size_t n = 0;
      for (size_t at = t.find("XPPRcvScanDevices - Exit ("); at != std::string::npos;
           at = t.find("XPPRcvScanDevices - Exit (", at + 1))
        ++n;
      return n >= count;
    });
  }

  // The trace from a point on, and that point.
  // Waits until the announcements handled since the start number `total`. A
  // scan ends before the announcements it counted are all handled, so a
  // mark taken before then would count one of them in the next step.
  bool ConnectsHandled(size_t total) {
    return WaitFor([&] { return Occurrences(install_.Trace(), kConnectHandled) == total; });
  }
  size_t TraceMark() { return install_.Trace().size(); }
  std::string TraceSince(size_t mark) {
    const std::string t = install_.Trace();
    return mark < t.size() ? t.substr(mark) : std::string();
  }
  static std::string Lines(const std::string& text, const std::string& what) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start + 1);
      if (line.find(what) != std::string::npos || line.find("ghost") != std::string::npos) out += line;
      start = end + 1;
    }
    return out;
  }
  // Posts the resume notice and waits until the receivers' scans of it ended
  // (the scan count the trace shows reaching `scans`).
  void Resume(size_t scans) {
    ASSERT_TRUE(PostMessageA(main_.Window(), WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0));
    ASSERT_TRUE(ScansEnded(scans)) << install_.Trace();
  }
  // The device that arrives with this persistent name after those known.
  QD_DUID Pair(const std::string& slot, const std::string& device, const std::string& persistentName) {
    world_.Do("pair xpprcv " + slot + " " + device);
    return WaitForDevice(persistentName);
  }
  std::string ModelName(QD_DUID duid) { return Text(client_->Do("name " + Num(duid)), "name"); }

  RegValueGuard scanWait_{HKEY_LOCAL_MACHINE, kZephKey, L"ReceiverScanWait"};
  QD_DUID receiver_ = QD_INVALID_DUID_VALUE, mouse_ = QD_INVALID_DUID_VALUE, keyboard_ = QD_INVALID_DUID_VALUE;
};

TEST_F(RcvE2E, StartUpScansTheReceiverAndItsPairedDevicesArriveAfterItWithTheirIdentities) {
  StartWithTwoChildren();
  const std::vector<Device> arrived = Arrived();
  ASSERT_EQ(arrived.size(), 3u) << install_.Trace();
  EXPECT_EQ(arrived[0].duid, receiver_) << "the receiver arrives first";
  EXPECT_EQ(Value(arrived[0].info, "type"), QD_DEVICETYPE_RECEIVER);

  const Fields mouse = client_->Do("infoduid " + Num(mouse_));
  EXPECT_EQ(Text(mouse, "id"), "Q1031");
  EXPECT_EQ(Value(mouse, "type"), QD_DEVICETYPE_MOUSE);
  EXPECT_EQ(Value(mouse, "model"), 0x01000B32u);
  EXPECT_EQ(Value(mouse, "parent"), receiver_);
  const Fields keyboard = client_->Do("infoduid " + Num(keyboard_));
  EXPECT_EQ(Text(keyboard, "id"), "Q1032");
  EXPECT_EQ(Value(keyboard, "type"), QD_DEVICETYPE_KEYBOARD);
  EXPECT_EQ(Value(keyboard, "parent"), receiver_);
  // Slot plus 0x100 on a receiver of level 4.
  EXPECT_TRUE(install_.TraceHas("index 0x101, lock")) << install_.Trace();
  EXPECT_TRUE(install_.TraceHas("index 0x102, lock"));

  const std::vector<std::string> writes = ReceiverWrites();
  ASSERT_GE(writes.size(), 7u) << install_.Trace();
  // The reporting flags read once, then written with bit 11 (the receiver
  // type's start: the software is present, which this receiver understands)
  // and with bits 8, 9 and 11 by the scan; the connected count read, then
  // the announcement asked for.
  EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 5),
            (std::vector<std::string>{"10ff8100000000", "10ff8000000800", "10ff8000000b00", "10ff8102000000",
                                      "10ff8002020000"}));
  EXPECT_NE(std::find(writes.begin(), writes.end(), "10ff83b5300000"), writes.end())
      << "slot 1's serial";
  EXPECT_TRUE(ScansEnded(1));
  EXPECT_TRUE(install_.TraceHas("XPPRcvScanDevices - Exit (0).")) << install_.Trace();
}

TEST_F(RcvE2E, PersistentNamesFollowTheRadioLevelAndTakeTheirHashFormsWhenTheReadFails) {
  // A software-present bit left by an earlier run on both receivers: only
  // the one that understands the bit has it cleared in its saved value.
  world_.Do("set xpprcv 0x00 000800");
  world_.Do("pair xpprcv 1 xppwmouse");
  world_.Do("pair xpprcvq 1 xppwkbd");
  world_.Do("plug xpprcv");
  world_.Do("plug xpprcvq");
  Start();
  WaitForDevice(kMouseName);
  const QD_DUID linked = WaitForDevice("QADR:0A0B0C0D");
  EXPECT_TRUE(install_.TraceHas("index 0x1, lock")) << "the slot itself below level 4\n" << install_.Trace();
  EXPECT_EQ(Text(client_->Do("infoduid " + Num(linked)), "id"), "Q1032");
  const std::vector<std::string> quiet = WriteHex("xpprcvq");
  ASSERT_GE(quiet.size(), 5u);
  EXPECT_EQ(quiet[1], "10ff8000000300") << "bits 8 and 9 only without the receiver's bit 31";
  EXPECT_EQ(quiet[4], "10ff83b5030000") << "the receiver's address names the device";
  EXPECT_TRUE(install_.TraceHas("Receiver 'Sim_Radio_Receiver' bSoftwarePresent flag was already set."));
  EXPECT_FALSE(install_.TraceHas("Receiver 'Sim_Link_Receiver' bSoftwarePresent"));

  // The reads fail: the device is still made, under the hash forms.
  world_.Do("unpair xpprcv 1");
  world_.Do("unpair xpprcvq 1");
  ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_DEVICE_REMOVAL).size() == 2; })) << install_.Trace();
  world_.Do("edit xppwmouse drop radio-serial");
  Pair("1", "xppwmouse", "SN:1031-##-##-##-##");
  world_.Do("fault xpprcvq 1 error 3");
  world_.Do("pair xpprcvq 1 xppwkbd");
  WaitForDevice("QADR:########");
}

TEST_F(RcvE2E, ScansCountEarlyAnnouncementsGiveUpAfterThreePassesAndEndAtOnceWithoutDevices) {
  StartWithTwoChildren();
  ASSERT_TRUE(ScansEnded(1));
  ASSERT_TRUE(ConnectsHandled(2)) << install_.Trace();

  // Announcements before the count's answer are counted: no wait runs out.
  // (The resume comes with a suspend first, in which the keyboard's model
  // forgets its persistent name: each resume's scan makes it again.)
  world_.Do("scan xpprcv early");
  size_t mark = TraceMark();
  Resume(2);
  ASSERT_TRUE(ConnectsHandled(4)) << TraceSince(mark);
  std::string since = TraceSince(mark);
  EXPECT_EQ(Occurrences(since, "Timeout - Missing Devices"), 0u) << since;

  // One device fewer than counted: three passes, then the scan gives up.
  world_.Do("scan xpprcv short");
  mark = TraceMark();
  Resume(3);
  since = TraceSince(mark);
  EXPECT_EQ(Occurrences(since, "Timeout - Missing Devices - ulLastError: "), 3u) << since;
  for (const char* pass : {"RetryCount: 1.", "RetryCount: 2.", "RetryCount: 3."})
    EXPECT_EQ(Occurrences(since, pass), 1u) << pass;
  EXPECT_EQ(Occurrences(since, "receiver scan aborted"), 1u) << since;
  EXPECT_TRUE(since.find("XPPRcvScanDevices - Exit (0).") != std::string::npos) << "the scan still succeeds";
  // Every pass's announcements handled before the devices are unpaired.
  ASSERT_TRUE(ConnectsHandled(10)) << TraceSince(mark);
  EXPECT_EQ(Occurrences(TraceSince(mark), "XPPRcvProcessConnect - Existing device."), 5u)
      << "the keyboard made again in the first pass only\n" << TraceSince(mark);
  ASSERT_TRUE(WaitFor([&] { return Arrived().size() == 5; })) << Lines(install_.Trace(), "XPPRcv");
  const QD_DUID keyboard = Arrived().back().duid;

  // No device connected: the count is read, nothing asked, nothing awaited.
  world_.Do("scan xpprcv normal");
  world_.Do("unpair xpprcv 1");
  world_.Do("unpair xpprcv 2");
  ASSERT_TRUE(WaitFor([&] { return Removed(mouse_) && Removed(keyboard); })) << install_.Trace();
  world_.Do("writes xpprcv clear");
  mark = TraceMark();
  Resume(4);
  since = TraceSince(mark);
  EXPECT_EQ(Occurrences(since, "Timeout - Missing Devices"), 0u) << since;
  const std::vector<std::string> writes = ReceiverWrites();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[1], "10ff8102000000");
  EXPECT_EQ(std::count(writes.begin(), writes.end(), "10ff8002020000"), 0) << "no announcement asked";
  EXPECT_EQ(Arrived().size(), 5u) << Lines(install_.Trace(), "XPPRcv");
}

TEST_F(RcvE2E, AGhostChildTakesTheLinkLossPathAndGoesWhenItsBluetoothRuleAsksUnlessTheScanGaveUp) {
  StartWithTwoChildren();
  ASSERT_TRUE(ScansEnded(1));
  world_.Do("forget xpprcv 2");

  // A scan that gives up removes no ghost.
  world_.Do("scan xpprcv short");
  size_t mark = TraceMark();
  Resume(2);
  EXPECT_EQ(Occurrences(TraceSince(mark), "Removing a ghost child"), 0u) << TraceSince(mark);
  EXPECT_FALSE(Removed(keyboard_));

  // The next scan hears slot 1 only: slot 2 is disconnected, then removed
  // (its model's rule 2); the mouse stays.
  world_.Do("scan xpprcv normal");
  world_.Do("writes xpprcv clear");
  mark = TraceMark();
  Resume(3);
  ASSERT_TRUE(WaitFor([&] { return Removed(keyboard_); })) << install_.Trace();
  const std::string since = TraceSince(mark);
  EXPECT_EQ(Occurrences(since, "Removing a ghost child on index 2"), 1u) << since;
  EXPECT_EQ(Occurrences(since, "Removing a ghost child on index 1"), 0u);
  EXPECT_NE(since.find("XPPRcvProcessDisconnect - Link Loss."), std::string::npos);
  EXPECT_FALSE(Removed(mouse_));
  // The scan's count read and announcement request (after the resume's
  // software-present write).
  const std::vector<std::string> writes = ReceiverWrites();
  const auto count = std::find(writes.begin(), writes.end(), "10ff8102000000");
  ASSERT_NE(count, writes.end());
  ASSERT_NE(count + 1, writes.end());
  EXPECT_EQ(count[1], "10ff8002020000");
}

TEST_F(RcvE2E, PairingUnpairingLinkLossAndReconnectionsMakeRefreshOrRemoveChildren) {
  world_.Do("plug xpprcv");
  Start();
  receiver_ = WaitForDevice("XPR-0030");
  ASSERT_TRUE(ScansEnded(1));
  mouse_ = Pair("1", "xppwmouse", kMouseName);
  keyboard_ = Pair("2", "xppwkbd", kKeyboardName);

  // Link loss: the keyboard's model asks to be removed, the mouse's does not.
  world_.Do("disconnect xppwkbd 1");
  ASSERT_TRUE(WaitFor([&] { return Removed(keyboard_); })) << install_.Trace();
  world_.Do("disconnect xppwmouse 0");
  world_.Do("disconnect xppwmouse 1");
  world_.Do("disconnect xppwmouse 7");
  // The same radio id and serial again: only refreshed.
  world_.Do("reconnect xppwmouse");
  // A later arrival, by the same ordered path: nothing came before it.
  const QD_DUID pocket = Pair("3", "xppwpocket", "SN:1099-99-88-77-66");
  EXPECT_FALSE(Removed(mouse_)) << install_.Trace();
  EXPECT_EQ(Arrived().size(), 4u);
  EXPECT_TRUE(install_.TraceHas("XPPRcvProcessDisconnect - Unexpected Disconnect Reason : 7 ."));

  // A new serial: the device goes and comes back under its new name.
  world_.Do("reconnect xppwmouse serial=01020304");
  const QD_DUID renamed = WaitForDevice("SN:1031-01-02-03-04");
  EXPECT_TRUE(WaitFor([&] { return Removed(mouse_); })) << install_.Trace();
  EXPECT_NE(renamed, mouse_);
  // Unpairing: a virtual unplug removes it.
  world_.Do("unpair xpprcv 3");
  EXPECT_TRUE(WaitFor([&] { return Removed(pocket); })) << install_.Trace();
  world_.Do("unpair xpprcv 1");
  EXPECT_TRUE(WaitFor([&] { return Removed(renamed); })) << install_.Trace();
}

TEST_F(RcvE2E, IdentitiesWithoutAModelPlaceholdersAndNotificationsThatChangeNothing) {
  world_.Do("plug xpprcv");
  Start();
  receiver_ = WaitForDevice("XPR-0030");
  ASSERT_TRUE(ScansEnded(1));

  // Each of these creates nothing and removes nothing.
  const struct {
    const char* what;
    const char* report;
  } nothing[] = {
      {"radio id 0", "10034104020000"},
      {"protocol 0", "10034100020000"},
      {"protocol 5, firmware update", "10034105021031"},
      {"27 MHz for radio 2", "10034102020035"},
      {"Bluetooth of another maker", "1003410101" "36b0"},
  };
  for (const auto& row : nothing) ASSERT_TRUE(world_.Ask(std::string("send xpprcv ") + row.report).ok) << row.what;
  EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("XPPRcvProcessConnect - STOP. Non Tarvello Device.."); }))
      << install_.Trace();
  EXPECT_TRUE(install_.TraceHas("XPPRcvProcessConnect - Unsupported PROTOCOL ID (0)."));
  EXPECT_TRUE(install_.TraceHas("XPPRcvProcessConnect - Radio Mismatch 2 <-> 0."));

  // A radio id of protocol 2.0 without a model: the probed placeholder,
  // never an unknown device.
  ASSERT_TRUE(world_.Ask("send xpprcv 10054104020140").ok);
  const QD_DUID probed = WaitForDevice("SN:4001-##-##-##-##");
  EXPECT_EQ(Arrived().size(), 2u) << "only the placeholder came\n" << install_.Trace();
  EXPECT_EQ(Value(client_->Do("infoduid " + Num(probed)), "model"), 0x01000B3Fu);
  EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("QD_DEVCAP_HIDE"); }));

  // A smaller unknown one on a level-4 receiver: reported once, and made on
  // its device kind's placeholder under the name the receiver holds.
  const QD_DUID pocket = Pair("3", "xppwpocket", "SN:1099-99-88-77-66");
  EXPECT_EQ(ModelName(pocket), "Pocket_Mouse") << "(the client shows blanks as _)";
  world_.Do("unpair xpprcv 3");
  ASSERT_TRUE(WaitFor([&] { return Removed(pocket); }));
  // Its name unreadable, the next one shows the placeholder's own name, not
  // the one read before.
  world_.Do("edit xppwpocket drop radio-name");
  const size_t before = Arrived().size();
  world_.Do("pair xpprcv 3 xppwpocket");
  ASSERT_TRUE(WaitFor([&] { return Arrived().size() == before + 1; })) << install_.Trace();
  const QD_DUID again = Arrived().back().duid;
  EXPECT_EQ(ModelName(again), "Sim_Radio_Kind_Mouse");
  EXPECT_EQ(Value(client_->Do("infoduid " + Num(again)), "model"), 0x01000B3Eu);
  EXPECT_EQ(Params(QD_EVENT_UNKNOWN_DEVICE), (std::vector<ULONGLONG>{0x05001099})) << "once, and 0x4001 never";
}

TEST_F(RcvE2E, A27MHzKeyboardsChannelAndSecuredChangesAreSentAndABluetoothKeyboardIsNamedByItsAddress) {
  world_.Do("plug xpprcv");
  Start();
  receiver_ = WaitForDevice("XPR-0030");
  ASSERT_TRUE(ScansEnded(1));
  const QD_DUID bt = Pair("4", "xppbkbd", "08:07:05:01:04:03");
  EXPECT_EQ(Text(client_->Do("infoduid " + Num(bt)), "id"), "B2F1D_B036");
  EXPECT_EQ(WriteHex("xpprcv").back().substr(0, 8), "10ff8385") << "the address of selector 1";

  const size_t before = Arrived().size();
  world_.Do("pair xpprcv 3 xppfkbd");
  ASSERT_TRUE(WaitFor([&] { return Arrived().size() == before + 1; })) << install_.Trace();
  const QD_DUID fast = Arrived().back().duid;
  EXPECT_EQ(Text(client_->Do("infoduid " + Num(fast)), "id"), "P35");
  ASSERT_EQ(Value(Register(fast, QD_EVENT_KEYBOARD_STATUS), "status"), QD_SUCCESS);
  world_.Do("reconnect xppfkbd channel=2");
  world_.Do("reconnect xppfkbd channel=2");
  world_.Do("reconnect xppfkbd secured=1");
  EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_KEYBOARD_STATUS, fast).size() >= 2; })) << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_KEYBOARD_STATUS, fast), (std::vector<ULONGLONG>{0x20002, 0x10203}))
      << "the channel once, then the secured state";
}

TEST_F(RcvE2E, AReceiverThatForbidsItOrRunsInHciModeScansNothingAndMakesNoChildren) {
  world_.Do("pair xpprcvx 1 xppwmouse");
  world_.Do("pair xpprcvh 1 xppwkbd");
  world_.Do("plug xpprcvx");
  world_.Do("plug xpprcvh");
  Start();
  WaitForDevice("XPR-003A");
  // A Bluetooth receiver has no serial number for a name.
  EXPECT_TRUE(WaitFor([&] {
    for (const Device& d : Arrived())
      if (Text(d.info, "id") == "H2F1D_C13B_04") return true;
    return false;
  })) << install_.Trace();
  ASSERT_TRUE(WaitFor([&] { return Occurrences(install_.Trace(), "XPPRcvInit - Exit 1.") == 2; })) << install_.Trace();
  EXPECT_TRUE(install_.TraceHas("This receiver capability forces skipping scanning for devices."));
  EXPECT_TRUE(WriteHex("xpprcvx").empty()) << "no Bluetooth: the mode is known without asking";
  EXPECT_EQ(WriteHex("xpprcvh"), (std::vector<std::string>{"10ff8180000000"})) << "the mode read only";

  world_.Do("reconnect xppwmouse");
  world_.Do("reconnect xppwkbd");
  EXPECT_TRUE(WaitFor([&] {
    return install_.TraceHas("Device arrival event ignored. Don't scan flag capability is set.") &&
           install_.TraceHas("XPPRcvProcessConnect - STOP. HCI mode not supported.");
  })) << install_.Trace();
  EXPECT_EQ(Arrived().size(), 2u);
}

TEST_F(RcvE2E, TheIgnoreReceiverFlagLeavesTheReceiverInHciModeWithOnlyTheSoftwarePresentWriteAndNoChildren) {
  ASSERT_TRUE(zephFlags_.SetDword(0xC));
  world_.Do("pair xpprcv 1 xppwmouse");
  world_.Do("plug xpprcv");
  Start();
  WaitForDevice("XPR-0030");
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("XPPRcvInit - FLG_XPP_IGNORE_RECEIVER set. DEFAULT to HCI mode."); }))
      << install_.Trace();
  // The receiver's start still tells it the software is present (the
  // reporting flags read, then written with bit 11); nothing else is asked.
  const std::vector<std::string> start{"10ff8100000000", "10ff8000000800"};
  EXPECT_TRUE(WaitFor([&] { return ReceiverWrites() == start; })) << ::testing::PrintToString(ReceiverWrites());
  world_.Do("reconnect xppwmouse");
  EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("XPPRcvProcessConnect - STOP. HCI mode not supported."); }))
      << install_.Trace();
  EXPECT_EQ(ReceiverWrites(), start);
  EXPECT_EQ(Arrived().size(), 1u);
}

TEST_F(RcvE2E, AConsoleThatConnectsAgainScansTheReceiverAndItsGhostGoes) {
  StartWithTwoChildren();
  ASSERT_TRUE(ScansEnded(1));
  world_.Do("forget xpprcv 2");
  const DWORD session = WTSGetActiveConsoleSessionId();
  ASSERT_TRUE(PostMessageA(main_.Window(), WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, session));
  ASSERT_TRUE(PostMessageA(main_.Window(), WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, session));
  ASSERT_TRUE(ScansEnded(2)) << install_.Trace();
  EXPECT_TRUE(WaitFor([&] { return Removed(keyboard_); })) << install_.Trace();
  EXPECT_FALSE(Removed(mouse_));
}

}  // namespace
