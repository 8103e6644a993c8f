// ZEPHHID.dll loaded by name in this process with a stand-in DevMgrApi: the
// kinds' exports, module control, and the manager's nine instance slots.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "DevMgrApi.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "QdFunctions.h"
#include "TestSupport.h"
#include "UmdContract.h"

namespace {

const char* const kPrefixes[] = {"HidCc", "HidKeyboard", "HidMouse", "HidNav", "HidOther", "HidPower"};
const char* const kExports[] = {"MainInit",      "MainExit",        "Control",       "EvaluateEventCompatibility",
                                "RegisterEvent", "UnregisterEvent", "DeviceControl", "DeviceCleanup"};

void RemoveNothing(PFN_DEVICE_LIST_CALLBACK, ULONG_PTR, void*, ULONG, DWORD) {}

class HidModule : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW((zephtest::ProductDir() + L"ZEPHHID.dll").c_str());
    ASSERT_NE(module_, nullptr) << GetLastError();
    api_.pMainShare = reinterpret_cast<tMainShare*>(share_.data());
    api_.pGbl = reinterpret_cast<tGlobalData*>(gbl_.data());
    api_.pMain = reinterpret_cast<tMainData*>(main_.data());
    api_.DeviceParseListRemoveUmd = RemoveNothing;
    reinterpret_cast<tGlobalData*>(gbl_.data())->ulProcessType = PROCESS_MAIN;
  }
  // The library stays loaded: instances whose kind started again hold
  // threads in it until the process ends.
  void TearDown() override {
    for (auto* exit : started_) exit(0, 0);
  }
  template <typename T>
  T Bind(const char* prefix, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module_, (std::string(prefix) + name).c_str())));
  }

  HMODULE module_ = nullptr;
  std::vector<BYTE> share_ = std::vector<BYTE>(sizeof(tMainShare)), gbl_ = std::vector<BYTE>(sizeof(tGlobalData)),
                    main_ = std::vector<BYTE>(sizeof(tMainData));
  DevMgrApi api_ = {};
  std::vector<PFN_UMD_MAIN_EXIT> started_;
};

TEST_F(HidModule, EveryKindExportsItsEightEntriesAndNoDeviceStop) {
  for (const char* prefix : kPrefixes) {
    for (const char* name : kExports) EXPECT_NE(Bind<void*>(prefix, name), nullptr) << prefix << name;
    EXPECT_EQ(Bind<void*>(prefix, "DeviceStop"), nullptr) << prefix;
  }
}

TEST_F(HidModule, ControlZeroGivesVersionZeroOneAndAnUnknownCodeFalseForEveryKind) {
  for (const char* prefix : kPrefixes) {
    auto control = Bind<PFN_UMD_CONTROL>(prefix, "Control");
    ULONG version[2] = {7, 7};
    EXPECT_TRUE(control(QD_API_GET_VERSION, version, 0, 0)) << prefix;
    EXPECT_EQ(version[0], 0u);
    EXPECT_EQ(version[1], 1u);
    EXPECT_TRUE(control(QD_API_SUSPEND, nullptr, 0, 0)) << prefix;
    EXPECT_FALSE(control(99, nullptr, 0, 0)) << prefix;
    EXPECT_FALSE(control(QD_API_DRIVER_VERSION, nullptr, 0, 0)) << prefix;
  }
}

TEST_F(HidModule, AMissingRecordOrMemberFailsTheStart) {
  auto init = Bind<PFN_UMD_MAIN_INIT>("HidMouse", "MainInit");
  EXPECT_FALSE(init(nullptr, 0, 0));
  DevMgrApi partial = api_;
  partial.pMain = nullptr;
  EXPECT_FALSE(init(&partial, 0, 0));
}

// Nine instances per library: the tenth start fails, and a slot freed by
// a kind's exit is taken again.
TEST_F(HidModule, NineInstancesStartATenthFailsAndAFreedSlotIsTakenAgain) {
  for (int i = 0; i < 9; ++i) {
    const char* prefix = kPrefixes[i % 6];
    ASSERT_TRUE(Bind<PFN_UMD_MAIN_INIT>(prefix, "MainInit")(&api_, 0, 0)) << i;
    if (i >= 6) continue;  // one exit per kind: it ends the kind's last instance
    started_.push_back(Bind<PFN_UMD_MAIN_EXIT>(prefix, "MainExit"));
  }
  EXPECT_FALSE(Bind<PFN_UMD_MAIN_INIT>("HidPower", "MainInit")(&api_, 0, 0)) << "a tenth instance";
  // HidCc's last instance (its seventh start) ends; its slot is free again.
  EXPECT_TRUE(Bind<PFN_UMD_MAIN_EXIT>("HidCc", "MainExit")(0, 0));
  EXPECT_TRUE(Bind<PFN_UMD_MAIN_INIT>("HidPower", "MainInit")(&api_, 0, 0));
  EXPECT_FALSE(Bind<PFN_UMD_MAIN_INIT>("HidOther", "MainInit")(&api_, 0, 0));
}

// The device functions every kind answers without a driver: a write does
// nothing, anything else unknown is not served. Without a device the mouse
// kind refuses both registration calls, the key and wheel kinds a
// registration as not theirs and a withdrawal as an internal error; the
// power kind only asserts and succeeds.
TEST_F(HidModule, AWriteSucceedsAndAFunctionNoKindServesIsInvalid) {
  for (const char* prefix : kPrefixes) {
    auto control = Bind<PFN_UMD_DEVICE_CONTROL>(prefix, "DeviceControl");
    ULONG size = 5;
    EXPECT_EQ(control(nullptr, QD_DEVICE_WRITE, nullptr, &size, QD_PHASE_EXECUTE, nullptr), QD_SUCCESS) << prefix;
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(control(nullptr, QD_GET_REGISTER, nullptr, &size, QD_PHASE_EXECUTE, nullptr), QD_INVALID_FUNCTION);
    const std::string kind = prefix;
    const bool keys = kind == "HidCc" || kind == "HidKeyboard" || kind == "HidOther" || kind == "HidNav";
    const QD_STATUS registration = kind == "HidMouse" ? QD_INTERNAL_ERROR
                                   : keys             ? QD_INVALID_EVENT
                                                      : QD_SUCCESS;
    const QD_STATUS withdrawal = kind == "HidMouse" || keys ? QD_INTERNAL_ERROR : QD_SUCCESS;
    EXPECT_EQ(Bind<PFN_UMD_REGISTER_EVENT>(prefix, "RegisterEvent")(nullptr, nullptr, 0), registration) << prefix;
    EXPECT_EQ(Bind<PFN_UMD_UNREGISTER_EVENT>(prefix, "UnregisterEvent")(nullptr, nullptr, 0), withdrawal) << prefix;
  }
}

}  // namespace
