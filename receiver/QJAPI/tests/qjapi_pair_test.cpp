// QJAPI.dll loaded by name over ZEPHSIM receivers with paired devices: the
// scan at start, the pairing lock, unpairing, link, power and battery
// notifications, and activity polling. One library, initialised once on this
// thread, which runs its message loop in every wait; the cases run in order.
#include "QjTestSupport.h"

#include <memory>
#include <optional>

using namespace qjtest;

namespace {

// Entry points resolved by name once the library is loaded. decltype takes each signature from the
// header's declaration without calling or linking the function, so a changed prototype changes the
// pointer type here too.
struct Api {
  decltype(&QJ_Initialize) Initialize;
  decltype(&QJ_GetDeviceInfo) GetDeviceInfo;
  decltype(&QJ_OpenReceiver) OpenReceiver;
  decltype(&QJ_DisconnectDevice) DisconnectDevice;
  decltype(&QJ_MoveDevice) MoveDevice;
  decltype(&QJ_ScanActivity) ScanActivity;
};

// One recorder serves the whole suite and is not emptied between cases. A case therefore notes
// Events().size() before it acts and looks only at what comes after that mark.
Recorder g_events;
Api g_api;

void Callback(uint64_t context, QJ_HANDLE device, QJ_EVENT event, uint64_t parameter) {
  g_events.Add(context, device, event, parameter);
}
// Looks the pointer up in g_api at call time, so the recorder can be given this reader before the
// library is loaded. It must not run until GetDeviceInfo is bound.
QJSTATUS ReadInfo(QJ_HANDLE h, QJ_DEVICE_INFO* info) { return g_api.GetDeviceInfo(h, info); }

// The last arrival of a device whose name begins so (behind that receiver,
// when given); null for none.
std::unique_ptr<Event> ArrivalNamed(const std::wstring& prefix, QJ_HANDLE parent = 0) {
  // There is no early exit: a later match replaces an earlier one, so a receiver that was
  // replugged is found under its newest handle, not the one it had at the start.
  std::unique_ptr<Event> found;
  for (const Event& e : g_events.Of(QJ_EVENT_DEVICE_ARRIVAL))
    if (std::wstring(e.info.Name).rfind(prefix, 0) == 0 && (parent == 0 || e.info.Parent == parent))
      found = std::make_unique<Event>(e);
  return found;
}

// The events of one device after a mark, as (event, parameter) pairs.
std::vector<std::pair<QJ_EVENT, uint64_t>> After(size_t mark, QJ_HANDLE device) {
  std::vector<std::pair<QJ_EVENT, uint64_t>> out;
  // The loop works on one copy of the events, so its bound and its elements agree even if more
  // events are recorded meanwhile. A mark equal to the size gives an empty result.
  const std::vector<Event> all = g_events.Events();
  for (size_t i = mark; i < all.size(); ++i)
    if (all[i].device == device) out.emplace_back(all[i].event, all[i].parameter);
  return out;
}
// Looks without consuming. An event already seen after the same mark satisfies a later wait at
// once, so a case that expects the same event twice must take a new mark or wait for another
// event.
bool HasAfter(size_t mark, QJ_HANDLE device, QJ_EVENT event, uint64_t parameter) {
  for (const auto& [e, p] : After(mark, device))
    if (e == event && p == parameter) return true;
  return false;
}

// The state is static and carries over from case to case. Slot 3 of qjrcv, for example, receives
// Spare Mouse in the lock case, changes to Spare Keys in the link case and is emptied in the
// unpairing case. Running one of the later cases alone, or reordering them, breaks these
// assumptions.
class PairedDevices : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    world_ = StartWorld({"qjrcv.sim", "qjorlenta.sim", "qjeweave.sim", "qjmouse.sim", "qjkbd.sim", "qjspare.sim",
                         "qjspare2.sim"});
    ASSERT_TRUE(world_);
    settings_ = std::make_unique<Settings>();
    ASSERT_TRUE(settings_->level.SetDword(4 | 8));
    CreateDirectoryW((CommonData() + L"TarvShrd").c_str(), nullptr);
    // Devices are paired before their receivers are plugged, so the library's first scan already
    // finds them. qjspare is left unpaired for the lock case, and qjspare2 occupies the eWeave
    // receiver's slot.
    for (const char* line : {"pair qjrcv 1 qjmouse", "pair qjrcv 2 qjkbd", "pair qjeweave 1 qjspare2", "plug qjrcv",
                             "plug qjorlenta", "plug qjeweave"})
      ASSERT_TRUE(world_->Do(line).ok) << line;
    g_events.SetInfoReader(ReadInfo);
    module_ = LoadLibraryW(L"QJAPI.dll");
    ASSERT_NE(module_, nullptr) << GetLastError();
    Bind(module_, "QJ_Initialize", &g_api.Initialize);
    Bind(module_, "QJ_GetDeviceInfo", &g_api.GetDeviceInfo);
    Bind(module_, "QJ_OpenReceiver", &g_api.OpenReceiver);
    Bind(module_, "QJ_DisconnectDevice", &g_api.DisconnectDevice);
    Bind(module_, "QJ_MoveDevice", &g_api.MoveDevice);
    Bind(module_, "QJ_ScanActivity", &g_api.ScanActivity);
    ASSERT_NE(g_api.ScanActivity, nullptr);
    ASSERT_EQ(g_api.Initialize(Callback, 0, L"QJCU.exe /disableupdater"), 0u);
    // The handles are looked up only after the enumeration is complete, when the arrivals of the
    // receivers and their paired devices have been recorded.
    ASSERT_TRUE(PumpUntil([] { return g_events.Count(QJ_EVENT_ENUMERATION_COMPLETE) > 0; }));
    // The first element names its pair type so that the braced list has a type to deduce; the
    // others convert to it. Each entry carries the address of the static handle it fills.
    for (const auto& [prefix, slot] : {std::pair<const wchar_t*, QJ_HANDLE*>{L"Quenmark receiver", &receiver_},
                                       {L"Orlenta receiver", &orlenta_}, {L"EWeave receiver", &eweave_},
                                       {L"Travel Mouse", &mouse_}, {L"Quiet Keys Pro", &keyboard_}}) {
      auto e = ArrivalNamed(prefix);
      ASSERT_TRUE(e) << Narrow(prefix);
      *slot = e->device;
    }
  }
  static void TearDownTestSuite() {
    // The library goes while the simulated receivers still exist. The check covers a setup that
    // failed before the module was loaded.
    if (module_) FreeLibrary(module_);
    world_.reset();
    settings_.reset();
  }

 protected:
  static std::vector<std::string> Hex(const std::string& device, bool clear = false) {
    std::vector<std::string> out;
    for (const auto& w : world_->Writes(device, clear)) out.push_back(w.hex);
    return out;
  }
  // Compares prefixes, so trailing bytes of a longer report do not matter. It tells neither how
  // often nor when the report was written; clear the device's writes first to tie a match to one
  // call.
  static bool Wrote(const std::string& device, const std::string& prefix) {
    for (const std::string& h : Hex(device))
      if (h.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
  // After a failed read the case goes on with whatever the zeroed structure holds.
  static QJ_DEVICE_INFO Info(QJ_HANDLE h) {
    QJ_DEVICE_INFO i = {};
    EXPECT_EQ(g_api.GetDeviceInfo(h, &i), 0u);
    return i;
  }
  // Searches the whole log, so text from an earlier case matches as well. Use wording that only
  // the step under test can produce.
  static bool LogHas(const std::wstring& text) { return ReadWideFile(LogPath()).find(text) != std::wstring::npos; }

  // googletest builds a new fixture object for each case, so whatever must outlive a case,
  // including the loaded library, has to be static.
  static std::unique_ptr<zephtest::sim::World> world_;
  static std::unique_ptr<Settings> settings_;
  static HMODULE module_;
  // orlenta_ changes during the run: the unplug case replaces it when the receiver returns under a
  // new handle.
  static QJ_HANDLE receiver_, orlenta_, eweave_, mouse_, keyboard_;
};
std::unique_ptr<zephtest::sim::World> PairedDevices::world_;
std::unique_ptr<Settings> PairedDevices::settings_;
HMODULE PairedDevices::module_ = nullptr;
QJ_HANDLE PairedDevices::receiver_ = 0, PairedDevices::orlenta_ = 0, PairedDevices::eweave_ = 0,
          PairedDevices::mouse_ = 0, PairedDevices::keyboard_ = 0;

TEST_F(PairedDevices, TheScanAsksForTheDevicesWhichArriveAfterTheirReceiverBeforeTheEnumerationCompletes) {
  const std::vector<std::string> writes = Hex("qjrcv");
  // Beginnings of reports to the receiver itself (ff): 81 reads a register and 80 writes one,
  // followed by the register number. The last entry thus writes 02 00 00 to register 02, the
  // request that RunClient counts as a scan.
  const std::vector<std::string> scan = {"10ff810000", "10ff8000000100", "10ff810200", "10ff8002020000"};
  // Matches the steps as a subsequence: the index moves on only when the next expected step turns
  // up, so other writes may lie between them, but a missing or misplaced step leaves it short of
  // 4.
  size_t at = 0;
  for (const std::string& w : writes)
    if (at < scan.size() && w.rfind(scan[at], 0) == 0) ++at;
  EXPECT_EQ(at, scan.size()) << "the scan's steps in order";

  const std::vector<Event> events = g_events.Events();
  // An event that never came gets the position events.size(), past every real one. A missing mouse
  // arrival would thus pass the comparison with the receiver but fail the one with the
  // enumeration's end.
  auto position = [&](QJ_HANDLE h, QJ_EVENT ev) {
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i].device == h && events[i].event == ev) return i;
    return events.size();
  };
  // The end of the enumeration belongs to no device and is reported with handle 0.
  const size_t complete = position(0, QJ_EVENT_ENUMERATION_COMPLETE);
  EXPECT_LT(position(receiver_, QJ_EVENT_DEVICE_ARRIVAL), position(mouse_, QJ_EVENT_DEVICE_ARRIVAL));
  EXPECT_LT(position(mouse_, QJ_EVENT_DEVICE_ARRIVAL), complete);
  EXPECT_LT(position(keyboard_, QJ_EVENT_DEVICE_ARRIVAL), complete);

  auto mouse = ArrivalNamed(L"Travel Mouse"), keyboard = ArrivalNamed(L"Quiet Keys Pro");
  ASSERT_TRUE(mouse && keyboard);
  EXPECT_EQ(mouse->parameter, static_cast<uint64_t>(receiver_));
  EXPECT_EQ(keyboard->parameter, static_cast<uint64_t>(receiver_));
  // Bits 24 to 31 of a device handle hold its slot at the receiver: the mouse was paired at 1 and
  // the keyboard at 2.
  EXPECT_EQ((static_cast<uint64_t>(mouse_) >> 24) & 0xFF, 1u);
  EXPECT_EQ((static_cast<uint64_t>(keyboard_) >> 24) & 0xFF, 2u);

  // Checks the information kept with the arrival rather than a fresh read, since later cases
  // change the battery and radio state.
  const QJ_DEVICE_INFO& m = mouse->info;
  EXPECT_EQ(m.DevType, 1);
  EXPECT_EQ(m.Parent, receiver_);
  // The low four hex digits, 1030, are also the first group of the serial number below; the
  // keyboard has 2040 in both places.
  EXPECT_EQ(m.ModelID, 0x31030u);
  EXPECT_EQ(std::wstring(m.SN), L"1030-11-22-33-44");
  EXPECT_EQ(m.Slider, 5);
  EXPECT_EQ(std::wstring(m.FW), L"MQR_023_004_00015");
  EXPECT_EQ(m.Battery, 3) << "mileage 50 %";
  EXPECT_EQ(m.RadioStatus, 0);
  EXPECT_EQ(m.Flags, 0x100u);

  const QJ_DEVICE_INFO& k = keyboard->info;
  EXPECT_EQ(k.DevType, 2);
  EXPECT_EQ(k.ModelID, 0x32040u);
  EXPECT_EQ(std::wstring(k.SN), L"2040-A1-B2-C3-D4");
  EXPECT_EQ(k.Slider, 2);
  EXPECT_EQ(std::wstring(k.FW), L"KQR_031_005_00042");
  // Battery is a level, not a percentage: 50 % and 100 % both give 3, while the link case gets 2
  // from 25 %.
  EXPECT_EQ(k.Battery, 3) << "the feature's level of 100 %";
  EXPECT_EQ(Info(receiver_).Flags, 0x006u) << "a receiver's update cannot be cancelled";
}

