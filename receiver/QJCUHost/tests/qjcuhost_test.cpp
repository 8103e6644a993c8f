// QJCUHost.exe and QJCU.dll as a user meets them: the host started with a
// test peer window over ZEPHSIM receivers and the real QJAPI.dll. The peer
// hears each page's entry and its button places, presses the buttons found
// there, and second starts of the host hand their requests to the copy
// that runs. The option library's cases run in this process.
#include "HostPeer.h"

#include <memory>
#include <string>
#include <vector>

#include "WindowPixels.h"
#include "native/CommandLine.h"

using namespace qjtest;
namespace native = Tarvello::Native;

namespace {

// ---------------------------------------------------------------------------
// The option library.

struct Case {
  const wchar_t* spec;
  const wchar_t* line;
  const wchar_t* expected;  // "key=value;" of every option given, what is left after "|", or "error: <message>"
};

std::wstring Parsed(const Case& c) {
  native::OptionSpecList spec(c.spec);
  native::ArgumentList arguments(c.line);
  try {
    arguments.Parse(spec);
  } catch (const native::Exception& e) {
    return L"error: " + e.Message() + (e.Code() == 160 ? L"" : L" (code not 160)");
  }
  std::wstring out;
  for (const auto& [key, option] : spec.options) out += key + L"=" + option->ToString() + L";";
  return out + L"|" + arguments.Join();
}

TEST(OptionLibrary, TheGrammarsEdgeCases) {
  const Case cases[] = {
      {L"s p a u test=s#", L"/t=X", L"test=\"X\";|"},
      {L"s p a u test=s#", L"/TEST=X", L"test=\"X\";|"},
      {L"s p a u test=s#", L"-te:X", L"test=\"X\";|"},
      {L"s p a u test=s#", L"/test X", L"test=\"X\";|"},
      {L"s p a u test=s#", L"/test /s", L"test=\"/s\";|"},
      {L"s p a u test=s#", L"/test", L"error: Specify a value for option 'test'"},
      {L"s p a u test=s#", L"/s=1", L"error: Option 's' does not accept values"},
      {L"s p a u test=s#", L"/S -s //s", L"s=true;|"},
      {L"s p a u test=s#", L"/s /p hello /x", L"p=true;s=true;|hello /x"},
      {L"s p a u test=s#", L" /s", L"s=true;|"},
      {L"save load", L"/sa", L"save=true;|"},
      {L"s save", L"/s", L"error: Option 's' is ambiguous: could be 's' or 'save'"},
      {L"log!", L"/nolog", L"log=false;|"},
      {L"log!", L"/log", L"log=true;|"},
      {L"notify!", L"/no", L"notify=true;|"},
      {L"level=i#", L"/level=5", L"level=5;|"},
      {L"level=5", L"/level", L"error: Specify a value for option 'level'"},
      {L"level:5", L"/level", L"level=5;|"},
      {L"mode=s#[fast|slow]", L"/mode=F", L"mode=\"fast\";|"},
      {L"mode=s#[fast|slow]", L"/mode=x", L"error: Option value 'x' unknown: use one of 'fast|slow'"},
      {L"mode=s#[fast|faster]", L"/mode=FA", L"error: Option value 'fa' is ambiguous: could be one of 'fast|faster'"},
      {L"s p", L"/s - /p word", L"s=true;|/p word"},
      {L"s p", L"/s / /p", L"s=true;|/p"},
      {L"s", L"\"two words\" /s", L"s=true;|two words"},
      {L"v=s#", L"/v=\"a b\"", L"v=\"\"a\";|b\""},
      {L"n=s", L"/n=a /n=b", L"n=\"a;b\";|"},
      {L"c+", L"/c /c -c", L"c=3;|"},
      {L"k:+", L"/k /k=7", L"k=7;|"},
      {L"f=f#", L"/f=2.5", L"f=2.5;|"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c), c.expected) << zephtest::Narrow(c.spec) << "  " << zephtest::Narrow(c.line);
}

TEST(OptionLibrary, PositionsDescriptionsAndContains) {
  native::OptionSpecList spec(L"S P A U TEST=s# mode=s+[fast|slow] list=s");
  native::ArgumentList arguments(L"word /p /s /p /list=a /list=B");
  EXPECT_EQ(arguments.Parse(spec), 5);
  EXPECT_EQ(spec.Find(L"p")->Position, 1) << "the first occurrence's place";
  EXPECT_EQ(spec.Find(L"S")->Position, 2) << "keys without case";
  EXPECT_EQ(spec.Find(L"a"), nullptr) << "not given";
  EXPECT_EQ(spec.Find(L"nothing"), nullptr);
  EXPECT_TRUE(spec.Find(L"list")->Contains(L"b"));
  EXPECT_FALSE(spec.Find(L"list")->Contains(L"c"));
  EXPECT_EQ(arguments.Join(), L"word");
  EXPECT_EQ(arguments.OriginalCount(), 6);
  std::vector<std::wstring> described;
  for (const auto& item : spec.items) described.push_back(item->Describe());
  EXPECT_EQ(described, (std::vector<std::wstring>{L"s+[]", L"p+[]", L"a+[]", L"u+[]", L"test=s#[]", L"mode=s+[fast|slow]",
                                                  L"list=s+[]"}));
}

// ---------------------------------------------------------------------------
// The host and the wizard over receivers.

class HostRun : public HostPeer {
 public:
  static void SetUpTestSuite() { StartPeer({"qjpairing.sim", "qjmouse.sim", "qjkbd.sim"}, {"pair qjpairing 1 qjmouse", "plug qjpairing"}); }
};

TEST_F(HostRun, AParseErrorEndsWithOneAndRunsNothing) {
  const size_t logged = UtilityLog().size();
  for (const wchar_t* line : {L"/test", L"/s=1", L"/a /test"}) EXPECT_EQ(Second(line), 1u) << zephtest::Narrow(line);
  EXPECT_EQ(UtilityLog().size(), logged) << "nothing ran";
  EXPECT_EQ(FindWindowW(L"QJ_LISTENER_WINDOW_2", nullptr), nullptr);
  EXPECT_EQ(Second(L"/u"), 0u) << "u without a copy: nothing";
}

TEST_F(HostRun, ThePairingRoadRunsThroughTheWizardsButtons) {
  size_t mark = Mark();
  zephtest::ChildProcess host;
  ASSERT_TRUE(host.Start(Host(), L"\"" + Host() + L"\" /s /test=" + kPeerClass));
  ASSERT_TRUE(WaitPage(137, mark));
  // The hidden state, then the welcome page (entered again when showing
  // the sheet re-activates it after the page change).
  const std::vector<int> entered = Entered(mark);
  ASSERT_GE(entered.size(), 2u);
  EXPECT_EQ(entered[0], -1);
  for (size_t i = 1; i < entered.size(); ++i) EXPECT_EQ(entered[i], 137);

  // The guard's mapping while the copy runs.
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"CTarvInstanceCheck_MMF_QJCUHost");
  EXPECT_NE(mapping, nullptr);
  if (mapping) CloseHandle(mapping);

