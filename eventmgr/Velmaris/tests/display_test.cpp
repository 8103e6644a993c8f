// Display devices over the wrapper's test double: the records their
// settings send, the choice of display-state manager by display name, the
// LED lamps' blinking and lamp actions, and the media keypad's screens,
// lamps, queues and alert. The lamps' and the greeting's waits run at a
// tenth ("WaitScalePercent" 10).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "DisplayStateMgrBase.h"
#include "HubTestPlugin.h"
#include "LEDDisplayStateMgr.h"
#include "MainWnd.h"
#include "Marker.h"
#include "OrnXML.h"
#include "ProcAddress.h"
#include "ModelFixture.h"
#include "RegTree.h"
#include "TablixDisplayStateMgr.h"

namespace {

using namespace velmaristest;
using fakewrapper::Control;
using fakewrapper::TakeControls;
using fakewrapper::TakeSent;
using Records = std::vector<std::vector<LONG>>;

// Brings display devices to life through the event manager and checks the control records that
// reach the wrapper's double, by value, order and time. A test stages a description and device
// information, lets the device arrive, sends it settings or notifications and takes the recorded
// calls. Taking empties the double, so a check sees what was sent since the last taking. Calls
// from worker threads and timers come late; tests that need them wait in Collect(), which also
// pumps this thread's messages. Values() turns a call into numbers with the function code first,
// the form the expectations are written in.
constexpr LONG kDisplayModel = 0x4000001;
constexpr LONG kControl = 0x4000002, kLines = 0x4000001, kMode = 0x4000000, kTime = 0x4000004;
constexpr LONG kLocal = 0x4000003, kTimeFormat = 0x4000005, kCalc = 0x4000008, kTemperature = 0x4000009;

// The scale is read once per process, before the first wait.
struct Scale : ::testing::Environment {
  // Writes under HKEY_LOCAL_MACHINE, which needs elevated rights; a refused write fails the
  // assert. With 10 per cent a wait of 10 s takes about 1 s, the figure the timing checks below
  // start from.
  void SetUp() override {
    guard = std::make_unique<zephtest::RegValueGuard>(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris",
                                                      L"WaitScalePercent");
    ASSERT_TRUE(guard->SetDword(10));
  }
  void TearDown() override { guard.reset(); }
  std::unique_ptr<zephtest::RegValueGuard> guard;
};
// Registered while statics are set up, so it is in place before the first test. GoogleTest owns
// the object and deletes it; nothing here may.
const auto* const g_scale = ::testing::AddGlobalTestEnvironment(new Scale);

// The record's own first number is overwritten with the function code. A record of 16 bytes gives
// 4 values; an empty one still gives 1, so that values[0] exists. Bytes that do not fill a whole
// LONG at the end are left out.
std::vector<LONG> Values(const Control& call) {
  std::vector<LONG> values(call.record.size() / 4 + (call.record.empty() ? 1 : 0));
  memcpy(values.data(), call.record.data(), call.record.size() / 4 * 4);
  values[0] = static_cast<LONG>(call.function);
  return values;
}

Records Only(const Records& sent, LONG function) {
  Records out;
  for (const auto& r : sent)
    if (r[0] == function) out.push_back(r);
  return out;
}

// The export is looked up once, at the first call, so the plug-in has to be loaded by then. The
// reference is to the plug-in's own log, which lets SetUp clear it.
std::vector<std::wstring>& PluginLog() {
  static auto log = BindExport<HubTestLogFn>(GetModuleHandleW(L"hubtest_plugin.dll"), "HubTest_Log");
  return *log();
}

class Displays : public Model {
 protected:
  // Set in the constructor, so that it holds before Model::SetUp runs.
  Displays() { withActionHub_ = false; }
  void SetUp() override {
    Model::SetUp();
    // Without this capability the LED manager does not attach, as ManagerByDisplayName shows.
    Fake().capabilities["ICONS"] = 3;
    PluginLog().clear();
  }
  // A display device of the name at the handle, arrived through the event
  // manager; extra are attributes of its description's Param element.
  IDisplayDevice* Arrive(const std::string& name, const std::string& extra = "", DWORD handle = 0x400) {
    // The displays here share one model number, so documents read for an earlier display must be
    // let go before its description is replaced. The 67108865 in the text is kDisplayModel in
    // decimal; the two have to change together.
    host_.ReleaseDescriptionDocuments();
    PutDescription(4, kDisplayModel, "<Devices><Device Model=\"67108865\" Class=\"4\" DisplayName=\"" + name +
                                         "\"><Param " + extra + "/></Device></Devices>");
    // AddDevice needs the answer for the handle, so it is staged first.
    PutDeviceInfo(handle, kDisplayModel, 4);
    IDevice* device = host_.AddDevice(handle);
    // Null stands for two cases, no device at all and a device that is not a display, so callers
    // check the result.
    return device ? dynamic_cast<IDisplayDevice*>(device) : nullptr;
  }
  // What the driver's device-information call answers for the handle.
  static void PutDeviceInfo(DWORD handle, LONG model, LONG type, DeviceHandle parent = kNoParent) {
    QD_DEVICEINFO info = {};
    info.Size = QD_DEVICEINFO_SIZE_FULL;
    info.DUID = handle;
    info.ParentDevice = parent;
    info.Model = static_cast<QD_DEVICE_MODEL>(model);
    info.DeviceType = static_cast<QD_DEVICETYPE>(type);
    Fake().devices[handle] = info;
  }
  // Takes a notification made with new, wraps it in a holder and gives up its own hold once the
  // manager has been told. The caller must not use or delete the notification afterwards.
  void Notify(cEventNotification* notification) {
    auto* holder = new cEventNotificationHolder{notification, 1};
    host_.GetNotificationManager()->Notify(&holder);
    ReleaseNotificationHolder(holder);
  }
  void Mail(const std::wstring& sender, const std::wstring& text = L"hello", const std::wstring& emailer = L"Mailer",
            const std::wstring& item = L"42") {
    auto* mail = new cEmailEventNotification;
    mail->m_sender = sender.c_str();
    mail->m_message = text.c_str();
    mail->m_emailer = emailer.c_str();
    mail->m_item = item.c_str();
    Notify(mail);
  }
  // Collects the calls until the condition holds of all collected so far.
  std::vector<Control> Collect(const std::function<bool(const std::vector<Control>&)>& done) {
    // Starts with the calls set aside by Tablix(). A moved-from vector has no promised content,
    // hence the clear().
    std::vector<Control> calls = std::move(pending_);
    pending_.clear();
    const bool ok = zephtest::WaitFor([&] {
      // Timers and posted messages reach this thread only when it dispatches them, so without this
      // loop a wait for a timer would run out.
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      for (Control& call : TakeControls()) {
        // Copied before the move below, so seen_ keeps a call even when the test drops the
        // returned list.
        seen_.push_back(call);
        calls.push_back(std::move(call));
      }
      // The condition gets everything collected in this round, not just the newest calls, so a
      // count in it must start from zero at each call.
      return done(calls);
    });
    // A wait that ran out fails the test but does not end it. The caller gets what came and must
    // not index it blindly.
    EXPECT_TRUE(ok) << "waited in vain; " << calls.size() << " calls came";
    return calls;
  }
  std::vector<Control> seen_;     // every call Collect took
  std::vector<Control> pending_;  // calls the next Collect starts with
  // Forgets the calls so far.
  void Drop() {
    pending_.clear();
    TakeControls();
  }
  // A negative kind or value matches anything. Count(c, kControl, 1, 0x10) counts {kControl, 1,
  // 0x10, ...}; with the function alone, v[1] and v[2] are not read, so short records do no harm.
  static size_t Count(const std::vector<Control>& calls, LONG function, LONG kind = -1, LONG value = -1) {
    size_t n = 0;
    for (const Control& call : calls) {
      const auto v = Values(call);
      if (v[0] == function && (kind < 0 || v[1] == kind) && (value < 0 || v[2] == value)) ++n;
    }
    return n;
  }
};

// ---------------------------------------------------------------------------
// The display device's own records.

TEST_F(Displays, ControlFeatureAndTemperatureRecords) {
  IDisplayDevice* display = Arrive("LED Display");
  ASSERT_TRUE(display);
  // Throws away what the arrival itself sent.
  TakeSent();
  // The first argument picks a field of four bits and the second is cut to four bits: (1, 4) gives
  // 4 << 4 = 0x40, and (0, 0x1F) gives 0xF. SetDisplayControl passes its value whole and sends 4
  // in place of 1 ahead of it.
  EXPECT_TRUE(display->SetDisplayControlEx(1, 4));
  display->SetDisplayControlEx(0, 0x1F);
  display->SetDisplayControl(0x123);
  EXPECT_EQ(TakeSent(), (Records{{kControl, 1, 0x40, 0}, {kControl, 1, 0xF, 0}, {kControl, 4, 0x123, 0}}));
  // The second number is 2 for off and 1 for on; the third tells the key sound (1) from the touch
  // pad (0). Celsius goes the other way round: 2 is Celsius, 1 is not.
  display->SetBeepForCapsLockFMode(false);
  display->SetEnableTouchMedia(true);
  EXPECT_EQ(TakeSent(), (Records{{20, 2, 1, 0}, {20, 1, 0, 0}})) << "key sound off, touch pad on";
  display->SetUseCelsius(true);
  display->SetUseCelsius(false);
  EXPECT_EQ(TakeSent(), (Records{{kTemperature, 2, 0, 0, 0}, {kTemperature, 1, 0, 0, 0}}));
  Text value;
  // The setter also writes the parameter, under this spelling; a corrected spelling would read a
  // different one.
  display->GetParam(L"UseCelcius", value);
  EXPECT_EQ(value, L"0");
}

TEST_F(Displays, CelsiusDefaultFollowsTheCountryOfStringsXml) {
  for (const char* country : {"1", "0"}) {
    ASSERT_TRUE(zephtest::WriteFileBytes(temp_.Path() + L"strings.xml",
                                         std::string("<Strings><String Id=\"LCD_COUNTRY_ID\">") + country +
                                             "</String></Strings>"));
    IDisplayDevice* display = Arrive("LED Display");
    ASSERT_TRUE(display);
    // Country 1 gives Fahrenheit, the other value tried gives Celsius. With nothing set by the
    // user, the default and the current value agree.
    const bool celsius = *country != '1';
    EXPECT_EQ(display->GetUseCelsius(true), celsius) << country;
    EXPECT_EQ(display->GetUseCelsius(false), celsius) << "the parameter's default, " << country;
    // Frees the handle, so that the next round's display arrives anew with the new strings.xml in
    // place.
    host_.RemoveDevice(0x400);
  }
}

TEST_F(Displays, CalculatorFormatCarriesTheLocaleSeparators) {
  IDisplayDevice* display = Arrive("LED Display");
  ASSERT_TRUE(display);
  TakeSent();
  // Success is also the answer when nothing is sent, so a caller cannot tell from the status
  // whether a format went out.
  EXPECT_EQ(display->SendCalculatorFormat(), QD_SUCCESS);
  EXPECT_EQ(Only(TakeSent(), kCalc), Records{}) << "nothing without the format bit";
  Fake().capabilities["CALCULATOR"] = 3;
  EXPECT_EQ(display->SendCalculatorFormat(), QD_SUCCESS);
  const std::vector<Control> calls = TakeControls();
  // Another call comes before the format, so the record to look at is the second one.
  ASSERT_EQ(calls.size(), 2u);
  ASSERT_EQ(calls[1].function, static_cast<QD_DEVICE_FUNCTION>(kCalc));
  ASSERT_EQ(calls[1].record.size(), 12u);
  // Of each separator the first character is sent, cut to one byte. The record has 12 bytes: the
  // separators at 4 and 5, and zeros from 6 to the end.
  wchar_t thousands[4] = {}, decimal[4] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousands, 4);
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 4);
  EXPECT_EQ(calls[1].record[4], static_cast<BYTE>(thousands[0]));
  EXPECT_EQ(calls[1].record[5], static_cast<BYTE>(decimal[0]));
  EXPECT_EQ(std::vector<BYTE>(calls[1].record.begin() + 6, calls[1].record.end()), std::vector<BYTE>(6, 0));
}

