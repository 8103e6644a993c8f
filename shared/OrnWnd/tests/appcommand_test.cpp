// Application commands at the GUI test application, copied under the names
// the commands treat apart: what message arrives, which key strokes, and
// what the caller is told.
#include <gtest/gtest.h>

#include "AppCommand.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "KeyHook.h"

using namespace zephtest;

namespace {

T_KEYS Key(int value) { return static_cast<T_KEYS>(value); }

std::vector<KeyRecord> AltAnd(DWORD vk) {
  return {Down(VK_MENU), Down(vk), Up(vk), Up(VK_MENU)};
}

TEST(AppCommandTest, NamesAndKeysConvert) {
  const struct {
    const wchar_t* name;
    UINT command;
  } names[] = {
      {L"PLAY", 14},        {L"PAUSE", 14},     {L"STOP", 13},        {L"SHUFFLE", 1000},    {L"TUNEUP", 1001},
      {L"TUNEDOWN", 1002},  {L"NEXT", 11},      {L"PREVIOUS", 12},    {L"REWIND", 50},       {L"FASTFORWARD", 49},
      {L"VOLUMEUP", 10},    {L"VOLUMEDOWN", 9}, {L"VOLUMEMUTE", 8},   {L"volumemute", 8},    {L"Play", 14},
      {L"PLAYPAUSE", 0xFFFFFFFF}, {L"", 0xFFFFFFFF}, {L" PLAY", 0xFFFFFFFF},
  };
  for (const auto& n : names) EXPECT_EQ(CAppCommand::ConvertKey(CString(n.name)), n.command) << Narrow(n.name);
  const struct {
    int key;
    UINT command;
  } keys[] = {{1, 7},    {4, 5},    {101, 12}, {102, 11}, {103, 14}, {104, 13}, {106, 8}, {107, 10},
              {108, 9},  {109, 49}, {110, 50}, {203, 2},  {204, 1},  {0, 0xFFFFFFFF}, {2, 0xFFFFFFFF},
              {105, 0xFFFFFFFF}, {205, 0xFFFFFFFF}};
  for (const auto& k : keys) EXPECT_EQ(CAppCommand::ConvertKey(Key(k.key)), k.command) << k.key;

  CAppCommand* instance = CAppCommand::Instance();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(CAppCommand::Instance(), instance);
  EXPECT_EQ(CAppCommand::s_pInstance.get(), instance);
  ASSERT_EQ(CAppCommand::s_mapDefault.size(), 2u);
  EXPECT_EQ(CAppCommand::s_mapDefault[1], L"%{Left}");
  EXPECT_EQ(CAppCommand::s_mapDefault[2], L"%{Right}");
}

class AppCommandAtAppTest : public ::testing::Test {
 protected:
  // Starts a copy of the application and brings it to the front.
  void Run(GuiApp& app, const wchar_t* name, const std::vector<std::wstring>& options = {}) {
    ASSERT_TRUE(app.Start(name, options)) << Narrow(name);
    ASSERT_TRUE(app.Activate());
  }
  static std::vector<AppMessage> Commands(const GuiApp& app) { return app.Messages(WM_APPCOMMAND); }
};

TEST_F(AppCommandAtAppTest, AHandledCommandIsAMessage) {
  GuiApp player;
  Run(player, L"wmplayer.exe");
  HWND window = player.Window();
  CAppCommand* command = CAppCommand::Instance();
  EXPECT_TRUE(command->SendToWnd(window, CString(L"volumeup")));
  EXPECT_TRUE(command->SendToWnd(window, Key(103)));
  EXPECT_TRUE(command->SendToWnd(window, CString(L"SHUFFLE")));  // the system's own numbers go the same way
  EXPECT_TRUE(command->sendAppCommand(window, 0x12345, false));  // the low 16 bits
  EXPECT_TRUE(player.DrainKeys().empty());
  const auto sent = Commands(player);
  ASSERT_EQ(sent.size(), 4u);
  const LPARAM expected[] = {0x000A0000, 0x000E0000, 0x03E80000, 0x23450000};
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].wParam, reinterpret_cast<WPARAM>(window));
    EXPECT_EQ(sent[i].lParam, expected[i]) << i;
  }
}

TEST_F(AppCommandAtAppTest, UnhandledCommandsAndTheirKeyStrokes) {
  CAppCommand* command = CAppCommand::Instance();
  // The browser does not act on the message: back goes as Alt+Left.
  GuiApp browser;
  Run(browser, L"iexplore.exe", {L"--appcommand", L"0"});
  EXPECT_TRUE(command->SendToWnd(browser.Window(), APPCOMMAND_BROWSER_BACKWARD, true));
  ASSERT_EQ(Commands(browser).size(), 1u);
  EXPECT_EQ(Commands(browser)[0].lParam, 0x00010000);
  EXPECT_EQ(browser.DrainKeys(), AltAnd(VK_LEFT));
  // A command without key strokes stays unanswered.
  EXPECT_FALSE(command->SendToWnd(browser.Window(), CString(L"STOP")));
  EXPECT_EQ(Commands(browser).size(), 2u);
  EXPECT_TRUE(browser.DrainKeys().empty());
  browser.Stop();

  // Another program that lets the message through gets no key strokes.
  GuiApp other;
  Run(other, L"wmplayer.exe", {L"--appcommand", L"default"});
  EXPECT_FALSE(command->SendToWnd(other.Window(), APPCOMMAND_BROWSER_BACKWARD, true));
  EXPECT_EQ(Commands(other).size(), 1u);
  EXPECT_TRUE(other.DrainKeys().empty());
  other.Stop();

  // The help viewer gets key strokes only: play/pause has none.
  GuiApp help;
  Run(help, L"hh.exe");
  EXPECT_FALSE(command->SendToWnd(help.Window(), CString(L"PLAY")));
  EXPECT_TRUE(command->SendToWnd(help.Window(), Key(203)));
  EXPECT_EQ(help.DrainKeys(), AltAnd(VK_RIGHT));
  EXPECT_TRUE(Commands(help).empty());
}

