// The reconnection utility's configuration, native helpers, controller,
// device manager and wizard states, over QJAPI.dll and ZEPHSIM receivers.
// The program plays the wizard: a recording view whose page changes do what
// a page's activation and deactivation do, and a test peer window that gets
// the utility's notifications. The receiver API initialises once per
// process, so one process walks the roads in a row (each ends on the
// welcome page or hidden); the start-up modes run in processes of their own.
#include "QjTestSupport.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "Configuration.h"
#include "Controller.h"
#include "DeviceManager.h"
#include "QJException.h"
#include "States.h"
#include "TreeClick.h"
#include "TreeCtrlMouseButtonTrack.h"
#include "native/Native.h"

using namespace qjtest;
using namespace qjcu;
namespace native = Tarvello::Native;

namespace {

constexpr wchar_t kUserKey[] = L"Software\\Tarvello\\BellwynUtility";
constexpr wchar_t kMachineKey[] = L"Software\\Tarvello\\BellwynUtility";
constexpr int kLockSeconds = 40;


// A machine value of the utility's key, put back at the end.
struct MachineValue : zephtest::RegValueGuard {
  explicit MachineValue(const wchar_t* name) : zephtest::RegValueGuard(HKEY_LOCAL_MACHINE, kMachineKey, name) {}
};

bool SetRaw(HKEY root, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, kMachineKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const bool ok = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// ---------------------------------------------------------------------------
// The native helpers and the configuration, without receivers.

TEST(Native, PathsAreNormalisedAndMadeFolders) {
  const std::pair<const wchar_t*, const wchar_t*> normal[] = {
      {L"C:\\\\dir\\\\\\\\file.txt", L"C:\\dir\\file.txt"},
      {L"\\\\server\\share\\a.txt", L"\\\\server\\share\\a.txt"},
      {L"\\\\\\\\server\\\\share\\a.txt", L"\\\\server\\share\\a.txt"},
      {L"C:\\a\\b.c", L"C:\\a\\b.c"},
  };
  for (const auto& [in, out] : normal) EXPECT_EQ(native::NormalizePath(in), out) << Narrow(in);
  EXPECT_EQ(native::AddTrailingBackslash(L"C:\\logs"), L"C:\\logs\\");
  EXPECT_EQ(native::AddTrailingBackslash(L"C:\\logs\\"), L"C:\\logs\\");
  EXPECT_EQ(native::AddTrailingBackslash(L"C:\\\\logs\\\\"), L"C:\\logs\\");
  EXPECT_EQ(native::GetDirectoryPart(L"C:\\dir\\sub\\file.txt"), L"C:\\dir\\sub\\");
  EXPECT_EQ(native::GetModuleFilePath(nullptr), zephtest::SelfPath());
}

TEST(Native, RegistryReadsTypesAsTheCallerAsksAndNeverRaises) {
  HKEY root = HKEY_LOCAL_MACHINE;
  EXPECT_TRUE(native::CloseRegistryKey(root));
  EXPECT_EQ(root, HKEY_LOCAL_MACHINE) << "a root stays usable";
  HKEY none = native::NoKey();
  EXPECT_TRUE(native::CloseRegistryKey(none));
  EXPECT_EQ(native::OpenRegistryKey(HKEY_CURRENT_USER, L"Software\\NoSuchKeyHere", KEY_READ), native::NoKey());
  EXPECT_FALSE(native::RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\NoSuchKeyHere"));

  const std::wstring path = L"Software\\QjcuNativeTest";
  HKEY key = native::CreateRegistryKey(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, nullptr, 0, nullptr, nullptr);
  ASSERT_NE(key, native::NoKey());
  ASSERT_TRUE(native::WriteRegistryDword(key, L"Number", 0x01020304));
  std::wstring text = L"kept";
  EXPECT_FALSE(native::ReadRegistryString(key, L"Number", text));
  EXPECT_EQ(text, L"kept") << "a REG_DWORD is no text";
  native::RegistryValue value;
  ASSERT_TRUE(native::ReadRegistryValue(key, L"Number", value));
  EXPECT_EQ(value.Type(), static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value.GetDword(), 0x01020304u);
  const BYTE big[4] = {1, 2, 3, 4}, shortValue[2] = {5, 1};
  RegSetValueExW(key, L"Big", 0, REG_DWORD_BIG_ENDIAN, big, 4);
  RegSetValueExW(key, L"Short", 0, REG_BINARY, shortValue, 2);
  ASSERT_TRUE(native::ReadRegistryValue(key, L"Big", value));
  EXPECT_EQ(value.GetDword(), 0x01020304u);
  ASSERT_TRUE(native::ReadRegistryValue(key, L"Short", value));
  EXPECT_EQ(value.GetDword(), 0x0105u) << "only the value's own bytes";
  EXPECT_FALSE(native::ReadRegistryValue(key, L"Missing", value));
  EXPECT_EQ(value.GetDword(), 0x0105u) << "a failed size query leaves the value";
  const wchar_t expand[] = L"%TEMP%\\x";
  RegSetValueExW(key, L"Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof expand);
  EXPECT_TRUE(native::ReadRegistryString(key, L"Expand", text));
  EXPECT_EQ(text, L"%TEMP%\\x") << "not expanded";
  EXPECT_TRUE(native::CloseRegistryKey(key));
  EXPECT_EQ(key, native::NoKey());
  RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
}

TEST(Native, ExceptionsCarryTheirTextAndCode) {
  const native::Win32Exception e(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(e.Code(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  const std::wstring& m = e.Message();
  ASSERT_GE(m.size(), 17u);
  EXPECT_EQ(m.substr(m.size() - 17), L"(code=0x00000002)");
  EXPECT_GT(m.size(), 17u) << "the system's text comes first";
  EXPECT_EQ(native::Win32Exception(0x2000FFFF).Message(), L"") << "no system text: an empty message";
  try {
    native::Require(false, L"QJController::RegisterForSessionEvents (NULL == m_hwnd)");
    ADD_FAILURE() << "no precondition raised";
  } catch (const native::Exception& p) {
    EXPECT_NE(dynamic_cast<const native::PreconditionException*>(&p), nullptr);
    EXPECT_EQ(p.Message(), L"QJController::RegisterForSessionEvents (NULL == m_hwnd)");
    EXPECT_EQ(p.Code(), 0);
  }
}

TEST(Native, VersionStringsAndLogLines) {
  // The test program has no version resource.
  EXPECT_THROW(native::FileVersionInfo(L""), native::Win32Exception);
  const native::FileVersionInfo kernel(L"kernel32.dll");
  EXPECT_FALSE(kernel.GetString(L"FileVersion").empty());
  EXPECT_EQ(kernel.GetString(L"NoSuchVersionString"), L"");

  zephtest::TempDir dir;
  native::WriteLogLine(dir.Path() + L"missing\\x.log", L"lost");
  EXPECT_EQ(GetFileAttributesW((dir.Path() + L"missing").c_str()), INVALID_FILE_ATTRIBUTES);
  const std::wstring file = dir.Path() + L"x.log";
  native::WriteLogLine(file, L"first");
  native::WriteLogLine(file, L"second");
  const std::string text = zephtest::ReadFileBytes(file);
  wchar_t when[128] = {};
  const time_t now = time(nullptr);
  wcsftime(when, 128, L"%#c", localtime(&now));
  ASSERT_GT(wcslen(when), 0u);
  // Lines end in CR LF and are "[<time>] : message".
  EXPECT_NE(text.find("] : first\r\n["), std::string::npos) << text;
  EXPECT_EQ(text.rfind("] : second\r\n"), text.size() - 12) << text;
  EXPECT_EQ(text[0], '[');
  EXPECT_EQ(zephtest::Occurrences(text, "\r\n"), 2u);
}

TEST(Configuration, WithoutKeysEveryDefaultHoldsAndTheUserKeyIsMade) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kUserKey);
  RegDeleteKeyW(HKEY_CURRENT_USER, kUserKey);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMachineKey);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kMachineKey);
  {
    QJCUConfiguration c;
    EXPECT_EQ(c.GetLanguage(), L"ENU");
    EXPECT_TRUE(c.GetRemoveGhostDevices());
    EXPECT_FALSE(c.GetRunInBackground());
    EXPECT_EQ(c.GetOpenLockTimeout(), 60);
    EXPECT_EQ(c.GetNoAnswerTimeout(), 60000);
    EXPECT_EQ(c.GetCountDownTimeout(), 10);
    EXPECT_FALSE(c.IsMirenkaiFlavor());
    EXPECT_FALSE(c.IsMirenkaiEnglish());
    EXPECT_TRUE(c.IsRetailChannel());
    EXPECT_FALSE(c.IsPopupModeDisabled());
    EXPECT_FALSE(c.IsQuenmarkOnly());
    EXPECT_FALSE(c.IsHostProgramInstalled());
    EXPECT_EQ(c.GetExecutablePath(), zephtest::SelfPath());
    EXPECT_TRUE(c.IsExecutablePresent());
    EXPECT_EQ(c.GetProductVersion(), L"") << "the program has no version resource";
    EXPECT_EQ(c.GetLogFilePath(), LocalData() + L"Tarvello\\BellwynUtility.log");
    EXPECT_TRUE(native::RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\Tarvello\\BellwynUtility\\"));
  }
  EXPECT_FALSE(native::RegistryKeyExists(HKEY_LOCAL_MACHINE, kMachineKey)) << "machine values are never written";
}

TEST(Configuration, MachineValuesOfAnyTypeAndTextsWithoutCase) {
  struct Values {
    MachineValue language{L"Language"}, flavor{L"Flavor"}, channel{L"Channel"}, ghosts{L"RemoveGhostDevices"},
        background{L"RunInBackground"}, lock{L"OpenLockTimeout"}, answer{L"NoAnswerTimeout"},
        count{L"CountDownTimeout"}, folder{L"ExecutablePath"}, file{L"ExecutableName"};
  } v;
  ASSERT_TRUE(v.language.SetString(L"enu"));
  ASSERT_TRUE(v.flavor.SetString(L"mirenkai"));
  ASSERT_TRUE(v.channel.SetString(L"Retail"));
  ASSERT_TRUE(v.ghosts.SetDword(0));
  const wchar_t one[] = L"1";  // a number stored as text: its first bytes
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, L"RunInBackground", REG_SZ, one, sizeof one));
  const BYTE big[4] = {0, 0, 0, 9};
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, L"OpenLockTimeout", REG_DWORD_BIG_ENDIAN, big, 4));
  const BYTE bin[4] = {0x10, 0x27, 0, 0};
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, L"NoAnswerTimeout", REG_BINARY, bin, 4));
  ASSERT_TRUE(v.count.SetDword(3));
  const std::wstring self = zephtest::SelfPath();
  const size_t slash = self.rfind(L'\\');
  ASSERT_TRUE(v.folder.SetString(self.substr(0, slash + 1)));
  ASSERT_TRUE(v.file.SetString(self.substr(slash + 1)));
  {
    QJCUConfiguration c;
    EXPECT_EQ(c.GetLanguage(), L"enu");
    EXPECT_TRUE(c.IsMirenkaiFlavor());
    EXPECT_TRUE(c.IsMirenkaiEnglish());
    EXPECT_TRUE(c.IsRetailChannel());
    EXPECT_FALSE(c.GetRemoveGhostDevices());
    EXPECT_TRUE(c.GetRunInBackground()) << "'1' read as a number is 0x31";
    EXPECT_EQ(c.GetOpenLockTimeout(), 9);
    EXPECT_EQ(c.GetNoAnswerTimeout(), 10000);
    EXPECT_EQ(c.GetCountDownTimeout(), 3);
    EXPECT_EQ(c.GetExecutablePath(), self);
  }
  // A number where a text belongs is ignored; one part missing keeps the
  // process's file; a path without its backslash is joined as it is.
  ASSERT_TRUE(v.language.SetDword(7));
  ASSERT_TRUE(v.channel.SetString(L"OEM"));
  ASSERT_TRUE(v.flavor.SetString(L"Tarvello"));
  ASSERT_TRUE(v.file.SetString(L""));
  {
    QJCUConfiguration c;
    EXPECT_EQ(c.GetLanguage(), L"ENU");
    EXPECT_FALSE(c.IsRetailChannel());
    EXPECT_FALSE(c.IsMirenkaiFlavor());
    EXPECT_EQ(c.GetExecutablePath(), self);
  }
  ASSERT_TRUE(v.folder.SetString(L"C:\\nowhere"));
  ASSERT_TRUE(v.file.SetString(L"x.exe"));
  {
    QJCUConfiguration c;
    EXPECT_EQ(c.GetExecutablePath(), L"C:\\nowherex.exe");
    EXPECT_FALSE(c.IsExecutablePresent());
    EXPECT_EQ(c.GetProductVersion(), L"");
  }
}

