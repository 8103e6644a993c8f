// Triggers, binding tables and the application profile chooser in-process:
// the built-in classes come from a real event manager, the device is a
// stand-in that records its registrations, and a host in between records
// every dispatch.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "Bindings.h"
#include "DataLibTestUtil.h"
#include "Device.h"
#include "EventMgr.h"
#include "TestSupport.h"

namespace {

using namespace velmarisii;

// Stands in for the mouse: it keeps what a binding table registers and gives back, and sends no
// events itself, so the tests fire triggers by hand.
class RecordingDevice : public CDevice {
 public:
  RecordingDevice() : CDevice(nullptr, nullptr) {}
  bool Probe(ULONGLONG) override { return true; }
  bool Initialize() override { return true; }
  QD_HANDLE RegisterButtonCallback(int, int, QD_EVENT_CALLBACK, ULONGLONG) override { return 0; }
  QD_HANDLE RegisterButtonEvent(int button, int state, HWND, UINT message, ULONG flags, ULONGLONG) override {
    registered.push_back({button, state, message, flags});
    // The handle is the new length of the list, so handles run 1, 2, 3 and are never 0. A test can
    // therefore name the expected handles outright when it checks what was unregistered.
    return static_cast<QD_HANDLE>(registered.size());
  }
  QD_HANDLE RegisterWheelCallback(QD_EVENT_CALLBACK, ULONGLONG) override { return 0; }
  QD_HANDLE RegisterMoveEvent(ULONGLONG, ULONGLONG, ULONG) override { return 0; }
  bool UnregisterEvent(QD_HANDLE handle) override {
    // Stored in the order of the calls and not checked against the handles given out, so a double
    // release would show up as an extra entry.
    unregistered.push_back(handle);
    return true;
  }
  QD_STATUS GetFirmwareVersion(text&) override { return 0; }

  struct Registration {
    int button, state;
    UINT message;
    ULONG flags;
  };
  std::vector<Registration> registered;
  std::vector<QD_HANDLE> unregistered;
};

// Creates through the real event manager, records dispatches and the
// foreground callback.
class RecordingHost : public IEventMgr {
 public:
  // Only notes the state and the press flag. No handler runs, so a test sees what would have been
  // dispatched without its effects.
  void Dispatch(ITriggerState* state, bool pressed) override { dispatched.push_back({state, pressed}); }
  IMacro* CreateSharedHandler(const text&) override { return nullptr; }
  bool Initialize(HWND, tDeviceFolders*) override { return true; }
  bool OnDeviceRemoval(QD_DUID) override { return false; }
  IDevice* OnDeviceArrival(QD_DUID) override { return nullptr; }
  bool CreateHandler(const text& className, IMacro** object, CMacroDLL** holder) override {
    // Trigger and handler objects come from the real manager, while the table under test still
    // holds this host, so its dispatches and callbacks end up in the lists below.
    return real.CreateHandler(className, object, holder);
  }
  bool AddForegroundCallback(ForegroundCallback callback, ULONGLONG context) override {
    // Kept so that a test can call it and play a change of the foreground window.
    foreground.push_back({callback, context});
    return true;
  }
  bool RemoveForegroundCallback(ForegroundCallback callback, ULONGLONG) override {
    // Counts the removal but leaves the entry in `foreground`, which lets a test call a callback
    // after its trigger has been released.
    ++removed;
    (void)callback;
    return true;
  }
  bool GetXmlFilePath(text&) override { return true; }
  text GetMacrosFilePath() override { return {}; }
  datalib::cStringsXML* GetStrings() override { return nullptr; }
  IDevice* FindDevice(QD_DUID) override { return nullptr; }
  bool GetDeviceSerial(const QD_DUID*, text&) override { return false; }

