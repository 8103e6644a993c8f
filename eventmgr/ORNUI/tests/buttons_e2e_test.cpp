// The mouse buttons page end to end: Velmaris.exe from a copy of the product
// folder with the real settings library over ZEPHSIM's velmouse20.sim,
// driven with real input. A task chosen on the page runs at the next press
// and OK keeps it in "user.xml". One stage and one start for the program.
#include <gtest/gtest.h>

#include "Notepad.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::SettingsWindow;

constexpr int kButtonsPage = 12, kButtonList = 6017;
constexpr int kChoices[] = {6029, 6030, 6031, 6035, 6034, 6033, 6036, 6032, 6037};

// The shown choice of the page with that caption.
HWND Choice(HWND page, const std::wstring& caption) {
  for (int id : kChoices) {
    HWND choice = GetDlgItem(page, id);
    if (choice && IsWindowVisible(choice) && WindowText(choice) == caption) return choice;
  }
  return nullptr;
}

std::vector<std::wstring> ShownChoices(HWND page) {
  std::vector<std::wstring> captions;
  for (int id : kChoices)
    if (HWND choice = GetDlgItem(page, id); choice && IsWindowVisible(choice)) captions.push_back(WindowText(choice));
  return captions;
}

class ButtonsE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    stage_ = new Stage();
    ok_ = ornuitest::StageControlMouse(*stage_);
    run_ = new velmaris::Run(*stage_);
    ok_ = ok_ && ornuitest::StartLogged(*run_);
  }
  static void TearDownTestSuite() {
    delete run_;
    delete stage_;
  }
  void SetUp() override { ASSERT_TRUE(ok_); }

  static SettingsWindow Show() { return ornuitest::ShowThrough(*stage_, run_->Pid()); }
  // One press and release of the mouse's control 0x45.
  static void Press() { EXPECT_TRUE(ornuitest::PressControl(*stage_)); }

  static Stage* stage_;
  static velmaris::Run* run_;
  static bool ok_;
};

Stage* ButtonsE2e::stage_ = nullptr;
velmaris::Run* ButtonsE2e::run_ = nullptr;
bool ButtonsE2e::ok_ = false;

// The user's road: the buttons page by its tab, the control's row, the
// "Keystroke" choice, a key typed into its panel, OK; the next press types
// that key into notepad, and "user.xml" holds the task with its key.
TEST_F(ButtonsE2e, AKeystrokeChosenOnThePageIsTypedAtTheNextPressAndKept) {
  SettingsWindow window = Show();
  ASSERT_TRUE(window.Frame());
  ASSERT_TRUE(window.WaitViewShown());
  ASSERT_TRUE(WaitFor([&] { return window.PageTab(kButtonsPage).has_value(); }));
  ASSERT_TRUE(window.ClickTab(*window.PageTab(kButtonsPage)));
  HWND page = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (page = window.ShownPage()) && GetDlgItem(page, kButtonList); }));
  HWND list = GetDlgItem(page, kButtonList);
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1; }));

  // The group's nine tasks fill the nine choices; the description's set is
  // checked.
  EXPECT_EQ(ShownChoices(page), (std::vector<std::wstring>{L"Default", L"Keystroke", L"Start a program", L"Zoom in",
                                                            L"Zoom out", L"Middle button", L"Double click",
                                                            L"Resolution up and down", L"Nothing"}));
  EXPECT_EQ(SendMessageW(Choice(page, L"Nothing"), BM_GETCHECK, 0, 0), BST_CHECKED);

  ClickHow row;
  row.at = POINT{30, 8};
  ASSERT_TRUE(ClickControl(list, row));
  HWND keystroke = Choice(page, L"Keystroke");
  ASSERT_TRUE(keystroke);
  ASSERT_TRUE(window.GiveKeystroke(page, keystroke, 'Q', L"Q"));
  EXPECT_EQ(SendMessageW(keystroke, BM_GETCHECK, 0, 0), BST_CHECKED);
  ASSERT_TRUE(window.ClickControl(ornuitest::kOk));
  ASSERT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] {
    const std::string user = ReadFileBytes(stage_->UserFile());
    return user.find("HandlerSet=\"KeystrokeAssignment\"") != std::string::npos &&
           user.find("VirtualKey=\"81\"") != std::string::npos;
  })) << ReadFileBytes(stage_->UserFile());

  Notepad notepad;
  ASSERT_TRUE(notepad.Start());
  ASSERT_TRUE(notepad.Activate());
  Press();
  EXPECT_TRUE(WaitFor([&] { return notepad.Text() == "q"; })) << notepad.Text();
  notepad.Close();
}

}  // namespace