TEST(Configuration, ThePopupSettingIsWrittenAtOnceAndAgainAtTheEnd) {
  zephtest::RegValueGuard popup(HKEY_CURRENT_USER, kUserKey, L"DisablePopupMode");
  ASSERT_TRUE(popup.SetDword(2));
  auto read = [] {
    DWORD v = 0xFF, size = sizeof v;
    RegGetValueW(HKEY_CURRENT_USER, kUserKey, L"DisablePopupMode", RRF_RT_REG_DWORD, nullptr, &v, &size);
    return v;
  };
  {
    QJCUConfiguration c;
    EXPECT_FALSE(c.IsPopupModeDisabled()) << "2 is not 1";
    c.SetPopupModeDisabled(true);
    EXPECT_EQ(read(), 1u) << "written at once";
    ASSERT_TRUE(popup.SetDword(0));
  }
  EXPECT_EQ(read(), 1u) << "stored again at the end";
  QJCUConfiguration again;
  EXPECT_TRUE(again.IsPopupModeDisabled());
}

TEST(DeviceTexts, VersionsAndTheUnknownForm) {
  const std::pair<const wchar_t*, const wchar_t*> firmware[] = {
      {L"BOT_0_0_0_HW_0", L""},           {L"012_001_00019", L"001.00019"}, {L"ABC", L"ABC"},
      {L"ABC12_01_X0019", L"01.X0019"},   {L"UNK_000_000_00000", L""},      {L"RQR_000_004_00012", L""},
      {L"RQR_024_003_00011", L"024.003.00011"}, {L"", L""},
  };
  for (const auto& [in, out] : firmware) EXPECT_EQ(FirmwareVersionText(in), out) << Narrow(in);
  const std::pair<const wchar_t*, const wchar_t*> next[] = {
      {L"0_0_0", L""}, {L"0_0_0_1", L"0.0.1"}, {L"UNK_000_000_00000", L""}, {L"MQR_023_005_00001", L"023.005.00001"}};
  for (const auto& [in, out] : next) EXPECT_EQ(NextFirmwareVersionText(in), out) << Narrow(in);
  EXPECT_EQ(BootloaderVersionText(L"BL_000_000"), L"");
  EXPECT_EQ(BootloaderVersionText(L"BL_012_003"), L"BL.012.003");
  EXPECT_EQ(LoadText(kStringWirelessReceiverDfu), L"wireless receiver [DFU]");
}

// ---------------------------------------------------------------------------
// The run's objects over the receiver API, built once for the process as the
// wizard's initialisation builds them.

struct PeerMessage {
  UINT message;
  WPARAM w;
  LPARAM l;
};

class RecordingView : public IQJView {
 public:
  QJController* controller = nullptr;
  std::vector<std::string> calls;
  std::vector<std::tuple<int, Device*, int>> events;
  bool answer = false;                  // what the close confirmation answers
  std::function<bool()> answerWhen;     // pumped until it holds, as a dialog's loop would
  int closes = 0;
  int page = 0;
  bool shown = false;

  bool IsShown() override { return shown; }
  void Close() override {
    calls.push_back("Close");
    ++closes;
  }
  void DismissCloseConfirmation() override {}
  void Show(bool visible) override {
    calls.push_back(visible ? "Show 1" : "Show 0");
    shown = visible;
  }
  void GoToPage(int pageId) override {
    calls.push_back("GoToPage " + std::to_string(pageId));
    if (!controller->States()->GetState(pageId)) throw std::invalid_argument("no such page");
    if (page) controller->LeaveState(page);  // the old page's deactivation
    page = pageId;
    controller->ChangeState(pageId, false);  // the new page's activation
  }
  bool AskCloseConfirmation() override {
    calls.push_back("AskCloseConfirmation");
    if (answerWhen) PumpUntil(answerWhen);
    return answer;
  }
  void ShowAdvancedView() override { calls.push_back("ShowAdvancedView"); }
  void CloseAdvancedView() override { calls.push_back("CloseAdvancedView"); }
  void OnDeviceEvent(int kind, Device* device, int value) override { events.emplace_back(kind, device, value); }
};

std::vector<PeerMessage> g_peer;

