// Display keyboards end to end: ZEPHSIM's display keyboard through the real
// main process and ZEPHXPP.DLL to a client, the display made as the
// keyboard's child, and the display functions, and the display's reset at a
// console disconnect, as exact register writes at the device.
#include "XppE2eFixture.h"

#include <wtsapi32.h>

using namespace xppe2e;

namespace {

class XppLcdE2E : public XppE2E {
 protected:
  // The keyboard and its display, arrived.
  void PlugDisplayKeyboard() {
    ASSERT_TRUE(world_.Load("xpplcd.sim"));
    ASSERT_NO_FATAL_FAILURE(Start());
    world_.Do("plug xpplcd");
    keyboard_ = WaitForDevice("XPL-0013");
    display_ = WaitForDevice("LCD:XPL-0013");
    ASSERT_NE(display_, QD_INVALID_DUID_VALUE);
    world_.Do("writes xpplcd clear");
  }
  // A device function on the display: its record of 32-bit words, the size
  // word first, as hex.
  Fields Control(ULONG function, const std::vector<ULONG>& words) {
    std::string hex;
    char b[16];
    auto add = [&](ULONG w) {
      snprintf(b, sizeof b, "%02lx%02lx%02lx%02lx", w & 0xFF, w >> 8 & 0xFF, w >> 16 & 0xFF, w >> 24);
      hex += b;
    };
    add(static_cast<ULONG>(4 * (words.size() + 1)));
    for (ULONG w : words) add(w);
    return client_->Do("control " + Num(display_) + " " + Num(function) + " " + hex);
  }
  // A text request: the 32-byte record of the size word and `words`
  // with the client's own pointer to the UTF-16 text, as a caller makes it.
  Fields TextIo(ULONG function, std::vector<ULONG> words, const std::wstring& text) {
    std::string record;
    char b[16];
    words.insert(words.begin(), 32);
    words.resize(8, 0);
    for (ULONG w : words) {
      snprintf(b, sizeof b, "%02lx%02lx%02lx%02lx", w & 0xFF, w >> 8 & 0xFF, w >> 16 & 0xFF, w >> 24);
      record += b;
    }
    std::string hex;
    for (wchar_t c : text) {
      snprintf(b, sizeof b, "%02x%02x", c & 0xFF, c >> 8);
      hex += b;
    }
    return client_->Do("textio " + Num(display_) + " " + Num(function) + " " + record + " " +
                       (hex.empty() ? "-" : hex + "0000"));
  }
  // The display's writes at the device since the last call: sub-id,
  // register and the data of each write (3 or 16 bytes); the polls of the
  // memory status (0x40) left out.
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const std::string& hex : WriteHex("xpplcd")) {
      if (hex.size() < 14 || hex.substr(2, 2) != "02") continue;  // the keyboard's own
      const std::string sub = hex.substr(4, 2), address = hex.substr(6, 2);
      if (sub == "81" && address == "40") continue;
      const size_t data = sub == "80" ? 6 : sub == "82" ? 32 : 0;
      out.push_back(sub + " " + address + (data ? " " + hex.substr(8, data) : ""));
    }
    world_.Do("writes xpplcd clear");
    return out;
  }
  // The client's events of one type from the display, "param:extrasize".
  std::vector<std::string> DisplayEvents(QD_EVENT type) {
    std::vector<std::string> out;
    const std::string prefix = Fixed(type) + ":" + Fixed(display_) + ":";
    for (const std::string& e : Events())
      if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
    return out;
  }
  void PostToMain(UINT msg, WPARAM w, LPARAM l) {
    HWND window = main_.Window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PostMessageA(window, msg, w, l));
  }
  QD_DUID keyboard_ = QD_INVALID_DUID_VALUE;
  QD_DUID display_ = QD_INVALID_DUID_VALUE;
};

using Traffic = std::vector<std::string>;

