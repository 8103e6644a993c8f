// The test peer of QJCUHost.exe over ZEPHSIM receivers and the real
// QJAPI.dll: a top-level window of the class the host is told, which hears
// each page's entry and its button places, and presses the buttons found
// there.
#pragma once

#include "QjTestSupport.h"
#include "RealInput.h"

#include <shlobj.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qjtest {

constexpr wchar_t kPeerClass[] = L"QjcuHostPeer";
constexpr wchar_t kMachineKey[] = L"Software\\Tarvello\\BellwynUtility";
constexpr UINT kEntered = 0x8800, kNext = 0x8803, kShowRequest = 0x8807, kPopupRequest = 0x8808,
               kWireless = 0x880D, kButtons = 0x8900;
constexpr int kNextButton = 0x3024, kBackButton = 0x3023, kFinishButton = 0x3025, kYesButton = 1023,
              kNoButton = 1024;

struct PeerMessage {
  UINT message;
  WPARAM w;
  LPARAM l;
};
inline std::vector<PeerMessage> g_peer;

inline LRESULT CALLBACK PeerProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if ((message >= 0x8800 && message <= 0x8815) || message == kButtons) {
    g_peer.push_back({message, w, l});
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}


inline std::wstring Host() { return zephtest::ProductDir() + L"QJCUHost.exe"; }

class HostPeer : public ::testing::Test {
 public:
  // One world for the suite, the lines run in it, and the peer window.
  static void StartPeer(std::initializer_list<const char*> devices, std::initializer_list<const char*> lines) {
    world_ = StartWorld(devices);
    ASSERT_TRUE(world_);
    settings_ = std::make_unique<Settings>();
    CreateDirectoryW((CommonData() + L"TarvShrd").c_str(), nullptr);
    CreateDirectoryW((LocalData() + L"Tarvello").c_str(), nullptr);
    lines_.assign(lines.begin(), lines.end());
    for (const std::string& line : lines_) ASSERT_TRUE(world_->Do(line).ok) << line;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PeerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kPeerClass;
    RegisterClassW(&wc);
    // A top-level window: the host finds it by its class.
    peer_ = CreateWindowExW(0, kPeerClass, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(peer_, nullptr);
  }
  // A world that ended during a case fails that case (TearDown) and is
  // started again here, with the suite's descriptions and lines, for the
  // next.
  void SetUp() override {
    if (!world_ || !world_->Ended()) return;
    ASSERT_TRUE(world_->Restart()) << "the world ended in an earlier case and does not start again";
    for (const std::string& line : lines_) ASSERT_TRUE(world_->Do(line).ok) << line;
  }
  void TearDown() override {
    if (world_ && world_->Ended()) ADD_FAILURE() << "the simulated world ended during the case" << world_->State();
  }
  static void TearDownTestSuite() {
    if (peer_) DestroyWindow(peer_);
    peer_ = nullptr;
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
  // The button found at the reported place, clicked with the mouse (the
  // Finish button takes Next's place).
  static HWND Press(int button, int shown = 0) {
    POINT p = Place(button);
    p.x += 4;
    p.y += 4;
    if (!shown) shown = button;
    // The page's activation reports the places before the sheet shows.
    HWND found = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return GetDlgCtrlID(found = WindowFromPoint(p)) == shown; })) << button;
    EXPECT_TRUE(zephtest::ClickControl(found)) << button;
    return found;
  }
  static DWORD Second(const std::wstring& arguments) {
    zephtest::ChildProcess second;
    EXPECT_TRUE(second.Start(Host(), L"\"" + Host() + L"\" " + arguments));
    const auto code = second.Wait(zephtest::kLongWaitMs);
    return code ? *code : 0xDEAD;
  }

  static inline std::unique_ptr<zephtest::sim::World> world_;
  static inline std::vector<std::string> lines_;  // the suite's, run after the loads
  static inline std::unique_ptr<Settings> settings_;
  static inline HWND peer_ = nullptr;
};

// Asked of the window itself (another process's window text is only its
// caption).
inline std::wstring Text(HWND window) {
  wchar_t text[512] = {};
  SendMessageW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
  return text;
}

}  // namespace qjtest
