// Framed transfers end to end: simulated devices with the framed-transfer
// peer of ZEPHSIM, the real main process with ZEPHXPP.DLL and a client that
// writes blocks through ZEPHAPI.dll and receives the status events and the
// chunks a device sends up. The models (xppsim.ini) shorten the acknowledge
// time-out to 1.5 s (xpphot2: 5 s), long enough for a loaded machine's
// answers and throttle releases, and allow two resends of a frame.
#include <random>

#include "XppE2eFixture.h"

using namespace xppe2e;

namespace {

constexpr ULONG kBlock = 1;  // BLOCK_UNTIL_COMPLETE
constexpr ULONGLONG kProgress = 1ull << 16;

std::string Hex(const std::vector<BYTE>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (BYTE b : bytes) out += {digits[b >> 4], digits[b & 15]};
  return out;
}
std::vector<BYTE> Counting(size_t n, BYTE first = 1) {
  std::vector<BYTE> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<BYTE>(first + i);
  return out;
}
// A data frame of the long collection of device index 1.
std::string Frame(BYTE sub, BYTE counter, std::vector<BYTE> payload) {
  payload.resize(16);
  return "1101" + Hex({sub, counter}) + Hex(payload);
}
std::vector<BYTE> Slice(const std::vector<BYTE>& v, size_t from, size_t n) {
  return {v.begin() + from, v.begin() + std::min(v.size(), from + n)};
}

class HotE2E : public XppE2E {
 protected:
  void SetUp() override {
    XppE2E::SetUp();
    for (const char* file : {"xpphot.sim", "xpphot2.sim", "xpphotf.sim", "xpphots.sim"})
      ASSERT_TRUE(world_.Load(file)) << file;
  }
  // Plugs the device, starts the client, registers for the status and read
  // events and waits for the write thread to be idle. In counter mode the
  // thread resets the counter before it is idle; the world logs that write
  // when it reads the pipe, which a loaded machine can put after the idle
  // trace, so the log is cleared only once the reset is in it.
  // statusFlags: added to the status registration's.
  QD_DUID Plug(const std::string& device, const std::string& serial, bool counterMode = true, ULONG statusFlags = 0) {
    world_.Do("plug " + device);
    Start();
    const QD_DUID duid = WaitForDevice(serial);
    EXPECT_EQ(Value(client_->Do("register " + Num(duid) + " " + Num(QD_EVENT_HOT_STATUS) + " 0 " + Num(statusFlags)),
                    "status"),
              QD_SUCCESS);
    // Chunks (4) and what the host sent (0x20000000).
    EXPECT_EQ(Value(client_->Do("register " + Num(duid) + " " + Num(QD_EVENT_READ_COMPLETE) + " 0x20000004"), "status"),
              QD_SUCCESS);
    EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("Entering Idle State."); })) << install_.Trace();
    if (counterMode) {
      EXPECT_TRUE(WaitFor([&] {
        const std::vector<std::string> all = WriteHex(device);
        return std::any_of(all.begin(), all.end(), [](const std::string& h) { return h.rfind("100180a10100", 0) == 0; });
      })) << "the thread's first counter reset\n" << install_.Trace();
    }
    world_.Do("writes " + device + " clear");
    return duid;
  }
  Fields Write(QD_DUID duid, ULONG flags, const std::vector<BYTE>& data, ULONG timeoutMs = 30000) {
    return client_->Do("hotwrite " + Num(duid) + " " + Num(flags) + " " + Num(timeoutMs) + " " + Hex(data));
  }
  // A write of `size` bytes of one value, built by the client itself.
  Fields WriteFill(QD_DUID duid, ULONG flags, ULONGLONG size, BYTE value) {
    return client_->Do("hotwrite " + Num(duid) + " " + Num(flags) + " 30000 fill:" + std::to_string(size) + ":" +
                       std::to_string(value));
  }
  void WriteAsync(const std::string& tag, QD_DUID duid, ULONG flags, const std::vector<BYTE>& data) {
    client_->Do("async " + tag + " hotwrite " + Num(duid) + " " + Num(flags) + " 30000 " + Hex(data));
  }
  QD_STATUS Await(const std::string& tag) {
    return static_cast<QD_STATUS>(Value(client_->Do("await " + tag + " 60000"), "status"));
  }
  // What the host wrote of the framed transfer: frames and control packets.
  std::vector<std::string> Frames(const std::string& device) {
    std::vector<std::string> out;
    for (const std::string& hex : WriteHex(device)) {
      const unsigned sub = static_cast<unsigned>(strtoul(hex.substr(4, 2).c_str(), nullptr, 16));
      if ((sub & 0xF8) == 0x90) out.push_back(hex);
    }
    return out;
  }
  size_t CountWrites(const std::string& device, const std::string& hex) {
    const std::vector<std::string> all = WriteHex(device);
    return static_cast<size_t>(std::count(all.begin(), all.end(), hex));
  }
  std::vector<ULONGLONG> Status(QD_DUID duid) { return Params(QD_EVENT_HOT_STATUS, duid); }
  // The sizes of the upstream chunks the client received.
  std::vector<ULONGLONG> Chunks() {
    std::vector<ULONGLONG> out;
    for (const std::string& e : Events()) {
      if (e.rfind(Fixed(QD_EVENT_READ_COMPLETE) + ":", 0) != 0) continue;
      const size_t a = e.find(':'), b = e.find(':', a + 1), c = e.find(':', b + 1);
      if (strtoull(e.substr(b + 1, c - b - 1).c_str(), nullptr, 16) == 4)
        out.push_back(strtoull(e.substr(c + 1).c_str(), nullptr, 10));
    }
    return out;
  }
  void Send(const std::string& device, const std::string& hex) {
    ASSERT_EQ(world_.Do("send " + device + " " + hex).status, "ok") << hex;
  }
  // The id of the thread that traced `text` first, 0 if none did.
  DWORD TracedThread(const std::string& text) {
    const std::string trace = install_.Trace();
    const size_t at = trace.find(text);
    if (at == std::string::npos) return 0;
    const size_t line = trace.rfind('\n', at) == std::string::npos ? 0 : trace.rfind('\n', at) + 1;
    const size_t open = trace.find('<', line);
    if (open == std::string::npos || open > at) return 0;
    return static_cast<DWORD>(strtoul(trace.c_str() + open + 1, nullptr, 10));
  }
};