TEST_F(Displays, MenuItemRegistrationAndItsRefusal) {
  IDisplayDevice* display = Arrive("LED Display");
  ASSERT_TRUE(display);
  Fake().registrations.clear();
  // The caller's 0x77 has to travel as UserData and the device's handle as DUID.
  EXPECT_NE(display->RegisterMenuItemEvent(nullptr, 0x77), 0xFFFFFFFF80000006ull);
  ASSERT_EQ(Fake().registrations.size(), 1u);
  const QD_EVENT_REGISTRATION& record = Fake().registrations[0];
  EXPECT_EQ(record.EventType, static_cast<QD_EVENT>(0x4000003));
  EXPECT_EQ(record.Flags, 0x20000u);
  EXPECT_EQ(record.UserData, 0x77u);
  EXPECT_EQ(record.DUID, 0x400u);
  Fake().registrationStatus = static_cast<QD_STATUS>(0x80000006);
  // The refusal comes back as the 32-bit status widened with its sign: 0x80000006 becomes
  // 0xFFFFFFFF80000006. A comparison with the unwidened number would miss it.
  EXPECT_EQ(display->RegisterMenuItemEvent(nullptr, 0), 0xFFFFFFFF80000006ull);
}

TEST_F(Displays, BuddyTextsSplitAndDefaults) {
  // Pieces are trimmed and an empty piece is passed over, but a piece of blanks ends the list:
  // "Ann|   |Bob" gives Ann alone.
  const struct {
    const char* text;
    std::vector<std::wstring> list;
  } cases[] = {{"Ann|Bob|", {L"Ann", L"Bob"}},
               {"Ann||Bob", {L"Ann", L"Bob"}},
               {"Ann|   |Bob", {L"Ann"}},
               {" Ann | Bob ", {L"Ann", L"Bob"}},
               {"", {}}};
  for (const auto& c : cases) {
    IDisplayDevice* display = Arrive("LED Display", std::string("BuddyList=\"") + c.text + "\"");
    ASSERT_TRUE(display) << c.text;
    const std::list<Text>* list = display->GetBuddyList();
    ASSERT_TRUE(list);
    EXPECT_EQ(std::vector<std::wstring>(list->begin(), list->end()), c.list) << c.text;
    host_.RemoveDevice(0x400);
  }
  IDisplayDevice* display = Arrive("LED Display");
  display->SetBuddyList({L"Ann", L"Bob"});
  Text text;
  display->GetParam(L"BuddyList", text);
  // A bar follows each name, the last one too. The first case above shows that this form reads
  // back as the same two names.
  EXPECT_EQ(text, L"Ann|Bob|");
  // With true the getter answers with a built-in default, with false the current value. For this
  // setting the two differ.
  EXPECT_FALSE(display->GetInterruptMedia(true)) << "although the parameter's default is 1";
  EXPECT_TRUE(display->GetInterruptMedia(false));
  EXPECT_EQ(display->GetNotificationDuration(true), 60000);
  EXPECT_TRUE(display->GetEnableEmailNotification(true));
  EXPECT_FALSE(display->GetUseBuddyList(true));
  EXPECT_FALSE(display->GetDisplayGreetings(true));
}

