// Event notifications as the library sends them (the holder's count with a
// keeping and a throwing subscriber, no manager) and "SimpleSync": the
// system's synchronisation program, the registered command with its
// notification, and the error box. Wine reports version 6.1.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "ActionHost.h"
#include "ActionHubModule.h"
#include "DialogCloser.h"
#include "EventNotifications.h"
#include "Marker.h"
#include "NullObjects.h"
#include "RegTree.h"
#include "SimpleSync.h"
#include "TestSupport.h"

using namespace zephtest;
using zephhost::FakeEventMgr;

namespace {

// SetCommand writes below this key and the fixture's key_ guard is built on it, so both have to go
// on naming the same path.
constexpr wchar_t kSyncKey[] = L"SOFTWARE\\Tarvello\\Simple Syncing";

// Counts its deletions, so that a test sees when the last reference went.
int g_deleted = 0;
// The base takes ownership questions away from the test: whoever drops the last reference runs
// this destructor, and g_deleted goes up by one.
class CountedNotification : public orn::cEventNotification {
 public:
  CountedNotification() : cEventNotification(16, CStdStr<wchar_t>()) {}
  ~CountedNotification() override { ++g_deleted; }
};

// Kind returns the same 16 that CountedNotification hands to its base, so this subscriber is
// called for that notification.
class ThrowingStub : public orn::cEventStubBase {
 public:
  void Call(orn::cEventNotificationHolder** holder) override {
    // The count is copied before the throw, because the notification is already deleted when the
    // test looks at the result.
    count = (*holder)->count;
    throw std::runtime_error("subscriber failed");
  }
  LONG Kind() const override { return 16; }
  LONG count = 0;
};

// g_deleted is a running total through the whole test: 1 after the keeper lets go, 2 after the
// throwing send, 4 after the two sends that find no manager.
TEST(EventNotification, TheSendersReferenceGoesWhateverTheSubscribersDo) {
  FakeEventMgr host(TestDir());
  g_deleted = 0;
  host.notifications.keep = true;
  EXPECT_TRUE(orn::SendEventNotification(&host, std::make_unique<CountedNotification>()));
  ASSERT_EQ(host.notifications.received.size(), 1u);
  // On delivery the sender's reference is the single one. The keeper adds its own and the sender
  // then drops its, which is why the kept holder shows 1 again.
  EXPECT_EQ(host.notifications.received[0].count, 1);
  ASSERT_EQ(host.notifications.Kept().size(), 1u);
  EXPECT_EQ(host.notifications.Kept()[0]->count, 1) << "the keeper's reference is the one left";
  EXPECT_EQ(g_deleted, 0);
  host.notifications.ReleaseKept();
  EXPECT_EQ(g_deleted, 1);

  // With keeping still on, a kept reference could hold the second notification alive and hide
  // whether the sender let go.
  host.notifications.keep = false;
  ThrowingStub thrower;
  host.notifications.Subscribe(&thrower);
  EXPECT_THROW(orn::SendEventNotification(&host, std::make_unique<CountedNotification>()), std::runtime_error);
  // The subscriber lives on the stack, so it has to be off the list before the test's scope ends.
  host.notifications.Unsubscribe(&thrower);
  EXPECT_EQ(thrower.count, 1);
  EXPECT_EQ(g_deleted, 2) << "the sender dropped its reference before the exception left";

  zephhost::NullEventMgr noManager;
  EXPECT_FALSE(orn::SendEventNotification(&noManager, std::make_unique<CountedNotification>()));
  EXPECT_FALSE(orn::SendEventNotification(nullptr, std::make_unique<CountedNotification>()));
  // Ownership passes with the unique_ptr even when the send returns false: each refused
  // notification is destroyed, 2 + 2 = 4.
  EXPECT_EQ(g_deleted, 4);
}

TEST(EventNotification, InformationDefaultsAndTheTrailingWord) {
  orn::cInformationEventNotification information(6);
  EXPECT_EQ(information.m_kind, 13);
  EXPECT_TRUE(information.m_text.empty());
  EXPECT_EQ(information.m_duration, -1);
  EXPECT_EQ(information.m_value, 0);
  // The upper 32 bits are all ones, as in a sign-extended 0x80000006. A comparison with the plain
  // 32-bit number would fail.
  EXPECT_EQ(information.m_device, 0xFFFFFFFF80000006ull);
  // Starting from all ones proves that the zeros come from the copy, which takes four bytes from
  // the flag's address whatever the flag's own width.
  DWORD word = 0xFFFFFFFF;
  memcpy(&word, &information.m_flag, sizeof(word));
  EXPECT_EQ(word, 0u);
  const auto made = orn::MakeInformation(0, 75, 0x1234);
  EXPECT_EQ(made->m_duration, 2000);
  EXPECT_EQ(made->m_value, 75);
  EXPECT_EQ(made->m_device, 0x1234u);
}

// Every test starts with no mobsync.exe and a newly made macro. Go prefers the system's program to
// the registered command, so a leftover copy would change which branch the other tests reach.
class SimpleSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orn::GetXMLParser()->SetCustomizationFile((TestDir() + L"Macros\\ActionHub.xml").c_str(), nullptr);
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    mobsync_ = std::wstring(windows) + L"\\system32\\mobsync.exe";
    DeleteFileW(mobsync_.c_str());
    made_.reset(orn::CreateMacroByName(L"SimpleSync"));
    // Go and SetContext are called through IHandler, while made_ owns the object through IMacro.
    // sync_ is a borrowed view and must not be released.
    sync_ = dynamic_cast<orn::IHandler*>(made_.get());
    ASSERT_NE(sync_, nullptr);
  }
  void TearDown() override { DeleteFileW(mobsync_.c_str()); }

  void SetCommand(const std::wstring& command) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSyncKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminator: "ab" gives (2 + 1) * 2 = 6. An empty
    // command still writes 2 bytes, so the value exists and is empty.
    RegSetValueExW(key, L"Sync Command", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  // The error box answered; false when none came.
  bool GoAndAnswerTheBox() {
    // The closer has to be running before Go, which does not return while the box waits for its
    // answer on this thread.
    DialogCloser closer(GetCurrentThreadId(), IDOK);
    EXPECT_EQ(sync_->Go(L"", nullptr), 1);
    return closer.Join();
  }

  struct MacroRelease {
    void operator()(orn::IMacro* m) const { m->Release(); }
  };
  RegKeyTreeGuard key_{HKEY_LOCAL_MACHINE, kSyncKey};
  FakeEventMgr host_{TestDir()};
  std::wstring mobsync_;
  // Members go in reverse order, so the macro is released while host_, which it was given as
  // context, still exists.
  std::unique_ptr<orn::IMacro, MacroRelease> made_;
  orn::IHandler* sync_ = nullptr;
};

