// The units of VelmarisII in-process: the serial rule, the binding of the
// driver client library, the version reader, the command line and the base
// device object.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Battery.h"
#include "CommandLine.h"
#include "DeviceSerial.h"
#include "Device.h"
#include "DrvApi.h"
#include "FileVersionInfo.h"
#include "InstanceCheck.h"
#include "RawInput.h"
#include "TestSupport.h"
#include "ZephApiFile.h"

using namespace velmarisii;
using zephtest::RegValueGuard;
using zephtest::TempDir;
using zephtest::TestDir;

namespace {

// ---------------------------------------------------------------------------
// The serial of an older gaming mouse.

TEST(DeviceSerial, Table) {
  const struct {
    ULONG model;
    const char* name;
    const char* serial;
  } cases[] = {
      // The cable: "SN:1023-" and every "-" go.
      {kCordedGamingModel, "SN:1023-AB-CD-EF-01", "ABCDEF01"},
      {kCordedGamingModel, "SN:1023-abcd-1234", "abcd1234"},
      {kCordedGamingModel, "SN:1023-ab d-1234", "00000000"},
      {kCordedGamingModel, "SN:1023-AB-CD", "00000000"},
      // Not exactly 8 left: the name as it is, which has punctuation.
      {kCordedGamingModel, "SN:1023-AB-CD-EF-01-02", "00000000"},
      {kCordedGamingModel, "ABCDEFGH", "ABCDEFGH"},
      // A receiver's child: the radio serial of its last four pairs.
      {kWirelessGamingModel, "SN:1023-AB-CD-EF-01", "ABCDEF01"},
      {kWirelessGamingModel, "SN:0042-12-34-56-78", "12345678"},
      // Other wireless names: the first eight.
      {kWirelessGamingModel, "abcdefghij", "abcdefgh"},
      {kWirelessGamingModel, "SN:12345", "00000000"},
      {kWirelessGamingModel, "abc", "00000000"},
      {kWirelessGamingModel, "", "00000000"},
      {kWirelessGamingModel, "SN:1023-AB-CD-EF-0!", "00000000"},
      // Other models keep the name, when it is 8 letters and digits or more.
      {0x100009D, "Mouse12345", "Mouse12345"},
      {0x100009D, "Mouse 12345", "00000000"},
      {0x100009D, "Mouse12", "00000000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DeviceSerialFromName(c.model, c.name), c.serial) << std::hex << c.model << " \"" << c.name << "\"";
}

TEST(DeviceSerial, LooksAtSixtyFourCharactersAtMost) {
  char name[80];
  memset(name, 'a', sizeof name);  // no terminator within 64
  EXPECT_EQ(DeviceSerialFromName(0x1000086, name), std::string(64, 'a'));
}

// ---------------------------------------------------------------------------
// The binding of the driver client library.

constexpr wchar_t kZephKey[] = L"Software\\Tarvello\\ZEPH";

std::wstring OpenOnlyLibrary() { return TestDir() + L"vmtest_openonly.dll"; }

int Counted(const char* name) {
  char text[16] = "0";
  if (!GetEnvironmentVariableA(name, text, sizeof text)) return 0;
  return atoi(text);
}

class Binding : public ::testing::Test {
 protected:
  void SetUp() override {
    DrvApi_Unload();
    SetEnvironmentVariableA("VMTEST_OPENS", nullptr);
    SetEnvironmentVariableA("VMTEST_CLOSES", nullptr);
  }
  void TearDown() override { DrvApi_Unload(); }
  // The folder "Path" names, with the test library as ZephApi.dll or not.
  void UseFolder(bool withLibrary) {
    if (withLibrary) {
      ASSERT_TRUE(CopyFileW(OpenOnlyLibrary().c_str(), (folder_.Path() + L"ZephApi.dll").c_str(), FALSE));
    }
    ASSERT_TRUE(path_.SetString(folder_.Path().substr(0, folder_.Path().size() - 1)));
  }
  bool Loaded() { return GetModuleHandleW((folder_.Path() + L"ZephApi.dll").c_str()) != nullptr; }

  TempDir folder_;
  RegValueGuard path_{HKEY_LOCAL_MACHINE, kZephKey, L"Path"};
};

TEST_F(Binding, NoLibraryGivesNoOpenAndFixedAnswers) {
  UseFolder(false);
  EXPECT_TRUE(DrvApi_Load());
  EXPECT_FALSE(DrvApi_Open());
  char name[64];
  EXPECT_EQ(PQD_GetDeviceName(1, name, sizeof name), QD_DLL_OR_FUNCTION_NOT_FOUND);
  QD_EVENT_REGISTRATION reg = {};
  reg.Size = QD_EVENT_REGISTRATION_SIZE;
  EXPECT_EQ(PQD_RegisterEvent(&reg), QD_INVALID_HANDLE_VALUE);
  ULONG count = 0;
  EXPECT_EQ(PQD_GetDeviceCount(&count), QD_DLL_OR_FUNCTION_NOT_FOUND);
  EXPECT_EQ(PQD_Close(), QD_DLL_OR_FUNCTION_NOT_FOUND);
}

TEST_F(Binding, LibraryWithOnlyOpenAndClose) {
  UseFolder(true);
  // QD_Open answers that the main process is missing: the binding is open.
  EXPECT_TRUE(DrvApi_Open());
  EXPECT_EQ(Counted("VMTEST_OPENS"), 1);
  EXPECT_TRUE(Loaded());
  char name[64];
  EXPECT_EQ(PQD_GetDeviceName(1, name, sizeof name), QD_DLL_OR_FUNCTION_NOT_FOUND);
  QD_EVENT_REGISTRATION reg = {};
  reg.Size = QD_EVENT_REGISTRATION_SIZE;
  EXPECT_EQ(PQD_RegisterEvent(&reg), QD_INVALID_HANDLE_VALUE);
  EXPECT_EQ(PQD_DeviceControl(QD_GLOBAL_DUID, 0xB, nullptr), QD_DLL_OR_FUNCTION_NOT_FOUND);
  EXPECT_EQ(PQD_SetEventPropertyFlags(1, 1), QD_DLL_OR_FUNCTION_NOT_FOUND);
  // The unload closes once and frees the library.
  EXPECT_TRUE(DrvApi_Unload());
  EXPECT_EQ(Counted("VMTEST_CLOSES"), 1);
  EXPECT_FALSE(Loaded());
  EXPECT_EQ(PQD_Close(), QD_DLL_OR_FUNCTION_NOT_FOUND);
}

TEST_F(Binding, AFailedLoadIsNotTriedAgainUntilUnload) {
  UseFolder(false);
  EXPECT_FALSE(DrvApi_Open());
  // The library appears: a second load touches neither disk nor registry.
  ASSERT_TRUE(CopyFileW(OpenOnlyLibrary().c_str(), (folder_.Path() + L"ZephApi.dll").c_str(), FALSE));
  EXPECT_TRUE(DrvApi_Load());
  EXPECT_FALSE(DrvApi_Open());
  ULONG count = 0;
  EXPECT_EQ(PQD_GetDeviceCount(&count), QD_DLL_OR_FUNCTION_NOT_FOUND);
  EXPECT_FALSE(Loaded());
  EXPECT_EQ(Counted("VMTEST_OPENS"), 0);
  // Only the unload clears the attempt.
  DrvApi_Unload();
  EXPECT_TRUE(DrvApi_Open());
  EXPECT_EQ(Counted("VMTEST_OPENS"), 1);
}

TEST_F(Binding, OnlyCountAndOpenLoad) {
  UseFolder(true);
  char name[64];
  EXPECT_EQ(PQD_GetDeviceName(1, name, sizeof name), QD_DLL_OR_FUNCTION_NOT_FOUND);
  EXPECT_EQ(PQD_Close(), QD_DLL_OR_FUNCTION_NOT_FOUND);
  EXPECT_FALSE(Loaded());
  ULONG count = 0;
  EXPECT_EQ(PQD_GetDeviceCount(&count), QD_DLL_OR_FUNCTION_NOT_FOUND);
  EXPECT_TRUE(Loaded());
  EXPECT_EQ(PQD_Open(), 0x80000005u);
}

// The file looked for, by what "Path" holds.
TEST(ZephApiFile, FallsBackToTheCommonFolder) {
  wchar_t common[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_CURRENT, common), S_OK);
  const std::wstring fallback = std::wstring(common) + L"\\Tarvshrd\\ZEPH II\\ZephApi.dll";
  RegValueGuard path(HKEY_LOCAL_MACHINE, kZephKey, L"Path");
  const std::wstring fits(260 - 12 - 1, L'a');
  const struct {
    const char* what;
    std::function<bool()> set;
    std::wstring file;
  } cases[] = {
      {"missing", [&] { return path.Delete(); }, fallback},
      {"text", [&] { return path.SetString(L"C:\\Drv"); }, L"C:\\Drv\\ZephApi.dll"},
      {"empty", [&] { return path.SetString(L""); }, fallback},
      {"not text", [&] { return path.SetDword(7); }, fallback},
      {"fits exactly", [&] { return path.SetString(fits); }, fits + L"\\ZephApi.dll"},
      {"one too long", [&] { return path.SetString(fits + L"a"); }, fallback},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.set()) << c.what;
    EXPECT_EQ(ZephApiFileW(), c.file) << c.what;
    EXPECT_EQ(zephtest::Widen(ZephApiFileA()), c.file) << c.what;
  }
}

TEST_F(Binding, NoPathUsesTheCommonFolder) {
  const std::wstring folder = zephtest::Widen(DefaultZephFolderA());
  ASSERT_FALSE(folder.empty());
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  const std::wstring library = folder + L"\\ZephApi.dll";
  ASSERT_TRUE(CopyFileW(OpenOnlyLibrary().c_str(), library.c_str(), FALSE));
  ASSERT_TRUE(path_.Delete());
  EXPECT_TRUE(DrvApi_Open());
  EXPECT_NE(GetModuleHandleW(library.c_str()), nullptr);
  DrvApi_Unload();
  DeleteFileW(library.c_str());
  zephtest::RemoveTree(zephtest::Widen(DefaultZephFolderA().substr(0, DefaultZephFolderA().rfind('\\'))) + L"\\");
}

// ---------------------------------------------------------------------------
// The version reader.

TEST(FileVersionInfo, Strings) {
  const std::wstring two = TestDir() + L"vmtest_version.dll";
  const struct {
    std::wstring file;
    int index;
    bool ok;
    const wchar_t* text;
  } cases[] = {
      {two, 0, true, L"1.2.3.4"},
      {two, 1, true, L"5.6.7.8"},
      // Two translations: the strings of 0409 and 04E4, without the blanks.
      {two, 12, true, L"5.6.7.8"},
      {two, 3, true, L"Example"},
      {two, 2, false, L""},
      {two, -1, false, L""},
      {two, 15, false, L""},
      {zephtest::ProductDir() + L"VelmarisII.exe", 11, true, L"VelmarisII"},
      {TestDir() + L"no such file.dll", 0, false, L""},
  };
  for (const auto& c : cases) {
    CFileVersionInfo info(c.file);
    std::wstring out = L"old";
    EXPECT_EQ(info.GetString(c.index, out), c.ok) << c.index;
    EXPECT_EQ(out, c.text) << c.index;
  }
  CFileVersionInfo info(two);
  VersionNumber v;
  ASSERT_TRUE(info.GetProductVersion(v));
  EXPECT_EQ(v.major, 5);
  EXPECT_EQ(v.revision, 8);
  EXPECT_TRUE(v.set);
}

// ---------------------------------------------------------------------------
// The command line and the guard's name.

TEST(CommandLine, Switches) {
  const struct {
    std::vector<const wchar_t*> args;
    bool exit;
  } cases[] = {
      {{L"VelmarisII.exe", L"/X"}, true},        {{L"VelmarisII.exe", L"-SHUTDOWN"}, true},
      {{L"VelmarisII.exe", L"/shutdown"}, true}, {{L"VelmarisII.exe", L"x"}, false},
      {{L"VelmarisII.exe", L"-restart"}, false}, {{L"VelmarisII.exe"}, false},
      {{L"VelmarisII.exe", L"-log", L"-x"}, true},
  };
  for (const auto& c : cases) {
    QECommandLineInfo info;
    info.Parse(static_cast<int>(c.args.size()), const_cast<wchar_t**>(c.args.data()));
    EXPECT_EQ(info.m_exit, c.exit) << (c.args.size() > 1 ? zephtest::Narrow(c.args[1]) : "");
  }
  QECommandLineInfo info;
  const wchar_t* args[] = {L"p", L"/LOG", L"-OutputDebugString"};
  info.Parse(3, const_cast<wchar_t**>(args));
  EXPECT_TRUE(info.m_log);
  EXPECT_TRUE(info.m_debugOutput);
  EXPECT_FALSE(info.m_exit);
}

// The low-battery message's text is no printf format: only two string
// placeholders take the name and the level.
TEST(BatteryNotice, TwoStringPlaceholdersAndEverythingElseAsItIs) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"%s is %s", L"Mouse is low"},
      {L"%ls: %S.", L"Mouse: low."},
      {L"%s at 10% (%s)", L"Mouse at 10% (low)"},
      {L"%d %n %x %s %s %s", L"%d %n %x Mouse low %s"},
      {L"100%% %s", L"100%% Mouse"},
      {L"only %s", L"only Mouse"},
      {L"trailing %", L"trailing %"},
      {L"", L""},
  };
  for (const auto& [format, expected] : cases)
    EXPECT_EQ(velmarisii::FormatTwoTexts(format, L"Mouse", L"low"), expected) << zephtest::Narrow(format);
}