LRESULT CALLBACK PeerProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message >= 0x8800 && message <= 0x8815) {
    g_peer.push_back({message, w, l});
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

class Roads : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    world_ = StartWorld({"qjpairing.sim", "qjpairing2.sim", "qjdfu.sim", "qjrcv.sim", "qjeweave.sim", "qjmouse.sim", "qjkbd.sim",
                         "qjspare.sim", "qjspare2.sim"});
    ASSERT_TRUE(world_);
    settings_ = std::make_unique<Settings>();
    ASSERT_TRUE(settings_->level.SetDword(4 | 8));
    CreateDirectoryW((CommonData() + L"TarvShrd").c_str(), nullptr);
    CreateDirectoryW((LocalData() + L"Tarvello").c_str(), nullptr);
    lock_ = std::make_unique<MachineValue>(L"OpenLockTimeout");
    ASSERT_TRUE(lock_->SetDword(kLockSeconds));
    background_ = std::make_unique<MachineValue>(L"RunInBackground");
    ASSERT_TRUE(background_->Delete());
    // The firmware folder does not exist when the receiver API builds its
    // update controller, so the controller's status thread (the offers, and
    // the judging that reads every device after an arrival) never runs: the
    // roads' requests to a receiver are theirs alone. The updates find their
    // packages anyway.
    folder_ = std::make_unique<zephtest::TempDir>();
    folderSetting_ = std::make_unique<zephtest::RegValueGuard>(HKEY_LOCAL_MACHINE, Settings::kKey, L"DFUBinaryPath");
    ASSERT_TRUE(folderSetting_->SetString(folder_->Path() + L"firmware"));
    for (const char* line : {"edit qjpairing bootdevice qjdfu", "pair qjpairing 1 qjmouse", "plug qjpairing", "plug qjrcv"})
      ASSERT_TRUE(world_->Do(line).ok) << line;

    BuildRun(2);
    ASSERT_TRUE(WaitPeer(kPeerStateEntered, kPageWelcome, 0));
    // The controller is built at its first use, which may come after the
    // welcome page: at the latest the end of the first enumeration asks it
    // for a re-check. The folder is made only once its status thread ended.
    ASSERT_TRUE(zephtest::WaitFor([] { return EngineLogCount(L"DFUStatusThread has finished") > 0; }));
    // The packages of the mouse and of the gaming receiver.
    const std::wstring firmware = folder_->Path() + L"firmware\\";
    ASSERT_TRUE(CreateDirectoryW(firmware.c_str(), nullptr));
    ASSERT_TRUE(WriteUtilityPackages(firmware, 20));
    ASSERT_NE(Named(L"Travel Mouse"), nullptr);
    firstMouse_ = Named(L"Travel Mouse")->Handle();
  }
  // The run's objects as the run builds them, then the wizard's
  // initialisation's steps: the view, the hidden state with force and the
  // receiver API.
  static void BuildRun(int displayMode) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PeerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QjcuTestPeer";
    RegisterClassW(&wc);
    peer_ = CreateWindowExW(0, wc.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(peer_, nullptr);

    // As the run builds them, then as the wizard's initialisation does.
    GetConfiguration()->SetQuenmarkOnly(false);
    devices_ = new DeviceManager();  // lives until the process ends, as in the run
    controller_ = std::make_unique<QJController>(devices_, displayMode);
    controller_->SetStates(new QJStateRegistry(controller_.get()));
    controller_->SetPairing(new PairingInfo(devices_));
    controller_->CreateListenerWindow();
    ASSERT_NE(controller_->ListenerWindow(), nullptr);
    controller_->RegisterForSessionEvents();
    controller_->SetTestWindow(peer_);
    view_.controller = controller_.get();
    controller_->SetView(&view_);
    controller_->ChangeState(kPageHidden, true);
    devices_->Initialize(controller_.get());
  }
  static void TearDownTestSuite() {
    controller_.reset();
    folderSetting_.reset();
    folder_.reset();
    if (devices_) devices_->Stop();
    if (peer_) DestroyWindow(peer_);
    background_.reset();
    lock_.reset();
    world_.reset();
    settings_.reset();
  }

  // A notification since the mark, with that wParam (any when -100).
  static bool Seen(UINT message, int w, size_t mark = 0) {
    for (size_t i = mark; i < g_peer.size(); ++i)
      if (g_peer[i].message == message && (w == -100 || static_cast<int>(g_peer[i].w) == w)) return true;
    return false;
  }
  static bool WaitPeer(UINT message, int w, size_t mark) {
    return PumpUntil([&] { return Seen(message, w, mark); });
  }
  static bool WaitPage(int page, size_t mark) { return WaitPeer(kPeerStateEntered, page, mark); }
  // The pages entered since the mark.
  static std::vector<int> Entered(size_t mark) {
    Flush();
    std::vector<int> out;
    for (size_t i = mark; i < g_peer.size(); ++i)
      if (g_peer[i].message == kPeerStateEntered) out.push_back(static_cast<int>(g_peer[i].w));
    return out;
  }
  // The notifications already posted reach the peer (they are posted by
  // this thread's own calls too).
  static void Flush() { PumpUntil([] { return true; }); }
  static size_t Mark() {
    Flush();
    return g_peer.size();
  }
  static QJState* State() { return QJState::Current(); }
  static int Page() { return controller_->CurrentPageId(); }
  static Device* Named(const std::wstring& prefix) {
    std::vector<Device*> all;
    devices_->GetPresentDevices(all);
    for (Device* d : all)
      if (std::wstring(d->Info().Name).rfind(prefix, 0) == 0) return d;
    return nullptr;
  }
  static Device* Receiver(const std::string& serial) {
    std::vector<Device*> receivers;
    devices_->GetReceivers(receivers);
    for (Device* r : receivers)
      if (Narrow(r->GetSerialNumber()) == serial) return r;
    return nullptr;
  }
  // The receiver's paired devices have all arrived (a receiver pulled while
  // they arrive can leave records behind that are never removed).
  static bool WaitChildren(const std::string& serial, size_t count) {
    return PumpUntil([&] {
      Device* r = Receiver(serial);
      if (!r) return false;
      const std::vector<Device*> children = r->GetChildren();
      size_t named = 0;
      for (Device* c : children) named += c->GetSerialNumber().empty() ? 0 : 1;
      return named == count;
    });
  }
  static std::string Dump() {
    std::ostringstream out;
    std::vector<Device*> all;
    devices_->GetPresentDevices(all);
    for (Device* d : all)
      out << Narrow(d->Info().Name) << " sn=" << Narrow(d->GetSerialNumber()) << " radio=" << d->Info().RadioStatus
          << " parent=" << d->Info().Parent << " h=" << d->Handle() << " ghost=" << d->IsGhost()
          << " unpaired=" << d->IsUnpaired() << "\n";
    for (const std::string& l : world_->Ask("list").lines) out << l << "\n";
    return out.str();
  }
  static size_t LockWrites(const std::string& receiver, const std::string& prefix) {
    size_t n = 0;
    for (const auto& w : world_->Writes(receiver))
      if (w.hex.rfind(prefix, 0) == 0) ++n;
    return n;
  }
  static std::string OpenHex() {
    char hex[32];
    snprintf(hex, sizeof hex, "10ff80b20100%02x", kLockSeconds);
    return hex;
  }
  // The receiver's lock reported closed since the mark.
  static bool WaitClosed(Device* receiver, size_t mark) {
    return PumpUntil([&] {
      for (size_t i = mark; i < g_peer.size(); ++i)
        if (g_peer[i].message == kPeerWirelessStatus && g_peer[i].w == 3 &&
            g_peer[i].l == reinterpret_cast<LPARAM>(receiver))
          return true;
      return false;
    });
  }
  // From the hidden state back to the welcome page, as a second start of the
  // host with option s does.
  static void Welcome() {
    if (Page() == kPageWelcome) return;
    const size_t mark = Mark();
    PostMessageW(controller_->ListenerWindow(), kMsgShowRequest, 0, 0);
    ASSERT_TRUE(WaitPage(kPageWelcome, mark));
  }
  // Re-reads the configuration (under the device manager's lock: the
  // callback reads it too).
  static void Reconfigure() {
    native::SynchLock lock(devices_->Lock());
    DeleteConfiguration();
    GetConfiguration()->SetQuenmarkOnly(false);
  }

  // The keyboard paired again at slot 2 (the receiver stays full); with a
  // fault, the next request to the receiver itself fails so, once the
  // arrival's own requests are over (the engine log tells) and before the
  // utility hears of it.
  static void KeyboardAgain(const char* fault = nullptr) {
    size_t mark = Mark();
    ASSERT_TRUE(world_->Do("unpair qjpairing 2").ok);
    ASSERT_TRUE(WaitPeer(kPeerRemoval, kDevKeyboard, mark));
    const size_t arrivals = EngineLogCount(L"ARRIVAL : Quiet Keys Pro");
    mark = Mark();
    ASSERT_TRUE(world_->Do("pair qjpairing 2 qjkbd").ok);
    if (fault) {
      ASSERT_TRUE(zephtest::WaitFor([&] { return EngineLogCount(L"ARRIVAL : Quiet Keys Pro") > arrivals; }));
      ASSERT_TRUE(world_->Do(fault).ok);
    }
    ASSERT_TRUE(WaitPeer(kPeerArrival, kDevKeyboard, mark));
  }
  // The spare mouse, with the travel mouse's serial, at slot 3 in link loss.
  static Device* SpareAsGhost() {
    const size_t mark = Mark();
    EXPECT_TRUE(world_->Do("pair qjpairing 3 qjspare").ok);
    EXPECT_TRUE(WaitPeer(kPeerArrival, kDevMouse, mark));
    EXPECT_TRUE(world_->Do("range qjspare out").ok);
    EXPECT_TRUE(WaitPeer(kPeerWirelessStatus, 1, mark));
    return Named(L"Spare Mouse");
  }
  // A firmware-update state, as the advanced view starts one.
  static void EnterDfu(Device* device) {
    controller_->SetDfuDevice(device);
    view_.GoToPage(kPageDfuConfirm);
  }
  static void LeaveDfu() {
    view_.GoToPage(kPageWelcome);
    controller_->SetDfuDevice(nullptr);
  }

  static std::unique_ptr<zephtest::sim::World> world_;
  static std::unique_ptr<Settings> settings_;
  static std::unique_ptr<MachineValue> lock_, background_;
  static std::unique_ptr<zephtest::TempDir> folder_;
  static std::unique_ptr<zephtest::RegValueGuard> folderSetting_;
  static HWND peer_;
  static QJ_HANDLE firstMouse_;  // the mouse's record of the start, stale after a replug
  static DeviceManager* devices_;
  static std::unique_ptr<QJController> controller_;
  static RecordingView view_;
};
std::unique_ptr<zephtest::sim::World> Roads::world_;
std::unique_ptr<Settings> Roads::settings_;
std::unique_ptr<MachineValue> Roads::lock_, Roads::background_;
std::unique_ptr<zephtest::TempDir> Roads::folder_;
std::unique_ptr<zephtest::RegValueGuard> Roads::folderSetting_;
HWND Roads::peer_ = nullptr;
QJ_HANDLE Roads::firstMouse_ = 0;
DeviceManager* Roads::devices_ = nullptr;
std::unique_ptr<QJController> Roads::controller_;
RecordingView Roads::view_;