TEST_F(PairedDevices, TheLockOpensForItsTimeClosesByItselfOrOnRequestAndReportsHowThePairingWent) {
  world_->Writes("qjrcv", true);
  // This mark covers three rounds: opened and closed by the client, then opened and left to run
  // out. The full list is compared after the last one.
  size_t mark = g_events.Events().size();
  ASSERT_EQ(g_api.OpenReceiver(receiver_, 30), 0u);
  // The last byte is the time in seconds, 0x1e for 30. The byte after register b2 is 01 to open,
  // 02 to close and 03 to unpair.
  EXPECT_TRUE(Wrote("qjrcv", "10ff80b201001e"));
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, receiver_, QJ_EVENT_WIRELESS_STATUS, 4); }));
  EXPECT_EQ(Info(receiver_).RadioStatus, 4);

  // Closed by the client: no pairing status.
  ASSERT_EQ(g_api.OpenReceiver(receiver_, 0), 0u);
  EXPECT_TRUE(Wrote("qjrcv", "10ff80b2020000"));
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, receiver_, QJ_EVENT_WIRELESS_STATUS, 3); }));

  // Running out: closed with code 1.
  ASSERT_EQ(g_api.OpenReceiver(receiver_, 1), 0u);
  // Waits for the pairing status, not for wireless status 3: the client's close has already left a
  // 3 after this mark, so such a wait would end at once.
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, receiver_, QJ_EVENT_PAIRING_STATUS, 1); }));
  auto seen = After(mark, receiver_);
  // Comparing the exact list also shows what did not happen: its only pairing status follows the
  // second close, so the client's own close produced none.
  EXPECT_EQ(seen, (std::vector<std::pair<QJ_EVENT, uint64_t>>{{QJ_EVENT_WIRELESS_STATUS, 4},
                                                              {QJ_EVENT_WIRELESS_STATUS, 3},
                                                              {QJ_EVENT_WIRELESS_STATUS, 4},
                                                              {QJ_EVENT_WIRELESS_STATUS, 3},
                                                              {QJ_EVENT_PAIRING_STATUS, 1}}));

  // A pairing while open: the new device, then the lock closes with code 3.
  mark = g_events.Events().size();
  ASSERT_EQ(g_api.OpenReceiver(receiver_, 30), 0u);
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, receiver_, QJ_EVENT_WIRELESS_STATUS, 4); }));
  // Set before the device is paired, because the pairing itself closes the lock and the code must
  // be in place by then. Code 3 comes out as pairing status 0.
  ASSERT_TRUE(world_->Do("lockcodes qjrcv 3 0 0").ok);
  ASSERT_TRUE(world_->Do("pair qjrcv 3 qjspare").ok);
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, receiver_, QJ_EVENT_PAIRING_STATUS, 0); }));
  auto spare = ArrivalNamed(L"Spare Mouse");
  ASSERT_TRUE(spare);
  EXPECT_TRUE(LogHas(L"New Pairing successful: Device [Spare Mouse - 1031-55-66-77-88]"));
  seen = After(mark, receiver_);
  // The new device's arrival is missing here because it carries its own handle, and After keeps
  // only the receiver's events.
  EXPECT_EQ(seen, (std::vector<std::pair<QJ_EVENT, uint64_t>>{{QJ_EVENT_WIRELESS_STATUS, 4},
                                                              {QJ_EVENT_WIRELESS_STATUS, 3},
                                                              {QJ_EVENT_PAIRING_STATUS, 0}}));
  // Codes stay set in the simulator, so they are put back before the next round opens the lock.
  ASSERT_TRUE(world_->Do("lockcodes qjrcv 0 0 0").ok);

  // Closed with code 2: the wireless status first, then the pairing status.
  mark = g_events.Events().size();
  ASSERT_EQ(g_api.OpenReceiver(receiver_, 1), 0u);
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, receiver_, QJ_EVENT_WIRELESS_STATUS, 4); }));
  // The lock was opened for one second, so the code has to be in place before that runs out.
  ASSERT_TRUE(world_->Do("lockcodes qjrcv 2 0 0").ok);
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, receiver_, QJ_EVENT_PAIRING_STATUS, 2); }));
  seen = After(mark, receiver_);
  EXPECT_EQ(seen, (std::vector<std::pair<QJ_EVENT, uint64_t>>{{QJ_EVENT_WIRELESS_STATUS, 4},
                                                              {QJ_EVENT_WIRELESS_STATUS, 3},
                                                              {QJ_EVENT_PAIRING_STATUS, 2}}));
  ASSERT_TRUE(world_->Do("lockcodes qjrcv 0 0 0").ok);

  // Refusals.
  world_->Writes("qjrcv", true);
  // The writes were cleared just above, so an empty list shows that the refusal came before any
  // exchange with the receiver.
  EXPECT_EQ(g_api.OpenReceiver(receiver_, 255), 1u);
  EXPECT_TRUE(Hex("qjrcv").empty()) << "255 s is never sent";
  // Answer 3 means the wrong kind of device: a mouse has no lock to open.
  EXPECT_EQ(g_api.OpenReceiver(mouse_, 30), 3u);
  EXPECT_EQ(g_api.OpenReceiver(eweave_, 30), 9u) << "every slot is paired";

  // The Orlenta family's own register and report.
  mark = g_events.Events().size();
  ASSERT_EQ(g_api.OpenReceiver(orlenta_, 30), 0u);
  // These seven bytes are the whole short report, 02 to open and 01 to close, and the 30 s appear
  // nowhere in it.
  EXPECT_TRUE(Wrote("qjorlenta", "10ff8070020100"));
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, orlenta_, QJ_EVENT_WIRELESS_STATUS, 4); }));
  ASSERT_EQ(g_api.OpenReceiver(orlenta_, 0), 0u);
  EXPECT_TRUE(Wrote("qjorlenta", "10ff8070010100"));
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, orlenta_, QJ_EVENT_WIRELESS_STATUS, 3); }));
}

