// The HID filter module end to end: simulated devices with filter
// interfaces in a ZEPHSIM world, the real main process loading ZEPHHID.DLL
// by name, what reaches the simulated filter drivers and what a client of
// ZEPHAPI.dll sees.
#include "HidE2eFixture.h"

#include "QdApi.h"

using namespace hide2e;

namespace {

// Each test plugs simulated devices with world_.Do, starts the system under test with Start(),
// waits for an arrival event of the expected model, and then compares the world's request log, the
// trace and the client's answers. Requests are told apart in that log by control code, which is
// what the two constants here are for. Work goes on in other processes and threads, so states are
// polled with WaitFor, while exact counts are read only once a wait has shown that the step is
// over. Trace and request log both accumulate, so tests either clear the log or take a count
// before the action and compare afterwards.
constexpr ULONG kGet = 0x220410;
constexpr ULONG kReadEvent = 0x22040C;

// The arrivals so far, with their record's type and model.
struct Arrival {
  QD_DUID duid;
  ULONGLONG type, model;
};

// Adds lookups by model and by last use to the shared fixture. A test names the model it plugged
// and gets the DUID back, so nothing depends on which DUID a device is given.
class HidDevices : public HidE2E {
 protected:
  std::vector<Arrival> Arrivals() {
    std::vector<Arrival> out;
    // The events carry only DUIDs, so type and model are asked for with one infoduid call per
    // arrival, and again on every poll of WaitForModel.
    for (ULONGLONG duid : Params(QD_EVENT_DEVICE_ARRIVAL)) {
      const Fields f = client_->Do("infoduid " + Num(duid));
      out.push_back({duid, Value(f, "type"), Value(f, "model")});
    }
    return out;
  }
  Arrival WaitForModel(ULONGLONG model) {
    // The invalid DUID doubles as "not found yet". On a timeout the EXPECT records the failure but
    // the test goes on with this value, and if two arrivals share the model the later one is
    // returned.
    Arrival found = {QD_INVALID_DUID_VALUE, 0, 0};
    EXPECT_TRUE(WaitFor([&] {
      for (const Arrival& a : Arrivals())
        if (a.model == model) found = a;
      return found.duid != QD_INVALID_DUID_VALUE;
    })) << std::hex << model << "\n" << install_.Trace();
    return found;
  }
  // The last-used device as the device manager finds it from every
  // module's time stamp.
  QD_DUID LastUsed() {
    const Fields f = client_->Control(QD_GLOBAL_DUID, QD_GET_LAST_USED_DEVICE, std::vector<BYTE>(8, 0));
    EXPECT_EQ(Value(f, "status"), QD_SUCCESS);
    const std::string hex = Text(f, "data");
    QD_DUID duid = 0;
    // i counts hex digits, two to a byte, so a shift of 4 * i moves one byte at a time, lowest
    // byte first: "0201" gives 0x02 | 0x01 << 8 = 0x0102. The bound of 16 digits keeps the largest
    // shift at 56, within 64 bits.
    for (size_t i = 0; i + 1 < hex.size() && i < 16; i += 2)
      duid |= static_cast<QD_DUID>(strtoul(hex.substr(i, 2).c_str(), nullptr, 16)) << (4 * i);
    return duid;
  }
};

TEST_F(HidDevices, AFilterMouseBecomesAMouseWithOneReadPendingAndGoesOnUnplugWithItsReadEnded) {
  world_.Do("plug hidmouse");
  Start();
  const Arrival mouse = WaitForModel(0x01000D01);
  EXPECT_EQ(mouse.type, QD_DEVICETYPE_MOUSE);
  ASSERT_TRUE(WaitFor([&] { return ReadPending("hidmouse"); })) << install_.Trace();
  const std::vector<Ioctl> reads = IoctlsOf("hidmouse", kReadEvent);
  // An exact count, so a second read queued beside the first would fail here as well as a missing
  // one.
  ASSERT_EQ(reads.size(), 1u) << "one read from the device's start";
  EXPECT_EQ(reads[0].kind, "hid-mouse");
  EXPECT_EQ(reads[0].in, "");
  EXPECT_EQ(reads[0].out, 100u);
  // Every kind started in its own slot, each registered for its class.
  for (int slot = 0; slot < 6; ++slot)
    EXPECT_TRUE(install_.TraceHas("using instance slot " + std::to_string(slot))) << install_.Trace();

  world_.Do("unplug hidmouse");
  // Comparing the whole list demands exactly one removal, and that of this mouse.
  EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_DEVICE_REMOVAL) == std::vector<ULONGLONG>{mouse.duid}; }))
      << install_.Trace();
  // The read that was waiting must be completed with this error by the unplug; otherwise the event
  // thread would stay blocked on it and its open could not go away.
  EXPECT_EQ(IoctlsOf("hidmouse", kReadEvent).back().result, static_cast<ULONG>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_TRUE(WaitFor([&] { return NoOpens(); })) << "no open left";
}