TEST_F(Displays, RollBackSendsTheFeaturesAndTheTemperatureAgain) {
  // The device has to offer these abilities, so that activation sends the feature and temperature
  // records compared below.
  Fake().capabilities["PGM_TEMPERATURE"] = 3;
  Fake().capabilities["SOUND_DISABLE"] = 2;
  Fake().capabilities["TOUCHPAD_DISABLE"] = 2;
  IDisplayDevice* display = Arrive("LED Display", "BeepForCapsLockFMode=\"0\" UseCelcius=\"1\"");
  ASSERT_TRUE(display);
  const Records activation = TakeSent();
  EXPECT_EQ(Only(activation, 20), (Records{{20, 2, 1, 0}, {20, 1, 0, 0}}));
  EXPECT_EQ(Only(activation, kTemperature), (Records{{kTemperature, 2, 0, 0, 0}}));
  // These changes are never saved, so RestoreSettings has something to undo. The TakeSent below
  // drops their records.
  display->SetEnableTouchMedia(false);
  display->SetUseCelsius(false);
  display->SetGreetingName(L"Kim");
  TakeSent();
  display->RestoreSettings();
  // The saved values go out in the order of activation: key sound off, touch pad on, Celsius. The
  // greeting name is undone without a record of its own.
  EXPECT_EQ(TakeSent(), (Records{{20, 2, 1, 0}, {20, 1, 0, 0}, {kTemperature, 2, 0, 0, 0}}));
  EXPECT_EQ(display->GetGreetingName(false), L"");
  EXPECT_TRUE(display->GetUseCelsius(false));
}

// The media keyboard's display: 0x1121 when an audio device arrives, 0x1112
// when the device services stop.
TEST_F(Displays, MediaKeyboardDisplayControlOnAudioArrivalAndServiceStop) {
  // This window has an event manager of its own, so the customization file goes to that one and
  // not to host_.
  CMainWnd window;  // its window is not made
  ASSERT_TRUE(window.EventMgr().GetXMLParser()->SetCustomizationFile((temp_.Path() + L"default.xml").c_str(), nullptr));
  PutDescription(2, 0x2000053, "<Devices><Device Model=\"33554515\" Class=\"2\" DisplayName=\"K\"/></Devices>");
  PutDescription(4, kDisplayModel, "<Devices><Device Model=\"67108865\" Class=\"4\" DisplayName=\"D\"/></Devices>");
  PutDescription(5, 0x5000001, "<Devices><Device Model=\"83886081\" Class=\"5\" DisplayName=\"A\"/></Devices>");
  // The display 0x501 is a child of the keyboard 0x500, and 0x600 is the audio device. A parent of
  // 0 in the table is turned into kNoParent.
  const struct {
    DWORD handle, parent;
    LONG model, type;
  } devices[] = {{0x500, 0, 0x2000053, 2}, {0x501, 0x500, kDisplayModel, 4}, {0x600, 0, 0x5000001, 5}};
  for (const auto& d : devices) PutDeviceInfo(d.handle, d.model, d.type, d.parent ? d.parent : kNoParent);
  ASSERT_TRUE(window.AddNotifiedDevice(0x500));
  ASSERT_TRUE(window.AddNotifiedDevice(0x501));
  // Drops what the keyboard and the display sent on arriving, so the record below comes from the
  // audio device's arrival.
  TakeSent();
  window.AddNotifiedDevice(0x600);
  const Records arrival = TakeSent();
  EXPECT_EQ(Only(arrival, kControl), (Records{{kControl, 4, 0x1121, 0}}));
  EXPECT_EQ(Fake().controls.size(), 0u);
  window.StopDeviceServices();
  const Records stop = TakeSent();
  // Just the first control record of the stop is compared. at() throws when there is none, which
  // fails the test too.
  EXPECT_EQ(Only(stop, kControl).at(0), (std::vector<LONG>{kControl, 4, 0x1112, 0}));
}