TEST_F(Roads, StartUpFillsTheMapSilentlyThenShowsTheWelcomePage) {
  wchar_t name[64] = {};
  GetClassNameW(controller_->ListenerWindow(), name, 64);
  EXPECT_STREQ(name, L"QJ_LISTENER_WINDOW_2");
  EXPECT_EQ(FindWindowW(L"QJ_LISTENER_WINDOW_2", nullptr), controller_->ListenerWindow());
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(controller_->ListenerWindow(), GWL_STYLE)) & WS_POPUP,
            static_cast<DWORD>(WS_POPUP));
  // The hidden state with force, arrivals heard only by the peer, the end
  // of the enumeration, then the welcome page.
  ASSERT_FALSE(g_peer.empty());
  EXPECT_EQ(g_peer[0].message, static_cast<UINT>(kPeerStateEntered));
  EXPECT_EQ(static_cast<int>(g_peer[0].w), kPageHidden);
  size_t complete = g_peer.size(), arrivals = 0;
  for (size_t i = 0; i < g_peer.size(); ++i) {
    if (g_peer[i].message == kPeerEnumerationComplete && complete == g_peer.size()) complete = i;
    if (g_peer[i].message == kPeerArrival && complete == g_peer.size()) ++arrivals;
  }
  EXPECT_EQ(arrivals, 2u) << "the gaming receiver and its mouse; the Quenmark receiver is skipped";
  EXPECT_EQ(Entered(complete), (std::vector<int>{kPageWelcome}));
  bool fromHidden = false;
  for (const PeerMessage& m : g_peer)
    if (m.message == kPeerStateEntered && static_cast<int>(m.w) == kPageWelcome) fromHidden = m.l == kPageHidden;
  EXPECT_TRUE(fromHidden);
  EXPECT_EQ(devices_->GetSkippedDeviceCount(), 1);
  EXPECT_EQ(devices_->CountReceivers(), 1);
  EXPECT_EQ(devices_->GetQjApiVersion(), L"2, 0, 31");
  Device* mouse = Named(L"Travel Mouse");
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(mouse->GetDisplayName(), L"Mouse Travel Mouse");
  EXPECT_EQ(mouse->GetFirmwareVersionText(), L"023.004.00015");
  Device* receiver = Receiver("5A6B7C8D");
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(receiver->GetDisplayName(), L"wireless receiver");
  EXPECT_EQ(receiver->GetKindName(), L"Receiver");
  EXPECT_EQ(receiver->GetChildren(), std::vector<Device*>{mouse});
  EXPECT_EQ(devices_->GetPairingCapacity(), 6);
}

TEST_F(Roads, PairingOneDeviceRunsFromWelcomeToFinishAndCloses) {
  Welcome();
  Device* receiver = Receiver("5A6B7C8D");
  ASSERT_NE(receiver, nullptr);
  world_->Writes("qjpairing", true);
  size_t mark = Mark();
  State()->OnNext();
  EXPECT_EQ(Page(), kPageRestart);
  EXPECT_EQ(LockWrites("qjpairing", OpenHex()), 1u) << "the lock opens for OpenLockTimeout";
  EXPECT_EQ(controller_->Pairing()->receiver, receiver);
  ASSERT_TRUE(WaitPeer(kPeerWirelessStatus, 4, mark));
  ASSERT_TRUE(world_->Do("pair qjpairing 2 qjkbd").ok);
  ASSERT_TRUE(WaitPage(kPageConfirmPairing, mark));
  EXPECT_NE(Named(L"Quiet Keys Pro"), nullptr);
  State()->OnNext();
  EXPECT_EQ(Page(), kPageConnectionSucceeded);
  State()->OnNext();
  EXPECT_EQ(Page(), kPageFinish);
  const int closes = view_.closes;
  State()->OnNext();
  EXPECT_EQ(Page(), kPageHidden);
  EXPECT_EQ(view_.closes, closes + 1);
  EXPECT_EQ(Entered(mark), (std::vector<int>{kPageRestart, kPageConfirmPairing, kPageConnectionSucceeded, kPageFinish,
                                             kPageHidden}));
  EXPECT_EQ(controller_->Pairing()->receiver, nullptr);
  EXPECT_EQ(view_.calls.back(), "Close");
}

TEST_F(Roads, BackOnTheResultPagesOpensTheLockAnew) {
  Welcome();
  Device* receiver = Receiver("5A6B7C8D");
  ASSERT_NE(receiver, nullptr);
  size_t mark = Mark();
  State()->OnNext();
  ASSERT_EQ(Page(), kPageRestart);
  ASSERT_TRUE(WaitPeer(kPeerWirelessStatus, 4, mark));
  ASSERT_TRUE(world_->Do("unpair qjpairing 2").ok);
  ASSERT_TRUE(world_->Do("pair qjpairing 2 qjkbd").ok);
  ASSERT_TRUE(WaitPage(kPageConfirmPairing, mark));
  for (int page : {kPageConfirmPairing, kPageConnectionSucceeded, kPageFinish, kPageConnectionFailed}) {
    if (page != kPageConfirmPairing) view_.GoToPage(page);
    ASSERT_EQ(Page(), page);
    world_->Writes("qjpairing", true);
    mark = Mark();
    State()->OnBack();
    EXPECT_EQ(Page(), kPageRestart) << page;
    EXPECT_EQ(LockWrites("qjpairing", OpenHex()), 1u) << page;
    ASSERT_TRUE(WaitPeer(kPeerWirelessStatus, 4, mark)) << page;
    ASSERT_TRUE(world_->Do("unpair qjpairing 2").ok);
    ASSERT_TRUE(world_->Do("pair qjpairing 2 qjkbd").ok);
    ASSERT_TRUE(WaitPage(kPageConfirmPairing, mark)) << page;
  }
  // Close on the confirm page: asked, and no leaves it as it was.
  view_.answer = false;
  EXPECT_FALSE(State()->Close());
  EXPECT_EQ(Page(), kPageConfirmPairing);
  view_.answer = true;
  mark = Mark();
  EXPECT_TRUE(State()->Close());
  EXPECT_EQ(Page(), kPageHidden);
  EXPECT_EQ(std::get<0>(view_.events.back()), 6) << "the confirm page hears of the close";
  EXPECT_EQ(Entered(mark), (std::vector<int>{kPageHidden}));
}

TEST_F(Roads, TheLockReportsDecideBetweenFailedAndConfirm) {
  // A lock that stays open but reports error 2: connection failed.
  Welcome();
  Device* receiver = Receiver("5A6B7C8D");
  ASSERT_NE(receiver, nullptr);
  ASSERT_TRUE(world_->Do("lockcodes qjpairing 2 0 0").ok);
  size_t mark = Mark();
  State()->OnNext();
  ASSERT_TRUE(WaitPage(kPageConnectionFailed, mark));
  EXPECT_TRUE(Seen(kPeerPairingStatus, 2, mark));
  ASSERT_TRUE(world_->Do("lockcodes qjpairing 0 0 0").ok);
  // Action: the finish page, then Next closes.
  State()->OnActionButton();
  EXPECT_EQ(Page(), kPageFinish);
  mark = Mark();
  State()->OnNext();
  ASSERT_EQ(Page(), kPageHidden);
  ASSERT_TRUE(WaitClosed(receiver, mark));

  // A lock that closes with code 2 reports its status 3 first: the
  // confirm page, where the failure changes nothing.
  Welcome();
  mark = Mark();
  State()->OnNext();
  ASSERT_TRUE(WaitPeer(kPeerWirelessStatus, 4, mark));
  ASSERT_TRUE(world_->Do("lockcodes qjpairing 2 0 0").ok);
  ASSERT_EQ(QJ_OpenReceiver(receiver->Handle(), 0), 0u);  // the receiver closes it with its code
  ASSERT_TRUE(WaitPeer(kPeerPairingStatus, 2, mark));
  ASSERT_TRUE(world_->Do("lockcodes qjpairing 0 0 0").ok);
  EXPECT_EQ(Entered(mark), (std::vector<int>{kPageRestart, kPageConfirmPairing}));
  view_.answer = true;
  EXPECT_TRUE(State()->Close());
  EXPECT_EQ(Page(), kPageHidden);
}

TEST_F(Roads, CloseOnTheRestartPageAnsweredNoReopensTheLockAndYesClosesIt) {
  Welcome();
  Device* receiver = Receiver("5A6B7C8D");
  ASSERT_NE(receiver, nullptr);
  size_t mark = Mark();
  State()->OnNext();
  ASSERT_TRUE(WaitPeer(kPeerWirelessStatus, 4, mark));
  world_->Writes("qjpairing", true);
  // The dialog stays up until the closed lock is reported, as a user takes
  // a moment to answer.
  mark = Mark();
  view_.answer = false;
  view_.answerWhen = [&] { return Seen(kPeerWirelessStatus, 3, mark); };
  EXPECT_FALSE(State()->Close());
  view_.answerWhen = nullptr;
  EXPECT_EQ(Page(), kPageRestart);
  EXPECT_EQ(LockWrites("qjpairing", "10ff80b2020000"), 2u) << "closed before the question, and again";
  EXPECT_EQ(LockWrites("qjpairing", OpenHex()), 1u) << "then opened anew";
  ASSERT_TRUE(WaitPeer(kPeerWirelessStatus, 4, mark));
  EXPECT_EQ(Page(), kPageRestart) << "the report of the close came while the question was open";

  view_.answer = true;
  world_->Writes("qjpairing", true);
  mark = Mark();
  EXPECT_TRUE(State()->Close());
  EXPECT_EQ(Page(), kPageHidden);
  EXPECT_EQ(LockWrites("qjpairing", OpenHex()), 0u);
  EXPECT_GE(LockWrites("qjpairing", "10ff80b2020000"), 1u);
  ASSERT_TRUE(WaitClosed(receiver, mark));
}

TEST_F(Roads, InTheBackgroundTheUtilityStaysHiddenAndServesALaterRequest) {
  ASSERT_TRUE(background_->SetDword(1));
  Reconfigure();
  Welcome();
  const int closes = view_.closes;
  size_t mark = Mark();
  State()->OnBack();  // the welcome page's Back closes
  EXPECT_EQ(Page(), kPageHidden);
  EXPECT_EQ(view_.closes, closes) << "hidden, not ended";
  EXPECT_EQ(view_.calls.back(), "Show 0");
  PostMessageW(controller_->ListenerWindow(), kMsgShowRequest, 0, 0);
  ASSERT_TRUE(WaitPage(kPageWelcome, mark));
  EXPECT_TRUE(Seen(kPeerShowRequest, 0, mark));
  EXPECT_EQ(controller_->DisplayMode(), 2);
  EXPECT_EQ(view_.calls.back(), "Show 1");
  ASSERT_TRUE(background_->Delete());
  Reconfigure();
}

