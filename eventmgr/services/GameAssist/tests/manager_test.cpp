// GameAssist.dll loaded by name as the event manager loads it: its one game
// manager, the notification window and the game state posted to the host,
// the foreground hook through the real OrnMon, adding and marking games,
// the settings interface's view of the list (a library linked against the
// exports), and the user's list at unload.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameAssist.h"
#include "GameTestSupport.h"
#include "GuiApp.h"
#include "ProcAddress.h"

using gametest::GameFolders;
using gametest::ListXml;
using zephtest::GuiApp;
using zephtest::ReadFileBytes;
using zephtest::TestDir;
using zephtest::WaitFor;

namespace {

constexpr wchar_t kWindowClass[] = L"Velmaris Gaming Notification Window Class";
constexpr wchar_t kWindowTitle[] = L"Velmaris Gaming Notification Window";

// A message-only window of the test thread standing for the event manager's
// main window: it collects the game-state posts while the thread pumps
// (the notification window and OrnMon's event hook live on this thread).
class Host {
 public:
  Host() { window_ = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr); }
  ~Host() { DestroyWindow(window_); }
  HWND Handle() const { return window_; }

  // Every game state posted so far.
  const std::vector<WPARAM>& States() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.hwnd == window_ && msg.message == kGameStateMessage) {
        EXPECT_EQ(msg.lParam, 0);
        states_.push_back(msg.wParam);
      } else {
        DispatchMessageW(&msg);
      }
    }
    return states_;
  }
  bool WaitForStates(size_t count) {
    return WaitFor([&] { return States().size() >= count; });
  }

 private:
  HWND window_ = nullptr;
  std::vector<WPARAM> states_;
};

class GameManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The framework layer stays loaded: the notification window class stays
    // registered for the program, with the framework's window procedure.
    LoadLibraryW(L"afxlite.dll");
  }

  void SetUp() override {
    ASSERT_TRUE(folders_.WriteUserFile(kUserList));
    ASSERT_TRUE(zephtest::WriteFileBytes(folders_.DefaultFile(), ListXml({{"Shipped", {"SHIPPED.EXE"}}})));
    Load();
  }
  void TearDown() override { Unload(); }

  void Load() {
    library_ = LoadLibraryW(L"GameAssist.dll");
    ASSERT_NE(library_, nullptr);
    auto gameManager = BindExport<CGameManager* (*)()>(library_, "GameManager");
    ASSERT_NE(gameManager, nullptr);
    manager_ = gameManager();
    ASSERT_EQ(manager_, gameManager());
    probe_ = LoadLibraryW((TestDir() + L"gameassist_uiprobe.dll").c_str());
    ASSERT_NE(probe_, nullptr);
  }
  // Frees the library (its manager saves and goes); the state posted meanwhile stays readable.
  void Unload() {
    if (probe_) FreeLibrary(probe_);
    if (library_) FreeLibrary(library_);
    probe_ = library_ = nullptr;
    manager_ = nullptr;
    EXPECT_EQ(GetModuleHandleW(L"GameAssist.dll"), nullptr);
  }

  HWND Initialize() {
    manager_->Initialize(host_.Handle());
    HWND window = FindWindowW(kWindowClass, kWindowTitle);
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(window, &pid), GetCurrentThreadId());
    return window;
  }

  // The settings interface's view: "FLAG|NAME|MODULES" lines in list order.
  std::vector<std::string> Definitions() {
    auto probe = BindExport<int (*)(wchar_t*, int)>(probe_, "ProbeDefinitions");
    std::vector<wchar_t> text(8192);
    const int count = probe(text.data(), static_cast<int>(text.size()));
    EXPECT_GE(count, 0) << "the list is not a CGameList, or reads past its end";
    std::vector<std::string> lines;
    std::string all = zephtest::Narrow(text.data());
    for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(all.substr(start, end - start));
    EXPECT_EQ(lines.size(), static_cast<size_t>(count));
    return lines;
  }
  template <typename Fn>
  Fn Probe(const char* name) {
    return BindExport<Fn>(probe_, name);
  }

  static LRESULT Foreground(HWND notification, HWND window) {
    return SendMessageW(notification, kGameForegroundMessage, reinterpret_cast<WPARAM>(window), 0);
  }

  static constexpr const char* kUserList =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<Source>\r\n"
      "  <GameList>\r\n"
      "    <Game Name=\"Race\">\r\n"
      "      <ModuleName ModuleName=\"RACE.EXE\"/>\r\n"
      "    </Game>\r\n"
      "  </GameList>\r\n"
      "</Source>\r\n";

  GameFolders folders_;
  Host host_;
  HMODULE library_ = nullptr;
  HMODULE probe_ = nullptr;
  CGameManager* manager_ = nullptr;
};