// ---------------------------------------------------------------------------
// The manager by display name.

TEST_F(Displays, ManagerByDisplayName) {
  // The name is matched in any letter case, but as a whole: "LED Display" is not the QK210 name
  // and gets the plain manager.
  const struct {
    const char* name;
    const std::type_info* manager;
  } cases[] = {{"qk210 led display DEVICE", &typeid(cLEDDisplayStateMgr)},
               {"LED Display", &typeid(orn::CDisplayStateMgr)},
               {"Another Display", &typeid(orn::CDisplayStateMgr)},
               {"TABLIX", &typeid(CTablixDisplayStateMgr)}};
  for (const auto& c : cases) {
    IDisplayDevice* display = Arrive(c.name);
    ASSERT_TRUE(display) << c.name;
    IDisplayStateMgr* manager = display->GetDisplayStateMgr();
    ASSERT_TRUE(manager) << c.name;
    // typeid looks at the object's real class, so a manager derived from the expected one would
    // fail here.
    EXPECT_EQ(typeid(*manager), *c.manager) << c.name;
    host_.RemoveDevice(0x400);
  }
  IDisplayDevice* without = Arrive("Pellam Display");
  ASSERT_TRUE(without) << "kept without its library";
  EXPECT_FALSE(without->GetDisplayStateMgr());
  // There is no manager to pass these two calls on to; they have to return normally all the same.
  without->SendDisplayModeCommand(1, 2, 3);
  without->SetGreetingName(L"Kim");
  // Without the capability the LED manager cannot attach. The device stays, and the missing lamp
  // records show that the attach stopped before setting them.
  Fake().capabilities.erase("ICONS");
  host_.RemoveDevice(0x400);
  TakeSent();
  IDisplayDevice* noIcons = Arrive("QK210 LED Display Device");
  ASSERT_TRUE(noIcons) << "kept although its manager did not attach";
  EXPECT_EQ(Only(TakeSent(), kControl), Records{}) << "no lamps set";
}

TEST_F(Displays, LibraryManagerIsAttachedToldAndDeletedBeforeTheLibraryGoes) {
  const std::wstring log = temp_.Path() + L"qk.log";
  SetEnvironmentVariableW(L"FAKEQK_LOG_FILE", log.c_str());
  IDisplayDevice* display = Arrive("qk1000 DISPLAY");
  ASSERT_TRUE(display);
  ASSERT_TRUE(display->GetDisplayStateMgr());
  display->SaveSettings();
  display->SetGreetingName(L"Kim");
  display->SendDisplayModeCommand(1, 2, 3);
  host_.RemoveDevice(0x400);
  SetEnvironmentVariableW(L"FAKEQK_LOG_FILE", nullptr);
  // The manager's code lives in the library, so Delete has to come before Unload; in the other
  // order the deletion would run code no longer mapped.
  EXPECT_EQ(zephtest::ReadFileBytes(log),
            "Create\nInitialize\nAttach true\nOnSettingsApplied\nSetGreetingName Kim\nSendModeCommand 1 2 3\n"
            "Delete\nUnload\n");
}

// ---------------------------------------------------------------------------
// LED lamps: setting 5 for a scaled 10 s, 4 for the rest, then 6.

class LedLamps : public Displays {
 protected:
  IDisplayDevice* Led(const std::string& extra = "") {
    IDisplayDevice* display = Arrive("QK210 LED Display Device", extra);
    EXPECT_TRUE(display);
    return display;
  }
  // The settings of lamp field 0 from the next 5 until the 6 after it.
  std::vector<Control> Lamp0UntilOff() {
    // The condition sees the whole list each time, so it searches from the start with blinking
    // false. A 6 that comes before the first 5 belongs to an earlier blink and does not count.
    std::vector<Control> calls = Collect([](const std::vector<Control>& calls) {
      bool blinking = false;
      for (const Control& call : calls) {
        const auto v = Values(call);
        if (v == std::vector<LONG>{kControl, 1, 5, 0}) blinking = true;
        if (blinking && v == std::vector<LONG>{kControl, 1, 6, 0}) return true;
      }
      return false;
    });
    while (!calls.empty() && Values(calls.front()) != std::vector<LONG>{kControl, 1, 5, 0}) calls.erase(calls.begin());
    return calls;
  }
  // Takes the third number of the control records. The kind before it is not looked at, so use
  // this where lamp settings alone are expected.
  static std::vector<LONG> Settings(const std::vector<Control>& calls) {
    std::vector<LONG> out;
    for (const Control& call : calls)
      if (Values(call)[0] == kControl) out.push_back(Values(call)[2]);
    return out;
  }
};