TEST_F(PairedDevices, LinkPowerAndBatteryNotificationsReachTheDevicesEvents) {
  size_t mark = g_events.Events().size();
  ASSERT_TRUE(world_->Do("range qjmouse out").ok);
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, mouse_, QJ_EVENT_WIRELESS_STATUS, 1); }));
  // Read after the event has arrived, so the stored status must already agree with what the event
  // reported.
  EXPECT_EQ(Info(mouse_).RadioStatus, 1);
  ASSERT_TRUE(world_->Do("range qjmouse in").ok);
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, mouse_, QJ_EVENT_WIRELESS_STATUS, 0); }));
  EXPECT_EQ(Info(mouse_).RadioStatus, 0);

  // Power-up of both protocols.
  mark = g_events.Events().size();
  ASSERT_TRUE(world_->Do("notification qjmouse 0x4B 00 00 00").ok);
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, mouse_, QJ_EVENT_DEVICE_POWER_UP, 0); }));
  ASSERT_TRUE(world_->Do("event qjkbd 0x1D4B 00 00 01").ok);
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, keyboard_, QJ_EVENT_DEVICE_POWER_UP, 0); }));

  // Mileage 25 % is low; charging state 2 is charged.
  mark = g_events.Events().size();
  // 0x19 is 25 %. In the next notification the third byte is 0x80, whose top two bits are 2, the
  // charging state; the level of 25 % then no longer decides the result.
  ASSERT_TRUE(world_->Do("notification qjmouse 0x0D 19 00 00").ok);
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, mouse_, QJ_EVENT_BATTERY_STATUS, 2); }));
  ASSERT_TRUE(world_->Do("notification qjmouse 0x0D 19 00 80").ok);
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, mouse_, QJ_EVENT_BATTERY_STATUS, 6); }));
  EXPECT_EQ(Info(mouse_).Battery, 6);

  // Another product at a slot: the old device goes, the new one comes.
  auto spare = ArrivalNamed(L"Spare Mouse");
  // Relies on the lock case having paired Spare Mouse at slot 3.
  ASSERT_TRUE(spare);
  mark = g_events.Events().size();
  // The eWeave receiver forgets its device silently, which pairs here.
  ASSERT_TRUE(world_->Do("forget qjrcv 3").ok);
  // qjspare2 has been paired with the eWeave receiver since the setup and must be freed before it
  // can pair at qjrcv. The library still knows the old child, which the unpairing case uses.
  ASSERT_TRUE(world_->Do("forget qjeweave 1").ok);
  ASSERT_TRUE(world_->Do("pair qjrcv 3 qjspare2").ok);
  // The parent is needed: Spare Keys already arrived behind the eWeave receiver at the start, and
  // a search by name alone would succeed immediately.
  ASSERT_TRUE(PumpUntil([&] { return ArrivalNamed(L"Spare Keys", receiver_) != nullptr; }));
  const std::vector<Event> all = g_events.Events();
  // Both start past the end, so a removal that never came cannot be less than the arrival and the
  // comparison fails.
  size_t removal = all.size(), arrival = all.size();
  for (size_t i = mark; i < all.size(); ++i) {
    if (all[i].device == spare->device && all[i].event == QJ_EVENT_DEVICE_REMOVAL) removal = i;
    if (all[i].event == QJ_EVENT_DEVICE_ARRIVAL && std::wstring(all[i].info.Name) == L"Spare Keys") arrival = i;
  }
  EXPECT_LT(removal, arrival);
}