TEST_F(AppCommandAtAppTest, AnUnknownCommandSendsNothing) {
  CAppCommand* command = CAppCommand::Instance();
  GuiApp player, browser;
  Run(player, L"wmplayer.exe");
  EXPECT_FALSE(command->SendToWnd(player.Window(), CString(L"BOGUS")));
  EXPECT_FALSE(command->SendToWnd(player.Window(), Key(999)));
  EXPECT_FALSE(command->sendAppCommand(player.Window(), CAppCommand::kUnknown, true));
  EXPECT_TRUE(command->SendToWnd(player.Window(), CString(L"NEXT")));  // what did arrive
  const auto sent = Commands(player);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].lParam, 0x000B0000);
  player.Stop();

  Run(browser, L"iexplore.exe", {L"--appcommand", L"0"});
  EXPECT_FALSE(command->SendToWnd(browser.Window(), CString(L"BOGUS")));
  EXPECT_TRUE(browser.DrainKeys().empty());
  EXPECT_TRUE(Commands(browser).empty());
}

TEST_F(AppCommandAtAppTest, AWindowOfTheCallerGetsNothing) {
  FocusWindow own;
  EXPECT_FALSE(CAppCommand::Instance()->SendToWnd(own.Handle(), CString(L"PLAY")));
  own.Pump();
  EXPECT_TRUE(own.Messages(WM_APPCOMMAND).empty());
}

TEST_F(AppCommandAtAppTest, TheVariantSendsBrowserKeysAlways) {
  GuiApp player;
  Run(player, L"wmplayer.exe");
  AppCommand2k variant;
  EXPECT_TRUE(variant.SendToWnd(player.Window(), APPCOMMAND_BROWSER_FORWARD, true));
  EXPECT_EQ(player.DrainKeys(), AltAnd(VK_RIGHT));
  EXPECT_TRUE(variant.SendToWnd(player.Window(), Key(204)));
  EXPECT_EQ(player.DrainKeys(), AltAnd(VK_LEFT));
  EXPECT_FALSE(variant.SendToWnd(player.Window(), CString(L"VOLUMEMUTE")));  // no key strokes for mute
  EXPECT_TRUE(Commands(player).empty());
  EXPECT_TRUE(variant.SendToWnd(player.Window(), CString(L"VOLUMEDOWN")));
  ASSERT_EQ(Commands(player).size(), 1u);
  EXPECT_EQ(Commands(player)[0].lParam, 0x00090000);
  EXPECT_FALSE(variant.SendToWnd(player.Window(), CString(L"BOGUS")));
  EXPECT_EQ(Commands(player).size(), 1u);
}

TEST_F(AppCommandAtAppTest, HeldShiftIsWaitedForUpToTwoSeconds) {
  GuiApp browser;
  Run(browser, L"iexplore.exe", {L"--appcommand", L"0"});
  KeyDown(VK_SHIFT);
  ASSERT_TRUE(WaitFor([] { return GetAsyncKeyState(VK_SHIFT) != 0; }));
  browser.DrainKeys();
  const DWORD start = GetTickCount();
  EXPECT_TRUE(CAppCommand::Instance()->sendKeystroke(APPCOMMAND_BROWSER_BACKWARD));
  const DWORD waited = GetTickCount() - start;
  // Shift is still down: the keys went after the whole wait.
  EXPECT_NE(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_GE(waited, 1900u);
  const auto keys = browser.DrainKeys();
  KeyUp(VK_SHIFT);
  EXPECT_NE(std::find(keys.begin(), keys.end(), Down(VK_LEFT)), keys.end()) << Describe(keys);
  EXPECT_NE(std::find(keys.begin(), keys.end(), Down(VK_MENU)), keys.end()) << Describe(keys);
  // Without Shift nothing is waited for.
  ASSERT_TRUE(WaitFor([] { return GetAsyncKeyState(VK_SHIFT) == 0; }));
  EXPECT_EQ(browser.DrainKeys(), std::vector<KeyRecord>{Up(VK_SHIFT)});
  EXPECT_TRUE(CAppCommand::Instance()->sendKeystroke(APPCOMMAND_BROWSER_FORWARD));
  EXPECT_EQ(browser.DrainKeys(), AltAnd(VK_RIGHT));
  EXPECT_FALSE(CAppCommand::Instance()->sendKeystroke(APPCOMMAND_MEDIA_PLAY_PAUSE));
}

}  // namespace