TEST_F(HotE2E, FortyBytesWithoutIntermediateAcknowledgesAreThreeFramesTheLastPaddedAndAcknowledged) {
  const QD_DUID duid = Plug("xpphot", "XPH-0001");
  const std::vector<BYTE> data = Counting(40);
  const Fields f = Write(duid, kBlock, data);
  ASSERT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Frames("xpphot"), (std::vector<std::string>{Frame(0x90, 0, Slice(data, 0, 16)),
                                                          Frame(0x91, 1, Slice(data, 16, 16)),
                                                          Frame(0x93, 2, Slice(data, 32, 8))}))
      << "counter mode: the counters run from the reset; only the last frame asks for an acknowledge";
  EXPECT_TRUE(Frame(0x93, 2, Slice(data, 32, 8)).ends_with("0000000000000000"));
  EXPECT_TRUE(WaitFor([&] { return Status(duid).size() == 3; }));
  EXPECT_EQ(Status(duid), (std::vector<ULONGLONG>{1, 2, 100 * kProgress})) << "completion comes before progress 100";
  EXPECT_FALSE(install_.TraceHas("intermediate ack"));
}

TEST_F(HotE2E, AnAcknowledgeEverySecondFrameMakesTheSecondWaitAndReportsTwoThirdsFirst) {
  const QD_DUID duid = Plug("xpphot2", "XPH-0002");
  const std::vector<BYTE> data = Counting(40);
  ASSERT_EQ(Value(Write(duid, kBlock, data), "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Frames("xpphot2"), (std::vector<std::string>{Frame(0x90, 0, Slice(data, 0, 16)),
                                                           Frame(0x93, 1, Slice(data, 16, 16)),
                                                           Frame(0x93, 2, Slice(data, 32, 8))}));
  EXPECT_TRUE(WaitFor([&] { return Status(duid).size() == 4; }));
  EXPECT_EQ(Status(duid), (std::vector<ULONGLONG>{1, 66 * kProgress, 2, 100 * kProgress}));
  EXPECT_TRUE(install_.TraceHas("intermediate ack")) << "the second frame waited for its acknowledge";
}