  CEventMgr real;
  std::vector<std::pair<ITriggerState*, bool>> dispatched;
  std::vector<std::pair<ForegroundCallback, ULONGLONG>> foreground;
  int removed = 0;
};

datalib::CHandlerXml Handler(const std::wstring& name, const std::wstring& cls) {
  return datalib::CHandlerXml(name, L"", cls, L"");
}

// A button slot whose "ButtonPress" trigger binds these (state, handler
// name) pairs to blank handlers; no record at all for an empty list.
struct SlotSpec {
  int number;
  std::vector<std::pair<std::wstring, std::wstring>> bindings;
  bool silent = false;
  // This flag alone leaves the trigger record out. An empty `bindings` list with the flag set
  // still gives a record, just one without bindings.
  bool record = true;
};

// Turns the specs into a profile, slot by slot in the given order. Duplicate numbers are kept,
// which the tests for double buttons rely on.
datalib::CProfileXml Profile(const std::vector<SlotSpec>& specs) {
  std::vector<datalib::ButtonSlot> slots;
  for (const SlotSpec& spec : specs) {
    datalib::ButtonSlot slot;
    slot.SetNumber(spec.number);
    if (spec.record) {
      auto* record = new datalib::TriggerRecord;
      record->SetClass(L"ButtonPress");
      if (spec.silent) record->SetParams({{L"Silent", L"1"}});
      std::vector<datalib::TriggerBinding> bindings;
      for (const auto& [state, name] : spec.bindings) {
        datalib::TriggerBinding binding;
        binding.SetState(state);
        binding.SetHandlerName(name);
        // The class is HandlerBlank whatever the name, so a slot named "GenericMouseButton"
        // differs from the others by its handler name only.
        binding.SetHandler(Handler(name, L"HandlerBlank"));
        bindings.push_back(binding);
      }
      record->SetBindings(bindings);
      slot.SetTriggerRecord(record);
    }
    slots.push_back(slot);
  }
  datalib::CProfileXml profile;
  profile.SetButtonSlots(slots);
  return profile;
}

// The table holds pointers to the device and the host, so it is declared after them: members are
// destroyed in reverse order, and the table goes first.
class Tables : public ::testing::Test {
 protected:
  RecordingDevice device_;
  RecordingHost host_;
  ButtonBindingTable table_{&device_, &host_};
  // Some cases have already released the table themselves, so ReleaseAll must bear a second call.
  // Releasing here also keeps a trigger from staying behind in
  // cForegroundChangeTrigger::Current(), which is shared by all cases.
  void TearDown() override { table_.ReleaseAll(); }
};

TEST_F(Tables, ButtonsAreBoundInOrderAndRegisteredUnlessSilent) {
  // Slot by slot: two with the number 4, a silent 5, and a 6 whose handler name is one of the
  // generic button names. Only the first two should reach the device.
  const datalib::CProfileXml profile = Profile({{4, {{L"ButtonDownUp", L"Blank"}}},
                                               {4, {{L"ButtonDownUp", L"Blank"}}},
                                               {5, {{L"ButtonDownUp", L"Blank"}}, true},
                                               {6, {{L"ButtonDownUp", L"GenericMouseButton"}}}});
  EXPECT_TRUE(table_.Build(profile));
  // Two buttons with one number: the first one's trigger.
  ITrigger* four = table_.FindButtonTrigger(4);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->GetButton()->GetButtonNumber(), 4);
  EXPECT_EQ(table_.FindButtonTrigger(7), nullptr);
  // Both 4s registered, states 1 and 2, posted as WM_APP+9; the silent 5
  // and the generic 6 are not.
  ASSERT_EQ(device_.registered.size(), 2u);
  for (const auto& r : device_.registered) {
    EXPECT_EQ(r.button, 4);
    // The state is a mask: down (1) and up (2) together give 3, so one registration per button
    // covers both.
    EXPECT_EQ(r.state, 3);
    EXPECT_EQ(r.message, static_cast<UINT>(WM_APP + 9));
    EXPECT_EQ(r.flags, static_cast<ULONG>(QD_EVENT_FLAG_POST_MESSAGE));
  }
  // The first button's trigger answers the press; a second 4 never does.
  four->Fire(L"buttondownup", L"", true);
  ASSERT_EQ(host_.dispatched.size(), 1u);
  EXPECT_EQ(host_.dispatched[0].first, four->GetTriggerState(0));
  EXPECT_TRUE(host_.dispatched[0].second);
  // "ButtonDown" is only the beginning of the bound name; a match by prefix would add a second
  // dispatch.
  four->Fire(L"ButtonDown", L"", false);
  EXPECT_EQ(host_.dispatched.size(), 1u) << "no state of that name";
  table_.ReleaseAll();
  // Both handles come back, in the order in which they were given out.
  EXPECT_EQ(device_.unregistered, (std::vector<QD_HANDLE>{1, 2}));
  EXPECT_EQ(table_.FindButtonTrigger(4), nullptr);
}

