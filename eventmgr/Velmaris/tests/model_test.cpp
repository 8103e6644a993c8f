// The configuration model in-process: descriptions found by the device-file
// library under a root of the test's own, the user's file, the plug-in
// libraries of the test folder's "Macros", and device arrival over the test
// double of the wrapper.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "DeviceClasses.h"
#include "EventMgr.h"
#include "DeviceQueue.h"
#include "FakeWrapper.h"
#include "MainWnd.h"
#include "ModelFixture.h"
#include "TestSupport.h"

namespace {

using namespace velmaris;
using namespace velmaristest;
using fakewrapper::Fake;

std::string Trigger(const std::string& states, const std::string& cls = "Class=\"ButtonPress\"") {
  return "<Trigger " + cls + "><Param Button=\"1\"/>" + states + "</Trigger>";
}
std::string State(const std::string& attributes, const std::string& inner = "") {
  return "<TriggerState " + attributes + ">" + inner + "</TriggerState>";
}
const std::string kGood = State("Name=\"ButtonDownUp\" HandlerSet=\"Blank\"");

TEST_F(Model, RejectedElementsGoAndTheirSiblingsStay) {
  struct Case {
    const char* what;
    std::string button;  // the button's attributes after its number, and its content
  } cases[] = {
      {"kept", "Name=\"Kept\">" + Trigger(State("Name=\"ButtonDownUp,FirstButtonUse\" HandlerSet=\"Blank\""))},
      {"button without a name", ">" + Trigger(kGood)},
      {"trigger without a class", "Name=\"B\">" + Trigger(kGood, "")},
      {"trigger of a class no plug-in makes", "Name=\"B\">" + Trigger(kGood, "Class=\"NoSuchTrigger\"")},
      {"state of an event the trigger lacks, after a good one",
       "Name=\"B\">" + Trigger(kGood + State("Name=\"Wobble\" HandlerSet=\"Blank\""))},
      {"state without a handler set", "Name=\"B\">" + Trigger(State("Name=\"ButtonDownUp\""))},
      {"state without a name", "Name=\"B\">" + Trigger(State("HandlerSet=\"Blank\""))},
      {"program override without a program",
       "Name=\"B\">" + Trigger(State("Name=\"ButtonDownUp\" HandlerSet=\"Blank\"", "<AppOverride HandlerSet=\"Blank\"/>"))},
      {"button without a trigger", "Name=\"B\"><Param X=\"1\"/>"},
      {"kept after them", "Name=\"Last\">" + Trigger(kGood)},
  };
  std::string buttons;
  for (size_t i = 0; i < std::size(cases); ++i)
    buttons += "<Button Number=\"" + std::to_string(i + 1) + "\" " + cases[i].button + "</Button>";
  PutDescription(1, kModel,
                 "<Devices><Device Model=\"7342240\" Class=\"1\" DisplayName=\"Mouse\" NumberOfButtons=\"16\"><Param GamingType=\"2\"/>"
                 "<Buttons>" + buttons + "</Buttons></Device></Devices>");
  IDevice* device = Device(1, kModel);
  ASSERT_TRUE(host_.ReadModelConfiguration(device, DecimalModel(kModel)));
  EXPECT_EQ(ButtonNumbers(device), (std::vector<int>{1, 10}));
  for (size_t i = 0; i < std::size(cases); ++i) {
    bool present = false;
    for (int b = 0; IButton* button = device->GetButton(b); ++b) present = present || button->GetNumber() == int(i + 1);
    EXPECT_EQ(present, i == 0 || i + 1 == std::size(cases)) << cases[i].what;
  }
  // A state listing two events is found under each.
  ITrigger* trigger = device->GetButton(0)->GetTrigger();
  ITriggerState* state = host_.FindTriggerState(trigger, L"ButtonDownUp");
  ASSERT_TRUE(state);
  EXPECT_EQ(host_.FindTriggerState(trigger, L"FirstButtonUse"), state);
  EXPECT_EQ(host_.FindTriggerState(trigger, L"Wobble"), nullptr);
  Text gaming;
  device->GetParam(L"GamingType", gaming);
  EXPECT_EQ(gaming, L"2");
}

TEST_F(Model, TheUsersHandlerSetWinsAndTheDefaultNameStays) {
  PutDescription(1, kModel,
                 "<Devices><Device Model=\"7342240\" Class=\"1\" DisplayName=\"Mouse\" NumberOfButtons=\"16\"><Buttons>"
                 "<Button Number=\"1\" Name=\"One\">" + Trigger(kGood) + "</Button>"
                 "<Button Number=\"2\" Name=\"Two\">" + Trigger(kGood) + "</Button>"
                 "</Buttons></Device></Devices>");
  PutUserFile("<User><Devices><Device Model=\"7342240\"><Buttons><Button Number=\"2\"><Trigger>"
              "<TriggerState Name=\"ButtonDownUp\" HandlerSet=\"Mine\"/></Trigger></Button></Buttons></Device>"
              "</Devices></User>");
  IDevice* device = Device(1, kModel);
  ASSERT_TRUE(host_.ReadModelConfiguration(device, DecimalModel(kModel)));
  ASSERT_EQ(ButtonNumbers(device), (std::vector<int>{1, 2}));
  struct Case {
    int button;
    const wchar_t* set;
  } cases[] = {{0, L"Blank"}, {1, L"Mine"}};
  for (const Case& c : cases) {
    ITriggerState* state = host_.FindTriggerState(device->GetButton(c.button)->GetTrigger(), L"ButtonDownUp");
    ASSERT_TRUE(state && state->GetHandlerSet());
    EXPECT_STREQ(state->GetHandlerSet()->GetName(), c.set) << c.button;
    EXPECT_STREQ(state->GetHandlerSetName(), L"Blank") << c.button;
  }
}

TEST_F(Model, AnOemDescriptionWinsAndIsCachedUnderThePlainModel) {
  PutDescription(1, kModel, "<Devices><Device Model=\"7342240\" Class=\"1\" DisplayName=\"Plain\"/></Devices>");
  PutDescription(1, kModel, "<Devices><Device Model=\"7342240\" Class=\"1\" DisplayName=\"Oem\"/></Devices>", L"_oem");
  IDevice* first = Device(1, kModel);
  ASSERT_TRUE(host_.ReadModelConfiguration(first, DecimalModel(kModel)));
  EXPECT_EQ(first->GetDisplayName(), L"Oem");
  ornxml::CXMLParser* document = host_.GetDeviceDescription(first);
  ASSERT_TRUE(document);
  // Another object of the model gets the cached document, even with the
  // OEM's file gone.
  DeleteFileW((temp_.Path() + L"root\\Devices\\PointingDevice\\7008a0\\7008a0_oem.xml").c_str());
  EXPECT_EQ(host_.GetDeviceDescription(Device(1, kModel, 0x101)), document);
}

TEST_F(Model, AProgramPathUnderProgramFilesIsResolved) {
  wchar_t programs[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, programs, CSIDL_PROGRAM_FILES, FALSE));
  const std::wstring folder = std::wstring(programs) + L"\\VelmarisModelTest";
  CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(zephtest::WriteFileBytes(folder + L"\\Pathed.exe", "MZ"));
  zephtest::RegValueGuard appPath(HKEY_LOCAL_MACHINE,
                                  L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pathed.exe", L"");
  ASSERT_TRUE(appPath.SetString(L"%ProgramFiles%\\VelmarisModelTest\\Pathed.exe"));
  Text key;
  ASSERT_TRUE(host_.ResolveProgramPath(L"Pathed.exe", key));
  EXPECT_EQ(key, L"pathed.exe");
  ASSERT_TRUE(host_.GetProgramName(0));
  EXPECT_EQ(Text(host_.GetProgramName(0)), Text(folder + L"\\Pathed.exe").ToLower());
  DeleteFileW((folder + L"\\Pathed.exe").c_str());
  RemoveDirectoryW(folder.c_str());
}

// A program is its whole file name: "pad.exe" is neither listed nor
// removed through notepad's entry, also when an edit is rolled back; the
// mail client's two program files stay one program.
TEST_F(Model, ProgramsAreMatchedByTheirWholeFileName) {
  const std::wstring folder = temp_.Path();
  for (const wchar_t* name : {L"notepad.exe", L"pad.exe", L"nlnotes.exe", L"notes.exe"})
    ASSERT_TRUE(zephtest::WriteFileBytes(folder + name, "MZ"));
  auto path = [&](const wchar_t* name) { return Text(folder + name).ToLower(); };
  auto listed = [&] {
    std::vector<Text> programs;
    for (int i = 0; host_.GetProgramName(i); ++i) programs.emplace_back(host_.GetProgramName(i));
    return programs;
  };
  Text key;
  ASSERT_TRUE(host_.ResolveProgramPath(folder + L"notepad.exe", key));
  ASSERT_TRUE(host_.ResolveProgramPath(folder + L"PAD.exe", key));
  EXPECT_EQ(key, L"pad.exe");
  ASSERT_TRUE(host_.ResolveProgramPath(folder + L"Notepad.EXE", key));
  EXPECT_EQ(listed(), std::vector<Text>({path(L"notepad.exe"), path(L"pad.exe")}));
  EXPECT_TRUE(host_.RemoveProgram(L"pad.exe"));
  EXPECT_EQ(listed(), std::vector<Text>({path(L"notepad.exe")}));
  EXPECT_FALSE(host_.RemoveProgram(L"pad.exe"));

  ASSERT_TRUE(host_.ResolveProgramPath(folder + L"nlnotes.exe", key));
  ASSERT_TRUE(host_.ResolveProgramPath(folder + L"notes.exe", key));
  EXPECT_EQ(listed(), std::vector<Text>({path(L"notepad.exe"), path(L"nlnotes.exe")}));

  // Rolled back: notepad, removed before the edit, stays away; pad, removed
  // during it, comes back.
  ASSERT_TRUE(host_.ResolveProgramPath(folder + L"pad.exe", key));
  EXPECT_TRUE(host_.RemoveProgram(L"notepad.exe"));
  host_.SnapshotTriggerStates();
  EXPECT_TRUE(host_.RemoveProgram(folder + L"pad.exe"));
  ASSERT_TRUE(host_.ResolveProgramPath(folder + L"notepad.exe", key));
  host_.EndSettingsEdit(false, true);
  EXPECT_EQ(listed(), std::vector<Text>({path(L"nlnotes.exe"), path(L"pad.exe")}));
}

// Arrival over the wrapper's double: each driver type its class; models the
// program does not serve, and a model with neither a description nor a user
// element, give no object (and no message: a box would hold this thread).
TEST_F(Model, ArrivalMakesEachTypeItsClassAndNothingWithoutAModel) {
  struct Case {
    LONG type;
    LONG model;
    bool described;
    bool made;
  } cases[] = {
      {1, 0x100001, true, true},  {2, 0x200001, true, true},  {3, 0x300001, false, true},
      {4, 0x400001, true, true},  {5, 0x500001, false, true}, {1, 0x200004F, true, false},
      {2, 0x1800003, true, false}, {1, 0x3800008, true, false}, {1, 0x100002, false, false},
      {2, 0x200002, false, false},
  };
  DWORD handle = 0x200;
  for (const Case& c : cases) {
    if (c.described)
      PutDescription(c.type, c.model,
                     "<Devices><Device Model=\"" + std::to_string(c.model) + "\" Class=\"" + std::to_string(c.type) +
                         "\" DisplayName=\"D\"/></Devices>");
    QD_DEVICEINFO info = {};
    info.Size = QD_DEVICEINFO_SIZE_FULL;
    info.DUID = ++handle;
    info.Model = static_cast<QD_DEVICE_MODEL>(c.model);
    info.DeviceType = static_cast<QD_DEVICETYPE>(c.type);
    Fake().devices[handle] = info;
    IDevice* device = host_.AddDevice(handle);
    const std::string what = std::to_string(c.type) + " " + std::to_string(c.model);
    ASSERT_EQ(device != nullptr, c.made) << what;
    if (!device) continue;
    EXPECT_EQ(device->GetDeviceClass(), c.type) << what;
    const bool classOk = (c.type == 1 && dynamic_cast<CPointingDevice*>(device)) ||
                         (c.type == 2 && dynamic_cast<CKeyboardDevice*>(device)) ||
                         (c.type == 3 && dynamic_cast<CReceiver*>(device)) ||
                         (c.type == 4 && dynamic_cast<CDisplayDevice*>(device)) ||
                         (c.type == 5 && dynamic_cast<CAudioDevice*>(device));
    EXPECT_TRUE(classOk) << what;
    EXPECT_EQ(host_.FindDeviceByHandle(handle), device) << what;
  }
}

// The handle lists: receivers by name without regard to case; a parent's
// pointing devices in front and keyboards behind; every part of a parent in
// list order.
TEST_F(Model, HandleListsOfReceiversAndOfAParentsParts) {
  struct Arrival {
    DWORD handle;
    LONG type;
    LONG model;
    DWORD parent;
    const char* name;
  } arrivals[] = {
      {0x601, 3, 0x300011, 0, "Receiver A"}, {0x602, 3, 0x300012, 0, "receiver a"}, {0x603, 3, 0x300013, 0, "Other"},
      {0x604, 2, 0x200011, 0x601, "Keys"},   {0x605, 1, 0x100011, 0x601, "Mouse"},  {0x606, 4, 0x400011, 0x601, "Pad"},
      {0x607, 1, 0x100012, 0x602, "Mouse 2"},
  };
  for (const Arrival& a : arrivals) {
    if (a.type != 3)
      PutDescription(a.type, a.model,
                     "<Devices><Device Model=\"" + std::to_string(a.model) + "\" Class=\"" + std::to_string(a.type) +
                         "\" DisplayName=\"D\"/></Devices>");
    QD_DEVICEINFO info = {};
    info.Size = QD_DEVICEINFO_SIZE_FULL;
    info.DUID = a.handle;
    info.ParentDevice = a.parent ? a.parent : 0xFFFFFFFF80000006ull;
    info.Model = static_cast<QD_DEVICE_MODEL>(a.model);
    info.DeviceType = static_cast<QD_DEVICETYPE>(a.type);
    strcpy(info.sName, a.name);
    Fake().devices[a.handle] = info;
    ASSERT_TRUE(host_.AddDevice(a.handle)) << a.name;
  }
  DeviceHandleList list;
  EXPECT_TRUE(host_.CollectReceiverHandlesByName(L"RECEIVER A", list));
  EXPECT_EQ(list, (DeviceHandleList{0x601, 0x602}));
  EXPECT_FALSE(host_.CollectReceiverHandlesByName(L"Keys", list)) << "a keyboard is no receiver";
  list.clear();
  EXPECT_TRUE(host_.CollectChildHandles(0x601, list));
  EXPECT_EQ(list, (DeviceHandleList{0x605, 0x604}));
  EXPECT_FALSE(host_.CollectChildHandles(0x603, list));
  list = {0x999};
  host_.CollectDeviceHandlesOfParent(0x601, list);
  EXPECT_EQ(list, (DeviceHandleList{0x604, 0x605, 0x606}));
}

// A pointing device's cursor settings changed at the driver: the device
// gets the speed moved by the change, the acceleration and the swap; an
// unknown device, or the driver's own type 0, change nothing.
TEST_F(Model, ACursorSettingsChangeReachesItsPointingDevice) {
  PutDescription(1, kModel,
                 "<Devices><Device Model=\"7342240\" Class=\"1\" DisplayName=\"M\"><Param SwapButtons=\"1,2\"/>"
                 "</Device></Devices>");
  CMainWnd window;  // its window is not made: the callback needs only its event manager
  QD_DEVICEINFO info = {};
  info.Size = QD_DEVICEINFO_SIZE_FULL;
  info.DUID = 0x300;
  info.Model = static_cast<QD_DEVICE_MODEL>(kModel);
  info.DeviceType = static_cast<QD_DEVICETYPE>(1);
  Fake().devices[0x300] = info;
  ASSERT_TRUE(window.EventMgr().AddDevice(0x300));
  struct Case {
    DeviceHandle device;
    LONG driverType;
    ULONG answer;
    std::vector<std::vector<LONG>> sent;  // function, then the record's values after its size
  } cases[] = {
      {0x300, 1, 1, {{0xD, 0, 0}, {0x1000000, 0, 0}, {0x1000001, 45, 45}, {0x1000003, 3}, {0x1000005, 1, 2}, {0x1000005, 2, 1}}},
      {0x300, 0, 1, {{0xD, 0, 0}}},
      {0x999, 1, 0, {}},
  };
  for (const Case& c : cases) {
    Fake().controls.clear();
    Fake().answers[0xD] = {c.driverType};
    Fake().answers[0x1000000] = {40, 40};
    const CursorSettingsChange change{2, c.device, 5, 3, 1};
    EXPECT_EQ(ApplyCursorSettingsChange(window, change), c.answer);
    EXPECT_EQ(fakewrapper::TakeSent(), c.sent) << c.device << " type " << c.driverType;
  }
  window.EventMgr().ReleaseModel();
}

// The plug-in libraries, from copies of the recording plug-in in the test
// folder's "Macros" (removed again at the end). Runs of the program side by
// side share that folder: each copy has a name of its own, the first still
// sorting before the recording plug-in.
class Plugins : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryW((Macros() + bare_).c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((Macros() + L"hubtest_plugin.dll").c_str(), (Macros() + copy_ + L".dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((Macros() + L"hubtest_plugin.dll").c_str(), (Macros() + bare_ + L"\\hubtest_bare.dll").c_str(),
                          FALSE));
    ASSERT_TRUE(SetEnvironmentVariableW(L"HUBTEST_LOG_FILE", (temp_.Path() + L"plugins.log").c_str()));
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"HUBTEST_LOG_FILE", nullptr);
    DeleteFileW((Macros() + copy_ + L".dll").c_str());
    DeleteFileW((Macros() + bare_ + L"\\hubtest_bare.dll").c_str());
    RemoveDirectoryW((Macros() + bare_).c_str());
  }
  static std::wstring Macros() { return zephtest::TestDir() + L"Macros\\"; }
  zephtest::TempDir temp_;
  const std::wstring copy_ = zephtest::UniqueName(L"aa_hubcopy"), bare_ = zephtest::UniqueName(L"bare");
};

