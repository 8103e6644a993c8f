// The world of the keyboard module's end-to-end tests: the real main
// process loading ZEPHKTID.DLL by name over the simulated keyboard drivers
// of a ZEPHSIM world, and a client of ZEPHAPI.dll. One world and one main
// process serve the whole program (its test files share the suite).
#pragma once

#include "ModuleE2eFixture.h"

#include <wtsapi32.h>

#include <algorithm>
#include <map>

#include "QdApi.h"
#include "QdFunctions.h"

namespace ktidtest {

using namespace zephtest;
using namespace zephtest::e2e;

constexpr ULONG kOnOff = 0x222404, kRead = 0x222408, kPid = 0x22240C, kVendor = 0x222414, kKey = 0x222418,
                kStatus = 0x22241C;
constexpr ULONGLONG kReceiverModel = 0x03000E01, kCordlessModel = 0x02000E02, kCordlessTwo = 0x02000E03,
                    kCordedModel = 0x02000E04;
// The PS/2 port's devices (ps2drv.sim): a corded keyboard (model 33,
// sub-model 3), a receiver (model 34) and its keyboards of sub-models 5 and 6.
constexpr ULONGLONG kPs2Corded = 0x02000E10, kPs2Receiver = 0x03000E11, kPs2Cordless = 0x02000E12,
                    kPs2CordlessTwo = 0x02000E13;
constexpr ULONG kPs2Register = 0x83022018, kPs2Unregister = 0x8302201C, kPs2Read = 0x83022020, kPs2Byte = 0x83022028,
                kPs2Stamp = 0x83022034;


// A 24-byte request record as the log shows it: length, command, index,
// then the data, the rest zero.
std::string Record(int length, int command, int index = 0, const std::string& data = "") {
  char head[16];
  snprintf(head, sizeof head, "%02X%02X%02X%02X%02X%02X", length & 0xFF, length >> 8, command & 0xFF, command >> 8,
           index & 0xFF, index >> 8);
  std::string r = head + data;
  r.resize(48, '0');
  return r;
}

// The world and the main process of the whole program.
class KtidWorld : public ModuleE2E {
 public:
  KtidWorld()
      : ModuleE2E({"kbdrcv.sim", "kbdcorded.sim", "kbdrcvx.sim", "ps2drv.sim"}, {L"ZEPHKTID"}, {L"kbdsim.ini"}) {}
  void TestBody() override {}
  void Up() {
    SetUp();
    if (::testing::Test::HasFatalFailure()) return;
    // The PS/2 refresh and the link key's blocks wait a tenth of their time.
    ASSERT_TRUE(ps2Wait_.SetDword(10));
    StartWithPresentDevices({QD_EVENT_DEVICE_ARRIVAL, QD_EVENT_DEVICE_REMOVAL, QD_EVENT_UNKNOWN_DEVICE});
  }
  void Down() { TearDown(); }

  // The requests of a device's kind: "code:in" each.
  std::vector<std::string> Requests(const std::string& device, const std::string& kind) {
    std::vector<std::string> out;
    for (const LoggedIoctl& i : Ioctls(device))
      if (i.kind == kind) out.push_back(Fixed32(i.code) + ":" + i.in);
    return out;
  }
  static std::string Fixed32(ULONG v) {
    char t[16];
    snprintf(t, sizeof t, "%06X", static_cast<unsigned>(v));
    return t;
  }

