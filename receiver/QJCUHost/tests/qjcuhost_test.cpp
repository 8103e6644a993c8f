// QJCUHost.exe and QJCU.dll as a user meets them: the host started with a
// test peer window over ZEPHSIM receivers and the real QJAPI.dll. The peer
// hears each page's entry and its button places, presses the buttons found
// there, and second starts of the host hand their requests to the copy
// that runs. The option library's cases run in this process.
#include "QjTestSupport.h"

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

constexpr wchar_t kPeerClass[] = L"QjcuHostPeer";
constexpr wchar_t kMachineKey[] = L"Software\\Tarvello\\BellwynUtility";
constexpr UINT kEntered = 0x8800, kNext = 0x8803, kShowRequest = 0x8807, kPopupRequest = 0x8808,
               kWireless = 0x880D, kButtons = 0x8900;
constexpr int kNextButton = 0x3024, kBackButton = 0x3023;

struct PeerMessage {
  UINT message;
  WPARAM w;
  LPARAM l;
};
std::vector<PeerMessage> g_peer;

LRESULT CALLBACK PeerProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if ((message >= 0x8800 && message <= 0x8815) || message == kButtons) {
    g_peer.push_back({message, w, l});
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

std::wstring LocalData() {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path);
  return std::wstring(path) + L"\\";
}
std::string UtilityLog() { return zephtest::ReadFileBytes(LocalData() + L"Tarvello\\BellwynUtility.log"); }

std::wstring Host() { return zephtest::ProductDir() + L"QJCUHost.exe"; }

class HostRun : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    world_ = StartWorld({"qjpairing.sim", "qjmouse.sim", "qjkbd.sim"});
    ASSERT_TRUE(world_);
    settings_ = std::make_unique<Settings>();
    CreateDirectoryW((CommonData() + L"TarvShrd").c_str(), nullptr);
    CreateDirectoryW((LocalData() + L"Tarvello").c_str(), nullptr);
    for (const char* line : {"pair qjpairing 1 qjmouse", "plug qjpairing"}) ASSERT_TRUE(world_->Do(line).ok) << line;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PeerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kPeerClass;
    RegisterClassW(&wc);
    // A top-level window: the host finds it by its class.
    peer_ = CreateWindowExW(0, kPeerClass, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(peer_, nullptr);
  }
  static void TearDownTestSuite() {
    if (peer_) DestroyWindow(peer_);
    settings_.reset();
    world_.reset();
  }

  static size_t Mark() {
    PumpUntil([] { return true; });
    return g_peer.size();
  }
  static bool Seen(UINT message, int w, size_t mark) {
    for (size_t i = mark; i < g_peer.size(); ++i)
      if (g_peer[i].message == message && (w == -100 || static_cast<int>(g_peer[i].w) == w)) return true;
    return false;
  }
  static bool WaitPeer(UINT message, int w, size_t mark) {
    return PumpUntil([&] { return Seen(message, w, mark); });
  }
  // The page entered since the mark, with its button places (after their
  // end mark).
  static bool WaitPage(int page, size_t mark) {
    return PumpUntil([&] {
      bool entered = false;
      for (size_t i = mark; i < g_peer.size(); ++i) {
        if (g_peer[i].message == kEntered && static_cast<int>(g_peer[i].w) == page) entered = true;
        if (entered && g_peer[i].message == kButtons && g_peer[i].w == 0) return true;
      }
      return false;
    });
  }
  static std::vector<int> Entered(size_t mark) {
    std::vector<int> out;
    for (size_t i = mark; i < g_peer.size(); ++i)
      if (g_peer[i].message == kEntered) out.push_back(static_cast<int>(g_peer[i].w));
    return out;
  }
  // The last reported place of a button.
  static POINT Place(int button) {
    POINT p{-1, -1};
    for (const PeerMessage& m : g_peer)
      if (m.message == kButtons && static_cast<int>(m.w) == button) {
        p.x = static_cast<short>(LOWORD(m.l));
        p.y = static_cast<short>(HIWORD(m.l));
      }
    return p;
  }
  // The button found at the reported place, pressed.
  static HWND Press(int button) {
    POINT p = Place(button);
    p.x += 4;
    p.y += 4;
    // The page's activation reports the places before the sheet shows.
    HWND found = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return GetDlgCtrlID(found = WindowFromPoint(p)) == button; }));
    PostMessageW(found, BM_CLICK, 0, 0);
    return found;
  }
  static DWORD Second(const std::wstring& arguments) {
    zephtest::ChildProcess second;
    EXPECT_TRUE(second.Start(Host(), L"\"" + Host() + L"\" " + arguments));
    const auto code = second.Wait(zephtest::kLongWaitMs);
    return code ? *code : 0xDEAD;
  }

  static std::unique_ptr<zephtest::sim::World> world_;
  static std::unique_ptr<Settings> settings_;
  static HWND peer_;
};
std::unique_ptr<zephtest::sim::World> HostRun::world_;
std::unique_ptr<Settings> HostRun::settings_;
HWND HostRun::peer_ = nullptr;

std::wstring Text(HWND window) {
  wchar_t text[64] = {};
  GetWindowTextW(window, text, 64);
  return text;
}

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
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, 1502)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(sheet, 1500))) << "the logo of the retail channel";
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, 0x3026)));
  RECT sheetRect{}, nextRect{}, backRect{};
  GetWindowRect(sheet, &sheetRect);
  GetWindowRect(next, &nextRect);
  GetWindowRect(GetDlgItem(sheet, kBackButton), &backRect);
  EXPECT_EQ(nextRect.left, Place(kNextButton).x);
  EXPECT_EQ(backRect.top, Place(kBackButton).y);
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
  for (int page : {140, 147}) {
    const size_t before = Mark();
    Press(kNextButton);
    ASSERT_TRUE(WaitPage(page, before)) << page;
  }
  Press(kNextButton);
  const auto code = host.Wait(zephtest::kLongWaitMs);
  ASSERT_TRUE(code.has_value()) << "the finish page's Next ends the process";
  EXPECT_EQ(*code, 0u);
  PumpUntil([] { return true; });
  EXPECT_EQ(Entered(mark), (std::vector<int>{138, 148, 140, 147, -1}));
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

}  // namespace