TEST_F(Tables, ASlotWithoutTriggerStopsTheBuildBeforeAnyStart) {
  // The slot in the middle has no trigger record, so there are slots before it that succeed and
  // one after it that must not be reached.
  SlotSpec third{3, {}};
  third.record = false;
  const datalib::CProfileXml profile =
      Profile({{1, {{L"ButtonDownUp", L"Blank"}}}, {2, {{L"ButtonDownUp", L"Blank"}}}, third,
               {4, {{L"ButtonDownUp", L"Blank"}}}});
  // Calls the building step alone. It fails at slot 3 but keeps the triggers for 1 and 2, which
  // can still be found; they hold no registration, so the device has nothing to undo.
  EXPECT_FALSE(table_.BuildButtonTriggers(profile));
  EXPECT_NE(table_.FindButtonTrigger(1), nullptr);
  EXPECT_NE(table_.FindButtonTrigger(2), nullptr);
  EXPECT_EQ(table_.FindButtonTrigger(4), nullptr);
  EXPECT_TRUE(device_.registered.empty());
}

TEST_F(Tables, TheNewestForegroundTriggerTakesTheCallback) {
  datalib::SoftTriggerRecord record;
  // Written in lower case although the class is "ForegroundWindowChange" elsewhere, so the lookup
  // has to ignore case here too.
  record.SetClass(L"foregroundwindowchange");
  record.SetHandler(Handler(L"Blank", L"HandlerBlank"));
  datalib::CProfileXml profile;
  // The same record twice makes two triggers of one class, which is what lets the newer one take
  // over from the older.
  profile.SetSoftTriggers({record, record});
  EXPECT_TRUE(table_.BuildSoftTriggers(profile));
  ASSERT_EQ(host_.foreground.size(), 2u);
  ASSERT_NE(cForegroundChangeTrigger::Current(), nullptr);
  // One callback serves both; it fires the newest trigger's "SoftTrigger".
  EXPECT_EQ(host_.foreground[0].first, host_.foreground[1].first);
  // Called through the first entry, yet the dispatch must come from the trigger that Current()
  // names, since the function is the same for both.
  host_.foreground[0].first(L"notepad.exe", 0);
  ASSERT_EQ(host_.dispatched.size(), 1u);
  EXPECT_EQ(host_.dispatched[0].first, cForegroundChangeTrigger::Current()->GetTriggerState(0));
  EXPECT_STREQ(host_.dispatched[0].first->GetName(), L"SoftTrigger");
  // A soft trigger belongs to no button, so code that handles a dispatched state must expect null
  // here.
  EXPECT_EQ(host_.dispatched[0].first->GetTrigger()->GetButton(), nullptr);
  table_.ReleaseAll();
  EXPECT_EQ(cForegroundChangeTrigger::Current(), nullptr);
  // The host still holds the function after the release. With Current() null the call must do
  // nothing, so the count stays at 1.
  host_.foreground[0].first(L"notepad.exe", 0);
  EXPECT_EQ(host_.dispatched.size(), 1u) << "no trigger left to fire";
}

