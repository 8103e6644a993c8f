// The settings program's device list and device objects over the real
// driver layer: ZEPHMNPR with the debugging module in a test install, this
// process a client of it through the older line's binding, so that each test
// chooses the model, type and name of its devices and reads what reached
// them. A hidden window stands for the main window and records what is
// posted to it. One driver and one data installation serve the program.
#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Afx.h"
#include "BatteryStatus.h"
#include "DataLibTestUtil.h"
#include "DriverStage.h"
#include "DevicePaths.h"
#include "DrvApi.h"
#include "E2eHarness.h"
#include "EventMgrUI.h"
#include "PathUtil.h"
#include "PointingDeviceUI.h"
#include "QdFunctions.h"
#include "Settings.h"

namespace {

using namespace zephtest;
using namespace zephtest::e2e;
using gearconsole::CEventMgrUI;
using gearconsole::CPointingDeviceUI;
using gearconsole::IDeviceUI;
using gearconsole::IPointingDeviceUI;
using gearconsole::kAbsentDuid;
using gearconsole::text;

// The two gaming models can be one physical mouse. When their serials match, the list keeps a
// single object for both, and an object made from the cable's model reports kWireless, so its user
// folder is named 10000aa.
constexpr ULONG kCorded = 0x10000AB;
constexpr ULONG kWireless = 0x10000AA;

class Program : public ::testing::Environment {
 public:
  // The order matters. The stage comes up first, and DriverType is set to 0 before the driver is
  // opened, because LivePointerSettings expects type 0 to be in force when its mouse is loaded.
  // The debugging module connects by the main process's id, so main must be attached before it.
  void SetUp() override {
    stage.SetUp();
    ASSERT_TRUE(driverType.SetDword(0));
    ASSERT_TRUE(DrvApi_Open());
    ASSERT_TRUE(main.Attach()) << install().Trace();
    ASSERT_TRUE(debug.Connect(main.Pid())) << install().Trace();
  }
  // Undoes SetUp in reverse: the debugging connection closes while the driver binding is still
  // loaded, and the stage goes last.
  void TearDown() override {
    debug.Close();
    DrvApi_Unload();
    stage.TearDown();
  }
  // Dereferences the stage's pointer, so it may be used only after stage.SetUp has filled it in.
  // SetUp uses it to add the install's trace to a failed assertion.
  const Install& install() const { return *stage.install; }

  gctest::DriverStage stage;
  // A reference into stage, which is why stage is declared above it and must stay there.
  MainProcess& main = stage.main;
  RegValueGuard driverType{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  DebugModule debug;
};
// Runs during static initialization, before main, so the environment is registered in time for
// RUN_ALL_TESTS. Googletest takes ownership of the object and deletes it; nothing here may. The
// cast brings back the derived type, which the fixture needs to reach debug and driverType.
Program* const g_program = static_cast<Program*>(::testing::AddGlobalTestEnvironment(new Program));

// The stand-in of the main window: it records every WM_APP+0x142 posted to it.
class MainWindow {
 public:
  MainWindow() {
    // A fresh MainWindow is made for each test, but a window class can be registered only once per
    // process under one name, so the registration sits in a static initializer.
    static ATOM atom = [] {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"GearConsoleTestMain";
      return RegisterClassW(&wc);
    }();
    (void)atom;
    // The record is shared by all MainWindow objects, so what an earlier test received is dropped
    // before this window can receive anything.
    posted().clear();
    HWND window = CreateWindowExW(0, L"GearConsoleTestMain", L"main", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    wnd.Attach(window);
  }
  // Detach gives up the handle first, so the CWnd no longer refers to the window by the time it is
  // destroyed.
  ~MainWindow() { DestroyWindow(wnd.Detach()); }

  struct Posted {
    WPARAM wParam;
    LPARAM lParam;
  };
  // Static because Proc is a plain window callback and gets no MainWindow pointer through which it
  // could reach a member.
  static std::vector<Posted>& posted() {
    static std::vector<Posted> list;
    return list;
  }
  // Handles what is queued until the condition holds.
  bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = kLongWaitMs) {
    // The deadline is kept in 64-bit ticks, so it does not wrap after 49.7 days of uptime as the
    // 32-bit count would.
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      // Tested after the queue is emptied and before the clock is read, so a condition that
      // already holds succeeds even with a timeout of 0, and one met by the last message still
      // counts at the deadline.
      if (condition()) return true;
      const ULONGLONG now = GetTickCount64();
      if (now >= end) return false;
      // The difference cannot be negative or zero here, since now >= end has just returned. The
      // wait ends on a new message or at the deadline, so a condition that changes without a
      // message to this thread is noticed only at the next message or at the timeout.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    }
  }
  // Everything posted before this call has been handled: a message posted
  // behind it comes back.
  void Drain() {
    // The address of this local travels in lParam and Proc sets it. The marker message is WM_APP +
    // 1, which Proc does not record, so draining leaves the counts unchanged. Tests that expect no
    // message call this before they count.
    bool back = false;
    PostMessageW(wnd.GetSafeHwnd(), WM_APP + 1, 0, reinterpret_cast<LPARAM>(&back));
    WaitFor([&] { return back; });
  }
  // Matches the exact pair. In these tests lParam is the device id and wParam is the event value,
  // or 0 when the active identity of a mouse has changed.
  size_t Count(WPARAM wParam, LPARAM lParam) const {
    size_t n = 0;
    for (const Posted& p : posted())
      if (p.wParam == wParam && p.lParam == lParam) ++n;
    return n;
  }

  CWnd wnd;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == gearconsole::kDeviceStatusMessage) posted().push_back({wParam, lParam});
    if (message == WM_APP + 1) *reinterpret_cast<bool*>(lParam) = true;
    return DefWindowProcW(window, message, wParam, lParam);
  }
};

using gctest::Device;

