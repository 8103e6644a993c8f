// "Eject" over optical drives the prefix reports (folders typed "cdrom",
// see ZEPH_TEST_CDROMS): the drive list, the notice and the device requests
// through the recording seam, the tray toggle, the pop-up list of a long
// press, a drive setting that names no drive's root, and the standard
// output's lines read from a redirected output.
#include <gtest/gtest.h>

#include <windows.h>

#include <winioctl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "ActionHubModule.h"
#include "DesktopKit.h"
#include "DialogCloser.h"
#include "Eject.h"
#include "TestSupport.h"

namespace {

std::vector<DWORD> g_requests;
DWORD g_failing = 0;  // the one request code that fails, 0 for none

BOOL WINAPI RecordRequest(HANDLE, DWORD code, LPVOID, DWORD, LPVOID, DWORD, LPDWORD returned, LPOVERLAPPED) {
  g_requests.push_back(code);
  if (returned) *returned = 0;
  if (code == g_failing) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

DWORD g_platform = VER_PLATFORM_WIN32_NT;
DWORD Platform() { return g_platform; }

// The standard output of this process, into a file while the object lives.
class OutputCapture {
 public:
  OutputCapture() : path_(dir_.Path() + L"out.txt") {
    file_ = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    saved_ = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, file_);
  }
  ~OutputCapture() { Restore(); }
  std::string Text() {
    Restore();
    return zephtest::ReadFileBytes(path_);
  }

 private:
  void Restore() {
    if (!file_) return;
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    CloseHandle(file_);
    file_ = nullptr;
  }
  zephtest::TempDir dir_;
  std::wstring path_;
  HANDLE file_ = nullptr;
  HANDLE saved_ = nullptr;
};

class EjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orn::SetModuleInstance(GetModuleHandleW(nullptr));
    orn::GetXMLParser()->SetCustomizationFile((zephtest::TestDir() + L"Macros\\ActionHub.xml").c_str(), nullptr);
    g_requests.clear();
    g_failing = 0;
    g_platform = VER_PLATFORM_WIN32_NT;
    orn::EjectCalls calls;
    calls.deviceIoControl = &RecordRequest;
    calls.platform = &Platform;
    previous_ = orn::SetEjectCalls(calls);
    macro_ = orn::CHandlerEject::Create();
    handler_ = dynamic_cast<orn::CHandlerEject*>(macro_);
    ASSERT_TRUE(handler_);
    trigger_ = new zephhost::FakeTrigger(nullptr);
    trigger_->SetContext(&host_, nullptr);
  }
  void TearDown() override {
    if (macro_) macro_->Release();
    trigger_->Release();
    orn::SetEjectCalls(previous_);
  }
  int Press(const wchar_t* kind) { return handler_->Go(kind, trigger_); }
  size_t Notices() const {
    size_t n = 0;
    for (const auto& line : host_.journal) n += line.rfind(L"ShowNotification ", 0) == 0;
    return n;
  }

  zephhost::FakeEventMgr host_{zephtest::TestDir()};
  zephhost::FakeTrigger* trigger_ = nullptr;
  orn::IMacro* macro_ = nullptr;
  orn::CHandlerEject* handler_ = nullptr;
  orn::EjectCalls previous_;
};

const std::vector<DWORD> kEject = {FSCTL_LOCK_VOLUME, FSCTL_DISMOUNT_VOLUME, IOCTL_STORAGE_MEDIA_REMOVAL,
                                   IOCTL_STORAGE_EJECT_MEDIA};
const std::vector<DWORD> kLoad = {FSCTL_LOCK_VOLUME, FSCTL_DISMOUNT_VOLUME, IOCTL_STORAGE_MEDIA_REMOVAL,
                                  IOCTL_STORAGE_LOAD_MEDIA};

TEST_F(EjectTest, TheOpticalDrivesAreListed) {
  ASSERT_TRUE(handler_->Drives().Refresh());
  const auto& drives = handler_->Drives().m_drives;
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(std::wstring(drives[0].root.c_str()), L"M:\\");
  EXPECT_EQ(std::wstring(drives[1].root.c_str()), L"N:\\");
  // A readable volume with an empty label: the label, then the root.
  EXPECT_EQ(std::wstring(drives[0].display.c_str()), L" (M:\\)");
  CStdStr<wchar_t> text;
  handler_->GetClassString(text);
  EXPECT_EQ(text, L"Class=\"Eject\"  ");
}

