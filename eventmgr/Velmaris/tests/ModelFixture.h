// The model's fixture: a configuration of the test's own, the action
// library and the recording plug-in loaded, descriptions found by the
// device-file library under a root of the test's own, the user's file, and
// device objects made from driver records.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "DeviceClasses.h"
#include "EventMgr.h"
#include "FakeWrapper.h"
#include "TestSupport.h"

namespace velmaristest {

using namespace velmaris;
using fakewrapper::Fake;

inline constexpr LONG kModel = 0x7008A0;  // 7342240

// "Mine" holds the one handler, of class Recorder, while "Blank" is a set without handlers; SetUp
// writes this text to default.xml.
inline const char kConfiguration[] =
    "<Configuration><HandlerSetGroups/><HandlerSets>"
    "<HandlerSet Name=\"Blank\"/>"
    "<HandlerSet Name=\"Mine\"><Handler Class=\"Recorder\"/></HandlerSet>"
    "</HandlerSets></Configuration>";

// Indexed by class number without a range check, so callers must pass 0 to 5: 3 gives "Receiver",
// 0 an empty name.
inline const wchar_t* ClassFolder(LONG deviceClass) {
  static const wchar_t* const kFolders[] = {L"", L"PointingDevice", L"Keyboard", L"Receiver", L"Display", L"Audio"};
  return kFolders[deviceClass];
}

class Model : public ::testing::Test {
 protected:
  // The fake's state is shared by all tests of the process, so it is emptied first. A derived
  // fixture calls this before its own set-up, since host_ has no configuration until then.
  void SetUp() override {
    Fake().Clear();
    ASSERT_TRUE(root_.SetString(temp_.Path() + L"root"));
    ASSERT_TRUE(zephtest::WriteFileBytes(temp_.Path() + L"default.xml", kConfiguration));
    ASSERT_TRUE(host_.GetXMLParser()->SetCustomizationFile((temp_.Path() + L"default.xml").c_str(), nullptr));
    // Read only here: a fixture that wants the library left out must clear the flag before SetUp
    // runs, for instance in its constructor.
    if (withActionHub_) {
      ASSERT_TRUE(host_.LoadMacroDll(L"ActionHub"));
    }
    ASSERT_TRUE(host_.LoadMacroDll(L"hubtest_plugin"));
  }
  // Drops the references taken by Device(); devices made through host_.AddDevice are not in made_.
  void TearDown() override {
    host_.ReleaseModel();
    for (IDevice* device : made_) device->Release();
  }
  // A model's description (file "<model>.xml", or the OEM's "<model>_oem.xml").
  void PutDescription(LONG deviceClass, LONG model, const std::string& xml, const wchar_t* suffix = L"") {
    std::wstring folder = temp_.Path() + L"root";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring hex = HexModel(model).c_str();
    // CreateDirectoryW makes one level per call, hence the walk: class 1 gives root, Devices,
    // PointingDevice, then the model's folder. Its result is ignored because folders may exist
    // from an earlier call; a missing one shows when the file is written.
    for (const std::wstring& part : {std::wstring(L"\\Devices"), L"\\" + std::wstring(ClassFolder(deviceClass)), L"\\" + hex}) {
      folder += part;
      CreateDirectoryW(folder.c_str(), nullptr);
    }
    ASSERT_TRUE(zephtest::WriteFileBytes(folder + L"\\" + hex + suffix + L".xml", xml));
  }
  void PutUserFile(const std::string& xml) {
    const std::wstring path = temp_.Path() + L"user.xml";
    ASSERT_TRUE(zephtest::WriteFileBytes(path, xml));
    ASSERT_TRUE(host_.UserDocument().SetCustomizationFile(path.c_str(), nullptr));
  }
  // The fixture keeps the reference and releases it in TearDown, so tests must not. The fake
  // driver is not told of the device; ReportDevice does that.
  IDevice* Device(LONG deviceClass, LONG model, DWORD handle = 0x100) {
    QD_DEVICEINFO info = {};
    info.Size = QD_DEVICEINFO_SIZE_FULL;
    info.DUID = handle;
    info.Model = static_cast<QD_DEVICE_MODEL>(model);
    info.DeviceType = static_cast<QD_DEVICETYPE>(deviceClass);
    IDevice* device = CreateDeviceFromInfo(&host_, info);
    made_.push_back(device);
    return device;
  }
  // What the driver reports of a device with this handle.
  static void ReportDevice(DeviceHandle handle, LONG deviceClass, LONG model, DeviceHandle parent = 0) {
    QD_DEVICEINFO info = {};
    info.Size = QD_DEVICEINFO_SIZE_FULL;
    info.DUID = handle;
    info.ParentDevice = parent;
    info.Model = static_cast<QD_DEVICE_MODEL>(model);
    info.DeviceType = static_cast<QD_DEVICETYPE>(deviceClass);
    // A second report for the same handle replaces the first.
    Fake().devices[handle] = info;
  }
  static std::vector<int> ButtonNumbers(IDevice* device) {
    std::vector<int> numbers;
    // Ends at the first null button, so the numbers come in index order.
    for (int i = 0; IButton* button = device->GetButton(i); ++i) numbers.push_back(button->GetNumber());
    return numbers;
  }

  bool withActionHub_ = true;  // its classes answer before the plug-in's
  zephtest::TempDir temp_;
  zephtest::RegValueGuard root_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\PackUnpacker", L"Root"};
  // Declared after temp_ and root_, so it is destroyed before them.
  CEventMgr host_;
  std::vector<IDevice*> made_;
};

}  // namespace velmaristest