TEST_F(PairedDevices, ActivityPollingReadsTheCountersEveryIntervalAndReportsUseAndQuiet) {
  // An interval of 50 is refused with 1; 250 is accepted below.
  EXPECT_EQ(g_api.ScanActivity(50), 1u);
  world_->Writes("qjrcv", true);
  size_t mark = g_events.Events().size();
  ASSERT_EQ(g_api.ScanActivity(250), 0u);
  // Counts the reads of register b3 in either report length, 10 or 11. The writes are not cleared
  // while polling, so the number only grows.
  auto reads = [] {
    size_t n = 0;
    for (const std::string& h : Hex("qjrcv"))
      if (h.rfind("11ff83b3", 0) == 0 || h.rfind("10ff83b3", 0) == 0) ++n;
    return n;
  };
  // Three reads give the polling a first value and two further comparisons, so the silence checked
  // next is not just polling that has yet to begin.
  ASSERT_TRUE(PumpUntil([&] { return reads() >= 3; }));
  EXPECT_TRUE(After(mark, mouse_).empty()) << "no activity before use";
  ASSERT_TRUE(world_->Do("use qjmouse").ok);
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, mouse_, QJ_EVENT_USER_ACTIVITY, 1); }));
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, mouse_, QJ_EVENT_USER_ACTIVITY, 0); }));
  // One report of use and one of quiet: activity is reported when it changes, not at each
  // interval.
  EXPECT_EQ(After(mark, mouse_), (std::vector<std::pair<QJ_EVENT, uint64_t>>{{QJ_EVENT_USER_ACTIVITY, 1},
                                                                             {QJ_EVENT_USER_ACTIVITY, 0}}));
  EXPECT_TRUE(After(mark, keyboard_).empty());

  // Stopped while in use: the thread ends with a quiet report, and reads no more.
  mark = g_events.Events().size();
  ASSERT_TRUE(world_->Do("button qjmouse 1").ok);
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, mouse_, QJ_EVENT_USER_ACTIVITY, 1); }));
  ASSERT_EQ(g_api.ScanActivity(0), 0u);
  // Checked without a wait: the quiet report must already be recorded when ScanActivity(0)
  // returns.
  EXPECT_TRUE(HasAfter(mark, mouse_, QJ_EVENT_USER_ACTIVITY, 0));
  const size_t stopped = reads();
  // Closing the lock makes the library talk to the receiver once more, so the count is compared
  // after a later exchange and not merely an instant after the stop.
  ASSERT_EQ(g_api.OpenReceiver(receiver_, 0), 0u);  // one exchange more
  EXPECT_EQ(reads(), stopped);
}

