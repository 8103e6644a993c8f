// The radio-link wizard on the road a user meets it: Velmaris.exe over the
// keyboard module and ZEPHSIM's cordless keyboard and receiver
// (kbdrcv.sim). The keyboard asks to secure its link, Velmaris starts
// "RfPairWiz.exe" beside it, the user goes through the pages with real
// input and types the key shown on the keyboard, whose side the world
// plays. One start of the program and one world serve the suite.
#include <gtest/gtest.h>

#include <windows.h>
#include <winternl.h>

#include <memory>
#include <string>

#include "Marker.h"
#include "VelmarisStage.h"
#include "WizardRun.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using namespace zephtest::rfpair;

constexpr ULONG kKeyboardModel = 0x02000E02;
// The keyboard's printable key and its groups as the key page shows them.
constexpr char kKey[] = "K7PQ2MX9RB4TZW6N";
const std::wstring kGroups[4] = {L"K7PQ", L"2MX9", L"RB4T", L"ZW6N"};

// The command line another process was started with (its process
// parameters, read from its memory).
std::wstring CommandLineOf(HANDLE process) {
  PROCESS_BASIC_INFORMATION basic{};
  if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0) return L"";
  PEB peb{};
  RTL_USER_PROCESS_PARAMETERS parameters{};
  if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr) ||
      !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, nullptr))
    return L"";
  std::wstring line(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
  if (!ReadProcessMemory(process, parameters.CommandLine.Buffer, line.data(), parameters.CommandLine.Length, nullptr))
    return L"";
  return line;
}