TEST(GenericButtons, NamesMatchExactly) {
  // A name that isn't listed gives -99 and not 0, because 0 is the proper answer for
  // "GenericMouseButton". "leftclick" misses where "LeftClick" gives 1: case counts here, unlike
  // for class names.
  const struct {
    const wchar_t* name;
    int value;
  } cases[] = {{L"GenericMouseButton", 0}, {L"LeftClick", 1},           {L"RightClick", 2},
               {L"MiddleButton", 3},      {L"GenericMouseButton5", 5}, {L"leftclick", -99},
               {L"Keystroke", -99},       {L"", -99}};
  for (const auto& c : cases) EXPECT_EQ(GenericButtonNames::Lookup(c.name), c.value) << zephtest::Narrow(c.name);
}

TEST(BuiltinClasses, AnyCaseAndUnknownNames) {
  CEventMgr manager;
  for (const wchar_t* name : {L"keystroke", L"HIGHRES", L"HandlerBlank", L"DisplayBattery", L"SensitivityCycle",
                              L"handlersensitivity", L"ButtonPress", L"ForegroundWindowChange"}) {
    IMacro* object = nullptr;
    // Starts as a non-null dummy, so the check for null below proves that CreateHandler wrote to
    // it. A built-in class has no DLL holder.
    CMacroDLL* holder = reinterpret_cast<CMacroDLL*>(1);
    EXPECT_TRUE(manager.CreateHandler(name, &object, &holder)) << zephtest::Narrow(name);
    EXPECT_EQ(holder, nullptr);
    // Each built-in class must be a handler or a trigger; the cross-cast finds out which from the
    // bare IMacro pointer.
    EXPECT_TRUE(dynamic_cast<IHandler*>(object) || dynamic_cast<ITrigger*>(object)) << zephtest::Narrow(name);
    // The caller owns the object it gets and deletes it through IInterface.
    delete static_cast<IInterface*>(object);
  }
  IMacro* object = reinterpret_cast<IMacro*>(1);
  // A failed creation must clear the dummy pointer, so that a caller can't use a stale one. A null
  // holder argument is accepted on this path.
  EXPECT_FALSE(manager.CreateHandler(L"NoSuchClass", &object, nullptr));
  EXPECT_EQ(object, nullptr);
}

TEST(HandlerContract, DefaultsAndParameters) {
  ActionContext context;
  EXPECT_EQ(context.pressState, 1);
  EXPECT_EQ(context.buttonNumber, 0);
  EXPECT_EQ(context.device, nullptr);
  EXPECT_EQ(context.rawInput, nullptr);
  EXPECT_TRUE(context.foregroundProgram.empty() && context.reserved.empty() && context.parameters.empty());
  context.parameters = {{L"KeyName", L"abc"}};
  std::wstring value = L"old";
  EXPECT_TRUE(GetParamString(context.parameters, L"KeyName", value));
  EXPECT_EQ(value, L"abc");
  // Parameter names are case-sensitive, and a miss empties the output: `value` held "abc" before
  // this call. A caller that wants a default has to set it after the lookup, not before.
  EXPECT_FALSE(GetParamString(context.parameters, L"keyname", value));
  EXPECT_TRUE(value.empty());
}

// ---------------------------------------------------------------------------
// The application profile chooser over a profile map copied for the user.