HMODULE ModuleOf(const void* object) {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     *static_cast<const LPCWSTR*>(object), &module);
  return module;
}

TEST_F(Plugins, OneNamedAgainLoadsOnceThePathSortingFirstMakesAClassARefusingOneIsFreed) {
  {
    CEventMgr host;
    ASSERT_TRUE(host.LoadMacroDll(L"hubtest_plugin"));
    ASSERT_TRUE(host.LoadMacroDll(copy_));
    ASSERT_TRUE(host.LoadMacroDll(L"hubtest_plugin"));
    // Its customisation file is not beside it: Initialize answers false.
    EXPECT_FALSE(host.LoadMacroDll(bare_ + L"\\hubtest_bare"));
    EXPECT_EQ(GetModuleHandleW(L"hubtest_bare.dll"), nullptr);

    IMacro* recorder = host.CreateMacro(L"Recorder");
    ASSERT_TRUE(recorder);
    EXPECT_EQ(ModuleOf(recorder), GetModuleHandleW((copy_ + L".dll").c_str()));
    recorder->Release();
    host.ReleaseDevices();
  }
  // One Shutdown per library loaded.
  const std::string log = zephtest::ReadFileBytes(temp_.Path() + L"plugins.log");
  size_t shutdowns = 0;
  for (size_t at = 0; (at = log.find("Shutdown\n", at)) != std::string::npos; at += 9) ++shutdowns;
  EXPECT_EQ(shutdowns, 2u) << log;
  EXPECT_EQ(GetModuleHandleW((copy_ + L".dll").c_str()), nullptr);
}

}  // namespace