TEST_F(HidDevices, APlugAfterTheStartCreatesTheDeviceAndAConsumerControlKeyboardTakesItsModelsType) {
  Start();
  // Lets the passes of the start finish before the plug. Without this wait the start itself could
  // find the keyboard, and the later arrival would go untested.
  WaitForPasses(6);
  world_.Do("plug hidkbd");
  const Arrival keyboard = WaitForModel(0x02000D02);
  EXPECT_EQ(keyboard.type, QD_DEVICETYPE_KEYBOARD);
  EXPECT_TRUE(WaitFor([&] { return ReadPending("hidkbd"); })) << install_.Trace();
  EXPECT_EQ(IoctlsOf("hidkbd", kReadEvent).back().kind, "hid-cc");
}

// The time stamp: a get of parameter 4000 with an 8-byte output; the device
// manager's last-used device is the one whose driver says the latest time.
TEST_F(HidDevices, TheTimeStampIsAGetOfParameter4000AndMakesTheMouseTheLastUsedDevice) {
  world_.Do("plug hidmouse");
  Start();
  const Arrival mouse = WaitForModel(0x01000D01);
  // The bytes are given lowest first, so 88 77 66 55 44 33 22 11 is the stamp 0x1122334455667788
  // that the trace check at the end looks for.
  ASSERT_TRUE(world_.Do("param hidmouse hid-mouse 4000 8877665544332211").ok);
  // Drops earlier requests so that the single get counted below can only come from LastUsed.
  world_.Do("ioctls hidmouse clear");
  EXPECT_EQ(LastUsed(), mouse.duid) << install_.Trace();
  const std::vector<Ioctl> gets = IoctlsOf("hidmouse", kGet);
  ASSERT_EQ(gets.size(), 1u) << install_.Trace();
  // A00F0000 is 0x00000FA0 lowest byte first, which is 4000.
  EXPECT_EQ(gets[0].in, "A00F0000");
  EXPECT_EQ(gets[0].out, 8u);
  EXPECT_EQ(gets[0].result, 0u);
  EXPECT_TRUE(install_.TraceHas("Ioctl succeeded Timestamp: 0x1122334455667788")) << install_.Trace();
}

// Errors of the driver, as the request function maps them.
TEST_F(HidDevices, DriverErrorsOfTheTimeStampMapToRemovalOrIoControlError) {
  world_.Do("plug hidmouse");
  Start();
  WaitForModel(0x01000D01);
  // Pairs of a Win32 error and the status it must be traced as. Five of them share 8000000a and
  // only 5, access denied, gives 80000010.
  const std::pair<int, const char*> cases[] = {{31, "8000000a"}, {2, "8000000a"},    {6, "8000000a"},
                                                {22, "8000000a"}, {1167, "8000000a"}, {5, "80000010"}};
  for (const auto& [error, status] : cases) {
    // Each error is delivered in both ways a request can fail: after it was pending, and directly
    // from the call. The leading space belongs to the text because it is appended to the command.
    for (const char* how : {"", " at-once"}) {
      ASSERT_TRUE(world_.Do("ioctlfault hidmouse hid-mouse 1 code=0x220410 error " + std::to_string(error) + how).ok);
      // The trace keeps the lines of earlier rounds and most cases share a status, so only a count
      // that grows by exactly one proves that this round was mapped.
      const size_t before = install_.TraceCount(std::string("Ioctl Failed status: ") + status);
      // This is the only device, so with its stamp at 0 there is no last-used device to name and
      // the answer is the invalid DUID.
      EXPECT_EQ(LastUsed(), QD_INVALID_DUID_VALUE) << "a failed stamp is 0";
      EXPECT_EQ(install_.TraceCount(std::string("Ioctl Failed status: ") + status), before + 1)
          << error << how << "\n" << install_.Trace();
    }
  }
}

