// The gtest fixture of the driver layer's end-to-end tests, over the
// harness of E2eHarness.h.
#pragma once

#include <gtest/gtest.h>

#include "E2eHarness.h"

namespace zephtest::e2e {

// The fixture of the end-to-end tests: the install folder with the trace
// log and a clean registry, the clients it starts, the main process the
// first one started and its debugging module; the tear-down lets every
// client go and waits for the main process to end with the last.
class DriverE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(SharedMemoryExists()) << "another process still holds QD_ZEPH_SharedGblMem";
    ASSERT_TRUE(install_.ok());
    ASSERT_TRUE(trace_.Apply(install_.TraceLog()));
    ASSERT_TRUE(zephFlags_.Delete());
  }
  void TearDown() override {
    debug_.Close();
    for (auto& client : clients_) client->Quit();
    clients_.clear();
    if (main_.Attached() && main_.Running()) {
      if (HWND window = main_.Window()) PostMessageA(window, WM_CLOSE, 0, 0);
      EXPECT_TRUE(main_.WaitExit().has_value()) << "the main process outlived its clients";
    }
    main_.Forget();
  }

  // A client program that has loaded the library and opened it.
  Client& OpenClient() {
    clients_.push_back(std::make_unique<Client>());
    Client& client = *clients_.back();
    EXPECT_TRUE(client.Start(install_)) << "the client program did not start";
    EXPECT_EQ(client.LoadAndOpen(), "") << install_.Trace();
    return client;
  }
  // The main process the first client started, and its debugging module.
  ::testing::AssertionResult AttachMain() {
    if (!main_.Attach()) return ::testing::AssertionFailure() << "no running main process\n" << install_.Trace();
    if (!debug_.Connect(main_.Pid()))
      return ::testing::AssertionFailure() << "no control pipe of ZEPHDBG\n" << install_.Trace();
    return ::testing::AssertionSuccess();
  }
  bool StillServing() { return main_.Running() && main_.Share()->lMainProcessState == QD_MAINPROC_RUNNING; }

  Install install_;
  TraceSettings trace_;
  RegValueGuard zephFlags_{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
  // A mouse's start applies the stored driver type, which may make the
  // prefix's pointer settings neutral and record that it did.
  RegValueGuard driverType_{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  RegValueGuard settingsCleared_{HKEY_CURRENT_USER, kZephKey, L"MouseSettingsCleared"};
  // Keyboards' starts spread and save the F-Lock state.
  RegValueGuard fmode_{HKEY_CURRENT_USER, kZephKey, L"FMode"};
  RegValueGuard pointerGuards_[5] = {{HKEY_CURRENT_USER, L"Control Panel\\Mouse", L"MouseSensitivity"},
                                     {HKEY_CURRENT_USER, L"Control Panel\\Mouse", L"MouseSpeed"},
                                     {HKEY_CURRENT_USER, L"Control Panel\\Mouse", L"MouseThreshold1"},
                                     {HKEY_CURRENT_USER, L"Control Panel\\Mouse", L"MouseThreshold2"},
                                     {HKEY_CURRENT_USER, L"Control Panel\\Mouse", L"SwapMouseButtons"}};
  MainProcess main_;
  DebugModule debug_;
  std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace zephtest::e2e
