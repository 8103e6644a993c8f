// Every test program of the library runs with "IniLocation" naming its own
// settings file and COM ready on the main thread; the per-user folders the
// library made are removed again when they are empty.
#include <gtest/gtest.h>

#include <objbase.h>

#include <memory>

#include "DataLibTestUtil.h"
#include "Settings.h"

namespace {

class DataLibEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    CoInitialize(nullptr);
    ini_ = std::make_unique<zephtest::RegValueGuard>(HKEY_LOCAL_MACHINE, datalib::kInstallKey,
                                                     datalib::kIniLocationValue);
    ASSERT_TRUE(ini_->SetString(datatest::SettingsPath()));
  }
  void TearDown() override {
    DeleteFileW(datatest::SettingsPath().c_str());
    ini_.reset();
    std::wstring folder = datalib::GetUserDevicesFolder();
    if (folder.empty()) return;
    for (const wchar_t* options : {L"Options.xml", L"\\Options.xml"}) DeleteFileW((folder + options).c_str());
    for (int level = 0; level < 3; ++level) {
      RemoveDirectoryW(folder.c_str());
      folder = folder.substr(0, folder.find_last_of(L'\\', folder.size() - 2) + 1);
    }
  }

 private:
  std::unique_ptr<zephtest::RegValueGuard> ini_;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new DataLibEnvironment);

}  // namespace