  // The frame: relabelled buttons, Help, Cancel and the action button hidden.
  HWND next = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    return GetDlgCtrlID(next = WindowFromPoint(POINT{Place(kNextButton).x + 4, Place(kNextButton).y + 4})) == kNextButton;
  }));
  const HWND sheet = GetAncestor(next, GA_ROOT);
  EXPECT_EQ(Text(GetDlgItem(sheet, kBackButton)), L"Back");
  EXPECT_EQ(Text(next), L"Next");
  EXPECT_EQ(Text(GetDlgItem(sheet, 0x3025)), L"Finish");
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, 9)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, IDCANCEL)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(sheet, 1500))) << "the logo of the retail channel";
  // The welcome page's own: the advanced button beside the logo, no Back.
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(sheet, 1502)));
  EXPECT_EQ(Text(GetDlgItem(sheet, 1502)), L"&Advanced...");
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, kBackButton)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, 0x3026)));
  RECT sheetRect{}, nextRect{}, backRect{};
  GetWindowRect(sheet, &sheetRect);
  GetWindowRect(next, &nextRect);
  GetWindowRect(GetDlgItem(sheet, kBackButton), &backRect);
  EXPECT_EQ(nextRect.left, Place(kNextButton).x);
  EXPECT_EQ(backRect.top, nextRect.top);
  POINT origin{0, 0};
  ClientToScreen(sheet, &origin);
  const int width = sheetRect.right - sheetRect.left;
  // Moved in the sheet's client places, by its window's width.
  EXPECT_EQ(nextRect.left - origin.x, width - (nextRect.right - nextRect.left) - 20);
  EXPECT_EQ(nextRect.left - backRect.right, 20) << "Back 20 pixels left of Next";
  // The look: the sheet's own area white, around the page.
  {
    // Once the sheet has painted: white beside the logo's place and below
    // the page, along the whole width.
    const int belowPage = nextRect.top - origin.y - 4;
    EXPECT_TRUE(PumpUntil([&] {
      const zephtest::WindowPixels pixels(sheet, zephtest::WindowPixels::FromScreen{});
      return pixels.At(5, belowPage) == RGB(255, 255, 255);
    }));
    const zephtest::WindowPixels pixels(sheet, zephtest::WindowPixels::FromScreen{});
    const RECT none{0, 0, 0, 0};
    EXPECT_GT(pixels.Count(RGB(255, 255, 255), none).second, pixels.Width() * 10);
  }

  // Second starts: a line without a request does nothing, "/s /p" posts
  // only the show request.
  EXPECT_EQ(Second(L"hello"), 0u);
  mark = Mark();
  EXPECT_EQ(Second(L"/s /p"), 0u);
  ASSERT_TRUE(WaitPeer(kShowRequest, -100, mark));
  EXPECT_FALSE(Seen(kPopupRequest, -100, mark));
  size_t shows = 0;
  for (size_t i = mark; i < g_peer.size(); ++i) shows += g_peer[i].message == kShowRequest;
  EXPECT_EQ(shows, 1u);

  // Welcome, then the restart page opens the lock; a keyboard pairs.
  mark = Mark();
  Press(kNextButton);
  ASSERT_TRUE(WaitPage(138, mark));
  EXPECT_TRUE(Seen(kNext, -100, mark));
  ASSERT_TRUE(WaitPeer(kWireless, 4, mark));
  ASSERT_TRUE(world_->Do("pair qjpairing 2 qjkbd").ok);
  ASSERT_TRUE(WaitPage(148, mark));
  // Yes, then Next; the success page's Finish ends the run unasked.
  Press(kYesButton);
  size_t before = Mark();
  Press(kNextButton);
  ASSERT_TRUE(WaitPage(140, before));
  Press(kNextButton, kFinishButton);
  const auto code = host.Wait(zephtest::kLongWaitMs);
  ASSERT_TRUE(code.has_value()) << "the success page's Finish ends the process";
  EXPECT_EQ(*code, 0u);
  PumpUntil([] { return true; });
  EXPECT_EQ(Entered(mark), (std::vector<int>{138, 148, 140, -1}));
  const std::string log = UtilityLog();
  EXPECT_NE(log.find("Enter DoRunQJCU(displayMode = 2)"), std::string::npos);
  EXPECT_NE(log.find("Exit DoRunQJCU(displayMode = 2)"), std::string::npos);
  ASSERT_TRUE(world_->Do("unpair qjpairing 2").ok);
}