TEST_F(XppLcdE2E, TheDisplayArrivesAsTheKeyboardsChildWithTheGeometryOfItsModel) {
  ASSERT_NO_FATAL_FAILURE(PlugDisplayKeyboard());
  const Fields info = client_->Do("infoduid " + Num(display_));
  EXPECT_EQ(Value(info, "type"), QD_DEVICETYPE_DISPLAY) << install_.Trace();
  EXPECT_EQ(Value(info, "parent"), keyboard_);
  EXPECT_TRUE(install_.TraceHas("3 lines of 16 columns, 3 buffers, months of 5")) << install_.Trace();
}

TEST_F(XppLcdE2E, ModesPagesControlsClockAndFormatsReachTheDisplayAsRegisterWrites) {
  ASSERT_NO_FATAL_FAILURE(PlugDisplayKeyboard());
  const struct {
    const char* name;
    ULONG function;
    std::vector<ULONG> words;  // after the size word
    QD_STATUS status;
    Traffic traffic;
  } cases[] = {
      {"page 2", QD_SET_DISPLAY_MODE, {3, 2}, QD_SUCCESS, {"80 10 000000", "80 12 121212"}},
      {"page 3 refused", QD_SET_DISPLAY_MODE, {3, 3}, QD_INVALID_PARAMETER, {}},
      {"normal text", QD_SET_DISPLAY_MODE, {0, 0}, QD_SUCCESS, {"80 10 000000"}},
      {"new icons 0x1011", QD_SET_DISPLAY_CONTROL, {1, 0x1011, 0}, QD_SUCCESS, {"80 52 110100"}},
      {"backlight 4096 s: 68 minutes", QD_SET_DISPLAY_CONTROL, {7, 4096, 0}, QD_SUCCESS, {"80 17 441001"}},
      {"backlight state 5: a trigger", QD_SET_DISPLAY_CONTROL, {8, 5, 0}, QD_SUCCESS, {"80 17 000002"}},
      {"the second LED register has no write", QD_SET_DISPLAY_CONTROL, {5, 0x11, 0}, QD_INVALID_FUNCTION, {}},
      {"time of 2024", QD_SET_DISPLAY_TIME, {2024, 1, 29, 4, 13, 14, 15}, QD_SUCCESS,
       {"80 33 180000", "80 32 041d01", "80 31 0f0e0d"}},
      {"day 0 refused", QD_SET_DISPLAY_TIME, {2024, 1, 0, 4, 13, 14, 15}, QD_INVALID_PARAMETER, {}},
      {"month 12 refused", QD_SET_DISPLAY_TIME, {2024, 12, 1, 4, 13, 14, 15}, QD_INVALID_PARAMETER, {}},
      {"the English format", QD_SET_DISPLAY_TIME_FORMAT, {1, 1, 1, 1, 0, 7, 3, 0}, QD_SUCCESS,
       {"81 30", "80 30 010000"}},
      {"Fahrenheit", QD_SET_DISPLAY_TEMP_FORMAT, {1, 0, 0, 0}, QD_SUCCESS, {"81 30", "80 30 010001"}},
      {"calculator separators", QD_SET_DISPLAY_CALC_FORMAT, {0x2E2C, 0}, QD_SUCCESS, {"80 35 2e2c00"}},
  };
  for (const auto& c : cases) {
    const Fields f = Control(c.function, c.words);
    EXPECT_EQ(Value(f, "status"), c.status) << c.name << "\n" << install_.Trace();
    EXPECT_EQ(Sent(), c.traffic) << c.name;
  }

  // The mode reads back, and a page selection reads as normal text.
  ASSERT_EQ(Value(Control(QD_SET_DISPLAY_MODE, {5, 0}), "status"), QD_SUCCESS);
  Fields f = Control(QD_GET_DISPLAY_MODE, {0x63, 0x63});
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(f, "data"), "0c0000000500000063000000");
  ASSERT_EQ(Value(Control(QD_SET_DISPLAY_MODE, {3, 1}), "status"), QD_SUCCESS);
  f = Control(QD_GET_DISPLAY_MODE, {0x63, 0x63});
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(f, "data"), "0c0000000000000063000000");
}

