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
#include <sstream>

#include "DriverE2EFixture.h"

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

// The F-Lock thread's lines of the trace log, in its order: "walk <source>"
// for each broadcast, "set <DUID>" for each device it set.
std::vector<std::string> FLockWalks(const std::string& trace) {
  std::vector<std::string> out;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    size_t at = line.find("KeyboardFLockThread - F-Lock Change:");
    if (at != std::string::npos) {
      const size_t source = line.find("(Source ", at);
      if (source != std::string::npos) out.push_back("walk " + line.substr(source + 8, 8));
      continue;
    }
    at = line.find("KeyboardSetFLockCallback - SetFLock DUID:0x");
    if (at != std::string::npos) out.push_back("set " + line.substr(at + 43, 8));
  }
  return out;
}

std::string Duid8(QD_DUID duid) {
  char text[16];
  snprintf(text, sizeof text, "%08X", static_cast<unsigned>(duid));
  return text;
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

}  // namespace