TEST_F(HotE2E, AcknowledgesWithAnotherCounterAreIgnoredAndRetriesRewindOrMarkTheNextWrite) {
  const QD_DUID duid = Plug("xpphot", "XPH-0001");
  const std::vector<BYTE> data = Counting(40);
  // Another counter first (0x42 for frame 2), then the right one.
  world_.Do("hot xpphot ack wrong");
  ASSERT_EQ(Value(Write(duid, kBlock, data), "status"), QD_SUCCESS) << install_.Trace();
  // Seen while the frame's write is still pending or after it, as the
  // machine's speed has it: ignored either way. Or, on a slow machine, the
  // right one came in before the writer woke and took its place: the wrong
  // one was then received (the acknowledge notification of counter 0x42)
  // and never compared at all.
  EXPECT_TRUE(install_.TraceHas("Wait for acknowledge - improper packet number:42") ||
              install_.TraceHas("ulPendingObject - improper ack packet number:42") ||
              install_.TraceHas("\tucSubId      :  0x50\n\tucPacketId   :  0x1\n\tucData[ 0 ]  :  0x42\n"))
      << install_.Trace();
  world_.Do("hot xpphot ack normal");

  // A retry from counter 3 in place of the acknowledge of frame 5: the
  // write rewinds to its first frame, which goes again as a retry frame.
  world_.Do("writes xpphot clear");
  world_.Do("hot xpphot at 3 2 3");
  ASSERT_EQ(Value(Write(duid, kBlock, data), "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Frames("xpphot"),
            (std::vector<std::string>{Frame(0x90, 3, Slice(data, 0, 16)), Frame(0x91, 4, Slice(data, 16, 16)),
                                      Frame(0x93, 5, Slice(data, 32, 8)), Frame(0x96, 3, Slice(data, 0, 16)),
                                      Frame(0x91, 4, Slice(data, 16, 16)), Frame(0x93, 5, Slice(data, 32, 8))}));

  // A retry while idle: the next write begins with a retry frame.
  world_.Do("writes xpphot clear");
  Send("xpphot", "10015002000000");
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("retry request while idle"); })) << install_.Trace();
  ASSERT_EQ(Value(Write(duid, kBlock, data), "status"), QD_SUCCESS) << install_.Trace();
  const std::vector<std::string> frames = Frames("xpphot");
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], Frame(0x96, 6, Slice(data, 0, 16)));

  // A retry naming no frame of the write ends it without wrapping its index.
  world_.Do("writes xpphot clear");
  world_.Do("hot xpphot at 3 2 0x80");
  EXPECT_EQ(Value(Write(duid, kBlock, data), "status"), QD_UNSUCCESSFULL) << install_.Trace();
  EXPECT_EQ(Frames("xpphot").size(), 3u);
  ASSERT_EQ(Value(Write(duid, kBlock, data), "status"), QD_SUCCESS) << "the next write begins as a retry";
  EXPECT_EQ(Frames("xpphot")[3].substr(0, 8), "11019680");
}

TEST_F(HotE2E, SilenceResendsTheSameFrameTwiceThenFailsResetsAndLeavesTheDeviceUsable) {
  const QD_DUID duid = Plug("xpphot", "XPH-0001");
  const std::vector<BYTE> data = Counting(40);
  world_.Do("hot xpphot ack never");
  EXPECT_EQ(Value(Write(duid, kBlock, data), "status"), QD_UNSUCCESSFULL) << install_.Trace();
  const std::string last = Frame(0x93, 2, Slice(data, 32, 8));
  EXPECT_EQ(Frames("xpphot"), (std::vector<std::string>{Frame(0x90, 0, Slice(data, 0, 16)),
                                                          Frame(0x91, 1, Slice(data, 16, 16)), last, last, last}))
      << "the same bytes with the same counter, at most twice more";
  EXPECT_TRUE(WaitFor([&] { return CountWrites("xpphot", "100180a1010000") == 1; }))
      << "the thread starts again with a counter reset\n" << install_.Trace();
  EXPECT_EQ(Value(RegIo(duid, kGetRegister, 0x00, 1, "000000"), "status"), QD_SUCCESS)
      << "the command mutex is free again";
  world_.Do("hot xpphot ack normal");
  EXPECT_EQ(Value(Write(duid, kBlock, data), "status"), QD_SUCCESS);
}