// Only builds the path. Owns deletes the file before a test and TearDown deletes it after, so both
// must use the same serial text as the device's name yields.
std::wstring CacheFile(const std::wstring& serial) {
  wchar_t folder[MAX_PATH];
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
  return std::wstring(folder) + L"\\TarvShrd\\Velmaris II\\Profile Vault\\" + serial + L".memorycache";
}
// The model is given as lower-case hexadecimal text, such as 10000aa, unlike GetModelText, which
// is decimal. The result ends in a backslash, so file names can be appended directly.
std::wstring UserDeviceFolder(const std::wstring& model, const std::wstring& serial) {
  return datalib::GetUserDevicesFolder() + L"PointingDevice\\" + model + L"\\" + serial + L"\\";
}

// The owner mark a register read of the mouse's memory answers: the
// request's 48 bytes and the 16 read.
std::vector<BYTE> MemoryAnswer(const BYTE (&bytes)[16]) {
  // The size is 48 + 16 = 64, and callers pass the same 64 to Answer. The array-reference
  // parameter makes the compiler refuse a mark of another length, so the copy below stays within
  // both buffers.
  std::vector<BYTE> answer(64, 0);
  memcpy(answer.data() + 48, bytes, 16);
  return answer;
}

// Memory in this state counts as having no owner: a mouse that answers it loads and does not ask
// for association.
const BYTE kErased[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// {0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}, the fixture's own "guid" of 10000aa.
const BYTE kOurs[16] = {0x3D, 0x2C, 0x1B, 0x0A, 0x5F, 0x4E, 0x71, 0x60,
                        0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9};
// Neither erased nor the fixture's own guid, so a mouse that answers it must be reported as
// needing association.
const BYTE kOther[16] = {0x66, 0x77, 0x88, 0x99, 0x44, 0x55, 0x22, 0x33,
                         0x11, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// Googletest builds a new fixture for each test, while the driver and the debugging module are
// shared by the whole program. What a test plugs or answers there therefore has to be undone in
// TearDown, or the next test would see it.
class Devices : public ::testing::Test {
 protected:
  // The paths are loaded before the list receives a pointer to them. The answer registered under
  // QD_INVALID_DUID_VALUE serves as the default for devices without an answer of their own;
  // AnswerMemory sets one for a single device.
  void SetUp() override {
    paths.Load();
    ASSERT_TRUE(list.Attach(&window.wnd, &paths));
    // Every mouse's memory reads as erased unless a test answers otherwise.
    ASSERT_EQ(debug().Answer(QD_INVALID_DUID_VALUE, QD_GET_REGISTER, QD_SUCCESS, MemoryAnswer(kErased), 64),
              QD_SUCCESS);
  }
  // The list shuts down first, while its devices still exist in the driver. Then the devices and
  // the prepared answers are removed, and the files go last, when no object in the list can be
  // using them.
  void TearDown() override {
    list.Shutdown();
    for (QD_DUID duid : plugged_) debug().Remove(duid);
    debug().Exchange(DBG_CMD_CLEAR_ANSWERS, &cleared_);
    for (const std::wstring& serial : serials_) {
      // One model name is enough here, because both gaming models keep their data under the
      // wireless model's folder.
      RemoveTree(UserDeviceFolder(L"10000aa", serial));
      DeleteFileW(CacheFile(serial).c_str());
    }
  }
  // Usable only once Program::SetUp has connected the module, so not from static initializers.
  static DebugModule& debug() { return g_program->debug; }

  QD_DUID Plug(const SimDevice& device) {
    const QD_DUID duid = debug().Plug(device);
    // EXPECT rather than ASSERT, because the fatal assertions contain a plain return and do not
    // compile in a function that returns a value.
    EXPECT_NE(duid, QD_INVALID_DUID_VALUE) << device.persistentName;
    plugged_.push_back(duid);
    return duid;
  }
  // Gaming mice carry a battery: the driver takes status registrations only
  // for a device with a status capability.
  QD_DUID Mouse(ULONG model, const std::string& name, const std::string& caps = "") {
    // The default battery text applies only to a gaming model given no capabilities. A text passed
    // by the caller wins, and an older model with none stays without a battery, which the battery
    // tests depend on.
    const bool gaming = model == kCorded || model == kWireless;
    return Plug(Device(QD_DEVICETYPE_MOUSE, model, name, caps.empty() && gaming ? "\\BAT#0x85200001" : caps));
  }
  void Unplug(QD_DUID duid) {
    EXPECT_EQ(debug().Remove(duid), QD_SUCCESS);
    plugged_.erase(std::remove(plugged_.begin(), plugged_.end(), duid), plugged_.end());
  }
  // A gaming mouse's serial whose user folder and cache file go at the end.
  void Owns(const std::wstring& serial) {
    // To be called before the mouse is added to the list. The cache file is also deleted here, so
    // that one left behind by an interrupted run cannot make a mouse look already known.
    serials_.push_back(serial);
    DeleteFileW(CacheFile(serial).c_str());
  }
  // Every memory read of the device answered with these 16 bytes.
  void AnswerMemory(QD_DUID duid, const BYTE (&bytes)[16]) {
    // The answer covers the register reads of this one device, whichever register is asked for. A
    // fatal assertion in this helper ends only the helper, and the calling test goes on.
    ASSERT_EQ(debug().Answer(duid, QD_GET_REGISTER, QD_SUCCESS, MemoryAnswer(bytes), 64), QD_SUCCESS);
  }
  void AnswerSuccess(QD_DUID duid, ULONG function) {
    ASSERT_EQ(debug().Answer(duid, function, QD_SUCCESS, {}, 0), QD_SUCCESS);
  }
  // Gives null for a null device or one that is not a pointing device. Tests assert that the
  // device exists first and then use the result directly.
  static IPointingDeviceUI* Pointing(IDeviceUI* device) { return dynamic_cast<IPointingDeviceUI*>(device); }

  // The list is attached to pointers to window.wnd and paths, so both are declared before it:
  // members are destroyed in reverse order, and the list goes first.
  MainWindow window;
  gearconsole::DevicePaths paths;
  CEventMgrUI list;
  std::vector<QD_DUID> plugged_;
  std::vector<std::wstring> serials_;
  tDbgReply cleared_;
};

// ---------------------------------------------------------------------------
// The list.

TEST_F(Devices, EachAcceptedModelGivesOneObject) {
  const QD_DUID older = Mouse(0x1000086, "Older_86");
  const QD_DUID nineD = Mouse(0x100009D, "Older_9D");
  const QD_DUID otherMouse = Mouse(0x1000050, "Other_mouse");
  const QD_DUID keyboard = Plug(Device(QD_DEVICETYPE_KEYBOARD, 0x2000B40, "Keyboard"));
  const QD_DUID unknown = 0x7777;
  IDeviceUI* a = list.AddDevice(older);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetDeviceType(), QD_DEVICETYPE_MOUSE);
  EXPECT_EQ(a->GetDeviceId(), older);
  EXPECT_EQ(a->GetModel(), 0x1000086);
  // The text is the model in decimal: 0x1000086 is 16777216 + 134 = 16777350.
  EXPECT_EQ(a->GetModelText(), L"16777350");
  EXPECT_EQ(a->GetBusType(), QD_USB);
  EXPECT_EQ(list.AddDevice(older), nullptr) << "a repeated id";
  EXPECT_EQ(list.AddDevice(otherMouse), nullptr) << "another mouse model";
  EXPECT_EQ(list.AddDevice(keyboard), nullptr) << "a keyboard";
  EXPECT_EQ(list.AddDevice(unknown), nullptr) << "an id the driver does not know";
  // A mouse plugged after the list was attached and the first object made.
  const QD_DUID later = Mouse(0x1000086, "Older_86b");
  IDeviceUI* b = list.AddDevice(nineD);
  IDeviceUI* c = list.AddDevice(later);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  // Three objects from older, nineD and later. The repeated id, the other mouse, the keyboard and
  // the unknown id added nothing.
  EXPECT_EQ(list.GetDeviceCount(), 3);
  EXPECT_EQ(list.GetDevice(nineD), b);
  // The index counts from 0 among devices of the given type, so with three mice 2 is the last and
  // 3 gives null. The refused keyboard is not found even at 0.
  EXPECT_EQ(list.GetDeviceByType(QD_DEVICETYPE_MOUSE, 2), c);
  EXPECT_EQ(list.GetDeviceByType(QD_DEVICETYPE_MOUSE, 3), nullptr);
  EXPECT_EQ(list.GetDeviceByType(QD_DEVICETYPE_KEYBOARD, 0), nullptr);
  EXPECT_TRUE(list.RemoveDevice(nineD));
  EXPECT_FALSE(list.RemoveDevice(nineD));
  EXPECT_EQ(list.GetDeviceCount(), 2);
}

TEST_F(Devices, TwoIdentitiesOfOneMouse) {
  Owns(L"ABCDEF01");
  // Both names yield the serial ABCDEF01: the first group, 1023 or 10AA, is dropped and the
  // remaining dashes are removed. The equal serials are what joins the two ids into one object.
  const QD_DUID cable = Mouse(kCorded, "SN:1023-AB-CD-EF-01");
  const QD_DUID radio = Mouse(kWireless, "SN:10AA-AB-CD-EF-01");
  // Cable first: one object of the wireless model, active on the cable.
  IDeviceUI* mouse = list.AddDevice(cable);
  ASSERT_NE(mouse, nullptr);
  IPointingDeviceUI* pointing = Pointing(mouse);
  EXPECT_EQ(mouse->GetModel(), static_cast<int>(kWireless));
  EXPECT_EQ(mouse->GetDeviceId(), cable);
  EXPECT_EQ(pointing->GetCordedDuid(), cable);
  EXPECT_EQ(pointing->GetWirelessDuid(), kAbsentDuid);
  // The wireless identity second: it becomes the active one, and the window
  // hears of it.
  EXPECT_EQ(list.AddDevice(radio), nullptr);
  // The null above means that no new object was made, not that the id was refused: the existing
  // mouse took it as its second identity, and either id now finds that object.
  EXPECT_EQ(list.GetDeviceCount(), 1);
  EXPECT_EQ(mouse->GetDeviceId(), radio);
  EXPECT_EQ(pointing->GetWirelessDuid(), radio);
  EXPECT_EQ(list.GetDevice(cable), mouse);
  EXPECT_EQ(list.GetDevice(radio), mouse);
  EXPECT_EQ(list.AddDevice(radio), nullptr);
  EXPECT_EQ(list.AddDevice(cable), nullptr);
  // A change of active identity is posted with wParam 0 and the new id in lParam. Asking for
  // exactly one also shows that the repeated AddDevice calls posted no second one.
  ASSERT_TRUE(window.WaitFor([&] { return window.Count(0, static_cast<LPARAM>(radio)) == 1; }));
  // Both identities are registered for status events.
  for (QD_DUID id : {cable, radio}) {
    ASSERT_EQ(debug().Dispatch(id, QD_EVENT_MOUSE_STATUS, 0x50006, {}).Reply.Status, QD_SUCCESS);
    EXPECT_TRUE(window.WaitFor([&] { return window.Count(0x50006, static_cast<LPARAM>(id)) == 1; })) << id;
  }
  // The wireless identity goes: back on the cable.
  EXPECT_TRUE(list.RemoveDevice(radio));
  // Losing the active identity does not destroy the object, so the mouse pointer stays valid and
  // falls back to the id that is left.
  EXPECT_EQ(mouse->GetDeviceId(), cable);
  EXPECT_EQ(pointing->GetWirelessDuid(), kAbsentDuid);
  // And comes back: active again.
  EXPECT_EQ(list.AddDevice(radio), nullptr);
  EXPECT_EQ(mouse->GetDeviceId(), radio);
  // The cable goes: the wireless one stays active; then the last one goes.
  EXPECT_TRUE(list.RemoveDevice(cable));
  EXPECT_EQ(pointing->GetCordedDuid(), kAbsentDuid);
  EXPECT_EQ(mouse->GetDeviceId(), radio);
  EXPECT_EQ(list.GetDeviceCount(), 1);
  // With its last identity the object itself leaves the list, so mouse must not be used after this
  // call.
  EXPECT_TRUE(list.RemoveDevice(radio));
  EXPECT_EQ(list.GetDeviceCount(), 0);
}

TEST_F(Devices, WirelessFirstThenCableKeepsTheWirelessActiveAndPostsNothing) {
  Owns(L"12345678");
  const QD_DUID radio = Mouse(kWireless, "SN:10AA-12-34-56-78");
  const QD_DUID cable = Mouse(kCorded, "SN:1023-12-34-56-78");
  IDeviceUI* mouse = list.AddDevice(radio);
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(Pointing(mouse)->GetWirelessDuid(), radio);
  EXPECT_EQ(Pointing(mouse)->GetCordedDuid(), kAbsentDuid);
  EXPECT_EQ(list.AddDevice(cable), nullptr);
  EXPECT_EQ(mouse->GetDeviceId(), radio);
  EXPECT_EQ(Pointing(mouse)->GetCordedDuid(), cable);
  // The corded id is registered all the same.
  ASSERT_EQ(debug().Dispatch(cable, QD_EVENT_MOUSE_STATUS, 1, {}).Reply.Status, QD_SUCCESS);
  ASSERT_TRUE(window.WaitFor([&] { return window.Count(1, static_cast<LPARAM>(cable)) == 1; }));
  // AddDevice ran before the event was dispatched, so a change message from it would already be
  // queued. Draining makes sure it would have been recorded before zero is asserted.
  window.Drain();
  EXPECT_EQ(window.Count(0, static_cast<LPARAM>(radio)) + window.Count(0, static_cast<LPARAM>(cable)), 0u);
  EXPECT_EQ(list.GetDeviceCount(), 1);
}

TEST_F(Devices, StatusEventsAreRegisteredForTheGamingModelsOnly) {
  Owns(L"87654321");
  // The older mouse could take a status registration: it has a battery.
  const QD_DUID older = Mouse(0x1000086, "Older_status", "\\BAT#0x85200001");
  const QD_DUID gaming = Mouse(kCorded, "SN:1023-87-65-43-21");
  ASSERT_NE(list.AddDevice(older), nullptr);
  ASSERT_NE(list.AddDevice(gaming), nullptr);
  // The older mouse's event first (only the main process's own battery
  // registration takes it), then a battery change and a lost link of the
  // gaming mouse.
  ASSERT_EQ(debug().Dispatch(older, QD_EVENT_MOUSE_STATUS, 0x30001, {}).Reply.Status, QD_SUCCESS);
  ASSERT_EQ(debug().Dispatch(gaming, QD_EVENT_MOUSE_STATUS, 0x30001, {}).Reply.Status, QD_SUCCESS);
  ASSERT_EQ(debug().Dispatch(gaming, QD_EVENT_MOUSE_STATUS, 0x50006, {}).Reply.Status, QD_SUCCESS);
  // Waits for the event sent last. The older mouse's event was dispatched before it, which makes
  // the zero count below meaningful once the queue is drained.
  ASSERT_TRUE(window.WaitFor([&] { return window.Count(0x50006, static_cast<LPARAM>(gaming)) == 1; }));
  window.Drain();
  EXPECT_EQ(window.Count(0x30001, static_cast<LPARAM>(gaming)), 1u);
  EXPECT_EQ(window.Count(0x30001, static_cast<LPARAM>(older)), 0u);
  // The first message recorded is the battery change 0x30001: its low word is 1 and its high word
  // 3.
  EXPECT_EQ(LOWORD(window.posted()[0].wParam), 1) << "the kind in the low word";
}

TEST_F(Devices, SerialRule) {
  // The same name can read differently by model. Eight characters are the least that counts as a
  // serial: Mouse1234 is kept and Mouse12 is not. A plain name is cut to eight characters for the
  // wireless model but kept whole for the corded one, and AB-CD-EF-12 loses its dashes only as
  // corded. An unusable name gives eight zeros.
  const struct {
    ULONG model;
    const char* name;
    const wchar_t* serial;
  } cases[] = {
      {kCorded, "SN:1023-AB-CD-EF-02", L"ABCDEF02"},
      {kWireless, "SN:10AA-AB-CD-EF-02", L"ABCDEF02"},
      {kWireless, "ABCDEFGH123", L"ABCDEFGH"},
      {kWireless, "ABC-DEFGH", L"00000000"},
      {kCorded, "SN:1023-XY", L"00000000"},
      {kCorded, "ABCDEFGH12", L"ABCDEFGH12"},
      {kCorded, "AB-CD-EF-12", L"ABCDEF12"},
      {kCorded, "ABCD:EFGH", L"00000000"},
      {0x1000086, "VMM-0086", L"00000000"},
      {0x1000086, "Mouse1234", L"Mouse1234"},
      {0x1000086, "Mouse12", L"00000000"},
  };
  for (const auto& c : cases) {
    const QD_DUID duid = Mouse(c.model, c.name);
    // Preset so that a call which leaves the output untouched is noticed. An unusable name still
    // returns true and writes the zeros; only an id the driver rejects returns false, and then the
    // old text must survive, as checked after the loop.
    text serial = L"old";
    EXPECT_TRUE(CEventMgrUI::ReadSerialNumber(duid, serial)) << c.name;
    EXPECT_EQ(serial, c.serial) << c.name;
  }
  text serial = L"old";
  EXPECT_FALSE(CEventMgrUI::ReadSerialNumber(QD_INVALID_DUID_VALUE, serial));
  EXPECT_FALSE(CEventMgrUI::ReadSerialNumber(0x7777, serial));
  EXPECT_EQ(serial, L"old");
}

// Eight zeros stand for an unknown serial, not a shared one. These three mice have equal text and
// models that could pair, yet joining them would merge different devices, so each must get its own
// object.
TEST_F(Devices, MiceWithoutAReadableSerialStayApart) {
  Owns(L"00000000");
  const QD_DUID first = Mouse(kCorded, "SN:1023-XY");
  const QD_DUID second = Mouse(kWireless, "SN:10AA-ZZ");
  const QD_DUID third = Mouse(kCorded, "SN:1023-QQ");
  IDeviceUI* a = list.AddDevice(first);
  IDeviceUI* b = list.AddDevice(second);
  IDeviceUI* c = list.AddDevice(third);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(a->QuerySerialNumber(), L"00000000");
  EXPECT_EQ(b->QuerySerialNumber(), L"00000000");
  EXPECT_EQ(list.GetDeviceCount(), 3);
  EXPECT_EQ(a->GetDeviceId(), first);
  EXPECT_EQ(b->GetDeviceId(), second);
}

// ---------------------------------------------------------------------------
// The device object.

TEST_F(Devices, FirmwareFromRegisterF1) {
  const QD_DUID duid = Mouse(0x1000086, "Firmware_86");
  IDeviceUI* mouse = list.AddDevice(duid);
  ASSERT_NE(mouse, nullptr);
  // Refused: the first read fails, the second is never made.
  ASSERT_EQ(debug().Answer(duid, QD_GET_REGISTER, QD_INVALID_FUNCTION, {}, 0), QD_SUCCESS);
  // Adding the mouse may already have read registers, so the calls are counted from here and the
  // refused attempt must add exactly one.
  const size_t before = debug().ControlCalls(duid, QD_GET_REGISTER).size();
  EXPECT_EQ(mouse->GetFirmwareVersion(), L"");
  EXPECT_EQ(debug().ControlCalls(duid, QD_GET_REGISTER).size(), before + 1);
  // Both reads receive this same answer of 48 + 8 bytes, so it carries both numbers at once. The
  // first read takes 0x05 from byte 49, the second 0x0A from byte 50, and each is printed as two
  // hexadecimal digits.
  std::vector<BYTE> answer(56, 0);
  answer[12] = 0xF1;
  answer[49] = 0x05;  // the major number, byte 1 of instance 1
  answer[50] = 0x0A;  // the minor number, byte 2 of instance 2
  ASSERT_EQ(debug().Answer(duid, QD_GET_REGISTER, QD_SUCCESS, answer, 56), QD_SUCCESS);
  EXPECT_EQ(mouse->GetFirmwareVersion(), L"05.0A");
  const auto reads = debug().ControlCalls(duid, QD_GET_REGISTER);
  ASSERT_GE(reads.size(), 2u);
  // Byte 48 of the request selects the instance. The last two calls must ask for 1 and then 2, the
  // major number before the minor.
  EXPECT_EQ(reads[reads.size() - 2].Bytes[48], 1);
  EXPECT_EQ(reads.back().Bytes[48], 2);
  EXPECT_EQ(reads.back().Bytes[12], 0xF1);
}

TEST_F(Devices, NamesBatteryCapabilityAndSettingsOfTheObject) {
  Owns(L"11223344");
  const QD_DUID gaming = Mouse(kCorded, "SN:1023-11-22-33-44");
  const QD_DUID older = Mouse(0x1000086, "Names_86");
  IDeviceUI* g = list.AddDevice(gaming);
  IDeviceUI* o = list.AddDevice(older);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(g->GetDisplayName(), L"Gaming Mouse") << "the independent settings before the description";
  EXPECT_EQ(o->GetDisplayName(), L"Older Mouse") << "the description's key in any letter case";
  EXPECT_TRUE(g->SetDisplayName(L"Renamed"));
  EXPECT_EQ(g->GetDisplayName(), L"Renamed");
  EXPECT_TRUE(g->IsSingleProfile()) << "\" 1 \" of the fixture";
  EXPECT_FALSE(o->IsSingleProfile());
  // Mouse() plugged the gaming model with a battery capability and the older one with none.
  EXPECT_TRUE(g->HasBattery());
  EXPECT_FALSE(o->HasBattery());
}

TEST(DeviceObject, SettingTables) {
  struct Case {
    const wchar_t* single;  // null: absent
    bool isSingle;
    const wchar_t* led;
    bool supportsLed;
  };
  // The two settings have opposite defaults. SingleProfile is on only for 1 and SupportsLED is off
  // only for 0, both after trimming spaces. An absent value or other text, such as yes or no,
  // therefore gives false for the first and true for the second.
  const Case cases[] = {
      {nullptr, false, nullptr, true}, {L" 1 ", true, L"0", false}, {L"yes", false, L"1", true},
      {L"1", true, L" 0 ", false},     {L"0", false, L"no", true},
  };
  for (const Case& c : cases) {
    // A new object for each row, because its answers stick after the first query and would carry
    // over into the next case.
    CPointingDeviceUI device(nullptr);
    datalib::StringMap settings;
    if (c.single) settings[L"SingleProfile"] = c.single;
    if (c.led) settings[L"SupportsLED"] = c.led;
    device.independent.SetSettings(settings);
    EXPECT_EQ(device.IsSingleProfile(), c.isSingle) << (c.single ? zephtest::Narrow(c.single) : "absent");
    EXPECT_EQ(device.SupportsLED(), c.supportsLed) << (c.led ? zephtest::Narrow(c.led) : "absent");
    // The first text is kept.
    device.independent.SetSettings({{L"SingleProfile", L"1"}, {L"SupportsLED", L"0"}});
    // This holds for absence too: the first row had neither setting and must still answer false
    // and true, although the settings now say 1 and 0.
    EXPECT_EQ(device.IsSingleProfile(), c.isSingle);
    EXPECT_EQ(device.SupportsLED(), c.supportsLed);
  }
}

TEST(DeviceObject, ProfilesByExactNameAndTheOnboardMark) {
  CPointingDeviceUI device(nullptr);
  device.profiles.resize(3);
  device.profiles[0].SetName(L"General");
  device.profiles[1].SetName(L"Gaming");
  device.profiles[2].SetName(L"Work");
  // The result points into the profiles vector, so it is good only until the vector is resized.
  // The comparison is case-sensitive, as the next check shows.
  EXPECT_EQ(device.FindProfile(L"Gaming"), &device.profiles[1]);
  EXPECT_EQ(device.FindProfile(L"general"), nullptr);
  // The answer is false even for a known name on this object, which has no translator, yet the
  // marks in the profiles change all the same.
  EXPECT_FALSE(device.SetOnboardProfile(L"Gaming"));
  EXPECT_EQ(device.profiles[0].GetSlotIndex(), -1);
  EXPECT_EQ(device.profiles[1].GetSlotIndex(), 1);
  for (auto& p : device.profiles) {
    // All three profiles are flagged, not just the chosen one. The flags are cleared here so that
    // the second call can be seen to set them again.
    EXPECT_TRUE(p.modified);
    p.modified = false;
  }
  // A name that matches no profile takes the mark away from the one that had it, leaving every
  // slot index at -1.
  EXPECT_FALSE(device.SetOnboardProfile(L"Nobody"));
  for (auto& p : device.profiles) {
    EXPECT_EQ(p.GetSlotIndex(), -1);
    EXPECT_TRUE(p.modified);
  }
}

TEST(DeviceObject, SwapButtons) {
  // An absent setting gives -1 for both buttons, while an empty one leaves the caller's values
  // alone. Each half counts separately: 0,3 keeps the first value and sets the second, and 4 sets
  // only the first. Zero and text that is not a number change nothing.
  const struct {
    const wchar_t* value;  // null: absent
    int first, second;
  } cases[] = {
      {nullptr, -1, -1}, {L"", 7, 8}, {L"2,1", 2, 1}, {L"0,3", 7, 3}, {L"4", 4, 8}, {L"x,y", 7, 8},
  };
  for (const auto& c : cases) {
    CPointingDeviceUI device(nullptr);
    if (c.value) device.independent.SetSettings({{L"SwapButtons", c.value}});
    // Starting values that occur in no setting of the table, so a value that was kept cannot be
    // mistaken for one that was parsed.
    int first = 7, second = 8;
    device.GetSwapButtons(first, second);
    EXPECT_EQ(first, c.first) << (c.value ? zephtest::Narrow(c.value) : "absent");
    EXPECT_EQ(second, c.second) << (c.value ? zephtest::Narrow(c.value) : "absent");
  }
}

// An object built without a translator must still answer its calls: both status queries give
// 20010, switching is refused and both identities read as absent.
TEST(DeviceObject, WithoutATranslator) {
  CPointingDeviceUI device(nullptr);
  EXPECT_EQ(device.GetLinkStatus(1), 20010);
  EXPECT_EQ(device.GetWriteStatus(), 20010);
  EXPECT_FALSE(device.SwitchDuid(1));
  EXPECT_EQ(device.GetWirelessDuid(), kAbsentDuid);
  EXPECT_EQ(device.GetCordedDuid(), kAbsentDuid);
  EXPECT_FALSE(device.needsAssociation);
}

// ---------------------------------------------------------------------------
// Battery.

TEST(Battery, EveryCellOfTheLevelTable) {
  // The level runs from 1 to count, and counts from 2 to 5 are known. The same level means
  // different things by count: 2 of 2 is good, 2 of 3 is low with icon class 1, and 2 of 4 is low
  // with icon class 0.
  const struct {
    int count, level, iconClass;
    const wchar_t* key;
  } cases[] = {
      {2, 1, 4, L"IDS_BATT_LEVEL_CRITICAL"}, {2, 2, 2, L"IDS_BATT_LEVEL_GOOD"},
      {3, 1, 4, L"IDS_BATT_LEVEL_CRITICAL"}, {3, 2, 1, L"IDS_BATT_LEVEL_LOW"},
      {3, 3, 2, L"IDS_BATT_LEVEL_FULL"},     {4, 1, 4, L"IDS_BATT_LEVEL_CRITICAL"},
      {4, 2, 0, L"IDS_BATT_LEVEL_LOW"},      {4, 3, 2, L"IDS_BATT_LEVEL_GOOD"},
      {4, 4, 3, L"IDS_BATT_LEVEL_FULL"},     {5, 1, 4, L"IDS_BATT_LEVEL_CRITICAL"},
      {5, 2, 0, L"IDS_BATT_LEVEL_LOW"},      {5, 3, 1, L"IDS_BATT_LEVEL_FAIR"},
      {5, 4, 2, L"IDS_BATT_LEVEL_GOOD"},     {5, 5, 3, L"IDS_BATT_LEVEL_FULL"},
      // Outside the table: unknown.
      {6, 1, 5, L"IDS_BATT_LEVEL_UNKNOWN"},  {1, 1, 5, L"IDS_BATT_LEVEL_UNKNOWN"},
      {3, 0, 5, L"IDS_BATT_LEVEL_UNKNOWN"},  {3, 4, 5, L"IDS_BATT_LEVEL_UNKNOWN"},
      {2, 3, 5, L"IDS_BATT_LEVEL_UNKNOWN"},  {4, -1, 5, L"IDS_BATT_LEVEL_UNKNOWN"},
  };
  for (const auto& c : cases) {
    gearconsole::BatteryStatus status;
    // Both outputs start with values that are not in the table, so a cell that failed to write one
    // would show.
    status.iconClass = 99;
    CStdStr<wchar_t> key = L"old";
    gearconsole::GetBatteryLevelText(c.level, c.count, status, key);
    EXPECT_EQ(status.iconClass, c.iconClass) << c.count << "/" << c.level;
    EXPECT_EQ(key, c.key) << c.count << "/" << c.level;
  }
}

TEST_F(Devices, BatteryStateThroughTheDriver) {
  const QD_DUID mouse = Mouse(0x1000086, "Battery_86", "\\BAT#0x85200000");
  const QD_DUID without = Mouse(0x1000086, "NoBattery_86");
  // In these rows the charge state decides the text before the level does: state 0 at level 2 of 4
  // reads as unknown, although the level table alone would call it low.
  const struct {
    ULONG state, range, level;
    int iconClass;
    const wchar_t* key;
  } cases[] = {
      {2, 4, 1, 6, L"IDS_BATT_CHARGING"},
      {3, 4, 4, 3, L"IDS_BATT_CHARGE_COMPLETE"},
      {4, 4, 2, 5, L"IDS_BATT_CHARGE_ERROR"},
      {0, 4, 2, 5, L"IDS_BATT_LEVEL_UNKNOWN"},
  };
  for (const auto& c : cases) {
    tDbgBatteryRequest battery = {};
    battery.DUID = mouse;
    battery.PowerState = c.state;
    battery.ulBatteryLevel = c.level;
    battery.ulBatteryRange = c.range;
    tDbgReply reply;
    debug().Exchange(&battery, DBG_CMD_SET_BATTERY, &reply);
    ASSERT_EQ(reply.Status, QD_SUCCESS);
    gearconsole::BatteryStatus status;
    EXPECT_TRUE(gearconsole::GetBatteryStatusText(mouse, status));
    EXPECT_EQ(status.chargeState, c.state);
    EXPECT_EQ(status.iconClass, c.iconClass) << c.state;
    EXPECT_EQ(status.textKey, c.key) << c.state;
  }
  gearconsole::BatteryStatus status;
  // The function returns true even for a mouse without a battery and reports the unknown text and
  // icon. The preset 77 shows that the level field is left as the caller had it.
  status.level = 77;
  EXPECT_TRUE(gearconsole::GetBatteryStatusText(without, status));
  EXPECT_EQ(status.iconClass, 5);
  EXPECT_EQ(status.textKey, L"IDS_BATT_LEVEL_UNKNOWN");
  EXPECT_EQ(status.level, 77u) << "nothing copied from a failed request";
}

// ---------------------------------------------------------------------------
// The mouse object.

TEST_F(Devices, LoadBindsTheSerialsFolderAndCopiesTheDefaults) {
  Owns(L"ABCDEF03");
  const QD_DUID cable = Mouse(kCorded, "SN:1023-AB-CD-EF-03");
  AnswerMemory(cable, kErased);
  IDeviceUI* mouse = list.AddDevice(cable);
  ASSERT_NE(mouse, nullptr);
  // The folder is looked for under the wireless model although only the cable was plugged.
  const std::wstring folder = UserDeviceFolder(L"10000aa", L"ABCDEF03");
  for (const wchar_t* file : {L"General", L"Gaming", L"Productivity"})
    EXPECT_TRUE(datalib::FileExists(folder + L"profiles\\" + file + L".xml")) << Narrow(folder) << Narrow(file);
  EXPECT_TRUE(datalib::FileExists(folder + L"ProfileIndependent.xml"));
  EXPECT_FALSE(Pointing(mouse)->needsAssociation);
  std::wstring guid;
  mouse->independent.GetDeviceParam(L"guid", guid);
  EXPECT_EQ(guid, L"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}") << "the independent settings copied";
}

TEST_F(Devices, OwnerOfTheOnboardMemory) {
  struct Case {
    const char* what;
    const char* name;
    const wchar_t* serial;
    const BYTE* mark;    // null: the read answers `status`
    QD_STATUS status;
    bool needsAssociation;
    bool loaded;
  };
  // What counts is why a mark could not be read. A mouse that is not connected loads and asks for
  // nothing, while any other failure, here QD_INVALID_FUNCTION, makes Load return false and asks
  // for association. A foreign mark asks for association too, but the load itself succeeds.
  const Case cases[] = {
      {"erased", "SN:1023-00-00-00-01", L"00000001", kErased, QD_SUCCESS, false, true},
      {"ours in other letter case", "SN:1023-00-00-00-02", L"00000002", kOurs, QD_SUCCESS, false, true},
      {"another owner", "SN:1023-00-00-00-03", L"00000003", kOther, QD_SUCCESS, true, true},
      {"out of range and never seen", "SN:1023-00-00-00-04", L"00000004", nullptr, QD_DEVICE_NOT_CONNECTED, false,
       true},
      {"unreadable", "SN:1023-00-00-00-05", L"00000005", nullptr, QD_INVALID_FUNCTION, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Owns(c.serial);
    const QD_DUID duid = Mouse(kCorded, c.name);
    if (c.mark) {
      // The table keeps only a pointer, so the array type is restored for the helper. A mark that
      // is not null must therefore point to 16 bytes.
      AnswerMemory(duid, *reinterpret_cast<const BYTE(*)[16]>(c.mark));
    } else {
      ASSERT_EQ(debug().Answer(duid, QD_GET_REGISTER, c.status, {}, 0), QD_SUCCESS);
    }
    // Loaded directly, to see its answer; the list keeps an object whatever
    // Load answers.
    CPointingDeviceUI device(&list);
    // The id and the model are set by hand before Load, with kWireless as the model, since that is
    // what an object made by the list for this mouse reports.
    device.SetDeviceId(duid);
    device.SetModel(kWireless);
    EXPECT_EQ(device.Load(), c.loaded);
    EXPECT_EQ(device.needsAssociation, c.needsAssociation);
    IDeviceUI* listed = list.AddDevice(duid);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(Pointing(listed)->needsAssociation, c.needsAssociation);
  }
  // Five rows with five different serials, so no two mice were joined, and the one whose memory
  // was unreadable is kept as well.
  EXPECT_EQ(list.GetDeviceCount(), 5);
}

TEST_F(Devices, LivePointerSettings) {
  const QD_DUID duid = Mouse(0x1000086, "Live_86");
  IDeviceUI* device = list.AddDevice(duid);
  ASSERT_NE(device, nullptr);
  IPointingDeviceUI* mouse = Pointing(device);
  // The type comes back in the second element. It starts at 99, so a call that wrote nothing would
  // not pass for type 0 or 1.
  auto driverType = [] {
    ULONG record[3] = {12, 99, 0};
    EXPECT_EQ(PQD_DeviceControl(QD_GLOBAL_DUID, QD_GET_MOUSE_DRIVER_TYPE, record), QD_SUCCESS);
    return record[1];
  };
  auto setDriverType = [](ULONG type) {
    ULONG record[3] = {12, type, 0};
    return PQD_DeviceControl(QD_GLOBAL_DUID, QD_SET_MOUSE_DRIVER_TYPE, record);
  };
  EXPECT_TRUE(mouse->initialDriverTypeRead);
  EXPECT_TRUE(mouse->initialUseOSDrivers) << "driver type 0 at Load";
  // The four rows. The main process writes the user's "DriverType" for every
  // type it is sent: a value deleted before the call says whether one was.
  const struct {
    // Using the system's drivers is type 0 and the program's own is type 1. A type is sent only
    // when it differs from the one in force: from 1, asking for the system's drivers sends 0,
    // while asking for the program's own sends nothing.
    ULONG before;
    bool use;
    ULONG after;
    bool sent;
  } rows[] = {{1, true, 0, true}, {1, false, 1, false}, {0, false, 1, true}, {0, true, 0, false}};
  for (const auto& r : rows) {
    ASSERT_EQ(setDriverType(r.before), QD_SUCCESS);
    // Must follow setDriverType, because that call itself makes the main process write the value.
    // Deleted here, the value can reappear only through SetUseOSDrivers.
    ASSERT_TRUE(g_program->driverType.Delete());
    EXPECT_TRUE(mouse->SetUseOSDrivers(r.use));
    EXPECT_EQ(driverType(), r.after) << r.before << " " << r.use;
    HKEY key = nullptr;
    DWORD value = 99, size = sizeof value;
    const bool written = RegOpenKeyExW(HKEY_CURRENT_USER, kZephKey, 0, KEY_READ, &key) == ERROR_SUCCESS &&
                         RegQueryValueExW(key, L"DriverType", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                                          &size) == ERROR_SUCCESS;
    if (key) RegCloseKey(key);
    EXPECT_EQ(written, r.sent) << r.before << " " << r.use;
    // Without a write the variable still holds its preset 99, so there is nothing to compare.
    if (written) {
      EXPECT_EQ(value, r.after);
    }
  }
  // The checks below need the system's drivers, and this keeps them independent of which row of
  // the table came last.
  ASSERT_EQ(setDriverType(0), QD_SUCCESS);
  // With the system's drivers the speed and acceleration are the system's.
  int system = 0;
  EXPECT_TRUE(mouse->SetMouseSpeed(30, 30));
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETMOUSESPEED, 0, &system, 0));
  // The program's speed scale is not the system's, so the system values are only compared with
  // each other: 30 must come out faster than 5.
  const int fast = system;
  int x = 0, y = 0;
  const int read = mouse->GetMouseSpeed(x, y);
  // The speed is returned and also stored through the references, and the two must agree.
  EXPECT_EQ(y, read);
  ULONG speed[3] = {12, 0, 0};
  ASSERT_EQ(PQD_DeviceControl(duid, QD_GET_MOUSE_SPEED, speed), QD_SUCCESS);
  EXPECT_EQ(static_cast<int>(speed[1]), read);
  EXPECT_TRUE(mouse->SetMouseSpeed(5, 5));
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETMOUSESPEED, 0, &system, 0));
  EXPECT_LT(system, fast);
  EXPECT_LT(mouse->GetMouseSpeed(x, y), read);
  EXPECT_TRUE(mouse->SetAcceleration(1));
  EXPECT_EQ(mouse->GetAcceleration(), 1);
  EXPECT_TRUE(mouse->SetAcceleration(0));
  EXPECT_EQ(mouse->GetAcceleration(), 0);
  // The wheel speed reaches the mouse's module as two floats.
  AnswerSuccess(duid, QD_SET_MOUSE_WHEEL_SPEED);
  EXPECT_TRUE(mouse->SetWheelSpeed(3));
  const auto wheel = debug().ControlCalls(duid, QD_SET_MOUSE_WHEEL_SPEED);
  ASSERT_EQ(wheel.size(), 1u);
  float values[2] = {};
  // The two floats lie behind the first four bytes of the request. The speed 3 arrives as 3.0,
  // followed by 1.0.
  memcpy(values, wheel[0].Bytes + 4, sizeof values);
  EXPECT_EQ(values[0], 3.0f);
  EXPECT_EQ(values[1], 1.0f);
  EXPECT_TRUE(device->IsResponding());
}