// Covers the time limit of a request: the sender gives up, cancels the I/O and reports an error of
// its own, while the separate read of the event thread must not be touched by that cancel.
TEST_F(HidDevices, ARequestHeldThreeSecondsIsCancelledAndGivesAnInternalErrorAndTimeStampZero) {
  world_.Do("plug hidmouse");
  Start();
  WaitForModel(0x01000D01);
  // Gives the mouse the non-zero stamp 1, so that the invalid DUID below can only be due to the
  // cancelled request and not to a stamp that was 0 anyway.
  ASSERT_TRUE(world_.Do("param hidmouse hid-mouse 4000 0100000000000000").ok);
  ASSERT_TRUE(world_.Do("ioctlfault hidmouse hid-mouse 1 code=0x220410 pending 3000").ok);
  world_.Do("ioctls hidmouse clear");
  EXPECT_EQ(LastUsed(), QD_INVALID_DUID_VALUE);
  EXPECT_TRUE(install_.TraceHas("UmdSendIoctl - WRITE TIMEOUT - I/O is going to be canceled")) << install_.Trace();
  EXPECT_TRUE(install_.TraceHas("Ioctl Failed status: 8000000c")) << install_.Trace();
  const std::vector<Ioctl> gets = IoctlsOf("hidmouse", kGet);
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_TRUE(gets[0].cancelled);
  EXPECT_EQ(gets[0].result, static_cast<ULONG>(ERROR_OPERATION_ABORTED));
  // The read of the event thread went on meanwhile.
  EXPECT_TRUE(ReadPending("hidmouse"));
}

TEST_F(HidDevices, ADeviceWriteSucceedsAndSendsNothing) {
  world_.Do("plug hidmouse");
  Start();
  const Arrival mouse = WaitForModel(0x01000D01);
  ASSERT_TRUE(WaitFor([&] { return ReadPending("hidmouse"); }));
  // The waiting read survives the clear, which is why one entry and not zero is expected
  // afterwards. The wait above is needed for that: a read issued only after the clear would make
  // the count uncertain.
  world_.Do("ioctls hidmouse clear");
  const std::vector<BYTE> block(48, 0);
  const Fields f = client_->Control(mouse.duid, QD_DEVICE_WRITE, block);
  EXPECT_NE(Value(f, "status"), QD_INVALID_FUNCTION);
  const std::vector<Ioctl> after = Ioctls("hidmouse");
  EXPECT_EQ(after.size(), 1u) << "only the waiting read";
}