TEST(InstanceCheck, NameIsTheLowerCasedFileName) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_EQ(CTarvInstanceCheck::GetMappingName(), L"CTarvInstanceCheck_MMF_velmarisii_core_test");
}

// ---------------------------------------------------------------------------
// The common part of device objects.

class PlainDevice : public CDevice {
 public:
  PlainDevice() : CDevice(nullptr, nullptr) {}
  bool Probe(ULONGLONG) override { return false; }
  bool Initialize() override { return true; }
  QD_HANDLE RegisterButtonCallback(int, int, QD_EVENT_CALLBACK, ULONGLONG) override { return 0; }
  QD_HANDLE RegisterButtonEvent(int, int, HWND, UINT, ULONG, ULONGLONG) override { return 0; }
  QD_HANDLE RegisterWheelCallback(QD_EVENT_CALLBACK, ULONGLONG) override { return 0; }
  QD_HANDLE RegisterMoveEvent(ULONGLONG, ULONGLONG, ULONG) override { return 0; }
  bool UnregisterEvent(QD_HANDLE) override { return false; }
  QD_STATUS GetFirmwareVersion(text&) override { return 0; }
};

TEST(Device, ModelTextAndHandlerHolders) {
  PlainDevice device;
  device.SetModel(0x10000AA);
  EXPECT_STREQ(device.GetModelText(), L"16777386");
  auto* h1 = reinterpret_cast<CMacroDLL*>(0x10);
  auto* h2 = reinterpret_cast<CMacroDLL*>(0x20);
  EXPECT_TRUE(device.BindHandler(3, L"Keystroke", h1));
  EXPECT_FALSE(device.BindHandler(3, L"Keystroke", h2));
  EXPECT_TRUE(device.BindHandler(13, L"Keystroke", h2));
  EXPECT_EQ(device.TakeHandler(3, L"Keystroke"), h1);
  EXPECT_EQ(device.TakeHandler(3, L"Keystroke"), nullptr);
  EXPECT_EQ(device.TakeHandler(13, L"Keystroke"), h2);
  EXPECT_FALSE(device.OnButton(4, 1));
  text out;
  device.SetSerial(L"ABCDEF01");
  EXPECT_EQ(device.GetSerial(out), L"ABCDEF01");
  EXPECT_EQ(device.SetBusType(3), 3u);
}

}  // namespace