TEST_F(PairedDevices, UnpairingWritesTheSlotLogsTheReasonAndRemovesTheDevice) {
  // Spare Keys was put at slot 3 of this receiver by the link case.
  auto keys = ArrivalNamed(L"Spare Keys", receiver_);
  ASSERT_TRUE(keys);
  world_->Writes("qjrcv", true);
  size_t mark = g_events.Events().size();
  ASSERT_EQ(g_api.DisconnectDevice(keys->device, L"why"), 0u);
  // 03 unpairs and the byte after it is the slot, 3 here and 2 for the keyboard below.
  EXPECT_TRUE(Wrote("qjrcv", "10ff80b2030300"));
  // Parameter 2 marks a removal by unpairing; an unplugged receiver is reported with 0.
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, keys->device, QJ_EVENT_DEVICE_REMOVAL, 2); }));
  EXPECT_TRUE(LogHas(L", why )."));

  // An eWeave receiver does not unpair; a receiver is not unpaired itself.
  auto eweaveChild = ArrivalNamed(L"Spare Keys", eweave_);
  ASSERT_TRUE(eweaveChild);
  world_->Writes("qjeweave", true);
  EXPECT_EQ(g_api.DisconnectDevice(eweaveChild->device, L"eweave"), 3u);
  EXPECT_TRUE(Hex("qjeweave").empty());
  // A null reason is accepted and logged as "No Reason", even though the request itself is
  // refused.
  EXPECT_EQ(g_api.DisconnectDevice(receiver_, nullptr), 3u);
  EXPECT_TRUE(LogHas(L"No Reason"));
  EXPECT_TRUE(LogHas(L"did not unpair as requested"));

  // Moving: unpaired here, then the other receiver opens for 30 s.
  world_->Writes("qjorlenta", true);
  mark = g_events.Events().size();
  // Ends the keyboard's stay at qjrcv for the remaining cases; the last case counts on its
  // absence.
  ASSERT_EQ(g_api.MoveDevice(keyboard_, orlenta_), 0u);
  EXPECT_TRUE(Wrote("qjrcv", "10ff80b2030200"));
  EXPECT_TRUE(Wrote("qjorlenta", "10ff8070020100"));
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, keyboard_, QJ_EVENT_DEVICE_REMOVAL, 2); }));
}