TEST_F(Devices, LoadRecordsOnlyTheReadsThatSucceeded) {
  // With the program's own driver the module answers speed and acceleration:
  // unanswered, both reads fail.
  RegValueGuard type{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  // Type 1 has to be in force before the mouse is added, since the initial values are read while
  // AddDevice loads it.
  ULONG record[3] = {12, 1, 0};
  ASSERT_EQ(PQD_DeviceControl(QD_GLOBAL_DUID, QD_SET_MOUSE_DRIVER_TYPE, record), QD_SUCCESS);
  const QD_DUID duid = Mouse(0x1000086, "Unread_86");
  IDeviceUI* device = list.AddDevice(duid);
  ASSERT_NE(device, nullptr);
  IPointingDeviceUI* mouse = Pointing(device);
  EXPECT_TRUE(mouse->initialDriverTypeRead);
  EXPECT_FALSE(mouse->initialUseOSDrivers);
  EXPECT_FALSE(mouse->initialSpeedRead);
  EXPECT_FALSE(mouse->initialAccelerationRead);
  // A failed read leaves -1 here, and initialAccelerationRead tells whether the value may be used
  // at all.
  EXPECT_EQ(mouse->initialAcceleration, -1);
  // The driver is shared with the other tests, some of which expect type 0 when a mouse is loaded,
  // so the type is put back.
  record[1] = 0;
  ASSERT_EQ(PQD_DeviceControl(QD_GLOBAL_DUID, QD_SET_MOUSE_DRIVER_TYPE, record), QD_SUCCESS);
}

}  // namespace