// ---------------------------------------------------------------------------
// The raw-input listener, fed by input this process sends.

namespace rawinput {

struct Record {
  ULONG kind, a, b;
  std::wstring name;
};
std::mutex g_lock;
std::vector<Record> g_records;

void Listen(ULONG kind, ULONG a, ULONG b, const wchar_t* name) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_records.push_back({kind, a, b, name ? name : L""});
}
std::vector<Record> Records() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_records;
}

void Key(WORD vk, WORD scan, bool extended) {
  INPUT in[2] = {};
  for (int i = 0; i < 2; ++i) {
    in[i].type = INPUT_KEYBOARD;
    in[i].ki.wVk = vk;
    in[i].ki.wScan = scan;
    in[i].ki.dwFlags = (extended ? KEYEVENTF_EXTENDEDKEY : 0) | (i ? KEYEVENTF_KEYUP : 0);
  }
  SendInput(2, in, sizeof in[0]);
}

// The keys, then a marker key ('Z') whose record shows that everything
// before it was delivered; the records before the marker.
std::vector<Record> Typed(const std::vector<WORD>& keys) {
  const size_t before = Records().size();
  for (WORD vk : keys) Key(vk, 0, false);
  Key('Z', 0, false);
  std::vector<Record> out;
  EXPECT_TRUE(zephtest::WaitFor([&] {
    const std::vector<Record> now = Records();
    out.assign(now.begin() + static_cast<long>(before), now.end());
    return !out.empty() && out.back().a == 'Z';
  }));
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace rawinput

TEST(RawInput, KeyPressesWheelTurnsAndTheListenerThread) {
  using namespace rawinput;
  // Input reaches the system through a window in front.
  HWND front = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"front", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(zephtest::WaitFor([&] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (GetForegroundWindow() == front) return true;
    SetForegroundWindow(front);
    return false;
  }));
  velmarisii::CTarvInput* input = velmarisii::CTarvInput::Instance();
  // The first add returns once the thread listens: keys sent at once count.
  input->AddListener(Listen);
  input->AddListener(Listen);
  EXPECT_NE(FindWindowW(L"TARV_DEVICE_LISTENER", nullptr), nullptr);
  // A released and pressed again is one press; another key between makes
  // it a press of its own. Letters have no name; the same callback added
  // twice is called once.
  EXPECT_EQ(Typed({'A', 'A'}).size(), 1u);
  const std::vector<Record> aba = Typed({'A', 'B', 'A'});
  ASSERT_EQ(aba.size(), 3u);
  EXPECT_EQ(aba[0].kind, 0u);
  EXPECT_EQ(aba[0].a, static_cast<ULONG>('A'));
  EXPECT_EQ(aba[0].b, static_cast<ULONG>(WM_KEYDOWN));
  EXPECT_EQ(aba[0].name, L"");
  EXPECT_EQ(aba[1].a, static_cast<ULONG>('B'));
  // Right Control by its scan code with the E0 prefix, left Control without.
  const size_t before = Records().size();
  Key(VK_CONTROL, 29, true);
  Key('Y', 0, false);
  Key(VK_CONTROL, 29, false);
  Key('Z', 0, false);
  std::vector<Record> controls;
  // The marker of this sequence, not the last one's.
  ASSERT_TRUE(zephtest::WaitFor([&] {
    controls = Records();
    return controls.size() > before && controls.back().a == 'Z';
  }));
  controls.erase(controls.begin(), controls.begin() + static_cast<long>(before));
  ASSERT_EQ(controls.size(), 4u);
  EXPECT_EQ(controls[0].a, 17u);
  EXPECT_EQ(controls[0].name, L"rcontrol");
  EXPECT_EQ(controls[2].name, L"lcontrol");
  // A move gives nothing, a wheel turn its flag and its 16-bit delta.
  const size_t mice = Records().size();
  INPUT mouse[2] = {};
  mouse[0].type = mouse[1].type = INPUT_MOUSE;
  mouse[0].mi.dx = 5;
  mouse[0].mi.dwFlags = MOUSEEVENTF_MOVE;
  mouse[1].mi.mouseData = static_cast<DWORD>(-120);
  mouse[1].mi.dwFlags = MOUSEEVENTF_WHEEL;
  SendInput(2, mouse, sizeof mouse[0]);
  ASSERT_TRUE(zephtest::WaitFor([&] { return Records().size() > mice; }));
  const Record wheel = Records()[mice];
  EXPECT_EQ(wheel.kind, 1u);
  EXPECT_EQ(wheel.a, static_cast<ULONG>(RI_MOUSE_WHEEL));
  EXPECT_EQ(wheel.b, 65416u);
  // Removed and added again at once: the thread goes on listening.
  input->RemoveListener(Listen);
  input->AddListener(Listen);
  EXPECT_EQ(Typed({'C'}).size(), 1u);
  // Removed once: the list is empty, the thread ends and its window goes.
  input->RemoveListener(Listen);
  EXPECT_TRUE(zephtest::WaitFor([] { return FindWindowW(L"TARV_DEVICE_LISTENER", nullptr) == nullptr; }));
  DestroyWindow(front);
}