  // Waits until the module's refreshes have ended n times in all.
  void WaitForRefreshes(size_t n) {
    EXPECT_TRUE(WaitFor([&] { return Refreshes() >= n; })) << install_.Trace();
  }
  size_t Refreshes() { return install_.TraceCount("KeytideOnDeviceChange - bMissingPPData"); }
  // A refresh through the window's debug message, sent: it runs once the
  // window's thread has ended any refresh already under way, and has ended
  // itself when this returns (a posted one could be overtaken by a refresh
  // of a broadcast and still run later).
  void Reenumerate() {
    HWND window = FindWindowA("ZEPHKeytide_MainWindow", "ZEPHKeytide_MainWindow");
    ASSERT_NE(window, nullptr);
    const size_t before = Refreshes();
    DWORD_PTR result = 1;
    ASSERT_TRUE(SendMessageTimeoutA(window, WM_APP + 10, 0, 0, SMTO_NORMAL, kLongWaitMs, &result));
    WaitForRefreshes(before + 1);
  }
  // The world's broadcasts all handled, then a refresh: none is left running.
  void Settle() {
    ASSERT_TRUE(world_.Do("broadcastwait 60000").ok);
    Reenumerate();
  }
  std::vector<std::string> WorldLines(const std::string& request) { return world_.Do(request).lines; }
  size_t Opens(const std::string& device) {
    size_t n = 0;
    for (const std::string& line : WorldLines("list"))
      n += line.rfind("open ", 0) == 0 && line.find(" device=" + device + " ") != std::string::npos;
    return n;
  }
  QD_HANDLE Register(QD_DUID duid, QD_EVENT type, QD_STATUS* status = nullptr, ULONG param = 0) {
    const Fields f = client_->Do("register " + Num(duid) + " " + Num(type) + " " + Num(param));
    if (status) *status = static_cast<QD_STATUS>(Value(f, "status"));
    return Value(f, "handle");
  }
  // Waits until the device's last request of that kind and code is as given
  // (any input when `in` is empty).
  bool LastIs(const std::string& device, const std::string& kind, ULONG code, const std::string& in, ULONG result) {
    return WaitFor([&] {
      std::vector<LoggedIoctl> all = Ioctls(device);
      for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->kind == kind && it->code == code) return (in.empty() || it->in == in) && it->result == result;
      return false;
    });
  }
  // The parameters of the client's events of a type.
  std::vector<ULONGLONG> EventParams(QD_EVENT type) { return Params(type); }
  size_t Count(QD_EVENT type, ULONGLONG param) {
    const std::vector<ULONGLONG> all = Params(type);
    return static_cast<size_t>(std::count(all.begin(), all.end(), param));
  }
  // Sets a field of the receiver's state and refreshes.
  void Receiver(const std::string& field, const std::string& value) {
    ASSERT_TRUE(world_.Do("kbdrcv kbdrcv " + field + " " + value).ok);
    Reenumerate();
  }
  // The open ids of a device's handles, by the world's list.
  std::vector<std::string> OpenIds(const std::string& device) {
    std::vector<std::string> out;
    for (const std::string& line : WorldLines("list"))
      if (line.rfind("open ", 0) == 0 && line.find(" device=" + device + " ") != std::string::npos)
        out.push_back(Text(Parse(line), "id") + "/" + Text(Parse(line), "col"));
    return out;
  }
  // The same once n handles are open: the world sees a handle closed once
  // its pipe breaks, a moment after the close.
  std::vector<std::string> OpenIds(const std::string& device, size_t n) {
    std::vector<std::string> ids;
    EXPECT_TRUE(WaitFor([&] { return (ids = OpenIds(device)).size() == n; })) << ids.size() << " handles of " << device;
    return ids;
  }
  void Power(WPARAM event, const char* done) {
    const size_t before = install_.TraceCount(done);
    ASSERT_TRUE(PostMessageA(main_.Window(), WM_POWERBROADCAST, event, 0));
    ASSERT_TRUE(WaitFor([&] { return install_.TraceCount(done) > before; })) << install_.Trace();
  }
  // The world's state of a device's keyboard drivers.
  Fields KbdState(const std::string& device) {
    const std::vector<std::string> lines = WorldLines("kbdrcv " + device);
    return lines.empty() ? Fields{} : Parse(lines[0]);
  }

  // The PS/2 driver's keyboard: a record of it, or its state.
  void Ps2(const std::string& args) {
    const zephsim::Answer r = world_.Do("ps2 ps2drv " + args);
    ASSERT_TRUE(r.ok) << args << ": " << r.status;
  }
  Fields Ps2State() {
    const std::vector<std::string> lines = WorldLines("ps2 ps2drv");
    return lines.empty() ? Fields{} : Parse(lines[0]);
  }
  // Waits until the module has handled every record the driver held.
  void Ps2Drain() {
    EXPECT_TRUE(WaitFor([&] {
      if (Value(Ps2State(), "queued") != 0) return false;
      size_t read = 0;
      for (const LoggedIoctl& i : Ioctls("ps2drv", false)) read += i.code == kPs2Read && i.result == 0;
      return install_.TraceCount("PS2KbdDispatchKeyboardEvent - Exit") >= read;
    })) << install_.Trace();
  }
  // The commands sent to the PS/2 keyboard since the last Clear, each the
  // byte after 7C 00 (the rest of a command under way at the Clear is
  // left out).
  std::vector<int> Ps2Commands(bool withFLock = true) {
    std::vector<int> bytes, out;
    for (const LoggedIoctl& i : Ioctls("ps2drv"))
      if (i.code == kPs2Byte && i.result == 0) bytes.push_back(static_cast<int>(strtoul(i.in.substr(0, 2).c_str(), nullptr, 16)));
    for (size_t i = 0; i < bytes.size();) {
      if (i + 2 < bytes.size() && bytes[i] == 0x7C && bytes[i + 1] == 0) {
        if (withFLock || (bytes[i + 2] != 23 && bytes[i + 2] != 26)) out.push_back(bytes[i + 2]);
        i += 3;
      } else {
        ++i;
      }
    }
    return out;
  }
  // Waits for these commands; without withFLock the F-Lock commands the
  // main process spreads on its own are left out.
  bool AwaitPs2Commands(const std::vector<int>& expected, bool withFLock = true) {
    std::vector<int> seen;
    const bool ok = WaitFor([&] { return (seen = Ps2Commands(withFLock)) == expected; });
    if (!ok) {
      std::string text;
      for (int c : seen) text += std::to_string(c) + " ";
      ADD_FAILURE() << "PS/2 commands: " << text << "\n" << install_.Trace();
    }
    return ok;
  }