TEST_F(LedLamps, AttachSetsBothLampsAndMailBlinksByTheDuration) {
  // 15050 ms is more than the 10 s of setting 5, so setting 4 fills the rest. At a tenth that is
  // about 1 s and then half a second.
  IDisplayDevice* display = Led("NotificationDuration=\"15050\"");
  EXPECT_EQ(Only(TakeSent(), kControl), (Records{{kControl, 1, 0x1, 0}, {kControl, 1, 0x10, 0}}));
  Mail(L"Ann");
  std::vector<Control> calls = Lamp0UntilOff();
  ASSERT_EQ(Settings(calls), (std::vector<LONG>{5, 4, 6}));
  // The lower bounds leave a few milliseconds for timer rounding. There is no upper bound, as a
  // busy machine may be late; the ratio check catches two steps of equal length instead.
  const double first = calls[1].ms - calls[0].ms, second = calls[2].ms - calls[1].ms;
  EXPECT_GE(first, 990) << "10 s scaled";
  EXPECT_GE(second, 495) << "5000 ms scaled";
  EXPECT_GT(first, second * 1.2) << "in proportion";
  // Ten seconds leave nothing for setting 4, so it is skipped and 6 follows 5 directly.
  display->SetNotificationDuration(10000);
  Mail(L"Ann");
  calls = Lamp0UntilOff();
  ASSERT_EQ(Settings(calls), (std::vector<LONG>{5, 6}));
  EXPECT_GE(calls[1].ms - calls[0].ms, 990);
}

TEST_F(LedLamps, SecondMailRestartsAndActionNineOpensTheItem) {
  Led();
  TakeSent();
  Mail(L"Ann", L"hi", L"Mailer", L"42");
  // Waits until the first blink has started, so that the second mail really interrupts one.
  Collect([](const std::vector<Control>& c) { return c.size() == 1; });
  Mail(L"Bob", L"hi", L"Mailer2", L"43");
  EXPECT_EQ(Settings(Collect([](const std::vector<Control>& c) { return c.size() == 2; })), (std::vector<LONG>{6, 5}))
      << "the old blink ends, the new one starts again";
  IDevice* self = host_.FindDeviceByHandle(0x400);
  // The action names the display itself as its source, so it stops the blink and also opens the
  // item.
  Notify(new cLampActionEventNotification(kEmailLampAction, self));
  // Taken without a wait: the lamp goes off before Notify returns.
  EXPECT_EQ(Settings(TakeControls()), std::vector<LONG>{6});
  std::vector<std::wstring> gos;
  for (const auto& line : PluginLog())
    if (line.find(L"EmailItem") == 0 && line.find(L" Go ") != std::wstring::npos) gos.push_back(line.substr(line.find(L" Go ")));
  // The item is that of the latest mail, Mailer2 and 43, and it is opened once.
  EXPECT_EQ(gos, std::vector<std::wstring>{L" Go Emailer=Mailer2;Item=43"});
}

TEST_F(LedLamps, ActionNineWhenFinishedStartsTheMailProgram) {
  // The test writes over the mail settings of this user and this machine; the guards stand ahead
  // of the first write to cover both keys.
  zephtest::RegKeyTreeGuard user(HKEY_CURRENT_USER, L"Software\\Clients\\Mail");
  zephtest::RegKeyTreeGuard machine(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Clients\\Mail\\ZephMail");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Clients\\Mail", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), 0);
  // sizeof counts the closing null: 9 characters of 2 bytes are 18, the length a REG_SZ value
  // should have.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"ZephMail"), sizeof L"ZephMail");
  RegCloseKey(key);
  // Quoted, because the program's path may contain blanks.
  const std::wstring command = L"\"" + zephtest::MarkerRun::Program() + L"\" mailto";
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Clients\\Mail\\ZephMail\\shell\\open\\command", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, nullptr), 0);
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                 static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  Led();
  zephtest::MarkerRun marker;
  // No mail has come, so there is no item to open and the action falls back to the mail program.
  // The source device is null to show that it does not matter here.
  Notify(new cLampActionEventNotification(kEmailLampAction, nullptr));
  ASSERT_TRUE(marker.Wait()) << "the mail program started, whatever device raised it";
  // Ends the started program, so that it does not outlive the test.
  zephtest::KillProcessById(marker.Pid());
  for (const auto& line : PluginLog()) EXPECT_EQ(line.find(L"EmailItem"), std::wstring::npos) << line;
}

TEST_F(LedLamps, ActionTenFromAnotherDeviceOnlyStopsAndFilteredSendersAreIgnored) {
  // The list filters senders only because UseBuddyList is on as well.
  Led("BuddyList=\"ann|bob\" UseBuddyList=\"1\"");
  TakeSent();
  auto* message = new cInstantMessageEventNotification(L"from Bob");
  message->m_contact = L"bob@example";
  Notify(message);
  Collect([](const std::vector<Control>& c) { return c.size() == 1; });
  ASSERT_TRUE(Arrive("LED Display", "", 0x401));
  TakeSent();
  // The action comes from the other display, so the message lamp is stopped but no item is opened.
  Notify(new cLampActionEventNotification(kMessageLampAction, host_.FindDeviceByHandle(0x401)));
  // The message lamp is the second field of four bits, so its off setting 6 appears as 6 << 4 =
  // 0x60. The mail lamp in the first field shows a plain 6.
  EXPECT_EQ(Records{Values(TakeControls().at(0))}, (Records{{kControl, 1, 0x60, 0}}));
  for (const auto& line : PluginLog()) EXPECT_EQ(line.find(L"IMItem"), std::wstring::npos) << line;
  for (const wchar_t* sender : {L"Annabel", L"joann", L"Bobby Tables", L""}) {
    Mail(sender);
    EXPECT_EQ(TakeSent(), Records{}) << "not a whole word: " << std::wstring(sender).size();
  }
  Mail(L"Re: ANN.");
  EXPECT_EQ(Values(Collect([](const std::vector<Control>& c) { return !c.empty(); }).at(0)),
            (std::vector<LONG>{kControl, 1, 5, 0}))
      << "a whole word, in any letter case";
}

// ---------------------------------------------------------------------------
// The media keypad ("Tablix").

std::wstring Hex(const std::wstring& text) {
  // Makes control characters readable in failure messages: the 0x10 that begins a text is printed
  // as <16>.
  std::wstring out;
  for (wchar_t c : text) out += c < 0x20 ? L"<" + std::to_wstring(c) + L">" : std::wstring(1, c);
  return out;
}

struct Line {
  LONG index, mode;
  std::wstring text;
  bool operator==(const Line& o) const { return index == o.index && mode == o.mode && text == o.text; }
};
// Cuts each character to a byte, which does for the plain letters used in these tests.
std::ostream& operator<<(std::ostream& out, const Line& line) {
  const std::wstring hex = Hex(line.text);
  return out << "{" << line.index << ", " << line.mode << ", \"" << std::string(hex.begin(), hex.end()) << "\"}";
}