TEST_F(HostRun, ACloseRequestEndsTheRunningCopyAndNothingElse) {
  size_t mark = Mark();
  zephtest::ChildProcess host;
  ASSERT_TRUE(host.Start(Host(), L"\"" + Host() + L"\" /test " + std::wstring(kPeerClass) + L" /s"));
  ASSERT_TRUE(WaitPage(137, mark)) << "the peer's class as the next argument";
  mark = Mark();
  EXPECT_EQ(Second(L"/u /s"), 0u);
  const auto code = host.Wait(zephtest::kLongWaitMs);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0u);
  PumpUntil([] { return true; });
  EXPECT_FALSE(Seen(kShowRequest, -100, mark)) << "only the close request";
}

// ---------------------------------------------------------------------------
// RunQJCU in a test host's own process (qjcurunhost.exe), whose peer window
// sits on the run's thread.

// What the test host wrote: "key=value" lines in their order.
struct HostRecord {
  std::vector<std::pair<std::string, std::string>> lines;
  DWORD exitCode = 0xDEAD;
  std::string First(const std::string& key) const {
    for (const auto& [k, v] : lines)
      if (k == key) return v;
    return "(none)";
  }
  bool Has(const std::string& key) const { return First(key) != "(none)"; }
};

// The host run with this language code. The prefix's program settings pin
// the host's Windows version: Windows 10, which a program without a
// compatibility manifest sees as 6.2, so the utility sets the thread's locale
// (the thread's interface language is for 6.0 and 6.1 workstations only).
HostRecord RunTestHost(const std::wstring& arguments, const wchar_t* language) {
  zephtest::RegValueGuard code(HKEY_LOCAL_MACHINE, kMachineKey, L"Language");
  zephtest::RegValueGuard version(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\qjcurunhost.exe", L"Version");
  EXPECT_TRUE(code.SetString(language));
  EXPECT_TRUE(version.SetString(L"win10"));
  const zephtest::ManagedWindows unmanaged(L"qjcurunhost.exe", false);
  EXPECT_TRUE(unmanaged.Ok());
  const std::wstring out = LocalData() + L"qjcurun.txt";
  DeleteFileW(out.c_str());
  const std::wstring program = zephtest::TestDir() + L"qjcurunhost.exe";
  HostRecord record;
  zephtest::ChildProcess host;
  EXPECT_TRUE(host.Start(program, L"\"" + program + L"\" " + arguments + L" \"" + out + L"\""));
  if (const auto exit = host.Wait(zephtest::kLongWaitMs)) record.exitCode = *exit;
  const std::string text = zephtest::ReadFileBytes(out);
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const size_t equals = line.find('=');
    record.lines.emplace_back(line.substr(0, equals), equals == std::string::npos ? "" : line.substr(equals + 1));
  }
  EXPECT_EQ(record.First("windows"), "6.2.1") << "the pinned version";
  return record;
}