TEST_F(HotE2E, FrameIndexModeResetsBeforeEachWriteAndFailsAndRestartsOnTheFirstSilence) {
  const QD_DUID duid = Plug("xpphotf", "XPH-0003", false);
  const std::vector<BYTE> data = Counting(40);
  ASSERT_EQ(Value(Write(duid, kBlock, data), "status"), QD_SUCCESS) << install_.Trace();
  // The reset goes on the short collection, the frames on the long one:
  // the world logs the two pipes in whatever order it reads them.
  EXPECT_TRUE(WaitFor([&] { return CountWrites("xpphotf", "100180a1010003") == 1; }))
      << "the reset parameter of the capability word";
  EXPECT_EQ(Frames("xpphotf").size(), 3u);
  world_.Do("writes xpphotf clear");
  world_.Do("hot xpphotf ack never");
  EXPECT_EQ(Value(Write(duid, kBlock, data), "status"), QD_UNSUCCESSFULL);
  EXPECT_EQ(Frames("xpphotf").size(), 3u) << "frame-index mode resends nothing";
  EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("Exited HOTWriteThread Main Loop"); })) << install_.Trace();
  world_.Do("hot xpphotf ack normal");
  EXPECT_EQ(Value(Write(duid, kBlock, data), "status"), QD_SUCCESS);
}

TEST_F(HotE2E, OverRunInvalidDataAndNotReadyEndTheWriteWithTheirStatus) {
  const QD_DUID duid = Plug("xpphot", "XPH-0001");
  const std::vector<BYTE> data = Counting(40);
  struct Case {
    int code;
    QD_STATUS status;
    ULONGLONG event;
  };
  const std::string reset = "100180a1010000";
  for (const Case& c : {Case{3, QD_UNSUCCESSFULL, 3}, Case{8, QD_UNSUCCESSFULL, 3}, Case{9, QD_SEQUENCE_ERROR, 0x20003}}) {
    SCOPED_TRACE(c.code);
    const size_t before = Status(duid).size();
    world_.Do("hot xpphot at 3 " + std::to_string(c.code));
    EXPECT_EQ(Value(Write(duid, kBlock, data), "status"), c.status) << install_.Trace();
    EXPECT_TRUE(WaitFor([&] { return Status(duid).size() == before + 2; }));
    EXPECT_EQ(Status(duid).back(), c.event);
    // The reset follows the write's end, written by its thread before it
    // takes the next write.
    if (c.code == 3) {
      EXPECT_TRUE(WaitFor([&] { return CountWrites("xpphot", reset) == 1; })) << "an over-run resets the counter";
    }
  }
  EXPECT_EQ(Value(Write(duid, kBlock, data), "status"), QD_SUCCESS);
  // Each round's reset came before the next write: only the over-run's.
  // A device silent beyond its acknowledge time-out and resends (a world
  // starved for seconds) ends that write too, and the thread starts again
  // with a reset of its own: that one is owed to the silence.
  const size_t silences = Occurrences(install_.Trace(), "Wait for acknowledge timed out!");
  EXPECT_EQ(CountWrites("xpphot", reset), 1u + silences) << install_.Trace();
}

TEST_F(HotE2E, SixtyThreeWritesWaitTheNextIsRefusedAndTheResetDisconnectsThem) {
  // xpphot2 waits for the acknowledge of its second frame: never sent.
  const QD_DUID duid = Plug("xpphot2", "XPH-0002");
  world_.Do("hot xpphot2 ack never");
  WriteAsync("first", duid, kBlock, Counting(40));
  ASSERT_TRUE(WaitFor([&] { return Frames("xpphot2").size() >= 2; })) << install_.Trace();
  for (int i = 0; i < 63; ++i) ASSERT_EQ(Value(Write(duid, 0, Counting(16)), "status"), QD_SUCCESS) << i;
  EXPECT_EQ(Value(Write(duid, 0, Counting(16)), "status"), QD_LOW_RESOURCES);
  EXPECT_EQ(Await("first"), QD_UNSUCCESSFULL) << install_.Trace();
  EXPECT_TRUE(WaitFor([&] {
    const auto s = Status(duid);
    return std::count(s.begin(), s.end(), 0x10003ull) == 63;
  })) << install_.Trace();
  world_.Do("hot xpphot2 ack normal");
  EXPECT_EQ(Value(Write(duid, kBlock, Counting(40)), "status"), QD_SUCCESS);
}