TEST_F(SimpleSyncTest, OnVersion6TheSystemsProgramStartsAndNothingElse) {
  ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), mobsync_.c_str(), FALSE));
  // Both ways to synchronise are available here, and the word "fromregistry" in the command line
  // would betray the wrong choice.
  SetCommand(L"\"" + MarkerRun::Program() + L"\" fromregistry");
  sync_->SetContext(&host_, nullptr);
  MarkerRun marker;
  EXPECT_EQ(sync_->Go(L"", nullptr), 1);
  ASSERT_TRUE(marker.Wait());
  const std::wstring commandLine = marker.GetW("cmdline");
  EXPECT_NE(commandLine.find(L"mobsync.exe"), std::wstring::npos) << Narrow(commandLine);
  EXPECT_EQ(commandLine.find(L"fromregistry"), std::wstring::npos) << Narrow(commandLine);
  EXPECT_TRUE(host_.notifications.received.empty());
}

TEST_F(SimpleSyncTest, TheRegisteredCommandIsAnnouncedWithAHostAndStartsWithout) {
  SetCommand(L"\"" + MarkerRun::Program() + L"\" fromregistry");
  for (const bool withHost : {true, false}) {
    SCOPED_TRACE(withHost ? "with a host" : "without");
    host_.notifications.keep = true;
    host_.notifications.received.clear();
    sync_->SetContext(withHost ? &host_ : nullptr, nullptr);
    MarkerRun marker;
    EXPECT_EQ(sync_->Go(L"", nullptr), 1);
    ASSERT_TRUE(marker.Wait());
    EXPECT_NE(marker.GetW("cmdline").find(L"fromregistry"), std::wstring::npos);
    if (!withHost) {
      EXPECT_TRUE(host_.notifications.received.empty());
      continue;
    }
    ASSERT_EQ(host_.notifications.received.size(), 1u);
    ASSERT_EQ(host_.notifications.Kept().size(), 1u);
    const auto* information =
        dynamic_cast<const orn::cInformationEventNotification*>(host_.notifications.Kept()[0]->notification);
    ASSERT_NE(information, nullptr);
    EXPECT_EQ(information->m_type, 6);
    EXPECT_EQ(information->m_duration, -1);
    EXPECT_EQ(information->m_value, 0);
    EXPECT_EQ(information->m_device, orn::cInformationEventNotification::kNoDevice);
    // This drops the last reference, so information must not be used after it.
    host_.notifications.ReleaseKept();
  }
}

TEST_F(SimpleSyncTest, NoCommandAnEmptyOneOrAFailedStartShowTheErrorBox) {
  // The case without a key has to come first, since the SetCommand calls that follow create the
  // key.
  sync_->SetContext(&host_, nullptr);
  EXPECT_TRUE(GoAndAnswerTheBox()) << "no key";
  SetCommand(L"");
  EXPECT_TRUE(GoAndAnswerTheBox()) << "empty command";
  EXPECT_TRUE(host_.notifications.received.empty());
  SetCommand(L"\"" + TestDir() + L"no-such-program.exe\"");
  EXPECT_TRUE(GoAndAnswerTheBox()) << "failed start";
  EXPECT_EQ(host_.notifications.received.size(), 1u) << "the command was announced before its start";
}

}  // namespace