// Packets reach the kind's decoder; failed reads end the thread only five
// in a row.
TEST_F(HidDevices, PacketsReachTheDecoderAndOnlyFiveFailedReadsInARowEndTheEventThread) {
  world_.Do("plug hidmouse");
  Start();
  WaitForModel(0x01000D01);
  ASSERT_TRUE(WaitFor([&] { return ReadPending("hidmouse"); }));
  // Three bytes, one short of the four-byte packet id, so the decoder cannot even read an id. The
  // next packet, D0070000, is the complete id 2000 (0x7D0) with nothing after it.
  ASSERT_TRUE(world_.Do("packet hidmouse hid-mouse D00700").ok);
  EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("HidMouseUmdCallbackProcessEvent missing id"); }))
      << install_.Trace();
  ASSERT_TRUE(world_.Do("packet hidmouse hid-mouse D0070000").ok);
  EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("packet 2000, 4 bytes"); })) << install_.Trace();

  // Four failures (after pending, then at once), a packet, four more: the
  // thread reads on.
  ASSERT_TRUE(WaitFor([&] { return ReadPending("hidmouse"); }));
  // The faults meet later reads, not the one already waiting, so they can be armed in advance. The
  // packet sent below ends the waiting read and so sets the failures going.
  ASSERT_TRUE(world_.Do("ioctlfault hidmouse hid-mouse 2 code=0x22040C error 31").ok);
  ASSERT_TRUE(world_.Do("ioctlfault hidmouse hid-mouse 2 code=0x22040C error 31 at-once").ok);
  ASSERT_TRUE(world_.Do("packet hidmouse hid-mouse D007000001000000").ok);  // ends the read waiting now
  // Reads 1 and 2 took the two short packets and read 3 takes this one; reads 4 to 7 fail and read
  // 8 waits.
  ASSERT_TRUE(WaitFor([&] { return ReadPending("hidmouse") && IoctlsOf("hidmouse", kReadEvent).size() == 8; }))
      << install_.Trace();
  ASSERT_TRUE(world_.Do("ioctlfault hidmouse hid-mouse 4 code=0x22040C error 31").ok);
  ASSERT_TRUE(world_.Do("packet hidmouse hid-mouse D007000002000000").ok);
  // Read 8 takes the packet, 9 to 12 fail and 13 waits. That makes eight failures in all but never
  // five together, so a good read must have reset the count.
  ASSERT_TRUE(WaitFor([&] { return IoctlsOf("hidmouse", kReadEvent).size() == 13 && ReadPending("hidmouse"); }))
      << "four failures after a packet: reading on\n" << install_.Trace();
  EXPECT_FALSE(install_.TraceHas("Event thread got 5 errors in a row"));

  // Five in a row: the thread ends, and no read waits any more.
  ASSERT_TRUE(world_.Do("ioctlfault hidmouse hid-mouse 5 code=0x22040C error 31").ok);
  ASSERT_TRUE(world_.Do("packet hidmouse hid-mouse D007000003000000").ok);
  EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("Event thread got 5 errors in a row"); })) << install_.Trace();
  // Read 13 takes the packet and reads 14 to 18 fail. A nineteenth would mean that the thread had
  // gone on after the fifth failure.
  EXPECT_EQ(IoctlsOf("hidmouse", kReadEvent).size(), 18u) << "the packet's read and five failed ones after it";
  EXPECT_FALSE(ReadPending("hidmouse"));
}

// The exception to the rule of five: this one error means the device is gone, so a single
// occurrence ends the thread.
TEST_F(HidDevices, DeviceNotConnectedEndsTheEventThreadAtOnce) {
  world_.Do("plug hidmouse");
  Start();
  WaitForModel(0x01000D01);
  ASSERT_TRUE(WaitFor([&] { return ReadPending("hidmouse"); }));
  ASSERT_TRUE(world_.Do("ioctlfault hidmouse hid-mouse 1 code=0x22040C error 1167").ok);
  ASSERT_TRUE(world_.Do("packet hidmouse hid-mouse D0070000").ok);
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<Ioctl> reads = IoctlsOf("hidmouse", kReadEvent);
    return reads.size() == 2 && reads[1].result == ERROR_DEVICE_NOT_CONNECTED;
  })) << install_.Trace();
  EXPECT_TRUE(WaitFor([&] {
    // 0000048F is 1167, ERROR_DEVICE_NOT_CONNECTED, in hex.
    return install_.TraceHas("UmdEventThread - GetOverlappedResult Status 0. LastError 0000048F");
  })) << install_.Trace();
  // Counted again after the trace line, when the thread has already handled the error, so that a
  // retry would have had its chance to show.
  EXPECT_EQ(IoctlsOf("hidmouse", kReadEvent).size(), 2u) << "no read after device not connected";
}