TEST_F(Roads, RequestsFromAnotherThreadSessionAndPowerNotices) {
  Welcome();
  const HWND listener = controller_->ListenerWindow();
  size_t mark = Mark();
  std::thread host([&] {
    PostMessageW(listener, kMsgShowRequest, 0, 0);
    PostMessageW(listener, kMsgAdvancedRequest, 0, 0);
    PostMessageW(listener, kMsgPopupRequest, 0, 0);
  });
  host.join();
  ASSERT_TRUE(WaitPeer(kPeerPopupRequest, 0, mark));
  std::vector<UINT> requests;
  for (size_t i = mark; i < g_peer.size(); ++i)
    if (g_peer[i].message >= kPeerShowRequest && g_peer[i].message <= kPeerAdvancedRequest)
      requests.push_back(g_peer[i].message);
  EXPECT_EQ(requests, (std::vector<UINT>{kPeerShowRequest, kPeerAdvancedRequest, kPeerPopupRequest}));
  // The welcome state serves the advanced request: the advanced view.
  EXPECT_EQ(Page(), kPageAdvanced);
  EXPECT_EQ(std::count(view_.calls.begin(), view_.calls.end(), "ShowAdvancedView"), 1);
  controller_->LeaveAdvancedView();
  ASSERT_EQ(Page(), kPageWelcome);

  // The close request is sent.
  int closes = view_.closes;
  std::thread closer([&] { SendMessageW(listener, kMsgCloseRequest, 0, 0); });
  PumpUntil([&] { return view_.closes > closes; });
  closer.join();
  EXPECT_EQ(view_.closes, closes + 1);

  // Session code 2 closes except on page 186; code 4 always; power 0 and 4.
  struct Case {
    UINT message;
    WPARAM code;
    bool onDfu;
    bool closes;
  } cases[] = {{WM_WTSSESSION_CHANGE, 2, false, true}, {WM_WTSSESSION_CHANGE, 2, true, false},
               {WM_WTSSESSION_CHANGE, 4, true, true},  {WM_WTSSESSION_CHANGE, 5, false, false},
               {WM_POWERBROADCAST, 0, false, true},    {WM_POWERBROADCAST, 4, false, true},
               {WM_POWERBROADCAST, 7, false, false}};
  Device* receiver = Receiver("5A6B7C8D");
  for (const Case& c : cases) {
    if (c.onDfu) {
      controller_->SetDfuDevice(receiver);
      view_.GoToPage(kPageDfuStatus);
    }
    closes = view_.closes;
    SendMessageW(listener, c.message, c.code, 0);
    EXPECT_EQ(view_.closes, closes + (c.closes ? 1 : 0)) << c.message << " " << c.code << " " << c.onDfu;
    if (c.onDfu) {
      view_.GoToPage(kPageWelcome);
      controller_->SetDfuDevice(nullptr);
    }
  }
  ASSERT_EQ(Page(), kPageWelcome);
}

// Another process may post to the window by its class: a device message
// whose pointer is no record of the run is dropped unread.
TEST_F(Roads, DeviceMessagesWithoutARecordOfTheRunAreDropped) {
  Welcome();
  Device* receiver = Receiver("5A6B7C8D");
  ASSERT_NE(receiver, nullptr);
  const size_t mark = Mark();
  std::thread other([&] {
    for (UINT m : {kMsgDeviceArrival, kMsgWirelessStatus, kMsgPowerUp, kMsgPairingStatus})
      PostMessageW(controller_->ListenerWindow(), m, 0x12345678, 3);
    PostMessageW(controller_->ListenerWindow(), kMsgBatteryStatus, reinterpret_cast<WPARAM>(receiver), 5);
  });
  other.join();
  ASSERT_TRUE(WaitPeer(kPeerBattery, 5, mark));
  Flush();
  EXPECT_EQ(g_peer.size(), mark + 1) << "only the message of a real record";
  EXPECT_EQ(Page(), kPageWelcome);
}

TEST_F(Roads, AnExceptionInAHandlerIsLoggedAndTheStateStays) {
  Welcome();
  PostMessageW(controller_->ListenerWindow(), kMsgGoToPage, 999, 0);
  ASSERT_TRUE(PumpUntil([] { return UtilityLog().find("QJController::OnMessage() : Exception occured!") != std::string::npos; }));
  EXPECT_EQ(Page(), kPageWelcome);
  // A test peer's go-to-page shows the candidate page; Next with no
  // candidate finishes.
  PostMessageW(controller_->ListenerWindow(), kMsgGoToPage, kPageCandidateDevices, 0);
  ASSERT_TRUE(PumpUntil([] { return Page() == kPageCandidateDevices; }));
  State()->OnNext();
  EXPECT_EQ(Page(), kPageFinish);
  view_.GoToPage(kPageWelcome);
}

TEST_F(Roads, ReceiversComingAndGoingLeadToTheirPages) {
  Welcome();
  Device* first = Receiver("5A6B7C8D");
  ASSERT_NE(first, nullptr);
  // A second receiver plugged in on the restart page: unplug one.
  size_t mark = Mark();
  State()->OnNext();
  ASSERT_EQ(Page(), kPageRestart);
  ASSERT_TRUE(world_->Do("plug qjpairing2").ok);
  ASSERT_TRUE(WaitPage(kPageUnplugReceiver, mark));
  EXPECT_EQ(State()->PreviousPageId(), kPageRestart);
  ASSERT_TRUE(world_->Do("unplug qjpairing2").ok);
  ASSERT_TRUE(WaitPeer(kPeerRemoval, kDevReceiver, mark));
  EXPECT_EQ(Page(), kPageUnplugReceiver);
  State()->OnNext();
  EXPECT_EQ(Page(), kPageRestart) << "the same receiver: back where the user was";
  EXPECT_EQ(controller_->Pairing()->receiver, first);

  // Pulling the last receiver: plug it back; the mouse left with it.
  mark = Mark();
  ASSERT_TRUE(world_->Do("unplug qjpairing").ok);
  ASSERT_TRUE(WaitPage(kPageReplugReceiver, mark));
  EXPECT_FALSE(first->IsPresent());
  EXPECT_EQ(first->Info().RadioStatus, 1) << "a removed device keeps its record in link loss";
  EXPECT_EQ(devices_->FindDevice(first->Handle()), first);
  ASSERT_TRUE(world_->Do("plug qjpairing").ok);
  ASSERT_TRUE(WaitChildren("5A6B7C8D", 2));
  Device* again = Receiver("5A6B7C8D");
  EXPECT_NE(again, first) << "a new record for the new handle";
  EXPECT_EQ(Page(), kPageReplugReceiver);
  mark = Mark();
  State()->OnNext();
  EXPECT_EQ(Page(), kPageRestart) << "pairing starts anew after a replug";
  EXPECT_EQ(controller_->Pairing()->receiver, again);
  view_.answer = true;
  EXPECT_TRUE(State()->Close());
  ASSERT_TRUE(WaitClosed(again, mark));

  // No receiver: plug one; two: remove one.
  Welcome();
  mark = Mark();
  ASSERT_TRUE(world_->Do("unplug qjpairing").ok);
  ASSERT_TRUE(WaitPeer(kPeerRemoval, kDevReceiver, mark));
  EXPECT_EQ(Page(), kPageWelcome) << "the welcome page ignores receivers";
  State()->OnNext();
  EXPECT_EQ(Page(), kPagePlugReceiver);
  // One change at a time: a state counts the receivers present when it
  // handles the message.
  size_t step = Mark();
  ASSERT_TRUE(world_->Do("plug qjpairing").ok);
  ASSERT_TRUE(WaitPeer(kPeerArrival, kDevReceiver, step));
  ASSERT_TRUE(WaitChildren("5A6B7C8D", 2));
  step = Mark();
  ASSERT_TRUE(world_->Do("plug qjpairing2").ok);
  ASSERT_TRUE(WaitPage(kPageRemoveReceiver, step));
  EXPECT_EQ(Entered(mark), (std::vector<int>{kPagePlugReceiver, kPagePlugReceiver, kPageRemoveReceiver}));
  State()->OnNext();
  EXPECT_EQ(Page(), kPageRemoveReceiver);
  mark = Mark();
  ASSERT_TRUE(world_->Do("unplug qjpairing2").ok);
  ASSERT_TRUE(WaitPage(kPageRemoveReceiver, mark));
  ASSERT_TRUE(world_->Do("unplug qjpairing").ok);
  ASSERT_TRUE(WaitPage(kPagePlugReceiver, mark));
  EXPECT_EQ(Entered(mark), (std::vector<int>{kPageRemoveReceiver, kPagePlugReceiver}));
  mark = Mark();
  ASSERT_TRUE(world_->Do("plug qjpairing").ok);
  ASSERT_TRUE(WaitPage(kPagePlugReceiver, mark));
  ASSERT_TRUE(WaitChildren("5A6B7C8D", 2));
  State()->OnBack();
  EXPECT_EQ(Page(), kPageWelcome);
}

TEST_F(Roads, APopupRequestWithThePopupDisabledClosesTheHiddenUtility) {
  Welcome();
  State()->OnBack();
  ASSERT_EQ(Page(), kPageHidden);
  GetConfiguration()->SetPopupModeDisabled(true);
  const int closes = view_.closes;
  const size_t mark = Mark();
  PostMessageW(controller_->ListenerWindow(), kMsgPopupRequest, 0, 0);
  ASSERT_TRUE(WaitPeer(kPeerPopupRequest, 0, mark));
  EXPECT_EQ(view_.closes, closes + 1);
  EXPECT_EQ(Page(), kPageHidden);
  EXPECT_EQ(Entered(mark), (std::vector<int>{kPageHidden}));
  GetConfiguration()->SetPopupModeDisabled(false);
}