// A client that hears of a reset's failed write and writes again gets its
// write sent in the next round, even while that reset still ends the writes
// queued before it: the device is there. The status events come to the
// client synchronously, so the write it makes on the disconnect of the
// queued one is queued before the reset's round goes on.
TEST_F(HotE2E, AWriteMadeWhileAResetEndsTheQueuedOnesGoesOutInTheNextRound) {
  const QD_DUID duid = Plug("xpphot2", "XPH-0002", true, QD_EVENT_FLAG_SYNCHRONOUS);
  world_.Do("hot xpphot2 ack never");
  WriteAsync("first", duid, kBlock, Counting(40));
  ASSERT_TRUE(WaitFor([&] { return Frames("xpphot2").size() >= 2; })) << install_.Trace();
  ASSERT_EQ(Value(Write(duid, 0, Counting(16)), "status"), QD_SUCCESS) << "queued behind it";
  // The statuses: taken 1, completed 2, failed 3, disconnected 0x10003.
  const std::vector<BYTE> again = Counting(16, 0x41);
  ASSERT_EQ(Value(client_->Do("onevent again " + Num(QD_EVENT_HOT_STATUS) + " 0x10003" +
                              " hotwrite " + Num(duid) + " 0 30000 " + Hex(again)),
                  "status"),
            QD_SUCCESS);
  const size_t cleanups = install_.TraceCount("Exited HOTWriteThread Cleanup Loop");
  EXPECT_EQ(Await("first"), QD_UNSUCCESSFULL) << install_.Trace();
  EXPECT_EQ(Await("again"), QD_SUCCESS) << "queued from the queued write's disconnect\n" << install_.Trace();
  ASSERT_TRUE(WaitFor([&] { return install_.TraceCount("Exited HOTWriteThread Cleanup Loop") > cleanups; }))
      << install_.Trace();
  world_.Do("hot xpphot2 ack normal");
  // Taken after the reset, sent (again, if the device had not answered it
  // yet) and acknowledged.
  ASSERT_TRUE(WaitFor([&] { return Status(duid).size() >= 6; })) << install_.Trace();
  const std::vector<ULONGLONG> status = Status(duid);
  EXPECT_EQ(std::vector<ULONGLONG>(status.begin(), status.begin() + 5),
            (std::vector<ULONGLONG>{1, 3, 0x10003, 1, 2}))
      << install_.Trace();
  EXPECT_EQ(Frames("xpphot2").back(), Frame(0x92, 0, again)) << "after the reset, from counter 0";
}

TEST_F(HotE2E, RefusedRequestsAndAnUnplugMidWrite) {
  const QD_DUID duid = Plug("xpphot2", "XPH-0002");
  EXPECT_EQ(Value(Write(duid, kBlock, {}), "status"), QD_INVALID_PARAMETER);

  // The device's write thread, held open so that its end can be waited for.
  const DWORD writer = TracedThread("Entering Idle State.");
  ASSERT_NE(writer, 0u) << install_.Trace();
  ASSERT_TRUE(Contains(ThreadsOf(main_.Pid()), writer)) << "a thread of the main process";
  const HANDLE hWriter = OpenThread(SYNCHRONIZE, FALSE, writer);
  ASSERT_NE(hWriter, nullptr);

  world_.Do("hot xpphot2 ack never");
  WriteAsync("gone", duid, kBlock, Counting(40));
  ASSERT_TRUE(WaitFor([&] { return Frames("xpphot2").size() >= 2; })) << install_.Trace();
  world_.Do("unplug xpphot2");
  EXPECT_EQ(Await("gone"), QD_DEVICE_REMOVAL) << install_.Trace();
  EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_DEVICE_REMOVAL) == std::vector<ULONGLONG>{duid}; }));
  EXPECT_EQ(WaitForSingleObject(hWriter, 60000), WAIT_OBJECT_0) << "the write thread outlived its device\n"
                                                                 << install_.Trace();
  CloseHandle(hWriter);
  EXPECT_FALSE(Contains(ThreadsOf(main_.Pid()), writer));
  EXPECT_TRUE(install_.TraceHas("HOTDeviceWriteThread - Exit."));
  EXPECT_TRUE(main_.Running());
}