// A wizard that Velmaris started, found by its window; ended by its id
// when it outlives the object.
class StartedWizard : public WizardWindow {
 public:
  StartedWizard() = default;
  StartedWizard(const StartedWizard&) = delete;
  StartedWizard& operator=(const StartedWizard&) = delete;
  ~StartedWizard() {
    if (!process_) return;
    if (Running()) TerminateProcess(process_, 1);
    CloseHandle(process_);
  }
  bool WaitForWindow() {
    if (!WaitFor([&] { return (frame_ = TopWindowOf(0, kCaption)) != nullptr; })) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(frame_, &pid);
    process_ = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    return process_ != nullptr;
  }
  bool Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
  std::optional<DWORD> WaitExit() {
    if (!process_ || WaitForSingleObject(process_, kLongWaitMs) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }
  std::wstring CommandLine() const { return CommandLineOf(process_); }
  DWORD Pid() const { return process_ ? GetProcessId(process_) : 0; }

 private:
  HANDLE process_ = nullptr;
};

// The program, the world and the wizard's settings for the suite.
struct Shared {
  Stage stage;
  TempDir temp, qx;
  const std::wstring starts = temp.Path() + L"starts";
  // The updater's folder holds the marker: the keyboard's automatic
  // update request tells that the program has taken the keyboard and
  // registered its notices.
  RegValueGuard updater{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\VM6", L"QXInstallLocation"};
  RegValueGuard settings[4] = {{HKEY_LOCAL_MACHINE, kSettingsKey, L"Debug"},
                               {HKEY_LOCAL_MACHINE, kSettingsKey, L"DisableQuickGuide"},
                               {HKEY_LOCAL_MACHINE, kSettingsKey, L"WindowOnTop"},
                               {HKEY_LOCAL_MACHINE, kSettingsKey, L"WindowMovable"}};
  ManagedWindows unmanaged{L"RfPairWiz.exe", false};
  velmaris::Run run{stage};
  HWND window = nullptr;
  ULONGLONG keyboard = 0;

  ::testing::AssertionResult Prepare() {
    // Its picture missing, the keyboard's arrival asks the updater.
    const std::string description = "<Devices><Device Model=\"" + std::to_string(kKeyboardModel) +
                                    "\" Class=\"2\" DisplayName=\"Cordless Keyboard\"><Bitmap><Page><Button "
                                    "Bmp=\"cordless.png\"/></Page></Bitmap></Device></Devices>";
    if (!stage.ok() || !stage.PutKeyboardModule() || !stage.PutRadioWizard() ||
        !stage.PutDescription(L"Keyboard", kKeyboardModel, description) ||
        !CopyFileW(MarkerRun::Program().c_str(), (qx.Path() + L"ZEZudoz.exe").c_str(), FALSE) ||
        !updater.SetString(qx.Path().substr(0, qx.Path().size() - 1)))
      return ::testing::AssertionFailure() << "staging";
    for (auto& setting : settings) setting.Delete();
    sim::World& world = stage.World();
    if (!world.Load("kbdrcv.sim") || !world.Ask("kbdrcv kbdrcv secured 0").ok ||
        !world.Ask("kbdrcv kbdrcv key " + zephsim::HexOf(reinterpret_cast<const uint8_t*>(kKey), 16)).ok ||
        !world.Ask("plug kbdrcv").ok)
      return ::testing::AssertionFailure() << "world";
    SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", starts.c_str());
    SetEnvironmentVariableW(L"ZEPH_MARKER_EXIT", L"0");
    DeleteFileW(VelmarisLog().c_str());
    const bool started = run.Start(L"/log");
    for (const wchar_t* name : {L"ZEPH_MARKER_STARTS", L"ZEPH_MARKER_EXIT"}) SetEnvironmentVariableW(name, nullptr);
    if (!started || !(window = run.WaitForWindow())) return ::testing::AssertionFailure() << "no program";
    // The keyboard is taken, its notices registered, once the updater is
    // asked about it.
    if (!WaitFor([&] { return ReadFileBytes(starts).find("/device:2000e02 ") != std::string::npos; }))
      return ::testing::AssertionFailure() << "the keyboard never arrived: " << ReadFileBytes(starts);
    // The updater is there only to tell of the arrival, and goes once it
    // has: the program's own update check, 20 s after its start, would
    // start it again, on a slow machine while a case types into the wizard.
    // Its window would take the foreground, and the keys already on their
    // way to the wizard's box would be lost. The arrival's start has ended
    // before any case gives input.
    if (!updater.Delete() || !WaitFor([] { return ProcessesNamed(L"ZEZudoz.exe").empty(); }))
      return ::testing::AssertionFailure() << "the updater stays";
    // Its handle, as the program's log names it at the arrival.
    const std::string log = ReadFileBytes(VelmarisLog());
    const std::string model = " Model=" + std::to_string(kKeyboardModel);
    const size_t at = log.find(model);
    const size_t from = at == std::string::npos ? at : log.rfind("Arrival DUID = ", at);
    if (from == std::string::npos) return ::testing::AssertionFailure() << "no arrival in the log";
    keyboard = _strtoui64(log.c_str() + from + 15, nullptr, 10);
    return ::testing::AssertionSuccess();
  }
  ~Shared() {
    if (run.Running()) {
      velmaris::Run shutdown(stage);
      if (shutdown.Start(L"/shutdown")) run.WaitExit();
    }
  }
};

Shared* g_shared = nullptr;

class RadioLinkRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    g_shared = new Shared;
    const ::testing::AssertionResult ready = g_shared->Prepare();
    if (!ready) {
      ADD_FAILURE() << ready.message();
      delete g_shared;
      g_shared = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete g_shared;
    g_shared = nullptr;
  }
  void SetUp() override { ASSERT_NE(g_shared, nullptr); }
  static sim::World& World() { return g_shared->stage.World(); }
  // The keyboard's side: "ask", "type <text>" or "end"; the world's answer line.
  static std::string Secure(const std::string& what) {
    const zephsim::Answer a = World().Ask("secure kbdrcv " + what);
    EXPECT_TRUE(a.ok) << what << ": " << a.status;
    return a.lines.empty() ? std::string() : a.lines[0];
  }
  static std::string KbdField(const char* field) { return zephsim::Field(World().Do("kbdrcv kbdrcv").lines.at(0), field); }
  // How often the receiver's lock was opened (command 1 with 1) so far.
  static size_t LockOpenings() {
    size_t n = 0;
    for (const std::string& line : World().Do("ioctls kbdrcv").lines)
      n += zephsim::Field(line, "code") == "0x222408" && zephsim::Field(line, "in").rfind("08000100000001", 0) == 0;
    return n;
  }
  // The registrations the wizard made so far, as the driver's trace shows
  // them: a page entered after the start has made its own once this grows.
  static size_t Registrations(const StartedWizard& wizard) {
    const std::string process = "[" + std::to_string(wizard.Pid()) + "] ";
    size_t n = 0;
    for (const std::string& line : Lines(g_shared->stage.Driver().Trace()))
      n += line.find(process) != std::string::npos && line.find("QD_RegisterEvent - Exit - 0x00000000") != std::string::npos;
    return n;
  }
  // Until the page shows and the wizard has made one registration more
  // than `before`: its own, made as it was entered.
  static bool WaitForEnteredPage(StartedWizard& wizard, Page page, size_t before) {
    return wizard.WaitForPage(page) && WaitFor([&] { return Registrations(wizard) > before; });
  }
  // What the wizard and the world show, for a failure's message.
  static std::string Why(const WizardWindow& wizard) {
    std::string o = "page " + std::to_string(static_cast<int>(wizard.Current())) + " " + Narrow(wizard.Header()) + "\n" +
                    World().Do("kbdrcv kbdrcv").lines.at(0) + "\n";
    auto l = World().Do("ioctls kbdrcv").lines;
    for (size_t i = l.size() > 16 ? l.size() - 16 : 0; i < l.size(); ++i) o += l[i] + "\n";
    std::string t;
    for (const std::string& line : Lines(g_shared->stage.Driver().Trace()))
      if (line.find("HIDKbdDispatchTHidUsbEvent - Keyboard") != std::string::npos || line.find("Register") != std::string::npos ||
          line.find("Receiver event") != std::string::npos || line.find("nregister") != std::string::npos)
        t += line + "\n";
    return o + t.substr(t.size() > 6000 ? t.size() - 6000 : 0);
  }
  static std::wstring Groups(const WizardWindow& wizard) {
    std::wstring shown;
    for (int i = 0; i < 4; ++i) shown += ItemText(wizard.PageWindow(), 1006 + i) + L"|";
    return shown;
  }
  static std::wstring Expected() { return kGroups[0] + L"|" + kGroups[1] + L"|" + kGroups[2] + L"|" + kGroups[3] + L"|"; }
};

// The keyboard's notice of identifier 4 without a request starts the
// wizard on its first page; the request goes on to the second page in the
// three-step form. A request
// withdrawn there, or a wrong key typed, brings the first page back; the
// close button ends the wizard. (The cases run in this order: the link is
// secured, as the driver then reports, only by the next.)
TEST_F(RadioLinkRoad, ANoticeStartsThreeStepsAndAWithdrawnRequestOrAWrongKeyBringsTheFirstBack) {
  const std::vector<uint8_t> notice = {20, 0, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0};
  ASSERT_TRUE(World().Ask("packet kbdrcv thidusbk " + zephsim::HexOf(notice)).ok);
  StartedWizard wizard;
  ASSERT_TRUE(wizard.WaitForWindow());
  // The first page is entered before the window shows.
  ASSERT_TRUE(wizard.WaitForPage(Page::Wait));
  EXPECT_EQ(wizard.Header(), kHeader1Of3);
  CheckLook(wizard, "road_wait");
  // The key cannot be read: the second page stays.
  const size_t openings = LockOpenings();
  ASSERT_TRUE(World().Ask("ioctlfault kbdrcv thidusbk 1 cmd=23 error 31").ok);
  Secure("ask");
  ASSERT_TRUE(wizard.WaitForPage(Page::CloseLock));
  EXPECT_EQ(wizard.Header(), kHeader2Of3);
  ASSERT_TRUE(WaitFor([&] { return LockOpenings() == openings + 1; }));
  CheckLook(wizard, "road_closelock");
  size_t registrations = Registrations(wizard);
  EXPECT_EQ(Secure("end"), "secure asking=0 secured=0");
  ASSERT_TRUE(WaitForEnteredPage(wizard, Page::Wait, registrations)) << Why(wizard);
  EXPECT_EQ(wizard.Header(), kHeader1Of3);
  // A wrong key typed.
  registrations = Registrations(wizard);
  Secure("ask");
  ASSERT_TRUE(WaitForEnteredPage(wizard, Page::WaitKey, registrations + 2)) << Why(wizard);
  EXPECT_EQ(wizard.Header(), kHeader3Of3);
  ASSERT_TRUE(WaitFor([&] { return Groups(wizard) == Expected(); })) << Narrow(Groups(wizard));
  registrations = Registrations(wizard);
  EXPECT_EQ(Secure("type K7PQ2MX9RB4TZW6M"), "secure asking=0 secured=0");
  ASSERT_TRUE(WaitForEnteredPage(wizard, Page::Wait, registrations)) << Why(wizard);
  EXPECT_EQ(wizard.Header(), kHeader1Of3);
  // The close button ends it.
  ASSERT_TRUE(ClickDlgItem(wizard.View(), 5));
  EXPECT_EQ(wizard.WaitExit(), std::optional<DWORD>(0));
}

// The keyboard asks: Velmaris starts the wizard with the keyboard's handle
// in lower-case hexadecimal. Centred, topmost, under its caption, it starts
// on the second page in the two-step form and opens the receiver's lock;
// the key arrives in four groups, the user types them into the boxes and on
// the keyboard, the keyboard is secured and the last page comes; Finish
// ends the program, which marks its first run. The next request starts a
// wizard again, which unplugging the keyboard ends.
TEST_F(RadioLinkRoad, TheKeyboardsRequestStartsTheWizardAndTheTypedKeySecuresTheLink) {
  const size_t openings = LockOpenings();
  EXPECT_EQ(Secure("ask"), "secure asking=1 secured=0");
  StartedWizard wizard;
  ASSERT_TRUE(wizard.WaitForWindow());
  char hex[16];
  snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(g_shared->keyboard & 0xFFFFFFFF));
  EXPECT_EQ(wizard.CommandLine(), L"\"" + g_shared->stage.ProgramDir() + L"RfPairWiz.exe\" " + Widen(hex));
  // It marks itself as running.
  HANDLE marker = OpenEventW(SYNCHRONIZE, FALSE, L"RFPAIRWIZ_MUTEX");
  EXPECT_NE(marker, nullptr);
  if (marker) CloseHandle(marker);
  HWND frame = wizard.Frame();
  EXPECT_NE(GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  RECT r, work;
  GetWindowRect(frame, &r);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(r.left, (work.right - work.left - 700) / 2);
  EXPECT_EQ(r.top, (work.bottom - work.top - 500) / 2);
  // The second page, then the key page once the lock opened and the key came.
  ASSERT_TRUE(WaitFor([&] { return wizard.Current() == Page::CloseLock || wizard.Current() == Page::WaitKey; }));
  EXPECT_EQ(wizard.Current() == Page::CloseLock ? wizard.Header() : kHeader1Of2, kHeader1Of2);
  // Entered: the removal, the F12 key, the second page's two and its own
  // registrations made.
  ASSERT_TRUE(WaitForEnteredPage(wizard, Page::WaitKey, 4)) << Why(wizard);
  EXPECT_EQ(wizard.Header(), kHeader2Of2);
  EXPECT_EQ(KbdField("lock"), "1");
  EXPECT_EQ(KbdField("asking"), "2");
  EXPECT_EQ(LockOpenings(), openings + 1);
  ASSERT_TRUE(WaitFor([&] { return Groups(wizard) == Expected(); })) << Narrow(Groups(wizard));
  CheckLook(wizard, "road_waitkey");
  TypeTheGroups(wizard);
  if (HasFatalFailure()) return;
  // What the user typed reaches the keyboard.
  std::wstring typed;
  for (int i = 0; i < 4; ++i) typed += ItemText(wizard.PageWindow(), 1010 + i);
  EXPECT_EQ(Secure("type " + Narrow(typed)), "secure asking=0 secured=1");
  ASSERT_TRUE(wizard.WaitForPage(Page::Finish));
  EXPECT_EQ(KbdField("secured"), "1");
  CheckLook(wizard, "road_finish");
  ASSERT_TRUE(ClickDlgItem(wizard.PageWindow(), 1018));
  EXPECT_EQ(wizard.WaitExit(), std::optional<DWORD>(0));
  DWORD firstRun = 0, size = sizeof firstRun;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, L"DisableQuickGuide", RRF_RT_REG_DWORD, nullptr, &firstRun,
                         &size),
            ERROR_SUCCESS);
  EXPECT_EQ(firstRun, 1u);
  HANDLE running = OpenEventW(SYNCHRONIZE, FALSE, L"RFPAIRWIZ_MUTEX");
  EXPECT_EQ(running, nullptr);
  if (running) CloseHandle(running);

  // The next request starts a wizard again; unplugged midway, it ends.
  Secure("ask");
  StartedWizard again;
  ASSERT_TRUE(again.WaitForWindow());
  ASSERT_TRUE(again.WaitForPage(Page::WaitKey));
  ASSERT_TRUE(World().Ask("unplug kbdrcv").ok);
  EXPECT_EQ(again.WaitExit(), std::optional<DWORD>(0));
  EXPECT_EQ(KbdField("asking"), "0");
}

}  // namespace