TEST_F(Roads, TheFamilyThatIsNotServedIsCountedAndRecycledHandlesLoggedOnce) {
  Welcome();
  ASSERT_EQ(devices_->GetSkippedDeviceCount(), 1);
  size_t mark = Mark();
  ASSERT_TRUE(world_->Do("unplug qjrcv").ok);
  ASSERT_TRUE(PumpUntil([] { return devices_->GetSkippedDeviceCount() == 0; }));
  ASSERT_TRUE(world_->Do("plug qjrcv").ok);
  ASSERT_TRUE(PumpUntil([] { return devices_->GetSkippedDeviceCount() == 1; }));
  EXPECT_FALSE(Seen(kPeerArrival, kDevReceiver, mark)) << "never posted";
  EXPECT_FALSE(Seen(kPeerRemoval, kDevReceiver, mark));

  Device* mouse = Named(L"Travel Mouse");
  ASSERT_NE(mouse, nullptr);
  const std::string line = "QJ_HANDLE has been recycled!!!! : bug to be fixed in the QJ api";
  const size_t before = zephtest::Occurrences(UtilityLog(), line);
  DeviceManager::OnApiEvent(reinterpret_cast<uint64_t>(devices_), mouse->Handle(), QJ_EVENT_DEVICE_ARRIVAL, 0);
  EXPECT_EQ(zephtest::Occurrences(UtilityLog(), line), before + 1);
  EXPECT_EQ(devices_->FindDevice(mouse->Handle()), mouse) << "the record stays";
  // A battery report reaches the peer only.
  mark = Mark();
  const size_t events = view_.events.size();
  ASSERT_TRUE(world_->Do("notification qjmouse 0x0D 19 00 00").ok);  // mileage 25 %: low
  ASSERT_TRUE(WaitPeer(kPeerBattery, -100, mark));
  EXPECT_EQ(view_.events.size(), events);
  EXPECT_EQ(Page(), kPageWelcome);
}

// The advanced view's side of the tree's clicks.
struct RecoverHost : IRecoverButtonHost {
  HWND button = nullptr;
  std::vector<bool> revealed;
  HWND RecoverButton() override { return button; }
  void SetRecoverRevealed(bool reveal) override { revealed.push_back(reveal); }
};

TEST_F(Roads, ACtrlClickOnAReceiverRevealsTheRecoverButtonUntilAnotherReceiversClick) {
  Welcome();
  ASSERT_TRUE(world_->Do("plug qjpairing2").ok);
  ASSERT_TRUE(PumpUntil([] {
    std::vector<Device*> present;
    devices_->GetReceivers(present);
    return present.size() == 2;
  }));
  Device* first = Receiver("5A6B7C8D");
  Device* second = nullptr;
  std::vector<Device*> receivers;
  devices_->GetReceivers(receivers);
  for (Device* r : receivers)
    if (r != first) second = r;
  Device* mouse = Named(L"Travel Mouse");
  ASSERT_TRUE(first && second && mouse) << Dump();
  HWND holder = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(holder, nullptr);
  CWnd parent;
  parent.Attach(holder);
  RecoverHost host;
  host.button = CreateWindowExW(0, L"BUTTON", L"&Recover a Device", WS_CHILD | WS_DISABLED, 310, 10, 80, 20, holder,
                                reinterpret_cast<HMENU>(1042), nullptr, nullptr);
  {
    CTreeCtrlMouseButtonTrack tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 280), &parent, 1037));
    tree.SetHost(&host);
    HTREEITEM a = tree.InsertItem(L"receiver", 0, 0);
    HTREEITEM m = tree.InsertItem(L"mouse", 1, 1, a);
    HTREEITEM b = tree.InsertItem(L"receiver 2", 0, 0);
    tree.SetItemData(a, reinterpret_cast<DWORD_PTR>(first));
    tree.SetItemData(m, reinterpret_cast<DWORD_PTR>(mouse));
    tree.SetItemData(b, reinterpret_cast<DWORD_PTR>(second));
    tree.EnsureVisible(m);
    auto click = [&](HTREEITEM item, bool ctrl) {
      ASSERT_TRUE(qjcutest::ClickTreeItem(tree, item, ctrl ? MK_CONTROL : 0));
      Flush();
    };
    auto offered = [&] { return IsWindowEnabled(host.button) && (GetWindowLongW(host.button, GWL_STYLE) & WS_VISIBLE); };

    click(a, true);
    EXPECT_TRUE(offered());
    EXPECT_TRUE(tree.Revealed());
    EXPECT_EQ(tree.GetSelectedItem(), a);  // the default processing ran
    click(a, false);  // a further click on the same receiver keeps it
    EXPECT_TRUE(offered());
    click(m, false);  // a device's click changes neither
    EXPECT_TRUE(offered());
    EXPECT_TRUE(tree.Revealed());
    EXPECT_EQ(tree.LastClicked(), mouse);
    EXPECT_EQ(host.revealed, (std::vector<bool>{true, true}));
    click(a, false);  // the last click was the mouse's: a plain click hides
    EXPECT_FALSE(offered());
    EXPECT_FALSE(tree.Revealed());
    click(a, true);
    click(b, false);  // another receiver's plain click hides
    EXPECT_FALSE(offered());
    EXPECT_FALSE(IsWindowVisible(host.button));
    EXPECT_EQ(host.revealed, (std::vector<bool>{true, true, false, true, false}));
  }
  parent.Detach();
  DestroyWindow(holder);
  ASSERT_TRUE(world_->Do("unplug qjpairing2").ok);
  ASSERT_TRUE(PumpUntil([] {
    std::vector<Device*> left;
    devices_->GetReceivers(left);
    return left.size() == 1;
  }));
  Welcome();
}

TEST_F(Roads, TheAdvancedStatePollsActivityWhileItIsCurrent) {
  Welcome();
  world_->Writes("qjpairing", true);
  auto polls = [] {
    size_t n = 0;
    for (const auto& w : world_->Writes("qjpairing"))
      if (w.hex.rfind("10ff83b3", 0) == 0 || w.hex.rfind("11ff83b3", 0) == 0) ++n;
    return n;
  };
  State()->OnActionButton();
  ASSERT_EQ(Page(), kPageAdvanced);
  ASSERT_TRUE(PumpUntil([&] { return polls() >= 3; }));
  Device* mouse = Named(L"Travel Mouse");
  ASSERT_NE(mouse, nullptr);
  const size_t events = view_.events.size();
  ASSERT_TRUE(world_->Do("use qjmouse").ok);
  ASSERT_TRUE(PumpUntil([&] {
    for (size_t i = events; i < view_.events.size(); ++i)
      if (view_.events[i] == std::make_tuple(19, mouse, 1)) return true;
    return false;
  }));
  size_t mark = Mark();
  ASSERT_TRUE(world_->Do("range qjmouse out").ok);
  ASSERT_TRUE(WaitPeer(kPeerWirelessStatus, 1, mark));
  ASSERT_TRUE(world_->Do("range qjmouse in").ok);
  ASSERT_TRUE(WaitPeer(kPeerWirelessStatus, 0, mark));
  ASSERT_TRUE(world_->Do("notification qjmouse 0x4B 00 00 00").ok);
  ASSERT_TRUE(WaitPeer(kPeerPowerUp, kDevMouse, mark));
  std::vector<std::tuple<int, Device*, int>> seen(view_.events.begin() + events, view_.events.end());
  for (const auto& e : {std::make_tuple(13, mouse, 1), std::make_tuple(13, mouse, 0), std::make_tuple(20, mouse, 1)})
    EXPECT_NE(std::find(seen.begin(), seen.end(), e), seen.end()) << std::get<0>(e) << " " << std::get<2>(e);

  controller_->LeaveAdvancedView();
  EXPECT_EQ(Page(), kPageWelcome);
  EXPECT_EQ(view_.calls.back(), "GoToPage 137");
  const size_t stopped = polls();
  ASSERT_EQ(QJ_OpenReceiver(Receiver("5A6B7C8D")->Handle(), 0), 0u);  // one exchange more
  EXPECT_EQ(polls(), stopped) << "leaving the advanced state stops the polling";
}

}  // namespace