// Fixture for the media keypad. Its screens are sent from a worker thread, so tests wait for them
// with Lines(), while the records sent on the calling thread can be taken at once.
class Keypad : public Displays {
 protected:
  void SetUp() override {
    Displays::SetUp();
    Fake().capabilities["ICONS"] = 7;  // the mute lamp too
    ASSERT_TRUE(zephtest::WriteFileBytes(
        temp_.Path() + L"custom.xml",
        "<Strings><String Id=\"IDS_MEDIA_STATE_PLAYING\">Playing</String>"
        "<String Id=\"IDS_MEDIA_STATE_PAUSED\">Paused</String>"
        "<String Id=\"IDS_ONE_NEW_EMAIL_MESSAGE\">New e-mail</String></Strings>"));
    ASSERT_TRUE(custom_.SetCustomizationFile((temp_.Path() + L"custom.xml").c_str(), nullptr));
    host_.SetCustomization(&custom_);
    // The muted state lives in the plug-in and would carry over from the test before, so it is put
    // back here.
    BindExport<HubTestSetMutedFn>(GetModuleHandleW(L"hubtest_plugin.dll"), "HubTest_SetMuted")(0);
  }
  void TearDown() override {
    // The language is a static of the class, not of one display; left set, it would change the
    // screens of later tests.
    CTablixDisplayStateMgr::SetUserLanguage(0);
    if (Fake().hold) {
      // Threads held in the double have to go on before the base class takes the devices down, or
      // the removal could wait for them. The handle is closed after that, when nobody waits on it
      // any more.
      SetEvent(Fake().hold);
    }
    Displays::TearDown();
    if (Fake().hold) CloseHandle(Fake().hold);
    Fake().hold = nullptr;
  }
  IDisplayDevice* Tablix(const std::string& extra = "") {
    IDisplayDevice* display = Arrive("Tablix", extra);
    EXPECT_TRUE(display);
    // The worker's first lamps: both set to 1; the next Collect sees these calls again.
    pending_ = Collect([](const std::vector<Control>& c) { return Count(c, kControl, 1, 0x10) >= 1; });
    return display;
  }
  // Lines records until n came.
  std::vector<Line> Lines(size_t n) {
    // Rebuilt at each look, because the condition gets all calls again. More than n lines can come
    // back if they arrived together, and other calls taken meanwhile are lost to the next
    // Collect().
    std::vector<Line> lines;
    Collect([&](const std::vector<Control>& calls) {
      lines.clear();
      for (const Control& call : calls)
        if (call.function == static_cast<QD_DEVICE_FUNCTION>(kLines))
          lines.push_back({Values(call)[1], Values(call)[2], call.text});
      return lines.size() >= n;
    });
    return lines;
  }
  // Length and position are in seconds: 185 is shown as 3:05.
  void Media(const std::wstring& first, const std::wstring& second, ULONG length, ULONG position, LONG state,
             LONG track = 0) {
    auto* media = new cMediaEventNotification;
    media->m_first = first.c_str();
    media->m_second = second.c_str();
    media->m_length = length;
    media->m_position = position;
    media->m_state = state;
    media->m_track = track;
    Notify(media);
  }
  ornxml::CXMLParser custom_;
};

TEST_F(Keypad, AttachSendsModeTimeLinesLocalMessagesFormatsAndTheMuteLamp) {
  ASSERT_TRUE(zephtest::WriteFileBytes(temp_.Path() + L"default.xml",
                                       "<Configuration><String Id=\"LCD_COUNTRY_ID\">1</String></Configuration>"));
  ASSERT_TRUE(host_.GetXMLParser()->SetCustomizationFile((temp_.Path() + L"default.xml").c_str(), nullptr));
  Fake().capabilities["CALCULATOR"] = 3;
  // Muted before the arrival, so that attaching has to switch the mute lamp to 0x200.
  BindExport<HubTestSetMutedFn>(GetModuleHandleW(L"hubtest_plugin.dll"), "HubTest_SetMuted")(1);
  TakeSent();
  ASSERT_TRUE(Arrive("Tablix"));
  // The worker's lamps and the mute lamp come from different threads in no fixed order, so the
  // wait ends when both are there.
  const std::vector<Control> calls =
      Collect([](const std::vector<Control>& c) { return Count(c, kControl, 1, 0x10) >= 1 && Count(c, kControl, 1, 0x200); });
  std::vector<LONG> direct;
  std::vector<std::wstring> locals;
  for (const Control& call : calls) {
    const auto v = Values(call);
    // The worker's lamps can fall between any two of the other calls, which would make the order
    // below uncheckable. Mute lamp values start at 0x100 and stay in.
    if (v[0] == 8 || (v[0] == kControl && v[1] == 1 && v[2] < 0x100)) continue;  // questions; the worker's lamps
    direct.push_back(v[0]);
    if (v[0] == kLocal) locals.push_back(std::to_wstring(v[1]) + L":" + call.text);
    if (v[0] == kTimeFormat) {
      EXPECT_EQ(v, (std::vector<LONG>{kTimeFormat, 1, 1, 0, 0, 0, 9, -3, 0}));
    }
    if (v[0] == kMode) {
      EXPECT_EQ(v, (std::vector<LONG>{kMode, 2, 0}));
    }
    if (v[0] == kLines) {
      EXPECT_EQ(v[2], 1) << "cleared";
    }
  }
  // The full order of the attach: the time, the mode, three cleared lines, then the local texts
  // and formats. The closing kControl is the mute lamp.
  EXPECT_EQ(direct, (std::vector<LONG>{kTime, kMode, kLines, kLines, kLines, 0x4000006, kLocal, kLocal, kLocal, kLocal,
                                       kLocal, kTimeFormat, kCalc, kTime, kControl}));
  EXPECT_EQ(locals, (std::vector<std::wstring>{
                        L"2:   connecting", L"3:   no network", L"4:   connected", L"5:     failed",
                        L"1:January\nFebruary\nMarch\nApril\nMay\nJune\nJuly\nAugust\nSeptember\nOctober\nNovember\n"
                        L"December\n1"}));
  EXPECT_EQ(Count(calls, kControl, 1, 0x200), 1u) << "the mute lamp as VolumeMonitor says";
}