TEST_F(HotE2E, AWriteOfMoreThan65535FramesIsRefusedAndNothingIsSent) {
  // xpphots frames carry 3 bytes (short collection), xpphot 16 (long).
  world_.Do("plug xpphot");
  const QD_DUID small = Plug("xpphots", "XPH-0004");
  const QD_DUID large = WaitForDevice("XPH-0001");
  ASSERT_TRUE(WaitFor([&] {
    const std::string trace = install_.Trace();
    return trace.find("Entering Idle State.") != trace.rfind("Entering Idle State.");
  })) << install_.Trace();
  world_.Do("writes xpphot clear");
  struct Case {
    const char* what;
    QD_DUID duid;
    ULONGLONG size;
    QD_STATUS status;
  } cases[] = {
      {"65535 frames and one byte", small, 65535ull * 3 + 1, QD_INVALID_PARAMETER},
      {"65536 full frames", small, 65536ull * 3, QD_INVALID_PARAMETER},
      // 16-byte frames: 65536 of them are more than a request carries (1 MiB
      // with the staged block's 128 bytes), so the client library refuses.
      {"65536 long frames", large, 65535ull * 16 + 1, QD_INVALID_SIZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Value(WriteFill(c.duid, kBlock, c.size, 0x5A), "status"), c.status) << install_.Trace();
  }
  EXPECT_TRUE(install_.TraceHas("HOTDeviceWrite - Exit: Failure QD_INVALID_PARAMETER")) << "the module refused";
  EXPECT_FALSE(install_.TraceHas("MainDeviceIoControlThread - Framed write of")) << "the staged blocks were sound";

  // The next writes are taken, and are all the devices ever received.
  const std::vector<BYTE> seven = Counting(7);
  EXPECT_EQ(Value(Write(small, kBlock, seven), "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Frames("xpphots"), (std::vector<std::string>{"10019000010203", "10019101040506",
                                                           "10019302070000"}));
  const std::vector<BYTE> forty = Counting(40);
  EXPECT_EQ(Value(Write(large, kBlock, forty), "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Frames("xpphot"), (std::vector<std::string>{Frame(0x90, 0, Slice(forty, 0, 16)),
                                                          Frame(0x91, 1, Slice(forty, 16, 16)),
                                                          Frame(0x93, 2, Slice(forty, 32, 8))}));
}

TEST_F(HotE2E, UpstreamPacketsBecomeChunksWithAcknowledgesRetriesAndRepeats) {
  Plug("xpphot", "XPH-0001");
  // Transport parameters: next packet 0x20, block at fill level 3.
  Send("xpphot", "10015004200300");
  ASSERT_TRUE(WaitFor([&] { return CountWrites("xpphot", "10015005200300") == 1; })) << install_.Trace();

  const std::string p16 = Hex(Counting(16, 0x40));
  Send("xpphot", "11019020" + p16);
  Send("xpphot", "11019121" + p16);
  Send("xpphot", "11019322" + p16);
  ASSERT_TRUE(WaitFor([&] { return Chunks() == std::vector<ULONGLONG>{48}; })) << install_.Trace();
  // The module writes the acknowledge before it hands the chunk on, but the
  // world takes the write in on a thread of its own, which can be after the
  // chunk reached the client. The device's writes stay in order.
  EXPECT_TRUE(WaitFor([&] { return CountWrites("xpphot", "10015001220000") == 1; })) << install_.Trace();
  EXPECT_EQ(CountWrites("xpphot", "10015001200000") + CountWrites("xpphot", "10015001210000"), 0u);

  // 0x25 where 0x23 is due: a retry from 0x23, the packet dropped; so is
  // 0x26, until the retry packets come.
  Send("xpphot", "11019025" + p16);
  ASSERT_TRUE(WaitFor([&] { return CountWrites("xpphot", "10015002230000") == 1; })) << install_.Trace();
  Send("xpphot", "11019026" + p16);
  ASSERT_TRUE(WaitFor([&] { return CountWrites("xpphot", "10015002230000") == 2; })) << install_.Trace();
  Send("xpphot", "11019423" + p16);
  Send("xpphot", "11019724" + p16);
  ASSERT_TRUE(WaitFor([&] { return Chunks() == std::vector<ULONGLONG>{48, 32}; })) << install_.Trace();
  EXPECT_TRUE(WaitFor([&] { return CountWrites("xpphot", "10015001240000") == 1; })) << install_.Trace();

  // A repeat of 0x24 is acknowledged again but not stored or delivered;
  // 0x25 then opens a chunk of its own.
  Send("xpphot", "11019324" + p16);
  ASSERT_TRUE(WaitFor([&] { return CountWrites("xpphot", "10015001240000") == 2; })) << install_.Trace();
  Send("xpphot", "11019225" + p16);
  ASSERT_TRUE(WaitFor([&] { return Chunks().size() == 3; })) << install_.Trace();
  EXPECT_EQ(Chunks(), (std::vector<ULONGLONG>{48, 32, 16}));
}