// A receiver unplugged while its dispatch thread is still bringing in a
// device that has just connected (the receiver's answers held, so the
// device is not yet in the map): the device goes with its receiver. Each
// device that arrived behind it is reported removed before the receiver,
// and its handle is unknown afterwards.
TEST_F(PairedDevices, AReceiverUnpluggedWhileADeviceArrivesTakesThatDeviceWithIt) {
  // Logged before the device's first exchange, which the hold keeps unanswered.
  const std::string entry = "RCV Spontaneous: DevType[2], DeviceId[1031]";
  auto entries = [&] { return zephtest::Occurrences(Narrow(ReadWideFile(LogPath())), entry); };
  // The same device may have been logged before, so the wait looks for an increase and not for the
  // text alone.
  const size_t before = entries();
  const size_t mark = g_events.Events().size();
  // The order matters: answers are held before the pairing, and the receiver is pulled only once
  // the log shows that the connection is being handled. Without the hold the device could finish
  // arriving first.
  ASSERT_TRUE(world_->Do("hold qjorlenta").ok);
  ASSERT_TRUE(world_->Do("pair qjorlenta 2 qjspare").ok);
  ASSERT_TRUE(zephtest::WaitFor([&] { return entries() > before; })) << "the device's connection";
  ASSERT_TRUE(world_->Do("unplug qjorlenta").ok);
  ASSERT_TRUE(PumpUntil([&] { return HasAfter(mark, orlenta_, QJ_EVENT_DEVICE_REMOVAL, 0); }));
  ASSERT_TRUE(world_->Do("release qjorlenta").ok);
  const std::vector<Event> events = g_events.Events();
  size_t receiverGone = events.size();
  for (size_t i = mark; i < events.size(); ++i)
    if (events[i].device == orlenta_ && events[i].event == QJ_EVENT_DEVICE_REMOVAL) receiverGone = i;
  for (size_t i = mark; i < events.size(); ++i) {
    const Event& e = events[i];
    // Whether the device got as far as an arrival depends on timing. If it did not, nothing was
    // announced and no removal is owed.
    if (e.event != QJ_EVENT_DEVICE_ARRIVAL || e.info.Parent != orlenta_) continue;
    // Starts past the end, so an arrival with no removal after it fails the comparison below.
    size_t gone = events.size();
    for (size_t k = i; k < events.size(); ++k)
      if (events[k].device == e.device && events[k].event == QJ_EVENT_DEVICE_REMOVAL) gone = k;
    EXPECT_LT(gone, receiverGone) << "removed before its receiver: " << Narrow(e.info.Name);
    QJ_DEVICE_INFO info = {};
    EXPECT_NE(g_api.GetDeviceInfo(e.device, &info), 0u) << "a device behind a receiver that is gone";
  }
  // The receiver comes back alone, as later cases count it.
  ASSERT_TRUE(world_->Do("forget qjorlenta 2").ok);
  ASSERT_TRUE(world_->Do("plug qjorlenta").ok);
  ASSERT_TRUE(PumpUntil([&] {
    auto back = ArrivalNamed(L"Orlenta receiver");
    // The recorder still holds the first arrival, so the wait needs a different handle. The
    // assignment inside the condition stores it for later cases; comparing with 0 turns it into
    // the result.
    return back && back->device != orlenta_ && (orlenta_ = back->device) != 0;
  }));
}