TEST_F(Keypad, MailScreenCutsTheSenderAndShortensTheSixthLine) {
  // With blinking and sound off, the alert thread adds no calls of its own.
  Tablix("AlertBlinkLED=\"0\" AlertPlaySound=\"0\"");
  Drop();
  // Two words of 15 letters cannot share a row of 16, so each word takes a row.
  const std::wstring a(15, L'a'), b(15, L'b'), c(15, L'c'), d(15, L'd'), e(15, L'e'), f(15, L'f');
  Mail(L"averyverylongsendername", a + L" " + b + L" " + c + L" " + d + L" " + e + L" " + f);
  // The page has six rows, and a record carries row k and row k + 3. The sender takes the first
  // row in capitals, cut to 13 letters and three dots. The text gets the other five: a, b, c, d
  // and e, where e is cut to 12 letters, three dots and the closing mark, 16 in all. f has no
  // room.
  EXPECT_EQ(Lines(3), (std::vector<Line>{{0, 4, L"AVERYVERYLONG...\n" + c},
                                        {1, 4, L"\x10" + a + L"\n" + d},
                                        {2, 4, b + L"\n" + std::wstring(12, L'e') + L"...\x11"}}));
  // Without a sender row all six rows are free for the text, and the words fill them exactly.
  auto* message = new cInstantMessageEventNotification(a + L" " + b + L" " + c + L" " + d + L" " + e + L" " + f.substr(0, 14));
  Notify(message);
  EXPECT_EQ(Lines(3), (std::vector<Line>{{0, 4, L"\x10" + a + L"\n" + d},
                                        {1, 4, b + L"\n" + e},
                                        {2, 4, c + L"\n" + std::wstring(12, L'f') + L"...\x11"}}))
      << "exactly six lines: the last still shortened";
}

TEST_F(Keypad, MediaScreenTitleBarStateAndOnlyChangedLines) {
  Tablix();
  Drop();
  const std::wstring title20(20, L'T'), artist20(20, L'A');
  Media(title20, artist20, 185, 0, 1);
  // Mark, title, " -- ", artist and four blanks make 1 + 20 + 4 + 20 + 4 = 49 characters, one over
  // the 48 that fit. The text is cut to 45 and gets three dots. The last line holds the length and
  // not the position.
  EXPECT_EQ(Lines(3), (std::vector<Line>{{0, 3, (L"\x10" + title20 + L" -- " + artist20 + L"    ").substr(0, 45) + L"..."},
                                        {1, 2, L"\x16" + std::wstring(15, L'-')},
                                        {2, 2, L"Playing     3:05"}}));
  // 92 of 185 is just under half way: 7 dashes, the mark and 8 dashes fill the 16 columns. Title
  // and state are as before and are not sent again.
  Media(title20, artist20, 185, 92, 1);
  EXPECT_EQ(Lines(1), (std::vector<Line>{{1, 2, std::wstring(7, L'-') + L"\x16" + std::wstring(8, L'-')}}))
      << "only the bar changed";
  const std::wstring artist18(18, L'A');
  // The track number goes ahead of the mark. Two characters, 20, 4, 18 and four blanks make 48,
  // which still fits. A length of 0 must not be divided by.
  Media(title20, artist18, 0, 50, 2, 7);
  EXPECT_EQ(Lines(3), (std::vector<Line>{{0, 3, L"7\x10" + title20 + L" -- " + artist18 + L"     "},
                                        {1, 2, L"\x16" + std::wstring(15, L'-')},
                                        {2, 2, L"Paused      0:00"}}))
      << "48 characters get a blank; length 0 puts the mark first";
  Media(L"Short", L"X", 10, 0, 1);
  EXPECT_EQ(Lines(2), (std::vector<Line>{{0, 3, L"\x10Short -- X     "}, {2, 2, L"Playing     0:10"}}))
      << "the bar is the same";
}

TEST_F(Keypad, InterruptMediaAndTheDismissOrder) {
  Tablix("AlertBlinkLED=\"0\" AlertPlaySound=\"0\"");
  Drop();
  Media(L"Song", L"Band", 100, 0, 1);
  // Waits for the whole media page, so that its lines are not taken for the mail's.
  Lines(3);
  Mail(L"Ann", L"hi");
  EXPECT_EQ(Lines(3).at(0), (Line{0, 2, L"ANN"})) << "interrupt on: the e-mail replaces the media screen";
  Notify(new cEventNotification(kDismissNotification, CStdStr<wchar_t>()));
  EXPECT_EQ(Lines(3).at(0).text, L"\x10Song -- Band     ") << "back to the media";
  host_.RemoveDevice(0x400);
  Drop();

  IDisplayDevice* display = Tablix("AlertBlinkLED=\"0\" AlertPlaySound=\"0\" InterruptMedia=\"0\"");
  Drop();
  Media(L"Song", L"Band", 100, 0, 1);
  Lines(3);
  Mail(L"Ann", L"hi");
  // A lamp change is the sign that the mail was handled; without waiting for it, the missing lines
  // would prove nothing.
  const std::vector<Control> lamps = Collect([](const std::vector<Control>& c) { return Count(c, kControl, 1, 3) >= 1; });
  EXPECT_EQ(Count(lamps, kLines), 0u) << "interrupt off: the media screen stays, only the lamps change";
  host_.RemoveDevice(0x400);
  Drop();

  display = Tablix("DisplayGreetings=\"1\" GreetingsName=\"Kim\"");
  ASSERT_TRUE(display);
  Drop();
  Notify(new cEventNotification(kDismissNotification, CStdStr<wchar_t>()));
  // The clock comes back at once, on this thread (the greeting's timer has not run: no messages were taken).
  EXPECT_EQ(Count(TakeControls(), kMode, 2), 1u) << "nothing shown: the greeting is cleared";
}