// The dump: the manager's twelve records of the kind's block, in order.
TEST_F(HidDevices, TheDumpHoldsTheTwelveRecordsOfTheKindsBlockWithTheFilterPathFirst) {
  world_.Do("plug hidmouse");
  world_.Do("plug hidkbd");
  Start();
  WaitForModel(0x01000D01);
  WaitForModel(0x02000D02);
  std::vector<DumpRecord> dump;
  for (const std::vector<BYTE>& r : OwnDump()) dump.push_back(SplitDumpRecord(r));

  // One expected record: the name without its prefix, the type text, the format number and the
  // length of the raw value in bytes.
  struct Expected {
    const char* name;
    const char* type;
    int format;
    size_t size;
  };
  const Expected table[] = {
      {"sPath", "CHAR[]", 30, 260},        {"hHandle", "HANDLE", 12, 8},          {"hEventThread", "HANDLE", 12, 8},
      {"hEventThreadStopEvent", "HANDLE", 12, 8},
      {"diDeviceNode", "DEVINST", 12, 4},
      {"hHandleNotification", "PVOID", 12, 8},
      {"bVirtual", "BOOL", 10, 4},         {"ulProductID", "ULONG", 12, 4},       {"ulVendorID", "ULONG", 12, 4},
      {"ulVersion", "ULONG", 12, 4},       {"ucInterface", "BYTE", 11, 1},        {"bSingleInterface", "BOOL", 10, 4}};
  // Both kinds embed the same block, so one table serves for both and only the prefix differs.
  for (const char* prefix : {"pHIDM->umd.", "pHIDC->umd."}) {
    const auto first = std::find_if(dump.begin(), dump.end(),
                                    [&](const DumpRecord& r) { return r.name.rfind(prefix, 0) == 0; });
    ASSERT_NE(first, dump.end()) << prefix << "\n" << install_.Trace();
    // The loop below indexes twelve records on from the first match; without this check a shorter
    // dump would be read past its end.
    ASSERT_GE(dump.end() - first, 12);
    for (size_t i = 0; i < 12; ++i) {
      const DumpRecord& r = first[static_cast<long>(i)];
      // Compared by position rather than searched for, so a reordered, missing or extra record
      // within the block fails here.
      EXPECT_EQ(r.name, std::string(prefix) + table[i].name);
      EXPECT_EQ(r.type, table[i].type) << r.name;
      EXPECT_EQ(r.format, table[i].format) << r.name;
      EXPECT_EQ(r.value.size(), table[i].size) << r.name;
    }
  }
  // The mouse's path is its filter interface's.
  std::string filterPath;
  // The interface class is given as the GUID's bytes in memory, where the first three fields are
  // stored lowest byte first: 8A031AD2 reads as d21a038a in the path checked at the end.
  for (const std::string& line : world_.Do("interfaces 8A031AD262775144A518D571B1A7A24A").lines)
    filterPath = Text(Parse(line), "path");
  const auto path =
      std::find_if(dump.begin(), dump.end(), [](const DumpRecord& r) { return r.name == "pHIDM->umd.sPath"; });
  ASSERT_NE(path, dump.end());
  // The value is the whole 260-byte buffer; building a string from the pointer compares just the
  // text up to the terminating zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(path->value.data())), filterPath);
  EXPECT_NE(filterPath.find("#{d21a038a-7762-4451-a518-d571b1a7a24a}"), std::string::npos) << filterPath;
}

}  // namespace

