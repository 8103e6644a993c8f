// One service stand-in and one registered library per test program, and the
// ways the tests reach the wizard's window: open it on a page, find the page
// shown, change the staged customisation file before the next opening.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <sstream>
#include <string>

#include "BtServHost.h"
#include "DesktopKit.h"
#include "ImageFiles.h"
#include "LabelFit.h"
#include "RealInput.h"
#include "WindowPixels.h"

namespace btwiztest {

using namespace zephtest;

inline std::string ReadAll(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteAll(const std::wstring& path, const std::string& text) {
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out << text;
}

class WizardTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    host_ = new BtServHost;
    ASSERT_TRUE(host_->Load());
    original_ = ReadAll(XmlPath());
    ASSERT_EQ(host_->Register(), 1);
  }
  static void TearDownTestSuite() {
    host_->Command(guicmd::kShutDown);
    delete host_;
    host_ = nullptr;
  }
  void SetUp() override {
    Close();
    host_->Block() = GuiCommandBlock{};
    host_->ClearReceived();
  }
  void TearDown() override { Close(); }

  static std::wstring XmlPath() { return host_->Folder() + L"BtPairWizGI.xml"; }
  // Texts the next opened window reads first (a text's first definition
  // counts); nothing when empty.
  static void OverrideTexts(const std::string& strings) {
    std::string text = original_;
    const size_t root = text.find("<BtPairWizGI>");
    text.insert(root + 13, strings);
    WriteAll(XmlPath(), text);
  }
  static void RestoreTexts() { WriteAll(XmlPath(), original_); }

  static void Close() {
    if (!host_ || !host_->WizardWindow()) return;
    host_->Command(guicmd::kClose);
    host_->WaitForNoWizard();
  }

  // Shows the page (opening the window when it is closed) and waits until
  // it is the visible page of the view, which shows its texts whole.
  static HWND Show(int index) {
    EXPECT_EQ(host_->ShowPage(index), 1);
    HWND page = nullptr;
    PumpUntil([&] { return (page = CurrentPage()) != nullptr && IsWindowVisible(page); });
    if (page) CheckLabelFit(page, "page " + std::to_string(index), {.overlap = false});
    return page;
  }
  static HWND Frame() { return host_->WizardWindow(); }
  static HWND View() { return Frame() ? GetWindow(Frame(), GW_CHILD) : nullptr; }
  static HWND CurrentPage() {
    HWND view = View();
    if (!view) return nullptr;
    for (HWND child = GetWindow(view, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t name[16] = {};
      GetClassNameW(child, name, 16);
      if (wcscmp(name, L"#32770") == 0 && IsWindowVisible(child)) return child;
    }
    return nullptr;
  }
  static HWND Item(int id) { return CurrentPage() ? GetDlgItem(CurrentPage(), id) : nullptr; }
  static bool Visible(int id) { return Item(id) && IsWindowVisible(Item(id)); }
  static bool Enabled(int id) { return Item(id) && IsWindowEnabled(Item(id)); }
  static std::wstring TextOf(int id) { return Item(id) ? WindowText(Item(id)) : L"(none)"; }
  static bool Checked(int id) { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  // A control's rectangle in its page's coordinates.
  static RECT PageRect(int id) {
    RECT rect = WindowRect(Item(id));
    MapWindowPoints(nullptr, CurrentPage(), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }
  // The wizard's thread has handled what came before, and the host has
  // taken what was posted meanwhile.
  // What is left to paint is painted, so that the screen shows it.
  static void Settle() {
    host_->Settle(Frame());
    if (HWND frame = Frame()) RedrawWindow(frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  static bool WaitFor(const std::function<bool()>& condition) {
    return PumpUntil(condition);
  }
  static bool Click(int id) { return static_cast<bool>(ClickDlgItem(CurrentPage(), id)); }
  static bool ComeToFront() { return PumpUntil([] { return GetForegroundWindow() == Frame(); }); }

  static BtServHost* host_;
  static std::string original_;
};

inline BtServHost* WizardTest::host_ = nullptr;
inline std::string WizardTest::original_;

}  // namespace btwiztest