namespace {


TEST_F(Roads, GhostsAreFoundInAFirmwareStateAndDroppedBeforeTheLockOpens) {
  Welcome();
  // Three slots: the travel mouse, the keyboard and the spare mouse, which
  // has the travel mouse's serial.
  size_t mark = Mark();
  ASSERT_TRUE(world_->Do("unplug qjpairing").ok);
  ASSERT_TRUE(WaitPeer(kPeerRemoval, kDevReceiver, mark));
  for (const char* line : {"edit qjpairing slots 3", "edit qjspare pid 0x1030", "edit qjspare radio-serial 11 22 33 44"})
    ASSERT_TRUE(world_->Do(line).ok) << line;
  mark = Mark();
  ASSERT_TRUE(world_->Do("plug qjpairing").ok);
  ASSERT_TRUE(WaitChildren("5A6B7C8D", 2));
  Device* ghost = SpareAsGhost();
  ASSERT_NE(ghost, nullptr);
  Device* mouse = Named(L"Travel Mouse");
  EXPECT_EQ(ghost->GetSerialNumber(), mouse->GetSerialNumber());
  EXPECT_EQ(controller_->CountDistinctPairedDevices(), 2) << Dump();

  // Full, and no ghost known yet: which device to replace.
  State()->OnNext();
  EXPECT_EQ(Page(), kPageReplaceDevice);
  std::vector<Device*> ghosts;
  devices_->GetGhostDevices(ghosts, nullptr);
  EXPECT_TRUE(ghosts.empty());
  view_.GoToPage(kPageWelcome);

  // A paired device arriving in a firmware state: the ghost is found and
  // unpaired once.
  EnterDfu(mouse);
  const size_t reasons = EngineLogCount(L", Unpairing Ghost Device : GDevModel=");
  mark = Mark();
  KeyboardAgain();
  ASSERT_TRUE(WaitPeer(kPeerRemoval, kDevMouse, mark)) << "the ghost unpaired";
  EXPECT_TRUE(ghost->IsGhost());
  EXPECT_TRUE(ghost->IsUnpaired());
  EXPECT_FALSE(mouse->IsGhost());
  EXPECT_EQ(EngineLogCount(L", Unpairing Ghost Device : GDevModel="), reasons + 1);
  EXPECT_NE(Narrow(ReadWideFile(LogPath())).find("GDevSerialNo=1030-11-22-33-44"), std::string::npos);
  KeyboardAgain();
  EXPECT_EQ(EngineLogCount(L", Unpairing Ghost Device : GDevModel="), reasons + 1) << "once";
  LeaveDfu();

  // A ghost whose unpairing failed in the search is unpaired by the pairing
  // before the lock opens again.
  ghost = SpareAsGhost();
  ASSERT_NE(ghost, nullptr);
  EnterDfu(mouse);
  KeyboardAgain("fault qjpairing 1 error 2");
  EXPECT_TRUE(ghost->IsGhost());
  EXPECT_FALSE(ghost->IsUnpaired());
  EXPECT_NE(UtilityLog().find("DeviceManager::FindGhostDevices() : Failed to unpair device : status = 0x8"),
            std::string::npos);
  LeaveDfu();
  EXPECT_EQ(controller_->CountPairedDevices(), 2 - 1) << "distinct devices less the ghost not unpaired" << Dump();
  const size_t replaced = EngineLogCount(L"Unpairing Replaced Device : REPLACED Device Model ID = 0x");
  world_->Writes("qjpairing", true);
  mark = Mark();
  State()->OnNext();
  EXPECT_EQ(Page(), kPageRestart);
  EXPECT_TRUE(ghost->IsUnpaired());
  EXPECT_EQ(EngineLogCount(L"Unpairing Replaced Device : REPLACED Device Model ID = 0x"), replaced + 1);
  EXPECT_EQ(LockWrites("qjpairing", OpenHex()), 2u) << "refused while full, then opened";
  view_.answer = true;
  EXPECT_TRUE(State()->Close());
  ASSERT_TRUE(WaitClosed(Receiver("5A6B7C8D"), mark));

  // One whose unpairing answers 9 is tried once, then the replace page.
  Welcome();
  ghost = SpareAsGhost();
  ASSERT_NE(ghost, nullptr);
  EnterDfu(mouse);
  KeyboardAgain("fault qjpairing 1 error 2");
  LeaveDfu();
  ASSERT_TRUE(ghost->IsGhost());
  ASSERT_TRUE(world_->Do("fault qjpairing 2 error 5").ok);  // the open and the unpairing
  world_->Writes("qjpairing", true);
  State()->OnNext();
  EXPECT_EQ(Page(), kPageReplaceDevice);
  EXPECT_FALSE(ghost->IsUnpaired());
  EXPECT_EQ(LockWrites("qjpairing", OpenHex()), 1u);
  EXPECT_EQ(LockWrites("qjpairing", "10ff80b203"), 1u) << "the ghost tried once";

  // The device the replace page chose is unpaired with its reason before
  // the lock opens; one of another receiver is left alone.
  Device* keyboard = Named(L"Quiet Keys Pro");
  ASSERT_NE(keyboard, nullptr);
  controller_->Pairing()->deviceToReplace = keyboard;
  world_->Writes("qjpairing", true);
  mark = Mark();
  State()->OnNext();
  EXPECT_EQ(Page(), kPageRestart);
  EXPECT_EQ(LockWrites("qjpairing", "10ff80b2030200"), 1u);
  EXPECT_TRUE(keyboard->IsUnpaired());
  EXPECT_NE(Narrow(ReadWideFile(LogPath())).find("REPLACED Device Serial No = 2040-A1-B2-C3-D4 "), std::string::npos);
  view_.answer = true;
  EXPECT_TRUE(State()->Close());
  ASSERT_TRUE(WaitClosed(Receiver("5A6B7C8D"), mark));

  Welcome();
  Device* stale = devices_->FindDevice(firstMouse_);
  ASSERT_NE(stale, nullptr);
  ASSERT_FALSE(stale->IsPresent());
  view_.GoToPage(kPageReplaceDevice);
  controller_->Pairing()->deviceToReplace = stale;
  world_->Writes("qjpairing", true);
  mark = Mark();
  State()->OnNext();
  EXPECT_EQ(Page(), kPageRestart);
  EXPECT_EQ(LockWrites("qjpairing", "10ff80b203"), 0u) << "its receiver is another";
  EXPECT_EQ(LockWrites("qjpairing", OpenHex()), 1u);
  EXPECT_TRUE(State()->Close());
  ASSERT_TRUE(WaitClosed(Receiver("5A6B7C8D"), mark));
  ASSERT_TRUE(world_->Do("pair qjpairing 2 qjkbd").ok);
}


// The advanced view's part: dfuDevice set, the confirm page shown.
TEST_F(Roads, AMouseIsUpdatedBetweenItsTwoRestarts) {
  Welcome();
  Device* mouse = Named(L"Travel Mouse");
  ASSERT_NE(mouse, nullptr);
  auto powerUp = [&] { ASSERT_TRUE(world_->Do("notification qjmouse 0x4B 00 00 00").ok); };
  auto kinds = [&](size_t from, int kind) {
    std::vector<int> values;
    for (size_t i = from; i < view_.events.size(); ++i)
      if (std::get<0>(view_.events[i]) == kind && std::get<1>(view_.events[i]) == mouse)
        values.push_back(std::get<2>(view_.events[i]));
    return values;
  };
  auto confirm = [&] {
    controller_->SetDfuDevice(mouse);
    view_.GoToPage(kPageDfuConfirm);
    State()->OnNext();
    EXPECT_EQ(Page(), kPageDfuRestartBegin) << "a paired device restarts first";
  };

  world_->Do("lite qjmouse clear");
  confirm();
  EXPECT_FALSE(State()->Close()) << "a close ends the update, the wizard stays";
  EXPECT_EQ(Page(), kPageAdvanced);
  EXPECT_EQ(controller_->DfuDevice(), nullptr);
  controller_->LeaveAdvancedView();

  confirm();
  size_t mark = Mark();
  const size_t events = view_.events.size();
  powerUp();
  ASSERT_TRUE(WaitPage(kPageDfuStatus, mark));
  EXPECT_FALSE(State()->Close()) << "no close while the update runs";
  EXPECT_EQ(Page(), kPageDfuStatus);
  ASSERT_TRUE(WaitPage(kPageDfuRestartEnd, mark)) << "succeeded: the mouse must restart";
  EXPECT_EQ(kinds(events, 17), (std::vector<int>{0, 2, 3, 4})) << "milestones";
  powerUp();
  ASSERT_TRUE(WaitPage(kPageDfuSucceeded, mark));
  State()->OnNext();
  EXPECT_EQ(controller_->DfuDevice(), nullptr);
  EXPECT_EQ(Entered(mark), (std::vector<int>{kPageDfuStatus, kPageDfuRestartEnd, kPageDfuSucceeded, kPageWelcome,
                                             kPageAdvanced}))
      << "the end: the welcome page, and the advanced view again";
  controller_->LeaveAdvancedView();

  // A device whose firmware cannot be read fails the update: Back retries.
  confirm();
  mark = Mark();
  ASSERT_TRUE(world_->Do("fault qjmouse 1 error 2").ok);
  powerUp();
  ASSERT_TRUE(WaitPage(kPageDfuFailed, mark));
  mark = Mark();
  State()->OnBack();
  ASSERT_TRUE(WaitPage(kPageDfuRestartEnd, mark));
  EXPECT_EQ(Entered(mark), (std::vector<int>{kPageDfuStatus, kPageDfuRestartEnd}));
  State()->OnBack();
  EXPECT_EQ(Page(), kPageAdvanced);
  controller_->LeaveAdvancedView();

  // A transfer the device refuses (a wrong signature) cannot be recovered:
  // the failed page of UNRECOVERABLE, whose Back retries.
  world_->Do("lite qjmouse refuse 1");
  confirm();
  mark = Mark();
  powerUp();
  ASSERT_TRUE(WaitPage(kPageDfuUnrecoverable, mark));
  world_->Do("lite qjmouse clear");
  mark = Mark();
  State()->OnBack();
  ASSERT_TRUE(WaitPage(kPageDfuRestartEnd, mark));
  EXPECT_EQ(Entered(mark), (std::vector<int>{kPageDfuStatus, kPageDfuRestartEnd}));
  State()->OnBack();
  EXPECT_EQ(Page(), kPageAdvanced);
  controller_->LeaveAdvancedView();

  // A low battery, and one on charge.
  for (const auto& [battery, page] : {std::pair<const char*, int>{"0x0D 14 00 00", kPageDfuLowBattery},
                                      {"0x0D 32 00 40", kPageDfuBatteryCharging}}) {
    SCOPED_TRACE(battery);
      ASSERT_TRUE(world_->Do(std::string("set qjmouse ") + battery).ok);
    confirm();
    mark = Mark();
    powerUp();
    ASSERT_TRUE(WaitPage(page, mark));
    EXPECT_TRUE(Seen(kPeerDfuBatteryCheck, page == kPageDfuLowBattery ? 1 : 2, mark));
    // The job's end: its last state, AVAILABLE (a request before it would
    // be answered 14, "in progress", and start nothing).
    ASSERT_TRUE(WaitPeer(kPeerDfuStatus, 2, mark));
    State()->OnNext();
    EXPECT_EQ(Page(), kPageAdvanced);
    controller_->LeaveAdvancedView();
  }
  ASSERT_TRUE(world_->Do("set qjmouse 0x0D 32 00 00").ok);
  EXPECT_EQ(Page(), kPageWelcome);
}

// The advanced view's recovery of a paired device: action 3, the recovery
// page, then the status page once the transfer reports.
TEST_F(Roads, ARecoveryRunsFromItsPageToTheStatusPage) {
  Welcome();
  Device* mouse = Named(L"Travel Mouse");
  ASSERT_NE(mouse, nullptr);
  world_->Do("lite qjmouse clear");
  view_.shown = false;
  const size_t mark = Mark();
  controller_->StartDeviceRecovery(mouse);
  EXPECT_EQ(Page(), kPageDfuRecoverDevice);
  EXPECT_EQ(view_.calls.back(), "Show 1") << "a hidden wizard is shown";
  EXPECT_EQ(controller_->DfuDevice(), mouse);
  controller_->StartDeviceRecovery(Receiver("5A6B7C8D"));
  EXPECT_EQ(controller_->DfuDevice(), mouse) << "one at a time";
  ASSERT_TRUE(WaitPage(kPageDfuRestartEnd, mark));
  const std::vector<int> pages = Entered(mark);
  ASSERT_GE(pages.size(), 3u);
  EXPECT_EQ(pages.front(), kPageDfuRecoverDevice);
  EXPECT_EQ(pages[pages.size() - 2], kPageDfuStatus) << "the first milestone brings the status page";
  EXPECT_TRUE(Seen(kPeerDfuStatus, 3, mark));
  ASSERT_TRUE(world_->Do("notification qjmouse 0x4B 00 00 00").ok);
  ASSERT_TRUE(WaitPage(kPageDfuSucceeded, mark));
  State()->OnNext();
  EXPECT_EQ(Page(), kPageAdvanced);
  EXPECT_EQ(controller_->RecoveryDeviceKind(), kNoRecoveryKind);
  controller_->LeaveAdvancedView();
  EXPECT_EQ(Page(), kPageWelcome);
}

// A recovery short enough to end, and its device's record to go, before
// that device's arrival is handled on the recovery page: the kind it arrived
// with still names it on the last page; the failed read is the exception.
TEST_F(Roads, TheRecoveryPageKeepsTheKindOfADeviceAlreadyGone) {
  Welcome();
  size_t mark = Mark();
  if (!Named(L"Quiet Keys")) {
    ASSERT_TRUE(world_->Do("pair qjpairing 2 qjkbd").ok);
    ASSERT_TRUE(WaitPeer(kPeerArrival, kDevKeyboard, mark));
  }
  Device* keyboard = Named(L"Quiet Keys");
  ASSERT_NE(keyboard, nullptr);
  Device arrived(keyboard->Handle(), devices_);
  mark = Mark();
  ASSERT_TRUE(world_->Do("unpair qjpairing 2").ok);
  ASSERT_TRUE(WaitPeer(kPeerRemoval, kDevKeyboard, mark));
  // The library tells the removal before it forgets the record.
  ASSERT_TRUE(PumpUntil([&] {
    try {
      Device(arrived.Handle(), devices_).Refresh();
      return false;
    } catch (const QJException&) {
      return true;
    }
  }));
  controller_->SetDfuDevice(Receiver("5A6B7C8D"));
  view_.GoToPage(kPageDfuRecoverDevice);
  ASSERT_EQ(Page(), kPageDfuRecoverDevice);
  EXPECT_THROW(State()->OnDeviceArrival(&arrived), QJException);
  EXPECT_EQ(controller_->RecoveryDeviceKind(), kDevKeyboard);
  LeaveDfu();
  controller_->SetRecoveryDeviceKind(kNoRecoveryKind);
  mark = Mark();
  ASSERT_TRUE(world_->Do("pair qjpairing 2 qjkbd").ok);
  ASSERT_TRUE(WaitPeer(kPeerArrival, kDevKeyboard, mark));
}

// A receiver flashed through its boot loader: the update mode's device is
// of the family that is not served (counted, never posted); the receiver
// that comes back becomes the device of the last pages.
TEST_F(Roads, AReceiverIsFlashedAndComesBack) {
  Welcome();
  Device* receiver = Receiver("5A6B7C8D");
  ASSERT_NE(receiver, nullptr);
  ASSERT_TRUE(world_->Do("bootnext qjpairing instance 0xF1 01 24 04").ok);
  const int skipped = devices_->GetSkippedDeviceCount();
  controller_->SetDfuDevice(receiver);
  view_.GoToPage(kPageDfuConfirm);
  const size_t mark = Mark(), events = view_.events.size();
  State()->OnNext();
  ASSERT_TRUE(WaitPage(kPageDfuStatus, mark));
  ASSERT_TRUE(WaitPage(kPageDfuSucceeded, mark));
  ASSERT_TRUE(WaitChildren("5A6B7C8D", 2));
  Device* back = Receiver("5A6B7C8D");
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back, receiver);
  EXPECT_FALSE(receiver->IsPresent());
  EXPECT_EQ(back->GetFirmwareVersionText(), L"024.004.00011");
  // The receiver API reports SUCCEEDED, then the old receiver's removal,
  // then the new one's arrival: the succeeded page is current by then, and
  // only the status page takes a returning receiver as its device.
  EXPECT_EQ(controller_->DfuDevice(), receiver);
  EXPECT_EQ(devices_->GetSkippedDeviceCount(), skipped) << "the update mode's device came and went";
  std::vector<int> milestones;
  for (size_t i = events; i < view_.events.size(); ++i)
    if (std::get<0>(view_.events[i]) == 17 && std::get<1>(view_.events[i]) == receiver)
      milestones.push_back(std::get<2>(view_.events[i]));
  EXPECT_EQ(milestones, (std::vector<int>{5, 6, 1, 3, 8}));
  State()->OnNext();
  EXPECT_EQ(Page(), kPageAdvanced) << "the update ends in the advanced view";
  EXPECT_EQ(controller_->DfuDevice(), nullptr);
  controller_->LeaveAdvancedView();
  EXPECT_EQ(Page(), kPageWelcome);
}