namespace {

// What the manager reads from a filter interface's instance id, and the
// record it makes, case by case on one device whose id is edited.
TEST_F(HidDevices, TheInstanceIdGivesTheIdentityAndTheModelAndDepthGiveTypeAncestorAndIndex) {
  Start();
  WaitForPasses(6);
  struct Case {
    const char* instance;
    ULONGLONG model;  // 0: no device
    ULONGLONG vendor, product, version, interface, single, type, index;
    int ancestorUp;  // the ancestor: this many parents above the filter's node
  };
  // REV_0003 gives version 3 and MI_02 interface 2. An id without MI_ counts as a single
  // interface, as in the second row, where the vendor is the low 16 bits of 00021234. WI_03 goes
  // with index 259, which is 256 + 3. The last row has no product id and must give no device.
  const Case cases[] = {
      {"HID\\VID_1234&PID_5678&REV_0003&MI_02&COL01\\1", 0x01000D03, 0x1234, 0x5678, 3, 2, 0, 1, 0, 0},
      {"HID\\{00001124-0000-1000-8000-00805F9B34FB}_VID&00021234_PID&5678\\2", 0x01000D03, 0x1234, 0x5678, 0, 0, 1,
       1, 0, 0},
      {"HID\\VID_1234&PID_5678&WI_03\\3", 0x01000D03, 0x1234, 0x5678, 0, 0, 1, 1, 259, 0},
      {"HID\\VID_1234&PID_5679&MI_00&COL01\\4", 0x01000D04, 0x1234, 0x5679, 0, 0, 0, 1, 3, 2},
      {"HID\\VID_1234&PID_567A&MI_01\\5", 0x03000D05, 0x1234, 0x567A, 0, 1, 0, 3, 2, 0},
      {"HID\\VID_1234&PID_567B&MI_00\\6", 0x02000D06, 0x1234, 0x567B, 0, 0, 0, 1, 0, 0},
      {"HID\\VID_1234\\7", 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  bool plugged = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instance);
    if (plugged) {
      // Taken before the unplug, and the removal is waited for, so that the old record is gone
      // before the same device returns under another id.
      const size_t removed = install_.TraceCount("UMD(HIDM) REMOVAL of DUID");
      world_.Do("unplug hidid");
      ASSERT_TRUE(WaitFor([&] { return install_.TraceCount("UMD(HIDM) REMOVAL of DUID") == removed + 1; }))
          << install_.Trace();
    }
    ASSERT_TRUE(world_.Do(std::string("edit hidid filter hid-mouse on=col0 instance=") + c.instance).ok);
    const size_t found = install_.TraceCount("FoundDevice - Exit");
    const size_t failed = install_.TraceCount("FoundDevice - line:");
    world_.Do("plug hidid");
    ASSERT_TRUE(WaitFor([&] { return install_.TraceCount("FoundDevice - Exit") > found; })) << install_.Trace();
    if (c.model == 0) {
      EXPECT_EQ(install_.TraceCount("FoundDevice - line:"), failed + 1);
      EXPECT_TRUE(install_.TraceHas("Exit (GetVidAndPid failed)"));
      EXPECT_TRUE(WaitFor([&] { return NoOpens(); })) << "the open is closed";
      // No record was made, so no removal would ever be traced for this row. It stands last
      // because a row after it would skip the unplug.
      plugged = false;
      continue;
    }
    plugged = true;
    bool seen = false;
    for (const auto& device : DumpDevices()) {
      if (Field(device, "pHIDM->umd.ulProductID") != c.product) continue;
      // The checks sit inside a search by product id; without this flag a device absent from the
      // dump would pass unnoticed.
      seen = true;
      EXPECT_EQ(Field(device, "pHIDM->umd.ulVendorID"), c.vendor);
      EXPECT_EQ(Field(device, "pHIDM->umd.ulVersion"), c.version);
      EXPECT_EQ(Field(device, "pHIDM->umd.ucInterface"), c.interface);
      EXPECT_EQ(Field(device, "pHIDM->umd.bSingleInterface"), c.single);
      EXPECT_EQ(Field(device, "DeviceType"), c.type);
      EXPECT_EQ(Field(device, "DeviceIndex"), c.index);
      // A model that names the kind becomes the device's; another stays generic.
      EXPECT_EQ(Field(device, "Model"), c.model == 0x02000D06 ? 0x01000000u : c.model);
      ULONGLONG ancestor = Field(device, "pHIDM->umd.diDeviceNode");
      // Zero steps leave the filter's own node as the ancestor; the row with two climbs to its
      // grandparent.
      for (int up = 0; up < c.ancestorUp; ++up) ancestor = Parent(ancestor);
      EXPECT_EQ(Field(device, "AncestorInstance"), ancestor);
    }
    EXPECT_TRUE(seen) << install_.Trace();
  }
}

// Unknown products: the maker's are reported once, another vendor's never.
TEST_F(HidDevices, AnUnknownProductOfTheMakerIsReportedOnceOverTwoPassesAndAnotherVendorsNever) {
  Start();
  WaitForPasses(6);
  ASSERT_TRUE(world_.Do("edit hidid filter hid-mouse on=col0 instance=HID\\VID_2F1D&PID_C6FF&MI_00\\1").ok);
  ASSERT_TRUE(world_.Do("plug hidid").ok);
  ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_UNKNOWN_DEVICE).size() == 1; })) << install_.Trace();
  // The low 16 bits of the event's parameter are the product id, C6FF.
  EXPECT_EQ(Params(QD_EVENT_UNKNOWN_DEVICE)[0], 0x0300C6FFu);
  // A second pass meets it again: no second report.
  world_.Do("unplug hidid");
  const size_t unsupported = install_.TraceCount("Exit (unsupported device)");
  world_.Do("plug hidid");
  // One plug can start more than one pass, so the count may step past the
  // next value between two looks: wait for at least it.
  ASSERT_TRUE(WaitFor([&] { return install_.TraceCount("Exit (unsupported device)") >= unsupported + 1; }))
      << install_.Trace();
  // Only meaningful after the wait above, which shows that the second pass has really met and
  // refused the device.
  EXPECT_EQ(Params(QD_EVENT_UNKNOWN_DEVICE).size(), 1u);

  world_.Do("unplug hidid");
  ASSERT_TRUE(world_.Do("edit hidid filter hid-mouse on=col0 instance=HID\\VID_1111&PID_2222&MI_00\\2").ok);
  const size_t second = install_.TraceCount("Exit (unsupported device)");
  world_.Do("plug hidid");
  // The refusal in the trace proves that the device was looked at. The count below then stays at
  // 1, the report for the earlier product, because the vendor differs and not because the pass is
  // still to come.
  ASSERT_TRUE(WaitFor([&] { return install_.TraceCount("Exit (unsupported device)") > second; }))
      << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_UNKNOWN_DEVICE).size(), 1u);
}

}  // namespace