  // The link key (keyHex, its bytes in hex) reached the keyboard's status
  // client as 0x00110204 with the bytes and a zero, and one fetch hands it
  // out; the next finds none.
  void ExpectLinkKeyOnce(QD_DUID keyboard, const std::string& keyHex) {
    const std::vector<std::string> events = Events();
    std::string extra;
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i].find(":0x00110204:17") != std::string::npos) extra = Text(client_->Do("extra " + std::to_string(i)), "extra");
    EXPECT_EQ(extra, keyHex + "00");
    std::vector<BYTE> record(72, 0);
    record[0] = 72;
    const Fields first = client_->Control(keyboard, QD_GET_KBD_CRYPTO_KEY, record);
    EXPECT_EQ(Value(first, "status"), QD_SUCCESS);
    std::string expected = "4800000011000000" + keyHex + "00";
    expected.resize(144, '0');
    EXPECT_EQ(Text(first, "data"), expected);
    EXPECT_EQ(Value(client_->Control(keyboard, QD_GET_KBD_CRYPTO_KEY, record), "status"), QD_IOCONTROL_ERROR);
  }

  using ModuleE2E::Call;
  using ModuleE2E::Events;
  using ModuleE2E::Params;
  using ModuleE2E::client_;
  using ModuleE2E::install_;
  using ModuleE2E::main_;
  using ModuleE2E::world_;

 private:
  RegValueGuard ps2Wait_{HKEY_LOCAL_MACHINE, kZephKey, L"PS2WaitPercent"};
};

constexpr ULONG kPressed = 0x01000000, kReleased = 0x02000000;

// The client's events since a mark, and the keyboard drivers' pending reads
// that records complete.
class Events {
 public:
  explicit Events(KtidWorld& w) : w_(w) {}
  // Completes the device's pending read of that kind with a record, once
  // the module's thread has issued it.
  void Send(const std::string& device, const std::string& verb, const std::string& args) {
    ASSERT_TRUE(Pending(device, verb == "kbdnotify")) << w_.install_.Trace();
    const zephsim::Answer r = w_.world_.Do(verb + " " + device + " " + args);
    ASSERT_TRUE(r.ok) << r.status;
    ASSERT_EQ(r.lines, std::vector<std::string>{verb + " sent=1"});
  }
  // The parameters of the client's events of a type and device since the mark.
  std::vector<ULONGLONG> Since(QD_EVENT type, QD_DUID duid) {
    std::vector<ULONGLONG> all = w_.Params(type, duid);
    const size_t from = std::min(marks_[{type, duid}], all.size());
    return {all.begin() + static_cast<long>(from), all.end()};
  }
  void Mark(QD_EVENT type, QD_DUID duid) { marks_[{type, duid}] = w_.Params(type, duid).size(); }
  // Waits for n events since the mark; then the module has handled the record.
  std::vector<ULONGLONG> Await(QD_EVENT type, QD_DUID duid, size_t n) {
    std::vector<ULONGLONG> got;
    EXPECT_TRUE(WaitFor([&] { return (got = Since(type, duid)).size() >= n; })) << w_.install_.Trace();
    return got;
  }
  // Whether the device's last notification or status read is pending (a
  // read issued before a Clear counts).
  bool Pending(const std::string& device, bool keyboard) {
    const std::string kind = keyboard ? "tccfltr" : "thidusbk";
    const ULONG code = keyboard ? kRead : kStatus;
    return WaitFor([&] {
      const std::vector<LoggedIoctl> all = w_.Ioctls(device, false);
      for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->kind == kind && it->code == code && (!keyboard || it->out == 5)) return it->result == ERROR_IO_PENDING;
      return false;
    });
  }
  // The record's dispatch has ended once the next read is pending again.
  void Settled(const std::string& device, bool keyboard) { EXPECT_TRUE(Pending(device, keyboard)); }
  size_t Inputs(const std::string& record) { return w_.install_.TraceCount("DeviceMgrSendInput - " + record); }

 private:
  KtidWorld& w_;
  std::map<std::pair<QD_EVENT, QD_DUID>, size_t> marks_;
};

using Ktid = SharedWorldSuite<KtidWorld>;

}  // namespace ktidtest