TEST_F(XppLcdE2E, AClientsTextReachesTheDisplayInItsCharacterSet) {
  ASSERT_NO_FATAL_FAILURE(PlugDisplayKeyboard());
  const std::string sp14 = "2020202020202020202020202020", sp13 = "20202020202020202020202020";
  const struct {
    const char* name;
    ULONG function;
    std::vector<ULONG> words;  // after the size word
    std::wstring text;
    QD_STATUS status;
    std::vector<std::string> traffic;
  } cases[] = {
      {"the euro sign and a digit, static on line 0", QD_SET_DISPLAY_LINES, {0, 2, 6}, L"\x20AC" L"5", QD_SUCCESS,
       {"82 20 4535" + sp14, "80 12 100000"}},
      {"quotation marks on line 2", QD_SET_DISPLAY_LINES, {2, 2, 8}, L"\x201Cx\x201D", QD_SUCCESS,
       {"82 26 127813" + sp13, "80 12 000010"}},
      {"Cyrillic and a letter the code page lacks as message 0", QD_SET_LOCAL_MESSAGES, {2, 8}, L"\x041C\x0438\x0440\x0402",
       QD_SUCCESS, {"82 45 4d84503f202020202020202020202020"}},
      {"clearing every line", QD_SET_DISPLAY_LINES, {0xFFFFFFFF, 1, 0}, L"", QD_SUCCESS, {"80 12 010101"}},
      {"256 characters refused", QD_SET_DISPLAY_LINES, {1, 2, 514}, std::wstring(256, L'a'), QD_INVALID_PARAMETER, {}},
  };
  for (const auto& c : cases) {
    const Fields f = TextIo(c.function, c.words, c.text);
    EXPECT_EQ(Value(f, "status"), c.status) << c.name << "\n" << install_.Trace();
    EXPECT_EQ(Sent(), c.traffic) << c.name;
  }

  // Month names with the tag X, and the tag read back.
  const std::wstring months = L"Jan\nFeb\nMar\nApr\nMay\nJun\nJul\nAug\nSep\nOct\nNov\nDec\nX";
  Fields f = TextIo(QD_SET_LOCAL_MESSAGES, {1, static_cast<ULONG>(2 * (months.size() + 1))}, months);
  ASSERT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  const std::vector<std::string> sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[3], "82 44 2020" "4e6f762020" "4465632020" "58" "4f444f") << "bytes 48 to 63";
  f = TextIo(QD_GET_LOCAL_MESSAGES, {6, 8}, L"....");
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Text(f, "text"), "580000002e002e000000") << "X, its end, and the rest as the caller had it";
}