TEST_F(GameManagerTest, ForegroundChangesPostTheGameStateToTheHost) {
  // The state is followed, but nothing is there yet before Initialize.
  EXPECT_TRUE(Definitions().empty());
  EXPECT_EQ(FindWindowW(kWindowClass, nullptr), nullptr);
  HWND notification = Initialize();
  ASSERT_NE(notification, nullptr);
  wchar_t title[64] = {};
  GetWindowTextW(notification, title, 64);
  EXPECT_STREQ(title, kWindowTitle);
  EXPECT_FALSE(IsWindowVisible(notification));

  GuiApp race, other, sidebar;
  ASSERT_TRUE(race.Start(L"race.exe"));
  ASSERT_TRUE(other.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(sidebar.Start(L"sidebar.exe"));
  HWND gone = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  DestroyWindow(gone);

  // A gone window (process 0) counts as the sidebar while none was seen.
  EXPECT_EQ(Foreground(notification, gone), 0);
  EXPECT_EQ(Foreground(notification, other.Window()), 1);  // no game, and the state was 0 already
  EXPECT_EQ(Foreground(notification, race.Window()), 1);
  ASSERT_TRUE(host_.WaitForStates(1));
  EXPECT_EQ(Foreground(notification, race.Window()), 1);
  EXPECT_EQ(Foreground(notification, other.Window()), 1);
  ASSERT_TRUE(host_.WaitForStates(2));
  EXPECT_EQ(Foreground(notification, other.Window()), 1);

  // The sidebar changes neither the state nor the current program, which
  // AddCurrentAppAsGame then adds.
  EXPECT_EQ(Foreground(notification, sidebar.Window()), 0);
  manager_->AddCurrentAppAsGame();
  ASSERT_TRUE(host_.WaitForStates(3));
  EXPECT_EQ(Definitions().front(), "1|ZEPHGUIAPP.EXE|ZEPHGUIAPP.EXE");
  // Once the sidebar was seen, a gone window is evaluated: no game.
  EXPECT_EQ(Foreground(notification, gone), 1);
  ASSERT_TRUE(host_.WaitForStates(4));
  EXPECT_EQ(Foreground(notification, sidebar.Window()), 0);

  // A post to the host's queue would have come by now: a marker posted
  // after everything comes through alone.
  PostMessageW(host_.Handle(), kGameStateMessage, 7, 0);
  ASSERT_TRUE(host_.WaitForStates(5));
  EXPECT_EQ(host_.States(), (std::vector<WPARAM>{1, 0, 1, 0, 7}));
}

TEST_F(GameManagerTest, TheHookOfOrnMonDrivesDetection) {
  HANDLE started = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, L"Velmaris Game Hook Start");
  HANDLE stopped = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, L"Velmaris Game Hook Stop");
  ASSERT_NE(started, nullptr) << "the events exist from library load";
  ASSERT_NE(stopped, nullptr);
  Initialize();
  // Two registrations, then one fewer: detection goes on.
  EXPECT_TRUE(manager_->EnableHook());
  EXPECT_TRUE(manager_->EnableHook());
  EXPECT_EQ(WaitForSingleObject(started, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(manager_->DisableHook());
  EXPECT_EQ(WaitForSingleObject(stopped, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(stopped, 0), WAIT_TIMEOUT);  // auto-reset

  GuiApp race;
  ASSERT_TRUE(race.Start(L"race.exe", {L"--raise-foreground"}));
  ASSERT_TRUE(host_.WaitForStates(1));
  EXPECT_EQ(host_.States().back(), 1u);
  GuiApp other;
  ASSERT_TRUE(other.Start(L"zephguiapp.exe", {L"--raise-foreground"}));
  ASSERT_TRUE(host_.WaitForStates(2));
  EXPECT_EQ(host_.States().back(), 0u);

  // The hook library's answer: it takes four foreground clients in all.
  EXPECT_TRUE(manager_->EnableHook());
  EXPECT_TRUE(manager_->EnableHook());
  EXPECT_TRUE(manager_->EnableHook());
  EXPECT_FALSE(manager_->EnableHook());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(manager_->DisableHook());
  CloseHandle(started);
  CloseHandle(stopped);
}

TEST_F(GameManagerTest, AddingAndMarkingTheProgramInFront) {
  HWND notification = Initialize();
  ASSERT_NE(notification, nullptr);
  Probe<void (*)()>("ProbeAttach")();
  auto updates = Probe<int (*)()>("ProbeUpdates");
  GuiApp velmaris, alpha, beta, race, lower;
  ASSERT_TRUE(velmaris.Start(L"Velmaris.exe"));
  ASSERT_TRUE(alpha.Start(L"alpha.exe"));
  ASSERT_TRUE(beta.Start(L"beta.exe"));
  ASSERT_TRUE(race.Start(L"race.exe"));
  ASSERT_TRUE(lower.Start(L"lower.exe"));
  const std::vector<std::string> loaded = {"1|Race|RACE.EXE", "0|Shipped|SHIPPED.EXE"};
  ASSERT_EQ(Definitions(), loaded);

  // An ignored program in front: nothing, also after a mark.
  Foreground(notification, velmaris.Window());
  manager_->MarkCurrentAppAsPotentialGame();
  manager_->AddCurrentAppAsGame();
  EXPECT_EQ(Definitions(), loaded);
  EXPECT_EQ(updates(), 0);

  // Marked, then another program came to the front: that one is added.
  Foreground(notification, alpha.Window());
  manager_->MarkCurrentAppAsPotentialGame();
  Foreground(notification, beta.Window());
  manager_->AddCurrentAppAsGame();
  ASSERT_TRUE(host_.WaitForStates(1));
  EXPECT_EQ(Definitions().front(), "1|BETA.EXE|BETA.EXE");
  EXPECT_EQ(updates(), 1);
  // Again: no second definition, no post, but the observers hear of it.
  manager_->AddCurrentAppAsGame();
  EXPECT_EQ(Definitions().size(), 3u);
  EXPECT_EQ(updates(), 2);

  // Marked, then an ignored program came to the front: nothing.
  Foreground(notification, alpha.Window());  // no game: state 0
  ASSERT_TRUE(host_.WaitForStates(2));
  manager_->MarkCurrentAppAsPotentialGame();
  Foreground(notification, velmaris.Window());
  manager_->AddCurrentAppAsGame();
  EXPECT_EQ(Definitions().size(), 3u);

  // A listed game in front: its display name is the current name, and a
  // definition of that name is added (no first module equals it); the state
  // is 1 already.
  Foreground(notification, race.Window());
  ASSERT_TRUE(host_.WaitForStates(3));
  manager_->AddCurrentAppAsGame();
  EXPECT_EQ(Definitions().front(), "1|Race|Race");

  // By file name: upper-cased, nothing posted even with it in front.
  Foreground(notification, lower.Window());  // no game: 0
  ASSERT_TRUE(host_.WaitForStates(4));
  Probe<void (*)(const wchar_t*)>("ProbeAddApp")(L"lower.exe");
  Probe<void (*)(const wchar_t*)>("ProbeAddApp")(L"velmaris.EXE");
  Probe<void (*)(const wchar_t*)>("ProbeAddApp")(L"Lower.Exe");
  EXPECT_EQ(Definitions(), (std::vector<std::string>{"1|LOWER.EXE|LOWER.EXE", "1|Race|Race", "1|BETA.EXE|BETA.EXE",
                                                     "1|Race|RACE.EXE", "0|Shipped|SHIPPED.EXE"}));
  EXPECT_EQ(updates(), 5);

  const std::string written = ListXml(
      {{"Race", {"RACE.EXE"}}, {"BETA.EXE", {"BETA.EXE"}}, {"Race", {"Race"}}, {"LOWER.EXE", {"LOWER.EXE"}}});
  EXPECT_EQ(ReadFileBytes(folders_.UserFile()), written);

  // From a game to the event manager's own program: 0, and no current
  // program to add.
  Foreground(notification, race.Window());
  ASSERT_TRUE(host_.WaitForStates(5));
  Foreground(notification, velmaris.Window());
  ASSERT_TRUE(host_.WaitForStates(6));
  manager_->AddCurrentAppAsGame();
  EXPECT_EQ(Definitions().size(), 5u);
  EXPECT_EQ(ReadFileBytes(folders_.UserFile()), written);

  PostMessageW(host_.Handle(), kGameStateMessage, 7, 0);
  ASSERT_TRUE(host_.WaitForStates(7));
  EXPECT_EQ(host_.States(), (std::vector<WPARAM>{1, 0, 1, 0, 1, 0, 7}));
  Probe<void (*)()>("ProbeDetach")();
}

TEST_F(GameManagerTest, TheSettingsInterfaceRemovesInPlace) {
  Initialize();
  auto remove = Probe<int (*)(int)>("ProbeRemove");
  Probe<void (*)()>("ProbeAttach")();
  auto updates = Probe<int (*)()>("ProbeUpdates");
  for (int index : {-1, 2, 50}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(remove(index), 1) << "threw";
  }
  EXPECT_EQ(Definitions().size(), 2u);
  EXPECT_EQ(updates(), 0);
  EXPECT_EQ(ReadFileBytes(folders_.UserFile()), kUserList);

  // A default game goes too, until the next load; the user file is written.
  EXPECT_EQ(remove(1), 1);
  EXPECT_EQ(Definitions(), (std::vector<std::string>{"1|Race|RACE.EXE"}));
  EXPECT_EQ(updates(), 1);
  EXPECT_EQ(remove(0), 1);
  EXPECT_TRUE(Definitions().empty());
  EXPECT_EQ(ReadFileBytes(folders_.UserFile()), ListXml({}));
  Probe<void (*)()>("ProbeDetach")();
}

TEST_F(GameManagerTest, UnloadWritesTheUserListInFileOrder) {
  Unload();
  const std::string user = ListXml({{"A", {"M1.EXE", "M2.EXE"}}, {"B", {"M1B.EXE", "M2B.EXE"}}});
  ASSERT_TRUE(folders_.WriteUserFile(user));
  Load();
  Initialize();
  EXPECT_EQ(Definitions(),
            (std::vector<std::string>{"1|B|M2B.EXE,M1B.EXE", "1|A|M2.EXE,M1.EXE", "0|Shipped|SHIPPED.EXE"}));
  ASSERT_TRUE(DeleteFileW(folders_.UserFile().c_str()));
  Unload();
  EXPECT_EQ(ReadFileBytes(folders_.UserFile()), user);
}

TEST_F(GameManagerTest, UnloadLeavesAUserListItDidNotRead) {
  // Loaded without Initialize: the list was never read. (A form the library
  // does not write shows any rewrite.)
  const std::string foreign = "<GameList><Game Name='Race'><ModuleName ModuleName='race.exe'/></Game></GameList>";
  ASSERT_TRUE(folders_.WriteUserFile(foreign));
  Unload();
  EXPECT_EQ(ReadFileBytes(folders_.UserFile()), foreign);

  // A truncated list adds nothing and stays as it is.
  const std::string truncated = std::string(kUserList).substr(0, 70);
  ASSERT_TRUE(folders_.WriteUserFile(truncated));
  Load();
  Initialize();
  EXPECT_EQ(Definitions(), (std::vector<std::string>{"0|Shipped|SHIPPED.EXE"}));
  Unload();
  EXPECT_EQ(ReadFileBytes(folders_.UserFile()), truncated);

  // None there: an empty list is written.
  ASSERT_TRUE(DeleteFileW(folders_.UserFile().c_str()));
  Load();
  Initialize();
  Unload();
  EXPECT_EQ(ReadFileBytes(folders_.UserFile()), ListXml({}));
}

// The helper loads the library, initialises it, deletes the user file and
// unloads the library; the file must come back also where the system type
// is none of OSInfo's (Windows 8 and later, as Wine's "win10").
TEST_F(GameManagerTest, UnloadSavesTheListOnEveryNtVersion) {
  Unload();
  constexpr wchar_t kAppDefaults[] = L"Software\\Wine\\AppDefaults\\gameassist_helper.exe";
  zephtest::RegValueGuard version(HKEY_CURRENT_USER, kAppDefaults, L"Version");
  const struct {
    const wchar_t* wine;
    DWORD os;
  } cases[] = {{L"win10", 0}, {L"win7", 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.wine));
    ASSERT_TRUE(version.SetString(c.wine));
    ASSERT_TRUE(folders_.WriteUserFile(kUserList));
    zephtest::ChildProcess helper;
    const std::wstring program = gametest::HelperPath();
    ASSERT_TRUE(helper.Start(program, L"\"" + program + L"\" unload \"" + folders_.UserFile() + L"\""));
    const auto code = helper.Wait(zephtest::kLongWaitMs);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, (VER_PLATFORM_WIN32_NT << 8) | c.os);
    EXPECT_EQ(ReadFileBytes(folders_.UserFile()), kUserList);
  }
}

}  // namespace