TEST_F(HostRun, TheFrameHiddenUntilShownThenItsSavedSizeTheLanguagesAndASecondRun) {
  // Display mode 0 keeps the sheet's size while it waits hidden for the show
  // request: the size saved at initialisation.
  size_t logged = UtilityLog().size();
  const HostRecord background = RunTestHost(L"run 0 XYZ", L"jpn");
  EXPECT_EQ(background.exitCode, 0u);
  const std::string saved = background.First("hidden").substr(2);
  EXPECT_EQ(background.First("hidden"), "0 " + saved);
  EXPECT_NE(saved, "0x0");
  EXPECT_EQ(background.First("shown"), saved);
  EXPECT_EQ(background.First("icons"), "11") << "icon 128, big and small";
  EXPECT_EQ(background.First("buttons"), "\xE6\x88\xBB\xE3\x82\x8B|\xE6\xAC\xA1\xE3\x81\xB8|\xE5\xAE\x8C\xE4\xBA\x86")
      << "the Japanese table's Back, Next and Finish";
  EXPECT_EQ(background.First("title"), "\xE3\x82\x88\xE3\x81\x86\xE3\x81\x93\xE3\x81\x9D") << "the Japanese welcome page";
  EXPECT_EQ(background.First("locale_first"), "0411") << "\"jpn\" as \"JPN\"";
  // The second run of the process, with "XYZ", finds the receiver API
  // started.
  EXPECT_TRUE(background.Has("second_run_returned"));
  EXPECT_EQ(background.First("locale_after"), "0409") << "an unknown code";
  const std::string log = UtilityLog().substr(logged);
  const size_t second = log.find("Enter DoRunQJCU(displayMode = 2)");
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(log.find("QJWizard::OnInitDialog() : Failed to initialize QJCU : status = 0x3", second), std::string::npos);
  EXPECT_NE(log.find("Exit DoRunQJCU(displayMode = 2)", second), std::string::npos);
  EXPECT_EQ(log.find("Failed to initialize"), log.find("Failed to initialize", second)) << "the first run started it";

  // Display mode 2: zero size while hidden, then at its first show exactly
  // the saved size; the second table's language shows its texts.
  const HostRecord shown = RunTestHost(L"run 2 ENU", L"deu");
  EXPECT_EQ(shown.exitCode, 0u);
  EXPECT_EQ(shown.First("hidden"), "0 0x0");
  EXPECT_EQ(shown.First("shown"), saved);
  EXPECT_EQ(shown.First("locale_first"), "0407");
  EXPECT_EQ(shown.First("buttons"), "Zur\xC3\xBC" "ck|Weiter|Fertig stellen");
  EXPECT_EQ(shown.First("title"), "Willkommen") << "the welcome page's own template in German";
}

TEST_F(HostRun, WithoutAListenerWindowTheRunLogsThePreconditionAndShowsNoWizard) {
  const size_t logged = UtilityLog().size();
  const HostRecord record = RunTestHost(L"nolistener", L"ENU");
  EXPECT_EQ(record.exitCode, 0u);
  EXPECT_TRUE(record.Has("run_returned"));
  EXPECT_EQ(record.First("dialogs"), "0") << "no wizard";
  const std::string log = UtilityLog().substr(logged);
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = log.substr(at, end - at);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line.substr(line.find("] : ") + 4));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Enter DoRunQJCU(displayMode = 2)",
                       "DoRunQJCU() : An exception has occured : message=QJController::RegisterForSessionEvents (NULL == "
                       "m_hwnd), hresult=0",
                       "Exit DoRunQJCU(displayMode = 2)"}));
}

}  // namespace