// A client in a process of its own over the same receiver, whose scan the
// world answers as the case says; the client ends once its first
// enumeration is complete.
struct ClientRun {
  std::string events;
  // Empty when the client could not be started or did not end in time, which keeps both apart from
  // an exit code of 0.
  std::optional<DWORD> code;
  size_t scans = 0;  // the announcement requests of the client's scans
};
ClientRun RunClient(zephtest::sim::World& world, DWORD scanWait) {
  world.Writes("qjrcv", true);
  // The guard lives until the function returns, so the setting is in place for the client's whole
  // run.
  zephtest::RegValueGuard wait(HKEY_LOCAL_MACHINE, Settings::kKey, L"ReceiverScanWait");
  EXPECT_TRUE(wait.SetDword(scanWait));
  zephtest::TempDir dir;
  const std::wstring out = dir.Path() + L"events.txt";
  zephtest::ChildProcess client;
  const std::wstring program = zephtest::TestDir() + L"qjapi_client.exe";
  ClientRun run;
  // The program's path is passed again as the first argument, as the command line convention
  // expects; the events file is the second.
  if (!client.Start(program, L"\"" + program + L"\" \"" + out + L"\"")) return run;
  run.code = client.Wait(2 * zephtest::kLongWaitMs);
  // Read before the function returns, because the temporary directory object goes with it.
  run.events = zephtest::ReadFileBytes(out);
  for (const auto& w : world.Writes("qjrcv"))
    if (w.pid != GetCurrentProcessId() && w.hex == "10ff8002020000") ++run.scans;
  return run;
}