// A start-up mode in a process of its own (the receiver API initialises once
// per process), over the parent's world: the child builds the run with the
// mode, waits for the end of the first enumeration and writes what the view
// and the peer saw.
TEST(StartUpChild, Run) {
  char mode[8] = {}, out[MAX_PATH] = {};
  if (!GetEnvironmentVariableA("QJCU_TEST_MODE", mode, sizeof mode) ||
      !GetEnvironmentVariableA("QJCU_TEST_OUT", out, sizeof out))
    GTEST_SKIP() << "started by Roads.StartUpModes";
  Roads::BuildRun(atoi(mode));
  ASSERT_TRUE(Roads::WaitPeer(kPeerEnumerationComplete, 0, 0));
  Roads::Flush();
  std::ostringstream text;
  text << "page=" << Roads::Page() << " closes=" << Roads::view_.closes << " pages=";
  for (int p : Roads::Entered(0)) text << p << ",";
  text << " calls=";
  for (const std::string& c : Roads::view_.calls) text << c << ",";
  ASSERT_TRUE(zephtest::WriteFileBytes(zephtest::Widen(out), text.str()));
}

TEST_F(Roads, StartUpModes) {
  struct Mode {
    int mode;
    bool twoReceivers;
    const char* expected;
  } modes[] = {
      {0, false, "page=-1 closes=0 pages=-1, calls=Show 0,"},
      {1, false, "page=-1 closes=1 pages=-1,-1, calls=Show 0,Show 0,Close,"},
      {1, true, "page=136 closes=0 pages=-1,136, calls=Show 0,GoToPage 136,Show 1,"},
      {3, false, "page=-2 closes=0 pages=-1,-2, calls=Show 0,Show 0,ShowAdvancedView,"},
  };
  Welcome();
  State()->OnBack();
  ASSERT_EQ(Page(), kPageHidden);
  zephtest::TempDir dir;
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.mode);
    size_t mark = Mark();
    if (m.twoReceivers) {
      ASSERT_TRUE(world_->Do("plug qjpairing2").ok);
      ASSERT_TRUE(WaitPeer(kPeerArrival, kDevReceiver, mark));
    }
    const std::wstring out = dir.Path() + L"mode" + std::to_wstring(m.mode) + (m.twoReceivers ? L"b" : L"a") + L".txt";
    zephtest::ChildProcess child;
    const std::wstring self = zephtest::SelfPath();
    ASSERT_TRUE(child.Start(self, L"\"" + self + L"\" --gtest_filter=StartUpChild.Run",
                            {L"QJCU_TEST_MODE=" + std::to_wstring(m.mode), L"QJCU_TEST_OUT=" + out}));
    const auto code = child.Wait(2 * zephtest::kLongWaitMs);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u);
    EXPECT_EQ(zephtest::ReadFileBytes(out), m.expected);
    if (m.twoReceivers) {
      mark = Mark();
      ASSERT_TRUE(world_->Do("unplug qjpairing2").ok);
      ASSERT_TRUE(WaitPeer(kPeerRemoval, kDevReceiver, mark));
    }
  }
  // Meanwhile the hidden utility saw a second receiver arrive.
  EXPECT_EQ(Page(), kPageMultipleReceivers);
  EXPECT_EQ(controller_->DisplayMode(), 1);
  view_.GoToPage(kPageWelcome);
}
// The end of the run: the records go, and the receiver API's later calls
// return at once (it cannot drop its callback).
TEST_F(Roads, ZAfterStopTheCallbackDoesNothing) {
  Welcome();
  devices_->Stop();
  EXPECT_EQ(devices_->CountReceivers(), 0);
  const size_t mark = Mark();
  const size_t reports = EngineLogCount(L"WIRELESS STATUS : ");
  ASSERT_TRUE(world_->Do("range qjmouse out").ok);
  ASSERT_TRUE(zephtest::WaitFor([&] { return EngineLogCount(L"WIRELESS STATUS : ") > reports; }));
  Flush();
  EXPECT_EQ(g_peer.size(), mark) << "nothing posted";
}

}  // namespace