class Chooser : public ::testing::Test {
 protected:
  void SetUp() override {
    // Paired with CoUninitialize in TearDown. The choosers are locals of the test bodies, so they
    // are gone before COM is closed.
    CoInitialize(nullptr);
    folders_.devicesFolder = dir_.Path() + L"install";
    folders_.userDevicesFolder = dir_.Path() + L"user";
    // The folder name is the model number in hexadecimal without a prefix: 0x1000093, as passed to
    // LoadProfileMap, is looked up under "1000093".
    const std::wstring model = folders_.devicesFolder + L"\\PointingDevice\\1000093\\";
    // Parents stand before children because CreateDirectoryW makes one level only. The user folder
    // gets no subfolders here; loading the map has to create them for its copy.
    for (const std::wstring& d : {folders_.devicesFolder, folders_.devicesFolder + L"\\PointingDevice", model,
                                  folders_.userDevicesFolder})
      CreateDirectoryW(d.c_str(), nullptr);
    // "Beta" is written before "Alpha" and both list twice.exe, so taking the first entry of the
    // file would give a different answer from taking the first name in sorted order.
    datatest::WriteBytes(model + L"profilemap.xml",
                         "<?xml version=\"1.0\"?>\n<root><profiles>"
                         "<profile Name=\"Beta\" Flag=\"TRUE\"><applications><application>twice.exe</application>"
                         "</applications></profile>"
                         "<profile Name=\"Alpha\" Flag=\"TRUE\"><applications><application>twice.exe</application>"
                         "</applications></profile>"
                         "<profile Name=\"Work\" Flag=\"TRUE\"><applications><application>WinWord.exe</application>"
                         "<application>calc.exe</application></applications></profile>"
                         "</profiles></root>\n");
  }
  void TearDown() override { CoUninitialize(); }

  zephtest::TempDir dir_;
  tDeviceFolders folders_;
};

TEST_F(Chooser, ProgramsChooseTheirProfilesIgnoringCase) {
  AppProfileChooser chooser(&folders_);
  ASSERT_TRUE(chooser.LoadProfileMap(0x1000093, 1, L"SER00001"));
  EXPECT_EQ(zephtest::ReadFileBytes(folders_.userDevicesFolder + L"\\PointingDevice\\1000093\\SER00001\\profilemap.xml")
                .empty(),
            false)
      << "the user's copy";
  // The steps depend on their order, since one chooser serves them all and `changes` compares each
  // decision with the one before. For example, Calc.exe reports no change only because winword.exe
  // had already chosen "Work".
  const struct {
    const wchar_t* program;
    bool changes;
    const wchar_t* profile;
  } steps[] = {
      {L"notepad.exe", true, L"General"},  // the first decision always reports
      {L"other.exe", false, L"General"},   // unlisted to unlisted
      {L"winword.exe", true, L"Work"},     // listed as "WinWord.exe"
      {L"WINWORD.EXE", false, L"Work"},    // the same program
      {L"Calc.exe", false, L"Work"},       // another program of the same profile
      {L"notepad.exe", true, L"General"},
      {L"twice.exe", true, L"Alpha"},      // listed twice: the name that sorts first
  };
  for (const auto& step : steps) {
    std::wstring program = step.program, profile = L"untouched";
    EXPECT_EQ(chooser.ChooseProfile(program, profile), step.changes) << zephtest::Narrow(step.program);
    EXPECT_EQ(chooser.CurrentProfile(), step.profile) << zephtest::Narrow(step.program);
    // The name is passed by reference and comes back in lower case, even when the decision reports
    // no change.
    for (wchar_t ch : program) EXPECT_FALSE(iswupper(ch)) << zephtest::Narrow(program);
  }
  // A reload forgets the program: the next decision reports again.
  ASSERT_TRUE(chooser.LoadProfileMap(0x1000093, 1, L"SER00001"));
  // twice.exe was also the last step of the table, so without the reload this decision would count
  // as unchanged and return false.
  std::wstring program = L"twice.exe", profile;
  EXPECT_TRUE(chooser.ChooseProfile(program, profile));
  EXPECT_EQ(profile, L"Alpha");
}

TEST_F(Chooser, WithoutAMapEveryProgramIsGeneral) {
  AppProfileChooser chooser(&folders_);
  // SetUp writes no map for this model, and loading still succeeds: a missing map means an empty
  // one, not an error.
  ASSERT_TRUE(chooser.LoadProfileMap(0x100009D, 1, L"SER00002"));
  std::wstring program = L"WinWord.exe", profile;
  EXPECT_TRUE(chooser.ChooseProfile(program, profile));
  // WinWord.exe chooses "Work" in the other model's map, so "General" shows that maps aren't
  // shared between models.
  EXPECT_EQ(profile, L"General");
  EXPECT_EQ(program, L"winword.exe");
}

}  // namespace
