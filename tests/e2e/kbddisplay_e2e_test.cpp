// The keyboard and display classes end to end: ZEPHAPI.dll loaded by name by
// client programs, the main process ZEPHMNPR.exe it starts, and keyboards,
// receivers and displays of the debugging module ZEPHDBG.DLL, whose call log
// shows what reached the module. F-Lock travels from one keyboard's report
// through the main process's F-Lock thread to the other devices, and lives
// in the registry value "FMode" between runs; a display's text travels as
// one flat block.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "DriverE2EFixture.h"
#include "FLockTrace.h"

using namespace zephtest;
using namespace zephtest::e2e;

namespace {

constexpr ULONG kFLockPressed = 0x10201;  // status 0x201, state 1

SimDevice Receiver(ULONG ancestor) {
  return {QD_DEVICETYPE_RECEIVER, 0x03000E01, ancestor, 0, QD_USB, {QD_SET_RCV_FLOCK_STATE}, {}, "Sim_Receiver",
          "Desk_receiver", "H1234_0E01_00", "\\FKEY#0x01"};
}
// A keyboard with or without an F-Lock key, on a receiver or alone.
SimDevice Keyboard(ULONG ancestor, const std::string& name, bool bFLockKey, QD_DUID parent = QD_INVALID_DUID_VALUE) {
  SimDevice d = {QD_DEVICETYPE_KEYBOARD,
                 0x02000E02,
                 ancestor,
                 parent == QD_INVALID_DUID_VALUE ? 0u : 1u,
                 QD_USB,
                 {QD_SET_KBD_FLOCK_STATE, QD_GET_KBD_FLOCK_STATE},
                 {QD_EVENT_KEYBOARD_STATUS},
                 "Sim_Keyboard",
                 name,
                 "H1234_0E02_00",
                 bFLockKey ? "\\FKEY#0x01" : "\\FKEY#0x00"};
  d.parent = parent;
  return d;
}
SimDevice Display(ULONG ancestor) {
  return {QD_DEVICETYPE_DISPLAY,
          0x04000E03,
          ancestor,
          0,
          QD_USB,
          {QD_SET_DISPLAY_LINES, QD_GET_LOCAL_MESSAGES},
          {},
          "Sim_Display",
          "Desk_display",
          "H1234_0E03_00",
          "\\CLR#0x01"};
}

ULONG UlongAt(const BYTE* p, size_t offset) {
  ULONG v;
  memcpy(&v, p + offset, sizeof v);
  return v;
}

template <typename T, typename U>
bool Has(const std::vector<T>& v, const U& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

std::optional<DWORD> FModeValue() {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, kZephKey, L"FMode", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

class KbdDisplayE2E : public DriverE2E {
 protected:
  void SetUp() override {
    DriverE2E::SetUp();
    ASSERT_TRUE(fmode_.SetDword(0));
  }

  // The F-Lock functions the module received after call `after` for the
  // device: the state of each.
  std::vector<ULONG> FLockSets(QD_DUID duid, ULONG after) {
    std::vector<ULONG> out;
    for (const tDbgCall& call : debug_.Calls())
      if (call.ulEntry == DBG_ENTRY_DEVICE_CONTROL && call.DUID == duid && call.ulSequence > after &&
          (call.ulCode == QD_SET_KBD_FLOCK_STATE || call.ulCode == QD_SET_RCV_FLOCK_STATE) && call.ulCaptured >= 8 &&
          call.Status != DBG_STATUS_PENDING)
        out.push_back(UlongAt(call.Bytes, 4));
    return out;
  }
  ULONG LastSequence() {
    const auto calls = debug_.Calls();
    return calls.empty() ? 0 : calls.back().ulSequence;
  }
  size_t TraceSize() const { return install_.Trace().size(); }
  // Until a broadcast from `offset` on spreads the state from the source and
  // has set every device of `last`; the first such broadcast.
  std::optional<FLockWalk> WaitForWalk(size_t offset, int state, QD_DUID source, const std::vector<QD_DUID>& last) {
    FLockWalk walk;
    if (!WaitFor([&] { return FindFLockWalk(install_.Trace(), offset, state, source, last, &walk); }))
      return std::nullopt;
    return walk;
  }

  // A receiver R serving keyboard C without F-Lock key, and the F-Lock
  // keyboards A and B, in that order in the device list.
  void PlugDesk() {
    ASSERT_EQ(debug_.Answer(QD_INVALID_DUID_VALUE, QD_SET_KBD_FLOCK_STATE, QD_SUCCESS, {}, 0), QD_SUCCESS);
    ASSERT_EQ(debug_.Answer(QD_INVALID_DUID_VALUE, QD_SET_RCV_FLOCK_STATE, QD_SUCCESS, {}, 0), QD_SUCCESS);
    r_ = debug_.Plug(Receiver(0xF001));
    ASSERT_NE(r_, QD_INVALID_DUID_VALUE);
    c_ = debug_.Plug(Keyboard(0xF002, "Receiver_keyboard", false, r_));
    a_ = debug_.Plug(Keyboard(0xF003, "Keyboard_A", true));
    b_ = debug_.Plug(Keyboard(0xF004, "Keyboard_B", true));
    ASSERT_NE(c_, QD_INVALID_DUID_VALUE);
    ASSERT_NE(a_, QD_INVALID_DUID_VALUE);
    ASSERT_NE(b_, QD_INVALID_DUID_VALUE);
    // The receiver's F-Lock is forced on once its keyboard is known.
    tMainShare* share = main_.Share();
    const auto* receiver = static_cast<const tDevice*>(ListGetAt(share, &share->deviceList, r_));
    ASSERT_NE(receiver, nullptr);
    ASSERT_TRUE(WaitFor([&] { return receiver->rcv.bForceFLockON == 1; })) << install_.Trace();
    ASSERT_TRUE(WaitFor([&] { return Has(FLockSets(r_, 0), 1); })) << "the forced state reached the receiver";
  }
  QD_DUID r_ = QD_INVALID_DUID_VALUE, c_ = QD_INVALID_DUID_VALUE, a_ = QD_INVALID_DUID_VALUE,
          b_ = QD_INVALID_DUID_VALUE;
};

// ---------------------------------------------------------------------------
// Display text.

TEST_F(KbdDisplayE2E, AClientsDisplayTextReachesTheModuleAsOneFlatBlock) {
  Client& client = OpenClient();
  ASSERT_TRUE(AttachMain());
  const QD_DUID display = debug_.Plug(Display(0xD001));
  ASSERT_NE(display, QD_INVALID_DUID_VALUE);
  // The module records the display's geometry in the shared record.
  tMainShare* share = main_.Share();
  auto* record = static_cast<tDevice*>(ListGetAt(share, &share->deviceList, display));
  ASSERT_NE(record, nullptr);
  ASSERT_STREQ(record->sModelName, "Sim_Display");
  record->dsp.ulVisibleTextColumns = 16;
  record->dsp.ulVisibleTextLines = 2;
  record->dsp.ulBufferPerLine = 32;
  record->dsp.dwMessages = 0x1;
  ASSERT_EQ(debug_.Answer(display, QD_SET_DISPLAY_LINES, QD_SUCCESS, {}, 0), QD_SUCCESS);

  // Line 1, mode 2, "Track 07".
  const std::string text = "547261636b203037";
  const std::string lines = Hex(Block({32, 1, 2, 8, 0, 0, 0, 0}));
  const Fields sent = client.Do("textio " + Num(display) + " " + Num(QD_SET_DISPLAY_LINES) + " " + lines + " " + text);
  EXPECT_EQ(Value(sent, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(sent, "sametext"), "1") << "the caller's record points at its own text again";
  EXPECT_EQ(Text(sent, "record").substr(48, 16), "0000000000000000") << "no link left in the caller's record";
  auto calls = debug_.ControlCalls(display, QD_SET_DISPLAY_LINES);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ulDataSize, 40u) << Hex(calls[0].Bytes, calls[0].ulCaptured) << " " << Text(sent, "record");
  ASSERT_GE(calls[0].ulCaptured, 40u);
  EXPECT_EQ(Hex(calls[0].Bytes, 16), Hex(Block({32, 1, 2, 8})));
  ULONGLONG textField;
  memcpy(&textField, calls[0].Bytes + 16, sizeof textField);
  EXPECT_EQ(textField, 32u);
  EXPECT_EQ(Hex(calls[0].Bytes + 32, 8), text);

  // Mode 3 with an empty text: the record alone, as a clear.
  const Fields empty = client.Do("textio " + Num(display) + " " + Num(QD_SET_DISPLAY_LINES) + " " +
                                 Hex(Block({32, 0, 3, 0, 0, 0, 0, 0})) + " -");
  EXPECT_EQ(Value(empty, "status"), QD_SUCCESS);
  calls = debug_.ControlCalls(display, QD_SET_DISPLAY_LINES);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].ulDataSize, 32u);
  EXPECT_EQ(Hex(calls[1].Bytes, 24), Hex(Block({32, 0, 1, 0, 0, 0})));

  // Refused in the client: every line with text, message 33, a message the
  // display lacks; nothing more reaches the module.
  const size_t before = debug_.Calls().size();
  const Fields every = client.Do("textio " + Num(display) + " " + Num(QD_SET_DISPLAY_LINES) + " " +
                                 Hex(Block({32, 0xFFFFFFFF, 2, 8, 0, 0, 0, 0})) + " " + text);
  EXPECT_EQ(Value(every, "status"), QD_INVALID_PARAMETER);
  const Fields beyond = client.Do("textio " + Num(display) + " " + Num(QD_GET_LOCAL_MESSAGES) + " " +
                               Hex(Block({32, 33, 4, 0, 0, 0, 0, 0})) + " 41004200");
  EXPECT_EQ(Value(beyond, "status"), QD_INVALID_PARAMETER);
  const Fields lacking = client.Do("textio " + Num(display) + " " + Num(QD_GET_LOCAL_MESSAGES) + " " +
                                   Hex(Block({32, 2, 4, 0, 0, 0, 0, 0})) + " 41004200");
  EXPECT_EQ(Value(lacking, "status"), QD_DEVICE_NOT_CAPABLE);
  EXPECT_EQ(debug_.Calls().size(), before);

  // A local message comes back into the client's buffer, terminated.
  std::vector<BYTE> answer(40, 0);
  const ULONG head[] = {32, 1, 8};
  memcpy(answer.data(), head, sizeof head);
  const wchar_t message[] = L"Mail";
  memcpy(answer.data() + 32, message, 8);
  ASSERT_EQ(debug_.Answer(display, QD_GET_LOCAL_MESSAGES, QD_SUCCESS, answer, 40), QD_SUCCESS);
  const Fields got = client.Do("textio " + Num(display) + " " + Num(QD_GET_LOCAL_MESSAGES) + " " +
                               Hex(Block({32, 1, 8, 0, 0, 0, 0, 0})) + " 2e002e002e002e00");
  EXPECT_EQ(Value(got, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(got, "text"), "4d0061006900" "0000") << "three characters and the terminating zero";
  EXPECT_TRUE(StillServing());
}

// ---------------------------------------------------------------------------
// F-Lock.

TEST_F(KbdDisplayE2E, FLockPressedOnOneKeyboardSetsTheOtherAndForcesTheReceiverButNotTheSource) {
  OpenClient();
  ASSERT_TRUE(AttachMain());
  PlugDesk();
  if (HasFatalFailure()) return;
  EXPECT_EQ(main_.Share()->lFLockState, 0) << "loaded from FMode";

  // The user presses F-Lock on A: A reports the state it switched to.
  const size_t offset = TraceSize();
  const ULONG after = LastSequence();
  EXPECT_EQ(debug_.Dispatch(a_, QD_EVENT_KEYBOARD_STATUS, kFLockPressed, {}).Reply.Status, QD_SUCCESS);
  const std::optional<FLockWalk> walk = WaitForWalk(offset, 1, a_, {r_, b_});
  ASSERT_TRUE(walk.has_value()) << FLockLines(install_.Trace());
  // The broadcast that the press started: B and the receiver, not A itself
  // nor the keyboard without the key. Broadcasts of earlier changes that
  // were still due may follow it and set A to the state it already has.
  EXPECT_EQ(walk->set, (std::vector<std::string>{Duid8(r_), Duid8(b_)}));
  EXPECT_EQ(FLockSets(b_, after).back(), 1u);
  EXPECT_EQ(FLockSets(r_, after).back(), 1u);
  EXPECT_EQ(main_.Share()->lFLockState, 1);
  EXPECT_EQ(FModeValue(), std::optional<DWORD>(1));

  // Released to 0 on B: the receiver stays forced on.
  const size_t offset2 = TraceSize();
  const ULONG after2 = LastSequence();
  EXPECT_EQ(debug_.Dispatch(b_, QD_EVENT_KEYBOARD_STATUS, 0x201, {}).Reply.Status, QD_SUCCESS);
  const std::optional<FLockWalk> released = WaitForWalk(offset2, 0, b_, {r_, a_});
  ASSERT_TRUE(released.has_value()) << FLockLines(install_.Trace());
  EXPECT_EQ(released->set, (std::vector<std::string>{Duid8(r_), Duid8(a_)}));
  EXPECT_EQ(FLockSets(a_, after2).back(), 0u);
  EXPECT_EQ(FLockSets(r_, after2).back(), 1u);
  EXPECT_EQ(FModeValue(), std::optional<DWORD>(0));
  EXPECT_TRUE(StillServing());
}

TEST_F(KbdDisplayE2E, AClientsFLockStateSetsEveryCapableDeviceAndFModeKeepsItAcrossARestart) {
  Client& client = OpenClient();
  ASSERT_TRUE(AttachMain());
  PlugDesk();
  if (HasFatalFailure()) return;

  // 5 is stored as 1 and the call succeeds in the client at once.
  const size_t offset = TraceSize();
  const ULONG after = LastSequence();
  const Fields set = client.Control(b_, QD_SET_KBD_FLOCK_STATE, Block({8, 5}));
  EXPECT_EQ(Value(set, "status"), QD_SUCCESS);
  EXPECT_EQ(main_.Share()->lFLockState, 1);
  const std::optional<FLockWalk> walk = WaitForWalk(offset, 1, QD_INVALID_DUID_VALUE, {r_, a_, b_});
  ASSERT_TRUE(walk.has_value()) << FLockLines(install_.Trace());
  EXPECT_EQ(walk->set, (std::vector<std::string>{Duid8(r_), Duid8(a_), Duid8(b_)}))
      << "every capable device, the one the client named too";
  EXPECT_EQ(FLockSets(a_, after).back(), 1u);
  EXPECT_EQ(FLockSets(b_, after).back(), 1u);
  EXPECT_EQ(FLockSets(r_, after).back(), 1u);
  EXPECT_EQ(FModeValue(), std::optional<DWORD>(1));
  // Read from the shared state; a keyboard without the key has none.
  EXPECT_EQ(Text(client.Control(a_, QD_GET_KBD_FLOCK_STATE, Block({8, 0})), "data"), Hex(Block({8, 1})));
  EXPECT_EQ(Value(client.Control(c_, QD_GET_KBD_FLOCK_STATE, Block({8, 0})), "status"), QD_INVALID_FUNCTION);
  EXPECT_EQ(Value(client.Control(c_, QD_SET_KBD_FLOCK_STATE, Block({8, 0})), "status"), QD_INVALID_FUNCTION);
  EXPECT_TRUE(debug_.ControlCalls(a_, QD_GET_KBD_FLOCK_STATE).empty()) << "never the module's";

  // Every client goes and the main process with them; the next one starts
  // with the state kept.
  DriverE2E::TearDown();
  ASSERT_EQ(FModeValue(), std::optional<DWORD>(1));
  Client& next = OpenClient();
  ASSERT_TRUE(AttachMain());
  EXPECT_EQ(main_.Share()->lFLockState, 1);
  ASSERT_EQ(debug_.Answer(QD_INVALID_DUID_VALUE, QD_SET_KBD_FLOCK_STATE, QD_SUCCESS, {}, 0), QD_SUCCESS);
  const QD_DUID keyboard = debug_.Plug(Keyboard(0xF005, "Keyboard_again", true));
  ASSERT_NE(keyboard, QD_INVALID_DUID_VALUE);
  EXPECT_EQ(Text(next.Control(keyboard, QD_GET_KBD_FLOCK_STATE, Block({8, 0})), "data"), Hex(Block({8, 1})));
  EXPECT_TRUE(WaitFor([&] { return Has(FLockSets(keyboard, 0), 1); })) << "its start spread the kept state";
}

TEST_F(KbdDisplayE2E, AResumeSendsTheFLockStateToEveryCapableDeviceAgain) {
  Client& client = OpenClient();
  ASSERT_TRUE(AttachMain());
  PlugDesk();
  if (HasFatalFailure()) return;
  const size_t set = TraceSize();
  EXPECT_EQ(Value(client.Control(a_, QD_SET_KBD_FLOCK_STATE, Block({8, 1})), "status"), QD_SUCCESS);
  ASSERT_TRUE(WaitForWalk(set, 1, QD_INVALID_DUID_VALUE, {r_, a_, b_}).has_value());

  const size_t offset = TraceSize();
  const ULONG after = LastSequence();
  HWND window = main_.Window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PostMessageA(window, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0));
  // The restore after the resume states the change; a broadcast to every
  // capable device follows it.
  size_t restored = std::string::npos;
  ASSERT_TRUE(WaitFor([&] {
    restored = install_.Trace().find("MainRestoreAllSettings - FLock:1 (Event Triggered)", offset);
    return restored != std::string::npos;
  })) << install_.Trace().substr(offset);
  ASSERT_TRUE(WaitForWalk(restored, 1, QD_INVALID_DUID_VALUE, {r_, a_, b_}).has_value()) << FLockLines(install_.Trace());
  for (QD_DUID device : {a_, b_, r_}) {
    const std::vector<ULONG> sets = FLockSets(device, after);
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.back(), 1u);
  }
  EXPECT_TRUE(StillServing());
}

}  // namespace