TEST_F(PairedDevices, AReceiverThatCountsMoreThanItAnnouncesIsRescannedThreeTimesAndTheWaitEndsTheEnumeration) {
  ASSERT_TRUE(world_->Do("scan qjrcv short").ok);
  const ClientRun run = RunClient(*world_, 10000);
  // Restored before the first ASSERT, which would leave the case early and hand the short scan to
  // the next one.
  world_->Do("scan qjrcv normal");
  ASSERT_TRUE(run.code.has_value());
  EXPECT_EQ(*run.code, 0u) << run.events;
  EXPECT_EQ(zephtest::Occurrences(run.events, "event 2 "), 1u) << run.events;
  EXPECT_EQ(run.scans, 4u) << "the scan and three rescans, no more";
}

// A device whose arrival takes longer than the retry timer's period: the
// rescan awaits no more than the receiver still awaited, so the first
// enumeration ends with the arrival, long before its wait would.
TEST_F(PairedDevices, ARescanWhileTheArrivalIsUnderWayAddsNothingAndTheEnumerationEndsWithTheArrival) {
  ASSERT_TRUE(world_->Do("delay qjmouse 400").ok);
  // RunClient gives the client two long waits, while the scan wait is set to ten. A client that
  // ends in time therefore cannot owe it to the scan wait running out.
  const ClientRun run = RunClient(*world_, 10 * zephtest::kLongWaitMs);
  world_->Do("delay qjmouse 3");
  ASSERT_TRUE(run.code.has_value()) << "the client did not end";
  EXPECT_EQ(*run.code, 0u) << "the enumeration did not complete within the client's minute";
  // A lower bound only, since the number of rescans that fit into the delay depends on timing.
  EXPECT_GE(run.scans, 2u) << "a rescan while the arrival was under way";
  // "event 2" is the end of the enumeration. The four arrivals counted next are the three
  // receivers and Travel Mouse: by now the keyboard has been moved away, slot 3 is unpaired, and
  // the eWeave and Orlenta receivers have no device left.
  EXPECT_EQ(zephtest::Occurrences(run.events, "event 2 "), 1u) << run.events;
  // The receivers, then the one device behind the first receiver, once.
  EXPECT_EQ(zephtest::Occurrences(run.events, "event 0 "), 4u) << run.events;
}

}  // namespace