TEST_F(Keypad, GreetingShowsForTenScaledSecondsByTheHour) {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  // Started before the arrival, so the measured time cannot be shorter than the greeting's own.
  const double start = zephtest::PreciseMs();
  Tablix("DisplayGreetings=\"1\" GreetingsName=\"Kim\" MorningGreeting=\"Morning\" AfternoonGreeting=\"Afternoon\" "
         "EveningGreeting=\"Evening\"");
  // Three lines come from the attach, kept in pending_ by Tablix(), and three from the greeting.
  // min() keeps the erase in range if the wait ran out.
  std::vector<Line> page = Lines(6);
  page.erase(page.begin(), page.begin() + std::min<size_t>(3, page.size()));  // attach's clearing
  // Morning lasts through hour 11, afternoon from 12 through 17, evening from 18. The hour may
  // turn between reading it and the arrival, so the check below lets hours 11 and 17 pass.
  const wchar_t* greeting = now.wHour <= 11 ? L"Morning" : now.wHour >= 18 ? L"Evening" : L"Afternoon";
  // Centred in 16 columns and rounded down: "Morning" gets (16 - 7) / 2 = 4 blanks, and "Kim" gets
  // 6.
  const std::wstring expected = std::wstring((16 - wcslen(greeting)) / 2, L' ') + greeting;
  ASSERT_EQ(page.size(), 3u);
  EXPECT_TRUE(page[0] == (Line{0, 2, expected}) || now.wHour == 11 || now.wHour == 17) << page[0];
  EXPECT_EQ(page[1], (Line{1, 2, L"      Kim"}));
  // The mode record of the attach was already taken by Lines(6), so this one marks the greeting's
  // end.
  const std::vector<Control> end = Collect([](const std::vector<Control>& c) { return Count(c, kMode, 2) >= 1; });
  EXPECT_GE(zephtest::PreciseMs() - start, 990) << "10 s scaled";
}

TEST_F(Keypad, MuteClockJapaneseAndRemoval) {
  Tablix("AlertBlinkLED=\"0\" AlertPlaySound=\"0\"");
  Drop();
  Notify(new cEventNotification(kMuteNotification, L"true"));
  // The value is read in any letter case: true sends 0x200, false 0x100.
  Notify(new cEventNotification(kMuteNotification, L"FALSE"));
  Notify(new cEventNotification(kClockNotification, CStdStr<wchar_t>()));
  std::vector<std::vector<LONG>> sent;
  for (const Control& call : TakeControls()) sent.push_back(Values(call));
  EXPECT_EQ(Only(sent, kControl), (Records{{kControl, 1, 0x200, 0}, {kControl, 1, 0x100, 0}})) << "at once";
  EXPECT_EQ(Only(sent, kMode), (Records{{kMode, 2, 0}}));
  EXPECT_EQ(Only(sent, kTime).size(), 1u);

  // Primary language 17 is Japanese. The mail screen then shows the one fixed text on the middle
  // line and leaves the other two blank.
  CTablixDisplayStateMgr::SetUserLanguage(MAKELANGID(17, 1));
  Mail(L"Ann", L"hello");
  EXPECT_EQ(Lines(3), (std::vector<Line>{{0, 2, L""}, {1, 2, L"\x10New e-mail\x11"}, {2, 2, L""}}))
      << "Japanese: the fixed text without sender";
  Drop();
  host_.RemoveDevice(0x400);
  sent.clear();
  // No wait here: the removal has sent its last records by the time RemoveDevice returns.
  for (const Control& call : TakeControls()) sent.push_back(Values(call));
  const Records lines = Only(sent, kLines);
  ASSERT_GE(lines.size(), 3u);
  for (LONG k = 0; k < 3; ++k) {
    // The first three numbers say it all: line k, mode 1, which clears it.
    EXPECT_EQ(std::vector<LONG>(lines[k].begin(), lines[k].begin() + 3), (std::vector<LONG>{kLines, k, 1}));
  }
  const Records controls = Only(sent, kControl);
  EXPECT_NE(std::find(controls.begin(), controls.end(), std::vector<LONG>{kControl, 1, 0x100, 0}), controls.end());
  // A 1 in each of the three lamp fields, 0x1, 0x10 and 0x100; the last one is also the unmuted
  // setting.
  for (LONG value : {0x1, 0x10, 0x100}) {
    EXPECT_NE(std::find(controls.begin(), controls.end(), std::vector<LONG>{kControl, 1, value, 0}), controls.end())
        << "lamp " << value;
  }
  EXPECT_FALSE(Only(sent, kMode).empty());
}

TEST_F(Keypad, HeldDeviceQueuesEverythingAndOneAlertThreadBlinks) {
  Tablix("AlertPlaySound=\"0\"");
  Drop();
  // seen_ is counted at the end, so the calls of the attach must not be in it.
  seen_.clear();
  // A manual-reset event, not yet set: once set it stays so, and later calls pass without waiting.
  Fake().hold = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // This thread is to be spared. If it were held as well, it would never reach the SetEvent below.
  Fake().holdSpare = GetCurrentThreadId();
  Mail(L"Ann", L"first");
  for (int i = 0; i < 24; ++i) Notify(new cInstantMessageEventNotification(L"message " + std::to_wstring(i)));
  Mail(L"Ann", L"last");
  SetEvent(Fake().hold);
  // Each page is three lines: 26 pages, and the first page's lines may have
  // gone before the hold.
  std::vector<Line> lines = Lines(26 * 3);
  ASSERT_EQ(lines.size(), 26u * 3);
  for (size_t i = 0; i < 24; ++i) {
    EXPECT_EQ(lines[3 * (i + 1)].text, L"\x10message " + std::to_wstring(i) + L"\x11") << i;
  }
  EXPECT_EQ(lines.back().index, 2);
  // Dismissing ends the alert; the wait below is for its last record, kind 2 with value 0.
  Notify(new cEventNotification(kDismissNotification, CStdStr<wchar_t>()));
  Collect([](const std::vector<Control>& c) { return Count(c, kControl, 2, 0) >= 1; });
  // Counted over seen_, which spans all the Collect() calls since the clear. A second alert thread
  // would have sent a second start record.
  EXPECT_EQ(Count(seen_, kControl, 2, 1), 1u) << "one alert thread blinked through 26 notifications";
  EXPECT_EQ(Count(seen_, kControl, 2, 0), 1u) << "and ended once";
}

}  // namespace