TEST_F(XppLcdE2E, TheCalculatorResultAndTheClearKeyReachTheClient) {
  ASSERT_NO_FATAL_FAILURE(PlugDisplayKeyboard());
  ASSERT_EQ(Value(Register(display_, QD_EVENT_CALCULATOR_RESULT), "status"), QD_SUCCESS) << install_.Trace();
  world_.Do("display xpplcd calc 12345.67");
  ASSERT_TRUE(WaitFor([&] { return DisplayEvents(QD_EVENT_CALCULATOR_RESULT).size() == 1; })) << install_.Trace();
  EXPECT_EQ(DisplayEvents(QD_EVENT_CALCULATOR_RESULT)[0], Fixed(0) + ":17");
  const std::vector<std::string> all = Events();
  size_t at = all.size();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].rfind(Fixed(QD_EVENT_CALCULATOR_RESULT) + ":", 0) == 0) at = i;
  EXPECT_EQ(Text(client_->Do("extra " + std::to_string(at)), "extra"),
            "31323334352e3637" "2020202020202020" "00") << "16 bytes and a zero";

  // Two clients of the clear key: one registration of the key on the
  // keyboard; a press gives each of them the display-clear event.
  const Fields first = Register(display_, QD_EVENT_DISPLAY_CLEAR);
  ASSERT_EQ(Value(first, "status"), QD_SUCCESS) << install_.Trace();
  const Fields second = client_->Do("registerx " + Num(display_) + " " + Num(QD_EVENT_DISPLAY_CLEAR) + " 0 " +
                                    Num(QD_EVENT_FLAG_CALLBACK) + " 7");
  ASSERT_EQ(Value(second, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(install_.TraceCount("XPPDisplayRegisterClearKey - "), 1u);
  world_.Do("display xpplcd clearkey");
  ASSERT_TRUE(WaitFor([&] { return DisplayEvents(QD_EVENT_DISPLAY_CLEAR).size() >= 1; })) << install_.Trace();
  EXPECT_EQ(DisplayEvents(QD_EVENT_DISPLAY_CLEAR), std::vector<std::string>({Fixed(0) + ":0"}));

  // The last client gone, the key is removed; a press then reaches no one,
  // which shows once a later calculator result has come.
  ASSERT_EQ(Value(client_->Do("unregister " + Text(first, "handle")), "status"), QD_SUCCESS);
  EXPECT_EQ(install_.TraceCount("XPPDisplayUnregisterClearKey - "), 0u);
  ASSERT_EQ(Value(client_->Do("unregister " + Text(second, "handle")), "status"), QD_SUCCESS);
  EXPECT_EQ(install_.TraceCount("XPPDisplayUnregisterClearKey - "), 1u);
  world_.Do("display xpplcd clearkey");
  world_.Do("display xpplcd calc 2");
  ASSERT_TRUE(WaitFor([&] { return DisplayEvents(QD_EVENT_CALCULATOR_RESULT).size() == 2; })) << install_.Trace();
  EXPECT_EQ(DisplayEvents(QD_EVENT_DISPLAY_CLEAR).size(), 1u);
}

// A console disconnect: each device gets the registers it had before this
// software wrote them, the display its clock with no lines, no buzzer bit
// and its default icons; only then do the readers stop and the handles
// close. The connect opens them again and writes the clients' settings back.
TEST_F(XppLcdE2E, AConsoleDisconnectResetsTheDisplayThenClosesTheKeyboardUntilTheConnect) {
  ASSERT_NO_FATAL_FAILURE(PlugDisplayKeyboard());
  world_.Do("plug xppmouse");
  const QD_DUID mouse = WaitForDevice("XPM-0001");
  // A face the reset must undo: temperature, text on line 0, icons and the
  // buzzer bit; and settings of the keyboard and of the plain mouse beside
  // it, whose resolution was read first so that its original is known.
  ASSERT_EQ(Value(Control(QD_SET_DISPLAY_MODE, {5, 0}), "status"), QD_SUCCESS) << install_.Trace();
  ASSERT_EQ(Value(TextIo(QD_SET_DISPLAY_LINES, {0, 2, 6}, L"hi"), "status"), QD_SUCCESS) << install_.Trace();
  ASSERT_EQ(Value(Control(QD_SET_DISPLAY_CONTROL, {1, 0x22222, 0}), "status"), QD_SUCCESS) << install_.Trace();
  ASSERT_EQ(Value(Control(QD_SET_DISPLAY_CONTROL, {2, 1, 0}), "status"), QD_SUCCESS) << install_.Trace();
  ASSERT_EQ(Value(RegIo(keyboard_, kSetRegister, 0x00, 0, "000100"), "status"), QD_SUCCESS) << install_.Trace();
  ASSERT_EQ(Value(RegIo(keyboard_, kSetRegister, 0x01, 0, "010000"), "status"), QD_SUCCESS) << install_.Trace();
  ASSERT_EQ(Value(RegIo(mouse, kGetRegister, 0x63, 0, "000000"), "status"), QD_SUCCESS) << install_.Trace();
  for (const auto& [address, value] : {std::pair{0x00u, "100000"}, {0x01u, "000200"}, {0x63u, "830000"}})
    ASSERT_EQ(Value(RegIo(mouse, kSetRegister, address, 0, value), "status"), QD_SUCCESS) << install_.Trace();
  ASSERT_EQ(Value(Register(display_, QD_EVENT_CALCULATOR_RESULT), "status"), QD_SUCCESS) << install_.Trace();
  world_.Do("writes xpplcd clear");
  world_.Do("writes xppmouse clear");
  const auto opens = [&](const std::string& device) {
    size_t n = 0;
    for (const std::string& l : world_.Do("list").lines)
      if (l.rfind("open ", 0) == 0 && zephsim::Field(l, "device") == device) ++n;
    return n;
  };
  // The enumeration that found the mouse may still be looking at the
  // keyboard; the main process keeps its two request collections open.
  ASSERT_TRUE(WaitFor([&] { return opens("xpplcd") == 2; }));

  const DWORD console = WTSGetActiveConsoleSessionId();
  PostToMain(WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, console);
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("MainOnConsoleDisconnectThread - Exit."); })) << install_.Trace();
  const Traffic reset = {
      "10008001000000",  // keyboard: register 0x01 as it was
      "10008000000000",  // then 0x00
      "10028110000000",  // display: the clock, screen byte only
      "10028010000100",
      "10028012010101",  // every line cleared in one write
      "10028150000000",  // control 2 to 0: the buzzer bit off
      "10028050000000",
      "10028052110100",  // control 1 to 0x1011: the default icons
  };
  EXPECT_EQ(WriteHex("xpplcd"), reset) << install_.Trace();
  EXPECT_EQ(WriteHex("xppmouse"), (Traffic{"10008001000000", "10008000000000", "10008063810000"}))
      << "registers 0x01, 0x00 and 0x63 as they were, the model has no 0x65, and no display writes";
  // The readers went after the resets: no handle is left on either device,
  // so what the display sends meanwhile reaches no one.
  const std::string trace = install_.Trace();
  const size_t stop = trace.find("XPPStopReadThreadCallback - Entry.");
  ASSERT_NE(stop, std::string::npos) << trace;
  EXPECT_LT(trace.rfind("XPPDisconnectCallback - Exit - "), stop);
  // A device's framed-transfer state goes before its reader.
  const size_t hot = trace.find("vHOTCleanUp - Entry", stop);
  const size_t reader = trace.find("XPPReadThread - Normal Thread termination requested.", stop);
  EXPECT_LT(hot, reader) << trace;
  EXPECT_LT(reader, trace.find("XPPStopReadThreadCallback - Exit.", stop)) << trace;
  EXPECT_TRUE(WaitFor([&] { return opens("xpplcd") == 0 && opens("xppmouse") == 0; })) << world_.Do("list").lines.size();
  world_.Do("display xpplcd calc 1");

  PostToMain(WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, console);
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("MainOnConsoleConnectThread - Exit."); })) << install_.Trace();
  EXPECT_TRUE(WaitFor([&] { return opens("xpplcd") == 2; }));
  // The clients' settings come back in the order they were made.
  const Traffic back = {"10008000000100", "10008001010000", "10028110000000", "10028010000300",
                        "1102822068692020202020202020202020202020", "10028012100000", "10028052222202",
                        "10028150000000", "10028050000100"};
  ASSERT_TRUE(WaitFor([&] { return WriteHex("xpplcd").size() >= reset.size() + back.size(); })) << install_.Trace();
  Traffic all = WriteHex("xpplcd");
  EXPECT_EQ(Traffic(all.begin(), all.begin() + reset.size()), reset) << "nothing between the reset and the connect";
  EXPECT_EQ(Traffic(all.begin() + reset.size(), all.end()), back);
  world_.Do("writes xpplcd clear");

  // The display answers again: its mode reads back, a write reaches it, and
  // of its two calculator results the client has only the one sent since.
  Fields f = Control(QD_GET_DISPLAY_MODE, {0x63, 0x63});
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Text(f, "data"), "0c0000000500000063000000");
  EXPECT_EQ(Value(Control(QD_SET_DISPLAY_MODE, {0, 0}), "status"), QD_SUCCESS);
  EXPECT_EQ(Sent(), (Traffic{"81 10", "80 10 000000"}));
  world_.Do("display xpplcd calc 2");
  ASSERT_TRUE(WaitFor([&] { return !DisplayEvents(QD_EVENT_CALCULATOR_RESULT).empty(); })) << install_.Trace();
  EXPECT_EQ(DisplayEvents(QD_EVENT_CALCULATOR_RESULT).size(), 1u);
}

}  // namespace
