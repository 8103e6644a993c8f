// The media tests' application-data folder, set before the first test.
#include <gtest/gtest.h>

#include <memory>

#include "MediaTestKit.h"
#include "TestSupport.h"

namespace velmaristest {

namespace {

// Redirects the user's AppData shell folder to a temporary folder for the whole run, with
// UserDataRoot handing out the same path.
struct AppData : ::testing::Environment {
  void SetUp() override {
    folder = std::make_unique<zephtest::TempDir>();
    guard = std::make_unique<zephtest::RegValueGuard>(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", L"AppData");
    ASSERT_TRUE(guard->SetString(UserDataRoot()));
  }
  void TearDown() override {
    // The guard goes first, while the folder its value names still exists.
    guard.reset();
    folder.reset();
  }
  std::unique_ptr<zephtest::TempDir> folder;
  std::unique_ptr<zephtest::RegValueGuard> guard;
};
// googletest owns and deletes the object.
AppData* const g_appData = static_cast<AppData*>(::testing::AddGlobalTestEnvironment(new AppData));

}  // namespace

const std::wstring& UserDataRoot() {
  // Worked out once, so the first call must follow the folder's creation in SetUp.
  static const std::wstring root = [] {
    const std::wstring& path = g_appData->folder->Path();
    return path.substr(0, path.size() - 1);
  }();
  return root;
}

}  // namespace velmaristest