// Two drives: a short press tells of the long press and ejects the first;
// the next one loads the tray again; a volume that cannot be locked is
// always ejected.
TEST_F(EjectTest, AShortPressEjectsAndTheTrayAlternates) {
  OutputCapture out;
  EXPECT_EQ(Press(L"ButtonState=ButtonShortPress"), 1);
  EXPECT_EQ(Notices(), 1u);
  EXPECT_EQ(host_.journal.back(), L"ShowNotification Hold the button to choose the drive to eject.");
  EXPECT_EQ(g_requests, kEject);
  g_requests.clear();
  EXPECT_EQ(Press(L"ButtonState=ButtonShortPress"), 1);
  EXPECT_EQ(g_requests, kLoad);
  g_requests.clear();
  g_failing = FSCTL_LOCK_VOLUME;
  EXPECT_EQ(Press(L"ButtonState=ButtonShortPress"), 1);
  EXPECT_EQ(g_requests, (std::vector<DWORD>{FSCTL_LOCK_VOLUME, FSCTL_LOCK_VOLUME, IOCTL_STORAGE_MEDIA_REMOVAL,
                                            IOCTL_STORAGE_EJECT_MEDIA}))
      << "two lock attempts, then an eject: the toggle is set";
  g_requests.clear();
  EXPECT_EQ(Press(L"ButtonState=ButtonShortPress"), 1);
  EXPECT_EQ(g_requests.back(), DWORD{IOCTL_STORAGE_EJECT_MEDIA}) << "still not lockable: an eject again";
  // A failing load request is no failure; the line tells what was done.
  g_failing = IOCTL_STORAGE_LOAD_MEDIA;
  g_requests.clear();
  EXPECT_EQ(Press(L"ButtonState=ButtonShortPress"), 1);
  const std::string text = out.Text();
  EXPECT_NE(text.find("Media in Drive M has been ejected safely.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Media in Drive M can be safely removed.\n"), std::string::npos) << text;
}

// The setting takes a drive's root only; anything else counts as empty and
// the first optical drive is ejected. A fixed disk is refused with its line
// and the failure box.
TEST_F(EjectTest, TheDriveSettingIsADrivesRootOrNothing) {
  struct Case {
    const wchar_t* setting;
    bool ejected;
  };
  for (const wchar_t* setting : {L"..\\x", L"\\\\server\\share", L"MM:\\", L"1:\\", L"", L"n:\\"}) {
    SCOPED_TRACE(zephtest::Narrow(setting));
    g_requests.clear();
    handler_->SetEjectDrive(setting);
    handler_->EjectNow();
    EXPECT_EQ(g_requests.size(), 4u) << "an optical drive was ejected";
  }
  EXPECT_EQ(std::wstring(handler_->EjectDrive().c_str()), L"n:\\");

  OutputCapture out;
  g_requests.clear();
  handler_->SetEjectDrive(L"C:\\");
  zephtest::DialogCloser box(GetCurrentThreadId(), IDOK);
  handler_->EjectNow();
  ASSERT_TRUE(box.Join());
  EXPECT_TRUE(g_requests.empty());
  EXPECT_NE(out.Text().find("Cannot eject.  Drive type is incorrect.\n"), std::string::npos);

  // The 9x path is taken on that platform: no NT request.
  g_platform = VER_PLATFORM_WIN32_WINDOWS;
  handler_->SetEjectDrive(L"M:\\");
  handler_->EjectNow();
  for (DWORD code : g_requests) EXPECT_EQ(code, 1u) << "only the DOS requests of the 9x path";
}

// A long press with two drives opens the pop-up beside the pointer; the
// drive chosen there becomes the setting and is ejected.
TEST_F(EjectTest, ALongPressOffersTheDrives) {
  SetCursorPos(300, 300);
  EXPECT_EQ(Press(L"ButtonState=ButtonLongPress"), 1);
  orn::CEjectDriveListDlg* popUp = handler_->PopUp();
  ASSERT_NE(popUp, nullptr);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return IsWindowVisible(popUp->m_hWnd) != FALSE; }));
  EXPECT_TRUE(g_requests.empty()) << "nothing ejected yet";
  wchar_t title[64] = {};
  GetWindowTextW(popUp->m_hWnd, title, 64);
  EXPECT_STREQ(title, L"Eject");
  ASSERT_EQ(popUp->List().GetCount(), 2);
  popUp->List().SetCurSel(1);
  popUp->SendMessage(WM_COMMAND, IDOK, 0);
  EXPECT_EQ(std::wstring(handler_->EjectDrive().c_str()), L"N:\\");
  EXPECT_EQ(g_requests, kEject);
  EXPECT_TRUE(zephtest::PumpUntil([&] { return handler_->PopUp() == nullptr; })) << "closed";
}

}  // namespace