namespace {

// With the report-protocol module beside it: a device whose model needs
// both modules gets one record that both serve.
class HidWithXpp : public HidDevices {
 protected:
  void SetUp() override {
    // The base goes first because the copy needs the install directory. The module must be in
    // place before the test calls Start, and FALSE lets the copy replace an existing file.
    HidDevices::SetUp();
    ASSERT_TRUE(CopyFileW((ProductDir() + L"ZEPHXPP.dll").c_str(), (install_.Dir() + L"ZEPHXPP.DLL").c_str(), FALSE));
  }
};

TEST_F(HidWithXpp, AModelNeedingBothModulesGetsOneRecordThatBothServe) {
  world_.Do("plug probehidm");
  Start();
  const Arrival mouse = WaitForModel(0x01000C02);
  EXPECT_EQ(mouse.type, QD_DEVICETYPE_MOUSE);
  ASSERT_TRUE(WaitFor([&] { return ReadPending("probehidm"); })) << install_.Trace();
  // Two modules find the same mouse, so a second arrival would mean that each had made a record of
  // its own.
  EXPECT_EQ(Params(QD_EVENT_DEVICE_ARRIVAL).size(), 1u);
  size_t records = 0;
  std::string names;
  for (const auto& device : DumpDevices()) {
    if (Field(device, "DUID") != mouse.duid) continue;
    ++records;
    for (const auto& [name, r] : device) names += name + " ";
    // A ULONG product id can never be ~0ull, so that value can only stand for a record without
    // this field.
    EXPECT_NE(Field(device, "pXPP->ulProductID"), ~0ull) << "served by ZEPHXPP";
    EXPECT_EQ(Field(device, "pHIDM->umd.ulProductID"), 0xC502u) << "and by HidMouse";
    const ULONGLONG node = Field(device, "pHIDM->umd.diDeviceNode");
    // Although the record is shared, its ancestor is still counted from the filter's node, here
    // two parents up.
    EXPECT_EQ(Field(device, "AncestorInstance"), Parent(Parent(node))) << "the interface node";
  }
  EXPECT_EQ(records, 1u) << names;
}

}  // namespace
