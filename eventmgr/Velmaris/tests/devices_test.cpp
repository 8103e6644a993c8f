// The pointing device's and the keyboard's settings as the device receives
// them (exact records at the wrapper's test double), their resolution steps,
// wheel listeners, snapshot and save, and game mode over the event manager's
// device list.
#include <gtest/gtest.h>

#include <algorithm>

#include <windows.h>

#include <cstring>

#include "GameTestSupport.h"
#include "GuiApp.h"
#include "ModelFixture.h"
#include "Registry.h"

namespace {

using namespace velmaristest;
using Records = std::vector<std::vector<LONG>>;
using fakewrapper::TakeSent;

// The same number as the decimal Model="67108865" in ArriveDisplay's description, so the two have
// to be changed together.
constexpr LONG kDisplayModel = 0x4000001;

// The records of one function among those sent.
Records Only(const Records& sent, LONG function) {
  // The order of sending is kept, so a test can compare the sequence of one function and ignore
  // the records of others in between. Element 0 is the function number, and a record without
  // elements must not get here.
  Records out;
  for (const auto& r : sent)
    if (r[0] == function) out.push_back(r);
  return out;
}

// Devices come about in two ways here: Arrive and ArriveDisplay go through host_ and so through
// the event manager's device list, while Device() makes one that the tests reach through made_
// when they end it themselves.
class PointingDevices : public Model {
 protected:
  // A described mouse at handle 0x300, arrived through the event manager.
  IPointingDevice* Arrive(const std::string& params, DWORD handle = 0x300) {
    host_.ReleaseDescriptionDocuments();  // each test's own description
    // params goes unescaped into the Param element as attributes, so callers write complete
    // NAME="value" pairs separated by spaces.
    PutDescription(1, kModel,
                   "<Devices><Device Model=\"7342240\" Class=\"1\" DisplayName=\"M\" NumberOfButtons=\"4\"><Param " +
                       params + "/></Device></Devices>");
    QD_DEVICEINFO info = {};
    info.Size = QD_DEVICEINFO_SIZE_FULL;
    info.DUID = handle;
    info.Model = static_cast<QD_DEVICE_MODEL>(kModel);
    info.DeviceType = static_cast<QD_DEVICETYPE>(1);
    // The fake must know the handle before AddDevice runs, since the handle is all that AddDevice
    // is given.
    Fake().devices[handle] = info;
    // Null both when the event manager takes no device and when the device is no pointing device,
    // hence the ASSERT_TRUE(mouse) in the tests.
    IDevice* device = host_.AddDevice(handle);
    return device ? dynamic_cast<IPointingDevice*>(device) : nullptr;
  }
  // A display device whose parent is the mouse: the resolution indicator.
  void ArriveDisplay(DWORD parent) {
    PutDescription(4, kDisplayModel,
                   "<Devices><Device Model=\"67108865\" Class=\"4\" DisplayName=\"D\"/></Devices>");
    QD_DEVICEINFO info = {};
    info.Size = QD_DEVICEINFO_SIZE_FULL;
    info.DUID = 0x400;
    info.ParentDevice = parent;
    info.Model = static_cast<QD_DEVICE_MODEL>(kDisplayModel);
    info.DeviceType = static_cast<QD_DEVICETYPE>(4);
    Fake().devices[0x400] = info;
    // A failed ASSERT leaves only this helper. The calling test runs on and fails later at its
    // indicator records.
    ASSERT_TRUE(host_.AddDevice(0x400));
  }
};

// The values run from the highest down, so level 0 is 1600 and level 3 is 200. The string ends
// without a space, and whatever a test appends has to begin with one.
const char kFourPresets[] =
    "GameUseAdvanced=\"1\" GamingType=\"1\" GameModeResolutionNbPreset=\"4\" "
    "GameModeResolutionPresets=\"1600,800,400,200\"";

// Speed in and out of air mode, and the swap buttons of a described mouse
// at activation.
TEST_F(PointingDevices, ActivationSendsSpeedAccelerationAndSwapAirModeOnlyStores) {
  Fake().answers[0xD] = {1};
  host_.SetOptionBool(L"OSSwitchHasBeenSuggested", true);  // no suggestion at arrival
  IPointingDevice* mouse = Arrive("SpeedX=\"30\" SpeedY=\"30\" ACCELERATION=\"2\" ButtonSwapped=\"1\" SwapButtons=\"1,2\"");
  ASSERT_TRUE(mouse);
  // TakeSent also empties the log, so each later call shows just what was sent since the one
  // before.
  const Records sent = TakeSent();
  EXPECT_EQ(Only(sent, 0x1000001), (Records{{0x1000001, 30, 30}}));
  EXPECT_EQ(Only(sent, 0x1000003), (Records{{0x1000003, 2}}));
  // A swap takes two records, one for each direction: button 1 acts as 2, and button 2 as 1.
  EXPECT_EQ(Only(sent, 0x1000005), (Records{{0x1000005, 1, 2}, {0x1000005, 2, 1}}));
  EXPECT_TRUE(Only(sent, 0xE).empty()) << "the driver type stays";

  EXPECT_EQ(mouse->SetAirMode(true), 1);
  EXPECT_EQ(mouse->SetSpeed(60, 60), 1);
  EXPECT_EQ(TakeSent(), Records{}) << "air mode only stores";
  int x = 0, y = 0;
  // The 60 comes from the object, as the empty log on the next line shows: no query went to the
  // device.
  EXPECT_EQ(mouse->GetSpeed(x, y), 60);
  EXPECT_EQ(TakeSent(), Records{});
  EXPECT_EQ(mouse->SetAirSpeed(40, 40), 0) << "not air-capable";
  EXPECT_EQ(mouse->GetAirAcceleration(), -1);
  mouse->SetAirMode(false);
  // The 60 set in air mode does not reach the device even now. What goes out is the 30 of the
  // description.
  mouse->ApplyStoredSpeed();
  EXPECT_EQ(TakeSent(), (Records{{0x1000001, 30, 30}})) << "the saved pair";
}

TEST_F(PointingDevices, WithoutAUserInterfaceTheDriverTypeGoesOffAndNoPointerSettingsAreSent) {
  {
    CRegistry machine(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", false);
    ASSERT_EQ(machine.WriteStringValue(L"ShowUI", L"no"), 0);
  }
  IPointingDevice* mouse = Arrive("SpeedX=\"30\" ButtonSwapped=\"1\" SwapButtons=\"1,2\"");
  {
    CRegistry machine(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", false);
    // Removed before mouse is checked: a failed ASSERT returns from the test at once and would
    // leave "ShowUI" at "no" in the registry for the tests that follow.
    machine.DeleteValue(L"ShowUI");
  }
  ASSERT_TRUE(mouse);
  Records sent;
  // The records carry no device handle, so the target is read from the fake's control list before
  // TakeSent is called. The loop also passes when there is no such control; the check of function
  // 0xE below makes sure that there was one.
  for (const fakewrapper::Control& c : Fake().controls) {
    if (c.function == 0xE) {
      EXPECT_EQ(c.device, QD_GLOBAL_DUID);
    }
  }
  sent = TakeSent();
  EXPECT_EQ(Only(sent, 0xE), (Records{{0xE, 0, 0}}));
  EXPECT_TRUE(Only(sent, 0x1000001).empty());
  EXPECT_TRUE(Only(sent, 0x1000003).empty());
  EXPECT_TRUE(Only(sent, 0x1000005).empty());
}

// Four presets: the device's index 3 is level 0; the cycle's way; the
// indicator of the child display; the list reversed, -1 sent as 0.
TEST_F(PointingDevices, ResolutionStepsOverFourPresets) {
  Fake().answers[0x100001D] = {3};
  IPointingDevice* mouse = Arrive(kFourPresets);
  ASSERT_TRUE(mouse);
  ArriveDisplay(0x300);
  TakeSent();
  EXPECT_EQ(mouse->GetResolutionCount(), 4);
  // Only the query for the present index is sent. A step would have added a 0x100001E record with
  // the new index.
  mouse->IncreaseResolution();
  EXPECT_EQ(TakeSent(), (Records{{0x100001D, 0}})) << "level 0: nothing above";

  Fake().answers[0x100001D] = {0};  // level 3
  // Starting at level 3, the cycle climbs to 0, turns, goes down as far as 2 and turns again, so
  // level 3 is not visited a second time in these six steps. The indicator value depends on the
  // level alone: 1 gives 0x221 on the way up and on the way down.
  const struct {
    int level;
    LONG indicator;
  } steps[] = {{2, 0x121}, {1, 0x221}, {0, 0x211}, {1, 0x221}, {2, 0x121}, {1, 0x221}};
  for (const auto& step : steps) {
    Fake().controls.clear();
    mouse->CycleResolution();
    // The device counts from the lowest resolution and the object from the highest: level 2 of
    // four presets is index 1, the 400.
    const LONG index = 3 - step.level;
    const Records sent = TakeSent();
    EXPECT_EQ(Only(sent, 0x100001E), (Records{{0x100001E, index}})) << step.level;
    // The fake does not remember the index it was sent. The test answers for the device, and
    // without this line UpdateResolutionLevel would read the old index and show the old level.
    Fake().answers[0x100001D] = {index};
    mouse->UpdateResolutionLevel();
    EXPECT_EQ(Only(TakeSent(), 0x4000002), (Records{{0x4000002, 4, step.indicator, 0}})) << step.level;
    // -1 is no level, so a parameter that was not written cannot pass for level 0.
    int stored = -1;
    dynamic_cast<IDevice*>(mouse)->GetParamInt(L"GameResIndex", stored);
    EXPECT_EQ(stored, step.level);
  }

  // Index 1 is the 800. In the reversed list it is the third value, so 1600, -1, 400, 200 goes out
  // as 200, 400, 0, 1600.
  mouse->SetGameModePresetX(1, -1);
  mouse->SendResolutionListFromPresets();
  const Records list = TakeSent();
  ASSERT_EQ(list.size(), 1u);
  // 35 values of four bytes: the function, sixteen places for the first list from element 1,
  // sixteen for the second from element 17, then the count at 33 and a closing -1 at 34. The
  // second list shows the 0 too, although only SetGameModePresetX was called.
  ASSERT_EQ(list[0].size(), 35u) << "140 bytes";
  EXPECT_EQ(std::vector<LONG>(list[0].begin() + 1, list[0].begin() + 5), (std::vector<LONG>{200, 400, 0, 1600}));
  EXPECT_EQ(std::vector<LONG>(list[0].begin() + 17, list[0].begin() + 21), (std::vector<LONG>{200, 400, 0, 1600}));
  EXPECT_EQ(list[0][33], 4);
  EXPECT_EQ(list[0][34], -1);
}

TEST_F(PointingDevices, DpiModeAndItsDefaults) {
  Fake().answers[0x100001D] = {0};
  IPointingDevice* mouse =
      Arrive("DPISupported=\"1\" DPIResolutionPresets=\"800,1600\" DPIDefaultResolutionPresets=\"400,1200\" "
             "DPIIncreaseButtonNo=\"6\" DPIDecreaseButtonNo=\"7\" DPIResIndex=\"1\" GameModeButtonResUpWrap=\"1\" "
             "DefaultDPI=\"900\"");
  ASSERT_TRUE(mouse);
  TakeSent();
  // The expected list record for two presets. Unlike the game mode presets, these go out in the
  // order of the parameter: "800,1600" is sent as 800, 1600.
  auto dpiList = [](LONG a, LONG b) {
    std::vector<LONG> r(35, 0);
    r[0] = 0x100001C;
    r[1] = r[17] = a;
    r[2] = r[18] = b;
    r[33] = 2;
    r[34] = -1;
    return r;
  };
  // The list goes first, then the two button numbers with the wrap flag from
  // "GameModeButtonResUpWrap", then the index. The device answers index 0 while "DPIResIndex" is
  // 1, so 0x100001E is sent, followed by another query.
  mouse->SetDPIActive(true);
  // A query's record shows as sent, before the answer.
  EXPECT_EQ(TakeSent(), (Records{dpiList(800, 1600), {0x1000020, 6, 7, 1}, {0x100001D, 0}, {0x100001E, 1},
                                 {0x100001D, 0}}));
  Fake().answers[0x100001D] = {1};
  // Both button numbers go to 0 while the list and the wrap flag stay as they were. The device now
  // answers 1, the wanted index, so no 0x100001E follows.
  mouse->SetDPIActive(false);
  EXPECT_EQ(TakeSent(), (Records{dpiList(800, 1600), {0x1000020, 0, 0, 1}, {0x100001D, 0}})) << "index as the device's";
  // The button numbers 6 and 7 are sent again even though DPI mode was just switched off. The
  // index goes to 0 because the device still answers 1, and "DefaultDPI" comes last, after the
  // list and the index.
  mouse->ResetDPIToDefaults();
  EXPECT_EQ(TakeSent(), (Records{dpiList(400, 1200), {0x1000020, 6, 7, 1}, {0x100001D, 0}, {0x100001E, 0},
                                 {0x100001D, 0}, {0x100000F, 900, 0, 0}}));
  EXPECT_EQ(mouse->GetDPIPreset(1), 1200);
}

TEST_F(PointingDevices, MaximumReportRateFromTheCapability) {
  IDevice* device = Device(1, kModel);
  auto* mouse = dynamic_cast<IPointingDevice*>(device);
  // For 1, 2 and 8 the rate is 1000 divided by the value. 0x10 would give 62 that way, but the
  // result stays at 125, which is also the answer when the capability is missing.
  const struct {
    bool present;
    ULONG value;
    int rate;
  } cases[] = {{true, 1, 1000}, {true, 8, 125}, {true, 0x10, 125}, {true, 2, 500}, {false, 0, 125}};
  for (const auto& c : cases) {
    Fake().capabilities.clear();
    if (c.present) Fake().capabilities["REPORT_RATE"] = c.value;
    EXPECT_EQ(mouse->GetMaxReportRate(), c.rate) << c.value;
  }
  // A failing query is not passed on to the caller: GetReportRate falls back to 8.
  Fake().failures[0x1000014] = static_cast<QD_STATUS>(0x80000007);
  EXPECT_EQ(mouse->GetReportRate(), 8);
}

// The current listener alone gets the wheel; the last one's removal ends
// the registration at the driver, the next listener makes it again. A
// keyboard keeps its registration until the device goes.
ULONG First(ULONGLONG context, DeviceEventRecord*) { return *reinterpret_cast<int*>(context) += 1, 11; }
// Adding 100 here and 1 in First lets the sum tell which listener ran and how often, and the
// return value tells whose answer came back. The context is the address of the test's counter,
// which has to outlive the listener.
ULONG Second(ULONGLONG context, DeviceEventRecord*) { return *reinterpret_cast<int*>(context) += 100, 22; }

TEST_F(PointingDevices, WheelListeners) {
  for (LONG deviceClass : {1, 2}) {
    Fake().Clear();
    IDevice* device = Device(deviceClass, kModel);
    int hits = 0;
    const int first = device->AddWheelListener(&First, reinterpret_cast<ULONGLONG>(&hits));
    const int second = device->AddWheelListener(&Second, reinterpret_cast<ULONGLONG>(&hits));
    // Two listeners share one registration at the driver; the choice between them is made inside
    // the device.
    ASSERT_EQ(Fake().registrations.size(), 1u) << deviceClass;
    // A copy, because a later AddWheelListener can add to the vector and move its elements.
    const QD_EVENT_REGISTRATION wheel = Fake().registrations[0];
    EXPECT_EQ(static_cast<ULONG>(wheel.EventType), deviceClass == 1 ? 0x1000002u : 0x2000002u);
    EXPECT_EQ(wheel.Flags, 0x20002u);
    // Plays the driver: it calls the registered callback with the registered user data, also after
    // the mouse's registration has ended.
    auto raise = [&] {
      DeviceEventRecord event = {};
      return reinterpret_cast<DeviceEventCallback>(wheel.Callback)(wheel.UserData, &event);
    };
    EXPECT_EQ(raise(), 22u);
    EXPECT_TRUE(device->RemoveWheelListener(first)) << "not the current one";
    EXPECT_EQ(raise(), 22u);
    // Two calls of Second at 100 each. A single call of First would show as an odd number.
    EXPECT_EQ(hits, 200);
    EXPECT_FALSE(device->RemoveWheelListener(first)) << "no longer in the chain";
    EXPECT_FALSE(device->RemoveWheelListener(0));
    EXPECT_TRUE(device->RemoveWheelListener(second));
    // The keyboard is still registered at this point, so its callback really can arrive with no
    // listener left and has to answer 0 by itself.
    EXPECT_EQ(raise(), 0u) << "no current listener";
    EXPECT_EQ(Fake().unregistrations.size(), deviceClass == 1 ? 1u : 0u) << deviceClass;
    EXPECT_NE(device->AddWheelListener(&First, reinterpret_cast<ULONGLONG>(&hits)), 0);
    EXPECT_EQ(Fake().registrations.size(), deviceClass == 1 ? 2u : 1u) << deviceClass;
    // The device's end takes the registration with it: the driver would
    // call the freed listener stack.
    made_.erase(std::find(made_.begin(), made_.end(), device));
    // The device was taken out of made_ first, so that the fixture no longer holds a pointer to a
    // device released here.
    device->Release();
    ASSERT_FALSE(Fake().unregistrations.empty()) << deviceClass;
    // The handle has to be that of the latest registration: the mouse's second one, the keyboard's
    // only one.
    EXPECT_EQ(Fake().unregistrations.back(), Fake().registrations.back().hEventHandle) << deviceClass;
  }
}

// Edited, then cancelled: the device gets the saved settings back; saved,
// the lists are written as decimal values joined by commas.
TEST_F(PointingDevices, SnapshotRestoreAndListParameters) {
  Fake().answers[0xD] = {1};
  IPointingDevice* mouse = Arrive(std::string(kFourPresets) + " SpeedX=\"40\" SpeedY=\"40\" ACCELERATION=\"1\"");
  ASSERT_TRUE(mouse);
  IDevice* device = dynamic_cast<IDevice*>(mouse);
  TakeSent();
  mouse->SetSpeed(90, 90);
  mouse->SetAcceleration(3);
  mouse->SetGameModePresetX(3, 100);
  device->RestoreSettings();
  const Records sent = TakeSent();
  // The last record decides, because the edit to 90 was sent as well and stands before it.
  EXPECT_EQ(Only(sent, 0x1000001).back(), (std::vector<LONG>{0x1000001, 40, 40}));
  EXPECT_EQ(Only(sent, 0x1000003).back(), (std::vector<LONG>{0x1000003, 1}));
  mouse->SetGameModePresetX(2, 500);
  device->OnParamsSaving();
  Text text;
  device->GetParam(L"GameModeResolutionPresets", text);
  // 500 is the edit made after the cancel. The 100 at index 3 was set before it and is still
  // there: RestoreSettings brings speed and acceleration back, but not this preset.
  EXPECT_EQ(text, L"1600,800,500,100");
  int count = 0;
  device->GetParamInt(L"GameModeResolutionNbPreset", count);
  EXPECT_EQ(count, 4);
}

// Removal: "DefaultDPI" applied; no sleep settings while "GamePowerMode" is 0.
TEST_F(PointingDevices, RemovalAppliesTheDefaultResolutionAndSleepsOnlyWithAGamePowerMode) {
  // With 3 the record carries the 3 of "GamePowerMode", not the 1 of "OfficePowerMode". With 0
  // nothing is sent, although "OfficePowerMode" is set.
  for (int power : {0, 3}) {
    Fake().Clear();
    IPointingDevice* mouse = Arrive(std::string(kFourPresets) + " DefaultDPI=\"1200\" GamePowerMode=\"" +
                                    std::to_string(power) + "\" OfficePowerMode=\"1\"");
    ASSERT_TRUE(mouse);
    TakeSent();
    // mouse is not used from here on, since the removal ends the device behind it.
    host_.RemoveDevice(0x300);
    const Records sent = TakeSent();
    EXPECT_EQ(Only(sent, 0x100000F), (Records{{0x100000F, 1200, 0, 0}}));
    const Records sleep = power ? Records{{0x1000022, power}} : Records{};
    EXPECT_EQ(Only(sent, 0x1000022), sleep) << power;
  }
}

// ---------------------------------------------------------------------------
class Keyboards : public Model {};

TEST_F(Keyboards, LockKeysAreHeldOnce) {
  auto* keyboard = dynamic_cast<IKeyboardDevice*>(Device(2, kModel));
  // Enabling a key that was not disabled succeeds without touching the driver.
  EXPECT_EQ(keyboard->SetCapsLockKeyDisabled(false), 1);
  EXPECT_TRUE(Fake().registrations.empty());
  keyboard->SetCapsLockKeyDisabled(true);
  keyboard->SetCapsLockKeyDisabled(true);
  ASSERT_EQ(Fake().registrations.size(), 1u);
  EXPECT_EQ(static_cast<ULONG>(Fake().registrations[0].EventType), 0x2000000u);
  EXPECT_EQ(Fake().registrations[0].Param, 0x01070039u);
  EXPECT_EQ(Fake().registrations[0].Flags, 0x20000u);
  EXPECT_TRUE(keyboard->IsCapsLockKeyDisabled(false));
  // Disabling is a state and not a count: one call undoes the two above.
  keyboard->SetCapsLockKeyDisabled(false);
  EXPECT_EQ(Fake().unregistrations.size(), 1u);
}

TEST_F(Keyboards, IlluminationSequences) {
  Fake().capabilities["BACKLIGHT"] = 1;
  IDevice* device = Device(2, kModel);
  auto* keyboard = dynamic_cast<IKeyboardDevice*>(device);
  // Illumination and proximity detection start on.
  TakeSent();
  // In function 0x14, selector 3 carries the light and selector 4 the hand detection, the latter
  // reversed: 0 is on and 1 is off. Setting the light to 1 again therefore still sends {4, 1},
  // which ends the detection.
  keyboard->SetIlluminationSetting(1);
  EXPECT_EQ(TakeSent(), (Records{{0x14, 4, 1, 0}})) << "the same value with detection on";
  keyboard->SetIlluminationSetting(0);
  TakeSent();
  // The light was off, so it is switched on first with {3, 1} and the detection follows with {4,
  // 0}.
  EXPECT_EQ(keyboard->SetIlluminationProximityDetection(1), 0);
  EXPECT_EQ(TakeSent(), (Records{{0x14, 3, 1, 0}, {0x14, 4, 0, 0}}));
  keyboard->SetIlluminationTimeOut(60);
  EXPECT_EQ(TakeSent(), Records{}) << "unchanged";
  keyboard->SetIlluminationTimeOut(30);
  EXPECT_EQ(TakeSent(), (Records{{0x1B, 0, 30, 0}}));
  // A "BACKLIGHT" answer of 0 keeps the backlight.
  Fake().capabilities["BACKLIGHT"] = 0;
  device->InitializeDevice();
  EXPECT_TRUE(keyboard->HasBacklight());
  // Only the missing capability takes the backlight away. InitializeDevice asks anew, so the same
  // object can lose it.
  Fake().capabilities.clear();
  device->InitializeDevice();
  EXPECT_FALSE(keyboard->HasBacklight());
}

// The light off with hand detection on, a state no setter makes (hand
// detection switches the light on): a cancel puts it back as it was saved,
// without switching the light on.
TEST_F(Keyboards, CancelKeepsTheLightOffWithHandDetectionOn) {
  Fake().capabilities["BACKLIGHT"] = 1;
  IDevice* device = Device(2, kModel);
  auto* keyboard = dynamic_cast<IKeyboardDevice*>(device);
  // The parameters are written directly because the setters cannot produce this pair.
  // OnParamsLoaded then takes them into the object, and SaveSettings makes them the state that a
  // cancel returns to.
  device->SetParam(L"IlluminationSetting", L"0");
  device->SetParam(L"IlluminationProximityDetection", L"1");
  device->OnParamsLoaded();
  device->InitializeDevice();
  device->SaveSettings();
  TakeSent();
  device->RestoreSettings();
  EXPECT_EQ(Only(TakeSent(), 0x14), Records{}) << "nothing changed, nothing sent";
  EXPECT_EQ(keyboard->GetIlluminationSetting(), 0);
  EXPECT_EQ(keyboard->GetIlluminationProximityDetection(), 1);

  // Edited to "on when typing starts", cancelled: light off, then hand
  // detection on.
  keyboard->SetIlluminationSetting(1);
  TakeSent();
  device->RestoreSettings();
  // {3, 0} before {4, 0}. Going through the setter for the detection would have sent {3, 1} and
  // left the light on.
  EXPECT_EQ(Only(TakeSent(), 0x14), (Records{{0x14, 3, 0, 0}, {0x14, 4, 0, 0}}));
  EXPECT_EQ(keyboard->GetIlluminationSetting(), 0);
  EXPECT_EQ(keyboard->GetIlluminationProximityDetection(), 1);
}

// The low-battery level goes to the device at a commit; a cancel puts the
// last commit's level back, in the object and its parameter, so that the
// next commit sends nothing for it.
TEST_F(Keyboards, CancelPutsTheCommittedLowBatteryLevelBack) {
  IDevice* device = Device(2, kModel);
  device->SetLowBatteryLevel(20);
  TakeSent();
  device->SaveSettings();
  // SetLowBatteryLevel alone leaves the sending to SaveSettings; the level is the sixth value,
  // here 20.
  EXPECT_EQ(Only(TakeSent(), 16), (Records{{16, 1, 0, 0, 1, 20, 0}}));
  device->SetLowBatteryLevel(10);
  device->RestoreSettings();
  EXPECT_EQ(device->GetLowBatteryLevel(), 20);
  int stored = 0;
  device->GetParamInt(L"LowBatPercentLevel", stored);
  EXPECT_EQ(stored, 20);
  TakeSent();
  // Had the cancel left the 10 in the object or in the parameter, this commit would have a
  // difference to send.
  device->SaveSettings();
  EXPECT_EQ(Only(TakeSent(), 16), Records{});
  // A commit after the edit keeps it: a later cancel leaves it.
  device->SetLowBatteryLevel(30);
  device->SaveSettings();
  device->RestoreSettings();
  EXPECT_EQ(device->GetLowBatteryLevel(), 30);
}

TEST_F(Keyboards, InversionWithoutTheCapability) {
  IDevice* device = Device(2, kModel);
  device->SetParamBool(L"FnKeyInverted", true);
  device->OnParamsLoaded();
  TakeSent();
  device->ActivateDevice();
  EXPECT_EQ(Only(TakeSent(), 0x200000A), (Records{{0x200000A, 0, 1}})) << "only the snapshot's";
  // With the capability, activation sends the inversion itself besides the snapshot's record, so
  // the same record appears twice.
  Fake().capabilities["FNKEYINVERSE"] = 1;
  device->ActivateDevice();
  EXPECT_EQ(Only(TakeSent(), 0x200000A), (Records{{0x200000A, 0, 1}, {0x200000A, 0, 1}}));
  // Emptied before the release, so that the fixture does not keep the pointer to the released
  // device.
  made_.clear();
  device->Release();
  EXPECT_EQ(Only(TakeSent(), 0x200000A), (Records{{0x200000A, 0, 0}})) << "removal turns it off";
}

// ---------------------------------------------------------------------------
// Game mode and arrival suggestions over the event manager.
TEST_F(PointingDevices, GameModeTakesOverParticipatingMiceAndGivesBack) {
  Fake().answers[0xD] = {1};
  IPointingDevice* mouse =
      Arrive(std::string(kFourPresets) +
             " GameParticipate=\"1\" GameModeKeepSpeed=\"0\" GameModeKeepAcceleration=\"0\" GameModeKeepRightLeft=\"0\""
             " SpeedX=\"80\" SpeedY=\"80\" ACCELERATION=\"2\" ButtonSwapped=\"1\" SwapButtons=\"1,2\""
             " GameModeButtonResUp=\"4\" GameModeButtonResDown=\"5\"");
  ASSERT_TRUE(mouse);
  host_.SetGameWindow(reinterpret_cast<HWND>(0x5678));
  // OpenEventW opens an existing event and creates none, so this also shows that the event is
  // there before game mode is entered. SYNCHRONIZE is enough for waiting on it.
  HANDLE detected = OpenEventW(SYNCHRONIZE, FALSE, L"VelmarisGameDetectedEvent");
  ASSERT_TRUE(detected);
  host_.SetOptionBool(L"GameModeEnabledSetting", true);
  TakeSent();
  // Drops the registrations made at arrival, so that indices 0 and 1 below are those of game mode.
  Fake().registrations.clear();
  host_.EnterGameMode();
  EXPECT_EQ(WaitForSingleObject(detected, 0), WAIT_OBJECT_0);
  Records sent = TakeSent();
  // The "Keep" parameters at 0 let game mode replace the user's settings: speed 80 becomes 50,
  // acceleration 2 becomes 0, and the swapped buttons are mapped to themselves.
  EXPECT_EQ(Only(sent, 0x1000001), (Records{{0x1000001, 50, 50}}));
  EXPECT_EQ(Only(sent, 0x1000003), (Records{{0x1000003, 0}}));
  EXPECT_EQ(Only(sent, 0x1000005), (Records{{0x1000005, 1, 1}, {0x1000005, 2, 2}}));
  EXPECT_EQ(Only(sent, 0x1000020), (Records{{0x1000020, 4, 5, 0}}));
  ASSERT_EQ(Fake().registrations.size(), 2u);
  EXPECT_EQ(Fake().registrations[0].Message, 0x061Cu);
  // The low word is the button, 4 from "GameModeButtonResUp", and the high word is the state, here
  // 2.
  EXPECT_EQ(Fake().registrations[0].Param, 0x00020004u);
  EXPECT_EQ(Fake().registrations[1].Message, 0x061Du);
  EXPECT_EQ(Fake().registrations[1].hWnd, reinterpret_cast<HWND>(0x5678));

  host_.LeaveGameMode();
  EXPECT_EQ(WaitForSingleObject(detected, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  sent = TakeSent();
  EXPECT_EQ(Only(sent, 0x1000001), (Records{{0x1000001, 80, 80}}));
  EXPECT_EQ(Only(sent, 0x1000003), (Records{{0x1000003, 2}}));
  EXPECT_EQ(Only(sent, 0x1000005), (Records{{0x1000005, 1, 2}, {0x1000005, 2, 1}}));
  EXPECT_EQ(Only(sent, 0x1000020), (Records{{0x1000020, 0, 0, 0}}));
  EXPECT_EQ(Fake().unregistrations.size(), 2u);
  CloseHandle(detected);

  // Kept settings stay; without game mode enabled only the event moves.
  host_.SetOptionBool(L"GameModeEnabledSetting", false);
  host_.EnterGameMode();
  EXPECT_EQ(TakeSent(), Records{});
  host_.LeaveGameMode();
}

TEST_F(PointingDevices, ArrivalSuggestions) {
  // Three stored options and two description flags go in; the driver type, the acceleration and
  // the option afterwards come out. "suggest OS" and "not Velmaris" end alike: type 0,
  // acceleration off and the option written as "1". In "already" that "1" is there beforehand, so
  // the description's suggestion has no effect: no type is sent and the acceleration stays at 2.
  struct Case {
    const char* name;
    const wchar_t* osSuggested;  // null: the option is not there
    const wchar_t* useVelmaris;
    const wchar_t* coHabitation;
    bool suggestOs, suggestGameMode;
    Records driverType;  // function 14 as sent
    bool accelerationOff;
    const wchar_t* osAfter;
  } cases[] = {
      {"suggest OS", nullptr, nullptr, nullptr, true, false, {{0xE, 0, 0}}, true, L"1"},
      {"use Velmaris", nullptr, L"1", L"1", false, false, {{0xE, 2, 0}}, false, nullptr},
      {"not Velmaris", nullptr, L"0", L"0", false, false, {{0xE, 0, 0}}, true, L"1"},
      {"no option", nullptr, nullptr, nullptr, false, true, {{0xE, 2, 0}}, false, nullptr},
      {"already", L"1", nullptr, nullptr, true, true, {}, false, L"1"},
  };
  host_.CommitOptions();  // none: each case starts from no options
  for (const Case& c : cases) {
    // The previous case's device goes before the options are rolled back and the fake is cleared,
    // so what its removal sends does not count for this case. Clear drops the answers too, which
    // is why 0xD is set again.
    host_.ReleaseModel();
    host_.RollbackOptions();
    Fake().Clear();
    Fake().answers[0xD] = {1};
    if (c.osSuggested) host_.SetOptionText(L"OSSwitchHasBeenSuggested", c.osSuggested);
    if (c.useVelmaris) host_.SetOptionText(L"GameModeSpeedUseVelmaris", c.useVelmaris);
    if (c.coHabitation) host_.SetOptionText(L"CursorCoHabitation", c.coHabitation);
    std::string params = "ACCELERATION=\"2\" GameModeButtonAddGame=\"3\"";
    if (c.suggestOs) params += " GameDeviceSuggestOS=\"1\"";
    if (c.suggestGameMode) params += " GameDeviceSuggestGameMode=\"1\"";
    Fake().registrations.clear();
    ASSERT_TRUE(Arrive(params)) << c.name;
    const Records sent = TakeSent();
    EXPECT_EQ(Only(sent, 0xE), c.driverType) << c.name;
    const Records acceleration = Only(sent, 0x1000003);
    ASSERT_FALSE(acceleration.empty()) << c.name;
    // Activation may send the described 2 first, so the last record is the one that holds.
    EXPECT_EQ(acceleration.back()[1], c.accelerationOff ? 0 : 2) << c.name;
    Text os;
    EXPECT_EQ(host_.GetOptionText(L"OSSwitchHasBeenSuggested", os, false), c.osAfter != nullptr) << c.name;
    if (c.osAfter) {
      EXPECT_EQ(os, c.osAfter) << c.name;
    }
    EXPECT_EQ(host_.IsGameModeEnabled(), c.suggestGameMode) << c.name;
    bool addGame = false;
    for (const QD_EVENT_REGISTRATION& r : Fake().registrations)
      if (r.Message == 0x061E && r.Param == 0x00030003u) addGame = true;
    EXPECT_TRUE(addGame) << c.name << ": the add-game button, state 3";
  }
  // Game mode is switched on once: a second mouse that suggests it leaves a
  // switched-off game mode off.
  host_.SetOptionBool(L"GameModeEnabledSetting", false);
  host_.ReleaseModel();
  ASSERT_TRUE(Arrive("GameDeviceSuggestGameMode=\"1\""));
  EXPECT_FALSE(host_.IsGameModeEnabled());
}

// The real game manager: a listed game brought to the front makes it post
// 1563, which enters game mode; the program in front is added to the
// user's list file; the hook goes with the switch.
TEST_F(PointingDevices, GameModeWithTheRealGameManager) {
  LoadLibraryW(L"afxlite.dll");  // the notification window's class stays registered for the program
  gametest::GameFolders folders;
  ASSERT_TRUE(folders.WriteUserFile(gametest::ListXml({{"Race", {"RACE.EXE"}}})));
  ASSERT_TRUE(zephtest::WriteFileBytes(folders.DefaultFile(), gametest::ListXml({})));
  Fake().answers[0xD] = {1};
  host_.SetOptionBool(L"OSSwitchHasBeenSuggested", true);
  IPointingDevice* mouse = Arrive("GameParticipate=\"1\" GameModeKeepSpeed=\"0\" SpeedX=\"80\" SpeedY=\"80\"");
  ASSERT_TRUE(mouse);
  // A message-only window is enough, as the game manager only needs a handle to post to.
  HWND window = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  host_.SetGameWindow(window);
  host_.LoadGameSupport();
  IGameManager* manager = host_.GameManagerOrNull();
  ASSERT_TRUE(manager) << "GameAssist.dll by its bare name";
  manager->Initialize(window);
  EXPECT_TRUE(host_.SetGameModeEnabled(true));
  TakeSent();
  // The main window's part: 1563 with 1 enters game mode.
  auto waitForState = [&](WPARAM state) {
    return zephtest::WaitFor([&] {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.hwnd == window && msg.message == 0x061B) {
          if (msg.wParam)
            host_.EnterGameMode();
          else
            host_.LeaveGameMode();
          if (msg.wParam == state) return true;
        } else {
          DispatchMessageW(&msg);
        }
      }
      return false;
    });
  };
  zephtest::GuiApp race;
  ASSERT_TRUE(race.Start(L"race.exe", {L"--raise-foreground"}));
  ASSERT_TRUE(waitForState(1));
  EXPECT_EQ(Only(TakeSent(), 0x1000001), (Records{{0x1000001, 50, 50}}));
  // race has not been closed: losing the foreground is enough to leave game mode.
  zephtest::GuiApp other;
  ASSERT_TRUE(other.Start(L"zephguiapp.exe", {L"--raise-foreground"}));
  ASSERT_TRUE(waitForState(0));
  EXPECT_EQ(Only(TakeSent(), 0x1000001), (Records{{0x1000001, 80, 80}}));
  // Called while the second program is in front, which makes it the one that is added.
  host_.NotifyGameModule();
  EXPECT_TRUE(host_.SetGameModeEnabled(false));
  host_.UnloadGameSupport();
  // The new entry has the upper-case program name both as its title and as its file, and the
  // "Race" entry stays before it.
  EXPECT_EQ(zephtest::ReadFileBytes(folders.UserFile()),
            gametest::ListXml({{"Race", {"RACE.EXE"}}, {"ZEPHGUIAPP.EXE", {"ZEPHGUIAPP.EXE"}}}));
  DestroyWindow(window);
}

}  // namespace