TEST_F(HotE2E, FillLevelsThrottleTheSenderAndLevel0xFFTurnsThrottlingOff) {
  const QD_DUID duid = Plug("xpphot", "XPH-0001");
  const std::vector<BYTE> data = Counting(40);
  Send("xpphot", "10015004000300");  // the sender blocks at level 3
  Send("xpphot", "10015006000200");  // level 3
  Send("xpphot", "10015007000100");  // below, from 3: the sender may go on
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("SetEvent(pHOT->hWriteBelowThresholdEvent"); }))
      << install_.Trace();
  Send("xpphot", "10015006000200");  // level 3 again: the next write waits
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("new threshold: 3"); })) << install_.Trace();
  WriteAsync("held", duid, kBlock, data);
  ASSERT_TRUE(WaitFor([&] { return Status(duid).size() == 1; }));
  // The lower level must find the sender waiting: sent before the sender
  // read the level, it would let the write through unthrottled.
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("throttled at level 3."); })) << install_.Trace();
  Send("xpphot", "10015007000000");
  EXPECT_EQ(Await("held"), QD_SUCCESS) << install_.Trace();
  EXPECT_TRUE(install_.TraceHas("Emerging from Throttled State."));

  // Held at the limit with no lower level coming: the write ends. The
  // trace names level 3 several times already; the write waits for this one.
  const size_t atLimit = install_.TraceCount("new threshold: 3");
  Send("xpphot", "10015006000200");
  ASSERT_TRUE(WaitFor([&] { return install_.TraceCount("new threshold: 3") > atLimit; })) << install_.Trace();
  EXPECT_EQ(Value(Write(duid, kBlock, data), "status"), QD_UNSUCCESSFULL) << install_.Trace();
  EXPECT_TRUE(install_.TraceHas("still throttled after 1500 ms"));

  // 0xFF + 1 is level 0: no throttling at all.
  Send("xpphot", "1001500600FF00");
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("new threshold: 0"); })) << install_.Trace();
  EXPECT_EQ(Value(Write(duid, kBlock, data), "status"), QD_SUCCESS) << install_.Trace();
}

TEST_F(HotE2E, MalformedNotificationsAndPacketsLeaveTheTransferWorking) {
  // Only the framed transfer's flow in the trace: thousands of reports.
  ASSERT_TRUE(trace_.SetLevel(0x40000));
  const QD_DUID duid = Plug("xpphot", "XPH-0001");
  for (unsigned seed : {7u, 8u}) {
    ASSERT_EQ(world_.Do("hot xpphot fuzz 1500 seed=" + std::to_string(seed)).status, "ok");
  }
  // A marker on each collection: the answers show that everything sent
  // before them was processed. Then known parameters: level 0, no limit.
  Send("xpphot", "10015004770000");
  Send("xpphot", "11015004780000");
  ASSERT_TRUE(WaitFor([&] {
    return CountWrites("xpphot", "10015005770000") >= 1 && CountWrites("xpphot", "10015005780000") >= 1;
  }, 300000)) << install_.Trace();
  Send("xpphot", "1001500600FF00");
  Send("xpphot", "10015004790000");
  ASSERT_TRUE(WaitFor([&] { return CountWrites("xpphot", "10015005790000") >= 1; })) << install_.Trace();
  ASSERT_TRUE(main_.Running());
  EXPECT_EQ(Value(Write(duid, kBlock, Counting(40)), "status"), QD_SUCCESS) << install_.Trace();
}

}  // namespace
