// The advanced view over the real host, the real QJAPI.dll and ZEPHSIM: one
// QJCUHost.exe per scenario over one world of two gaming receivers with a
// mouse, a device of an unknown kind and a keyboard behind them. The tree is
// read through its own messages, buttons are pressed, texts and the report's
// bytes read.
#include "PagesFixture.h"
#include "RealInput.h"

#include <functional>

#include "RemoteTree.h"

using namespace qjtest;

namespace {

constexpr UINT kArrival = 0x880A, kPeerAdvanced = 0x8809, kLeft = 0x8801, kDfuStatus = 0x880F, kAdvancedRequest = 0x81FF;
constexpr int kAdvancedPage = -2, kWelcomePage = 137;
constexpr int kTree = 1037, kSaveReport = 1095, kCheck = 1090, kConfigure = 1092, kNoReceiver = 1046, kVersion = 1087;
constexpr wchar_t kViewTitle[] = L"Bellwyn Software - Advanced View";
constexpr wchar_t kReportName[] = L"Bellwyn Utility Report.txt";
// The downgrade keys: F8 F6 F4 F2, or the same digits on the number pad.
constexpr UINT kKeys[4] = {VK_F8, VK_F6, VK_F4, VK_F2};
constexpr UINT kPadKeys[4] = {VK_NUMPAD8, VK_NUMPAD6, VK_NUMPAD4, VK_NUMPAD2};

std::wstring Caption(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// The top-level windows of a process.
std::vector<HWND> TopWindows(DWORD pid) {
  std::pair<DWORD, std::vector<HWND>> search{pid, {}};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<std::pair<DWORD, std::vector<HWND>>*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == s->first) s->second.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.second;
}

// The first top-level window of a process whose title begins so.
HWND WindowOf(DWORD pid, const std::wstring& title, bool visibleOnly = false) {
  for (HWND w : TopWindows(pid))
    if ((!visibleOnly || IsWindowVisible(w)) && Caption(w).rfind(title, 0) == 0) return w;
  return nullptr;
}

// The child windows of a window, their classes and ids.
std::string ChildList(HWND window) {
  std::string out;
  EnumChildWindows(
      window,
      [](HWND w, LPARAM p) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(w, name, 64);
        *reinterpret_cast<std::string*>(p) += zephtest::Narrow(name) + ":" + std::to_string(GetDlgCtrlID(w)) + " ";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

// The edit control of that id anywhere below a window (a combo box's own).
HWND ChildEdit(HWND window, int id) {
  std::pair<int, HWND> search{id, nullptr};
  EnumChildWindows(
      window,
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<std::pair<int, HWND>*>(p);
        wchar_t name[16] = {};
        GetClassNameW(w, name, 16);
        if (_wcsicmp(name, L"Edit") != 0 || GetDlgCtrlID(w) != s->first) return TRUE;
        s->second = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.second;
}

std::wstring DesktopFolder() {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// A file's ProductVersion text, read from its first translation.
std::wstring ProductVersion(const std::wstring& file) {
  DWORD ignored = 0;
  std::vector<BYTE> block(GetFileVersionInfoSizeW(file.c_str(), &ignored));
  if (block.empty() || !GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(block.size()), block.data())) return {};
  WORD* translation = nullptr;
  UINT size = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &size) ||
      size < 4)
    return {};
  wchar_t name[80];
  swprintf(name, 80, L"\\StringFileInfo\\%04x%04x\\ProductVersion", translation[0], translation[1]);
  wchar_t* value = nullptr;
  return VerQueryValueW(block.data(), name, reinterpret_cast<void**>(&value), &size) && value ? value : L"";
}

bool EndsWith(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The text of a UTF-16 file after its byte-order mark.
std::wstring Utf16(const std::string& bytes) {
  if (bytes.size() < 2) return {};
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
}

std::string Plain(const char* family, const char* number, const char* release, const char* build, const char* hw,
                  const char* location) {
  return std::string("[FirmwareData]\r\nFWNumber=") + number + "\r\nFWRelease=" + release + "\r\nFWBuild=" + build +
         "\r\nHWRev=" + hw + "\r\nLocation=" + location + "\r\nDstFamily=" + family + "\r\n";
}

class Advanced : public Pages {
 public:
  static void SetUpTestSuite() {
    // The firmware folder holds only a package older than the mouse that
    // allows the downgrade: no update is offered unless older ones are.
    folder_ = std::make_unique<zephtest::TempDir>();
    const std::wstring firmware = folder_->Path() + L"firmware\\";
    ASSERT_TRUE(CreateDirectoryW(firmware.c_str(), nullptr));
    ASSERT_TRUE(zephtest::WriteFileBytes(firmware + L"mouse.bin", std::string(40, '\x31')));
    ASSERT_TRUE(zephtest::WriteFileBytes(firmware + L"MQR_23_03_0001.ini",
                                         Plain("MQR", "23", "3", "1", "2", "mouse.bin") +
                                             "[MinimumRequirements]\r\nDowngradeAllowNumber=23\r\n"
                                             "DowngradeAllowRelease=4\r\nDowngradeAllowBuild=15\r\n"));
    folderSetting_ = std::make_unique<zephtest::RegValueGuard>(HKEY_LOCAL_MACHINE, Settings::kKey, L"DFUBinaryPath");
    ASSERT_TRUE(folderSetting_->SetString(firmware));
    StartSuite({"qjpairing.sim", "qjpairing2.sim", "qjdfu.sim", "qjmouse.sim", "qjkbd.sim", "qjodd.sim", "qjlost.sim"},
              {"edit qjpairing bootdevice qjdfu", "pair qjpairing 1 qjmouse", "pair qjpairing 2 qjodd",
               "pair qjpairing2 1 qjkbd", "plug qjpairing", "plug qjpairing2"});
    // The version line names this file's product version.
    for (auto& [name, value] : {std::pair<const wchar_t*, std::wstring>{L"ExecutablePath", zephtest::ProductDir()},
                                {L"ExecutableName", L"ZEPHAPI.dll"}}) {
      machine_.push_back(std::make_unique<zephtest::RegValueGuard>(HKEY_LOCAL_MACHINE, kMachineKey, name));
      ASSERT_TRUE(machine_.back()->SetString(value));
    }
    machine_.push_back(std::make_unique<zephtest::RegValueGuard>(HKEY_LOCAL_MACHINE, kMachineKey, L"RunInBackground"));
    ASSERT_TRUE(machine_.back()->Delete());
  }
  static void TearDownTestSuite() {
    machine_.clear();
    Pages::TearDownTestSuite();
    folderSetting_.reset();
    folder_.reset();
  }

 protected:
  // The host with the option, up to the advanced view with its tree filled;
  // under ASSERT_NO_FATAL_FAILURE, so that a case whose view never came reads
  // no tree (a null one would end the whole program).
  void StartHost(const wchar_t* option = L"/a", const std::wstring& program = Host(),
                 const std::vector<std::wstring>& environment = {}, int items = 5) {
    ASSERT_TRUE(host_.Start(program, L"\"" + program + L"\" " + option + L" /test=" + kPeerClass, environment));
    if (std::wstring(option) == L"/s") {
      ASSERT_TRUE(WaitPage(kWelcomePage, mark_));
      const size_t before = Mark();
      PostMessageW(FindWindowW(L"QJ_LISTENER_WINDOW_2", nullptr), kAdvancedRequest, 0, 0);
      ASSERT_TRUE(WaitPeer(kEntered, kAdvancedPage, before));
    } else {
      ASSERT_TRUE(WaitPeer(kEntered, kAdvancedPage, mark_));
    }
    ASSERT_TRUE(PumpUntil([&] { return (view_ = WindowOf(host_.Pid(), kViewTitle, true)) != nullptr; }));
    tree_ = std::make_unique<zephtest::RemoteTree>(GetDlgItem(view_, kTree), host_.Pid());
    ASSERT_TRUE(tree_->Ok());
    ASSERT_TRUE(PumpUntil([&] { return tree_->Count() == items; })) << tree_->Count();
  }
  HWND Item(int id) const { return GetDlgItem(view_, id); }
  // The texts and images of the tree, depth first, an item's depth as indent.
  std::vector<std::wstring> Shown() const {
    std::vector<std::wstring> out;
    for (const auto& i : tree_->Items())
      out.push_back(std::wstring(i.depth * 2, L' ') + i.text + L" " + std::to_wstring(i.image) + L"/" +
                    std::to_wstring(i.selectedImage));
    return out;
  }
  bool WaitShown(const std::vector<std::wstring>& want) const {
    return PumpUntil([&] { return Shown() == want; });
  }
  static std::string Lines(const std::vector<std::wstring>& lines) {
    std::string out;
    for (const auto& l : lines) out += zephtest::Narrow(l) + "\n";
    return out;
  }
  // Keys as the user types them on the tree, through the host's message
  // loop; they are handled once a request posted after them is answered.
  void Keys(std::initializer_list<UINT> keys) const {
    for (UINT key : keys) PostMessageW(GetDlgItem(view_, kTree), WM_KEYDOWN, key, 1);
    Fence();
  }
  // The host's queue up to here handled: the listener's answer to an
  // advanced request (which the advanced state only hears) comes after it.
  static void Fence() {
    const size_t before = Mark();
    PostMessageW(FindWindowW(L"QJ_LISTENER_WINDOW_2", nullptr), kAdvancedRequest, 0, 0);
    EXPECT_TRUE(WaitPeer(kPeerAdvanced, -100, before));
  }
  // The host's reads of the receiver's activity counters (register 0xB3).
  static std::vector<double> ActivityReads(const char* receiver) {
    std::vector<double> out;
    for (const auto& w : world_->Writes(receiver))
      if (w.hex.rfind("11ff83b3", 0) == 0 || w.hex.rfind("10ff83b3", 0) == 0) out.push_back(w.ms);
    return out;
  }
  // The Save As dialog of the host, answered with this path (or the name it
  // proposes) and Enter.
  void SaveReportAs(const std::wstring& path, std::wstring* proposed = nullptr, std::wstring* folder = nullptr) {
    ASSERT_TRUE(zephtest::ClickControl(Item(kSaveReport)));
    HWND dialog = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (dialog = WindowOf(host_.Pid(), L"Save As", true)) != nullptr; }));
    // The file name box (edt1, or the edit of the combo box cmb13).
    HWND name = nullptr;
    const bool found = PumpUntil([&] {
      name = GetDlgItem(dialog, 0x480);
      if (!name) name = ChildEdit(dialog, 0x47C);
      return name != nullptr;
    });
    ASSERT_TRUE(found) << ChildList(dialog);
    if (proposed) *proposed = Text(name);
    if (folder) {
      // The folder the dialog opened in, as its file name box would take it.
      *folder = L"";
      wchar_t current[MAX_PATH] = {};
      // CDM_GETFOLDERPATH answers only in the dialog's process: the look-in box tells the folder's name.
      if (HWND lookIn = GetDlgItem(dialog, 0x471)) {
        SendMessageW(lookIn, WM_GETTEXT, MAX_PATH, reinterpret_cast<LPARAM>(current));
        *folder = current;
      }
    }
    // An existing file: the dialog's question to replace it, answered yes.
    ASSERT_TRUE(zephtest::GiveFileName(dialog, path.empty() ? Text(name) : path, true));
  }
  // For one scenario: packages newer than the gaming receiver and the
  // mouse, the receiver coming back from its update in the newer version;
  // afterwards the receiver's version and the usual folder again.
  struct NewerPackages {
    NewerPackages() {
      EXPECT_TRUE(WriteUtilityPackages(updates.Path(), 200, &flash));
      EXPECT_TRUE(folderSetting_->SetString(updates.Path()));
      EXPECT_TRUE(world_->Do("bootnext qjpairing instance 0xF1 01 24 04").ok);
    }
    ~NewerPackages() {
      world_->Do("bootnext qjpairing instance 0xF1 01 24 03");
      world_->Do("set qjpairing 0xF1 01 24 03");
      folderSetting_->SetString(folder_->Path() + L"firmware\\");
    }
    zephtest::TempDir updates;
    std::vector<uint8_t> flash;
  };
  // The view has handled everything sent before.
  void Settle() const { SendMessageW(view_, WM_NULL, 0, 0); }
  // The panel shown beside the tree: the receiver's (with its paired
  // devices, 1034) or the device's (with its status, 1043); null for none.
  HWND Panel(int marker) const {
    std::pair<int, HWND> search{marker, nullptr};
    EnumChildWindows(
        view_,
        [](HWND w, LPARAM p) -> BOOL {
          auto* s = reinterpret_cast<std::pair<int, HWND>*>(p);
          if (!IsWindowVisible(w) || !GetDlgItem(w, s->first)) return TRUE;
          s->second = w;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.second;
  }
  // A Ctrl-click on a tree item, as the user makes it; the receiver panel
  // that follows shows its recovery button.
  HWND CtrlClickForRecovery(HTREEITEM item) const {
    const RECT place = tree_->ItemRect(item);
    POINT at{place.left + 4, (place.top + place.bottom) / 2};
    const HWND tree = GetDlgItem(view_, kTree);
    ScreenToClient(tree, &at);
    if (!zephtest::ClickControl(tree, {.at = at, .held = {VK_CONTROL}})) return nullptr;
    // The clicked receiver's panel, not the one shown before.
    HWND panel = nullptr;
    if (!PumpUntil([&] { return tree_->Selected() == item && (panel = Panel(1034)) != nullptr; })) return nullptr;
    HWND recover = GetDlgItem(panel, 1042);
    return PumpUntil([&] { return IsWindowVisible(recover) && IsWindowEnabled(recover); }) ? recover : nullptr;
  }
  HTREEITEM ItemNamed(const std::wstring& text, int nth = 0) const {
    for (const auto& i : tree_->Items())
      if (i.text == text && nth-- == 0) return i.handle;
    return nullptr;
  }
  // The device record the peer was told of at the last arrival of that kind.
  LPARAM Arrived(int kind, size_t mark) const {
    LPARAM found = 0;
    for (size_t i = mark; i < g_peer.size(); ++i)
      if (g_peer[i].message == kArrival && static_cast<int>(g_peer[i].w) == kind) found = g_peer[i].l;
    return found;
  }

  static inline std::unique_ptr<zephtest::TempDir> folder_;
  static inline std::unique_ptr<zephtest::RegValueGuard> folderSetting_;
  static inline std::vector<std::unique_ptr<zephtest::RegValueGuard>> machine_;
  HWND view_ = nullptr;
  std::unique_ptr<zephtest::RemoteTree> tree_;
};

const std::vector<std::wstring> kFullTree = {
    L"wireless receiver 0/0", L"  Mouse Travel Mouse 1/1", L"  Device Odd Gadget 10/10",
    L"wireless receiver 0/0", L"  Keyboard Quiet Keys Pro 2/2"};

// ---------------------------------------------------------------------------

TEST_F(Advanced, TheTreeItsImagesAndTextsAndTheEndOfTheUtilityInDisplayModeThree) {
  ASSERT_NO_FATAL_FAILURE(StartHost(L"/a"));
  EXPECT_TRUE(WaitShown(kFullTree)) << Lines(Shown());
  EXPECT_EQ(Caption(view_), kViewTitle);
  EXPECT_EQ(Text(Item(kVersion)), L"Bellwyn Software version " + ProductVersion(zephtest::ProductDir() + L"ZEPHAPI.dll"));
  EXPECT_FALSE(ProductVersion(zephtest::ProductDir() + L"ZEPHAPI.dll").empty());
  EXPECT_FALSE(IsWindowVisible(Item(kNoReceiver)));
  EXPECT_FALSE(IsWindowVisible(Item(kCheck))) << "no updater beside the program";
  EXPECT_FALSE(IsWindowVisible(Item(kConfigure)));
  EXPECT_NE(GetWindowLongPtrW(view_, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0) << "the view is the program";
  EXPECT_NE(tree_->Selected(), nullptr) << "the first item is selected";
  // The wizard stays hidden and is disabled while the view is open.
  HWND wizard = nullptr;
  for (HWND w : TopWindows(host_.Pid()))
    if (GetDlgItem(w, kNextButton)) wizard = w;
  ASSERT_NE(wizard, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowEnabled(wizard); }));
  EXPECT_FALSE(IsWindowVisible(wizard));

  // A device in use is highlighted while the receivers are scanned.
  // (Used on until it shows: each scan that sees the counter move reports it.)
  EXPECT_TRUE(PumpUntil([&] {
    world_->Do("use qjmouse");
    return Shown().at(1) == L"  Mouse Travel Mouse 6/6";
  })) << Lines(Shown());
  EXPECT_TRUE(PumpUntil([&] { return Shown().at(1) == L"  Mouse Travel Mouse 1/1"; })) << "quiet again";

  // A receiver that goes takes its devices along; the last one leaves the text.
  ASSERT_TRUE(world_->Do("unplug qjpairing").ok);
  EXPECT_TRUE(WaitShown({L"wireless receiver 0/0", L"  Keyboard Quiet Keys Pro 2/2"})) << Lines(Shown());
  EXPECT_FALSE(IsWindowVisible(Item(kNoReceiver)));
  ASSERT_TRUE(world_->Do("unplug qjpairing2").ok);
  EXPECT_TRUE(PumpUntil([&] { return tree_->Count() == 0 && IsWindowVisible(Item(kNoReceiver)); }));
  EXPECT_EQ(Text(Item(kNoReceiver)), L"No wireless receiver is detected on your computer.");
  // They come back with their devices beneath them.
  ASSERT_TRUE(world_->Do("plug qjpairing").ok);
  ASSERT_TRUE(world_->Do("plug qjpairing2").ok);
  EXPECT_TRUE(WaitShown(kFullTree)) << Lines(Shown());
  EXPECT_FALSE(IsWindowVisible(Item(kNoReceiver)));

  // Closing the view ends the utility.
  ASSERT_TRUE(zephtest::ClickControl(Item(IDOK)));
  const auto code = host_.Wait(zephtest::kLongWaitMs);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0u);
}

// The activity scan runs while the view is open; the hidden downgrade keys
// switch the receiver API to older packages once, and closing the view
// switches back.
// Without the installation's "ExecutablePath" and "ExecutableName" the
// version line names the host program's own product version.
TEST_F(Advanced, WithoutTheInstalledProgramTheVersionLineNamesTheHosts) {
  zephtest::RegValueGuard path(HKEY_LOCAL_MACHINE, kMachineKey, L"ExecutablePath"),
      name(HKEY_LOCAL_MACHINE, kMachineKey, L"ExecutableName");
  ASSERT_TRUE(path.Delete());
  ASSERT_TRUE(name.Delete());
  ASSERT_NO_FATAL_FAILURE(StartHost(L"/a"));
  const std::wstring version = ProductVersion(Host());
  EXPECT_FALSE(version.empty());
  EXPECT_EQ(Text(Item(kVersion)), L"Bellwyn Software version " + version);
}

TEST_F(Advanced, TheActivityScanAndTheDowngradeKeysLastAsLongAsTheView) {
  ASSERT_NO_FATAL_FAILURE(StartHost(L"/s"));
  // Register 0xB3 of each receiver is read every 250 ms.
  world_->Writes("qjpairing", true);
  ASSERT_TRUE(PumpUntil([] { return ActivityReads("qjpairing").size() >= 5; }));
  const std::vector<double> reads = ActivityReads("qjpairing");
  const double mean = (reads.back() - reads.front()) / static_cast<double>(reads.size() - 1);
  EXPECT_GE(mean, 200.0);
  EXPECT_LE(mean, 2000.0);

  LPARAM mouse = 0;
  ASSERT_TRUE(WaitShown(kFullTree)) << Lines(Shown());
  // Broken sequences: a key before the keys ahead of it clears the steps.
  for (const std::vector<UINT>& keys : std::vector<std::vector<UINT>>{
           {VK_F8, VK_F4, VK_F6, VK_F2}, {VK_F6, VK_F4, VK_F2}, {VK_F8, VK_F6, VK_F2, VK_F4, VK_F2}}) {
    for (UINT k : keys) Keys({k});
    EXPECT_EQ(Caption(view_), kViewTitle);
  }
  EXPECT_FALSE(Seen(kDfuStatus, 2, mark_));
  // The first key clears nothing, keys of no step are ignored, and each step
  // takes either of its keys.
  const size_t before = Mark();
  Keys({kKeys[0], kPadKeys[1], 'A', kKeys[2], kPadKeys[0], VK_SPACE, kPadKeys[3]});
  EXPECT_EQ(Caption(view_), std::wstring(kViewTitle) + L" - Downgrading");
  // The older package is offered now: the mouse can be updated.
  ASSERT_TRUE(WaitPeer(kDfuStatus, 2, before));
  for (size_t i = before; i < g_peer.size(); ++i)
    if (g_peer[i].message == kDfuStatus && g_peer[i].w == 2) mouse = g_peer[i].l;
  // Again: the receiver API is not asked twice.
  Keys({kKeys[0], kKeys[1], kKeys[2], kKeys[3]});
  EXPECT_EQ(Caption(view_), std::wstring(kViewTitle) + L" - Downgrading");

  // Closing the view: the welcome page again, the scan stopped, and the
  // usual rule back (the older package is offered no more).
  const size_t closing = Mark();
  ASSERT_TRUE(zephtest::ClickControl(Item(IDOK)));
  ASSERT_TRUE(WaitPage(kWelcomePage, closing));
  EXPECT_TRUE(Seen(kLeft, kAdvancedPage, closing));
  ASSERT_TRUE(PumpUntil([&] {
    for (size_t i = closing; i < g_peer.size(); ++i)
      if (g_peer[i].message == kDfuStatus && g_peer[i].w == 1 && g_peer[i].l == mouse)
        return true;
    return false;
  }));
  EXPECT_EQ(WindowOf(host_.Pid(), kViewTitle), nullptr);
  const size_t scanned = ActivityReads("qjpairing").size();
  // Four intervals of the scan without a read (the scan stopped when the
  // state was left, before the welcome page was entered).
  PumpUntil([] { return false; }, 1000);
  EXPECT_EQ(ActivityReads("qjpairing").size(), scanned);
}

// The system report: the save dialog proposes "Bellwyn Utility Report.txt"
// on the desktop; the file is UTF-16 text with the items and the engine
// log's tail. A file that cannot be written gets nothing, and no message.
TEST_F(Advanced, TheSystemReportIsUtf16TextWithABlockPerItemAndTheLogsTail) {
  ASSERT_NO_FATAL_FAILURE(StartHost(L"/a"));
  ASSERT_TRUE(WaitShown(kFullTree)) << Lines(Shown());
  // The mouse judged up to date by then (no newer package).
  const LPARAM mouseRecord = Arrived(1, mark_);
  ASSERT_TRUE(PumpUntil([&] {
    for (size_t i = mark_; i < g_peer.size(); ++i)
      if (g_peer[i].message == kDfuStatus && g_peer[i].l == mouseRecord && g_peer[i].w == 1) return true;
    return false;
  }));
  const std::wstring path = DesktopFolder() + L"\\" + kReportName;
  DeleteFileW(path.c_str());
  std::wstring proposed;
  SaveReportAs(L"", &proposed);
  EXPECT_EQ(proposed, kReportName);
  std::string bytes;
  std::wstring text;
  ASSERT_TRUE(PumpUntil([&] {
    bytes = zephtest::ReadFileBytes(path);
    text = Utf16(bytes);
    return EndsWith(text, L" of the available one.\r\n");
  })) << "written on the desktop";
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "a byte-order mark";
  EXPECT_EQ(bytes.size() % 2, 0u);
  EXPECT_EQ(text.find(L"\n"), text.find(L"\r\n") + 1) << "lines end in CR LF";
  EXPECT_EQ(text.rfind(L"Bellwyn Software Version : " + ProductVersion(zephtest::ProductDir() + L"ZEPHAPI.dll") +
                           L"\r\nQj Api Version : 2, 0, 31\r\n",
                       0),
            0u)
      << zephtest::Narrow(text.substr(0, 200));
  // A receiver's block ends with its capacity, a device's lines are indented
  // and end with its battery and parent.
  const size_t receiver = text.find(L"\r\nReceiver\r\nName : wireless receiver\r\nModelId : 0x");
  ASSERT_NE(receiver, std::wstring::npos) << zephtest::Narrow(text.substr(0, 2000));
  const size_t mouse = text.find(L"\r\n    Mouse\r\n    Name : Travel Mouse\r\n    ModelId : 0x", receiver);
  ASSERT_NE(mouse, std::wstring::npos) << zephtest::Narrow(text.substr(0, 2000));
  const std::wstring receiverBlock = text.substr(receiver, mouse - receiver);
  for (const wchar_t* line : {L"\r\nSerial Number : ", L"\r\nHandle : 0x", L"\r\nWireless Status : 0x",
                              L"\r\nFirmware version : 024.003.00011\r\n", L"\r\nBootloader version : ",
                              L"\r\nDfu Status : 0x", L"\r\nIs Dfu Cancellable : No\r\n",
                              L"\r\nMax Device Capacity : 6\r\n"})
    EXPECT_NE(receiverBlock.find(line), std::wstring::npos) << zephtest::Narrow(line) << zephtest::Narrow(receiverBlock);
  EXPECT_TRUE(EndsWith(receiverBlock, L"\r\nMax Device Capacity : 6\r\n"));
  const size_t odd = text.find(L"\r\n    Device\r\n    Name : Odd Gadget\r\n", mouse);
  ASSERT_NE(odd, std::wstring::npos);
  const std::wstring mouseBlock = text.substr(mouse, odd - mouse);
  for (const wchar_t* line : {L"\r\n    Serial Number : 1030-11-22-33-44\r\n", L"\r\n    Firmware version : 023.004.00015\r\n",
                              L"\r\n    Dfu Status : 0x1\r\n", L"\r\n    Is Dfu Cancellable : Yes\r\n",
                              L"\r\n    Battery Status : 0x"})
    EXPECT_NE(mouseBlock.find(line), std::wstring::npos) << zephtest::Narrow(line) << zephtest::Narrow(mouseBlock);
  EXPECT_NE(mouseBlock.find(L"\r\n    Parent Handle : 0x"), std::wstring::npos);
  EXPECT_EQ(mouseBlock.find(L"Max Device Capacity"), std::wstring::npos);
  // Two receivers, three devices, in the tree's order, then the log.
  const size_t keyboard = text.find(L"\r\n    Name : Quiet Keys Pro\r\n");
  ASSERT_NE(keyboard, std::wstring::npos);
  EXPECT_LT(text.rfind(L"\r\nReceiver\r\n", keyboard), keyboard);
  EXPECT_GT(text.rfind(L"\r\nReceiver\r\n", keyboard), odd);
  const size_t log = text.find(L"\r\n\r\n\r\n", keyboard);
  ASSERT_NE(log, std::wstring::npos) << "a blank line after the last block";
  size_t blocks = 0;
  for (size_t at = text.find(L"Name : "); at < log; at = text.find(L"Name : ", at + 1)) ++blocks;
  EXPECT_EQ(blocks, 5u);
  // The engine log's tail (its last lines, as the file holds them), then the share it shows.
  const std::wstring tail = text.substr(log + 6, 120);
  EXPECT_NE(ReadWideFile(LogPath()).find(tail.substr(0, tail.find(L'\r'))), std::wstring::npos) << zephtest::Narrow(tail);
  constexpr wchar_t kShare[] = L"\r\nLog content displays the ";
  const size_t share = text.rfind(kShare);
  ASSERT_NE(share, std::wstring::npos);
  EXPECT_TRUE(EndsWith(text, L"% of the available one.\r\n"));
  const int percent = _wtoi(text.c_str() + share + wcslen(kShare));
  EXPECT_GT(percent, 0);
  EXPECT_LE(percent, 100);

  // A file the program cannot open for writing (another program holds it
  // and shares only reading): nothing in it, nothing said.
  const std::wstring locked = folder_->Path() + L"held report.txt";
  ASSERT_TRUE(zephtest::WriteFileBytes(locked, "kept"));
  HANDLE hold = CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  const size_t before = UtilityLog().size();
  SaveReportAs(locked);
  Fence();
  for (HWND w : TopWindows(host_.Pid()))
    EXPECT_FALSE(IsWindowVisible(w) && w != view_) << zephtest::Narrow(Caption(w));
  CloseHandle(hold);
  EXPECT_EQ(zephtest::ReadFileBytes(locked), "kept");
  EXPECT_EQ(UtilityLog().size(), before) << "nothing logged either";
  EXPECT_TRUE(IsWindowVisible(view_));

  // The host's close request while the save dialog is open ends the
  // utility (the view goes first, and the dialog with it).
  ASSERT_TRUE(zephtest::ClickControl(Item(kSaveReport)));
  ASSERT_TRUE(PumpUntil([&] { return WindowOf(host_.Pid(), L"Save As", true) != nullptr; }));
  SendMessageW(FindWindowW(L"QJ_LISTENER_WINDOW_2", nullptr), 0x8200, 0, 0);
  const auto code = host_.Wait(zephtest::kLongWaitMs);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0u);
  DeleteFileW(path.c_str());
}

// The maker's updater beside the program offers its two buttons, which have
// the receiver API start it; a failing start is logged and the view stays.
TEST_F(Advanced, TheUpdaterButtonsAppearWithTheUpdaterBesideTheProgram) {
  // A copy of the host with the updater beside it; the receiver API starts
  // its own copy from its setting.
  zephtest::TempDir beside;
  const std::wstring bin = zephtest::ProductDir();
  for (const wchar_t* file : {L"QJCUHost.exe", L"QJCU.dll", L"QJAPI.dll", L"afxlite.dll", L"libgcc_s_seh-1.dll",
                              L"libstdc++-6.dll", L"libwinpthread-1.dll"})
    ASSERT_TRUE(CopyFileW((bin + file).c_str(), (beside.Path() + file).c_str(), FALSE)) << zephtest::Narrow(file);
  ASSERT_TRUE(CreateDirectoryW((beside.Path() + L"QX").c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), (beside.Path() + L"QX\\ZEZudoz.exe").c_str(), FALSE));
  zephtest::TempDir updater;
  ASSERT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), (updater.Path() + L"zezudoz.exe").c_str(), FALSE));
  ASSERT_TRUE(settings_->updater.SetString(updater.Path()));
  ASSERT_TRUE(settings_->products.SetString(L"C:\\Cfg\\QX\\"));

  // Each start of the updater appends its line, and the updater ends.
  zephtest::TempDir records;
  const std::wstring starts = records.Path() + L"starts.txt";
  ASSERT_NO_FATAL_FAILURE(StartHost(L"/a", beside.Path() + L"QJCUHost.exe",
            {L"ZEPH_MARKER_STARTS=" + starts, L"ZEPH_MARKER_FILE=" + records.Path() + L"record.txt",
             L"ZEPH_MARKER_EXIT=0"}));
  EXPECT_TRUE(IsWindowVisible(Item(kCheck)));
  EXPECT_TRUE(IsWindowVisible(Item(kConfigure)));
  EXPECT_EQ(Text(Item(kCheck)), L"Check for Up&dates");
  EXPECT_EQ(Text(Item(kConfigure)), L"Co&nfigure Updates...");
  // The updater's starts so far, a line each.
  auto runs = [&] {
    std::vector<std::string> found;
    const std::string lines = zephtest::ReadFileBytes(starts);
    for (size_t at = lines.find("start "); at != std::string::npos; at = lines.find("start ", at + 1)) {
      std::string line = lines.substr(at, lines.find('\n', at) - at);
      if (line.find("zezudoz.exe") != std::string::npos) found.push_back(std::move(line));
    }
    return found;
  };
  auto started = [&](const char* part) {
    return PumpUntil([&] {
      for (const std::string& line : runs())
        if (line.find(part) != std::string::npos) return true;
      return false;
    });
  };
  // Each run of the updater shows a window of its own for a moment, which
  // takes the foreground: one that comes to the front between the press and
  // the release of a click takes the click with it (the button loses the
  // focus and lets its press go). The receiver API starts the runs one after
  // the other without waiting for them, and each records its start only once
  // its window is up, in no fixed order: the next click waits, as a user
  // would, until all of them have come and gone.
  // The start and each check run the updater for the program, then for
  // each device kind (the two receivers, the mouse, the keyboard last).
  constexpr size_t kRunsEach = 5;
  auto runsOver = [&](size_t count) {
    return PumpUntil([&] { return runs().size() == count && FindWindowW(L"ZephMarkerWindow", nullptr) == nullptr; });
  };
  EXPECT_TRUE(started("/prod:quenmkkbd")) << zephtest::ReadFileBytes(starts);
  ASSERT_TRUE(runsOver(kRunsEach)) << zephtest::ReadFileBytes(starts);
  ASSERT_TRUE(zephtest::ClickControl(Item(kCheck)));
  EXPECT_TRUE(started(" /check ")) << zephtest::ReadFileBytes(starts);
  EXPECT_TRUE(started("kqr_031_005_00042 /check")) << zephtest::ReadFileBytes(starts);
  ASSERT_TRUE(runsOver(2 * kRunsEach)) << zephtest::ReadFileBytes(starts);
  ASSERT_TRUE(zephtest::ClickControl(Item(kConfigure)));
  EXPECT_TRUE(started(" /configure")) << zephtest::ReadFileBytes(starts);
  ASSERT_TRUE(runsOver(2 * kRunsEach + 1)) << zephtest::ReadFileBytes(starts);
  // Without its product folder the receiver API does not start it: the
  // failure is logged and the view goes on.
  ASSERT_TRUE(settings_->products.Delete());
  ASSERT_TRUE(zephtest::ClickControl(Item(kConfigure)));
  EXPECT_TRUE(PumpUntil([] {
    return UtilityLog().find("AdvancedView::OnConfigureUpdates() : ConfigureUpdates Failed : status = 0x3") !=
           std::string::npos;
  })) << UtilityLog() << zephtest::ReadFileBytes(starts);
  Settle();
  EXPECT_TRUE(IsWindowVisible(view_));
  EXPECT_TRUE(WaitShown(kFullTree));
  ASSERT_TRUE(zephtest::ClickControl(Item(IDOK)));
  EXPECT_TRUE(host_.Wait(zephtest::kLongWaitMs).has_value());
  EXPECT_EQ(runs().size(), 2 * kRunsEach + 1) << zephtest::ReadFileBytes(starts);
  ASSERT_TRUE(settings_->updater.Delete());
}

// A receiver updated from its panel: the panels follow the selection, the
// receiver panel's "&Update Firmware" leads through pages 188, 186 and 190,
// and Finish brings the view back with the returned receiver. A Ctrl-click
// on the receiver offers its recovery, which leads to page 331; the mouse's
// panel leads to its own confirmation.
TEST_F(Advanced, AReceiverIsUpdatedFromItsPanelAndTheViewComesBack) {
  const NewerPackages packages;
  const std::vector<uint8_t>& flash = packages.flash;
  ASSERT_NO_FATAL_FAILURE(StartHost(L"/a"));
  const LPARAM receiver = Arrived(0, mark_);
  ASSERT_NE(receiver, 0);
  ASSERT_TRUE(PumpUntil([&] {
    for (size_t i = mark_; i < g_peer.size(); ++i)
      if (g_peer[i].message == kDfuStatus && g_peer[i].l == receiver && g_peer[i].w == 2) return true;
    return false;
  })) << "the receiver's update offered";

  // The panels follow the selection.
  tree_->Select(ItemNamed(L"Mouse Travel Mouse"));
  ASSERT_TRUE(PumpUntil([&] { return Panel(1043) != nullptr && Panel(1034) == nullptr; }));
  EXPECT_EQ(Text(GetDlgItem(Panel(1043), 1039)), L"Mouse Travel Mouse");
  tree_->Select(ItemNamed(L"wireless receiver"));
  ASSERT_TRUE(PumpUntil([&] { return Panel(1034) != nullptr && Panel(1043) == nullptr; }));
  HWND panel = Panel(1034);
  EXPECT_EQ(Text(GetDlgItem(panel, 1039)), L"wireless receiver");
  EXPECT_EQ(Text(GetDlgItem(panel, 1034)), L"1 mouse, 1 device");
  HWND update = GetDlgItem(panel, 1041);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(update) != FALSE; }));

  // Update Firmware: the confirmation, in the wizard shown over the view.
  size_t before = Mark();
  ASSERT_TRUE(zephtest::ClickControl(update));
  ASSERT_TRUE(WaitPage(188, before)) << List(Entered(before));
  HWND sheet = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (sheet = SheetAt(kNextButton)) != nullptr; }));
  EXPECT_TRUE(IsWindowVisible(sheet));
  EXPECT_TRUE(IsWindowEnabled(sheet));
  EXPECT_FALSE(IsWindowEnabled(view_)) << "the view waits while the wizard updates";
  const HWND confirm = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  EXPECT_EQ(Text(GetDlgItem(confirm, 1055)).rfind(L"Current firmware version: 024.003.00011\r\n\r\nUpdate firmware version: ", 0), 0u)
      << zephtest::Narrow(Text(GetDlgItem(confirm, 1055)));
  // Update: the status page, to the last page.
  before = Mark();
  Press(kBackButton);
  ASSERT_TRUE(WaitPage(186, before)) << List(Entered(before));
  ASSERT_TRUE(WaitPage(190, before)) << List(Entered(before));
  const auto read = world_->Do("flash qjdfu 0 " + std::to_string(flash.size()));
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(zephsim::Field(read.lines.at(0), "hex"), zephsim::HexOf(flash));

  // Finish: the wizard hides again and the view comes back, with the
  // returned receiver in its tree.
  before = Mark();
  Press(kNextButton, kFinishButton);
  ASSERT_TRUE(WaitPeer(kEntered, kAdvancedPage, before));
  EXPECT_TRUE(PumpUntil([&] { return IsWindowEnabled(view_) && !IsWindowVisible(sheet); }));
  ASSERT_TRUE(PumpUntil([&] { return Arrived(0, before) != 0; }));
  // (The returned receiver is a new record, after the other one.)
  EXPECT_TRUE(WaitShown({kFullTree[3], kFullTree[4], kFullTree[0], kFullTree[1], kFullTree[2]})) << Lines(Shown());

  // A Ctrl-click on the receiver offers its recovery: page 331.
  HWND recover = CtrlClickForRecovery(ItemNamed(L"wireless receiver"));
  ASSERT_NE(recover, nullptr);
  EXPECT_EQ(Text(recover), L"&Recover a Device");
  before = Mark();
  ASSERT_TRUE(zephtest::ClickControl(recover));
  ASSERT_TRUE(WaitPage(331, before)) << List(Entered(before));
  // Its Cancel ends the recovery: the view again.
  before = Mark();
  Press(kBackButton);
  ASSERT_TRUE(WaitPeer(kEntered, kAdvancedPage, before));
  EXPECT_TRUE(PumpUntil([&] { return IsWindowEnabled(view_) != FALSE; }));

  // The mouse's panel offers its update too: the confirmation names it,
  // and Cancel (on the right) brings the view back.
  tree_->Select(ItemNamed(L"Mouse Travel Mouse"));
  ASSERT_TRUE(PumpUntil([&] { return (panel = Panel(1043)) != nullptr; }));
  update = GetDlgItem(panel, 1041);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(update) != FALSE; })) << "the newer mouse package";
  before = Mark();
  ASSERT_TRUE(zephtest::ClickControl(update));
  ASSERT_TRUE(WaitPage(188, before)) << List(Entered(before));
  const HWND mouseConfirm = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  EXPECT_EQ(Text(GetDlgItem(mouseConfirm, 1053)), L"This software will update your mouse Travel Mouse for improved performance.");
  EXPECT_EQ(Text(GetDlgItem(sheet, kBackButton)), L"Update");
  EXPECT_EQ(Text(GetDlgItem(sheet, kNextButton)), L"Cancel");
  before = Mark();
  Press(kNextButton);
  ASSERT_TRUE(WaitPeer(kEntered, kAdvancedPage, before));
  EXPECT_TRUE(PumpUntil([&] { return IsWindowEnabled(view_) && !IsWindowVisible(sheet); }));
}

// A device fallen into its recovery mode behind the second receiver: the
// receiver's "&Recover a Device" leads to page 331, where the receiver API
// finds the device and writes the image into it; the status page follows
// the recovery, and the last page names the found device's kind, with
// "device" for the name a recovered device does not tell.
TEST_F(Advanced, ADeviceInRecoveryModeIsFoundAndUpdatedFromItsReceiversPanel) {
  Undo undo{{"recovery qjlost off"}};
  world_->Do("lite qjlost clear");
  ASSERT_TRUE(world_->Do("recovery qjlost qjpairing2").ok);
  ASSERT_NO_FATAL_FAILURE(StartHost(L"/a"));
  HWND recover = CtrlClickForRecovery(ItemNamed(L"wireless receiver", 1));
  ASSERT_NE(recover, nullptr);
  EXPECT_EQ(Text(GetDlgItem(Panel(1034), 1034)), L"1 keyboard") << "the keyboard's receiver";
  size_t before = Mark();
  ASSERT_TRUE(zephtest::ClickControl(recover));
  ASSERT_TRUE(WaitPage(331, before)) << List(Entered(before));
  ASSERT_TRUE(WaitPage(186, before)) << List(Entered(before));
  ASSERT_TRUE(WaitPage(190, before)) << List(Entered(before));
  ASSERT_TRUE(PumpUntil([&] { return (sheet_ = SheetAt(kNextButton, kFinishButton)) != nullptr; }));
  EXPECT_EQ(Text(PageItem(1060)), L"Your mouse device is now updated.");
  // The device holds the folder's image, its last packet filled up.
  std::vector<uint8_t> image(40, 0x31);
  image.resize(45, 0xFF);
  const auto lite = world_->Do("lite qjlost");
  ASSERT_TRUE(lite.ok);
  EXPECT_EQ(zephsim::Field(lite.lines.at(0), "hex"), zephsim::HexOf(image));
  // Finish: the view again.
  before = Mark();
  Press(kNextButton, kFinishButton);
  ASSERT_TRUE(WaitPeer(kEntered, kAdvancedPage, before));
  EXPECT_TRUE(PumpUntil([&] { return IsWindowEnabled(view_) != FALSE; }));
}

// A receiver whose flash is cut off at its first, a middle and its last
// block, by the utility's end (its process killed) or by the receiver
// pulled out (and plugged in again): the utility, started again or still
// running, lists the receiver left in its boot loader as "wireless
// receiver [DFU]", and its panel's Update Firmware flashes it back into a
// working receiver, read back from the flash. The view listing it and the
// last page are kept as "qjcu_look_advanced_stranded.ppm" and
// "qjcu_look_stranded_success.ppm".
TEST_F(Advanced, AReceiverCutOffInItsFlashIsListedAndFlashedBackFromTheView) {
  const NewerPackages packages;
  const std::vector<uint8_t>& flash = packages.flash;
  const size_t blocks = (flash.size() / 16 + 7) / 8;
  // The boot loader reports the receiver's family and number, so that the
  // package of the receiver is the one it is flashed back with.
  Undo undo{{"edit qjdfu bootversion RQR12_05_B002A"}};
  ASSERT_TRUE(world_->Do("edit qjdfu bootversion RQR24_03_B0001").ok);
  const struct {
    const char* how;
    size_t block;
  } cuts[] = {{"kill", 1}, {"kill", blocks / 2}, {"kill", blocks}, {"unplug", 1}, {"unplug", blocks / 2}, {"unplug", blocks}};
  const std::wstring stranded = L"wireless receiver [DFU]";
  // A click on a tree item where the user makes it.
  auto clickItem = [&](HTREEITEM item) {
    RECT place = tree_->ItemRect(item);
    POINT at{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    ScreenToClient(GetDlgItem(view_, kTree), &at);
    return zephtest::ClickControl(GetDlgItem(view_, kTree), {at});
  };
  auto updateFromPanel = [&](HTREEITEM item) -> size_t {
    EXPECT_TRUE(clickItem(item));
    HWND panel = nullptr, update = nullptr;
    EXPECT_TRUE(PumpUntil([&] {
      panel = Panel(1034);
      update = panel ? GetDlgItem(panel, 1041) : nullptr;
      return update && IsWindowEnabled(update);
    })) << "Update Firmware on the panel";
    const size_t before = Mark();
    EXPECT_TRUE(zephtest::ClickControl(update));
    EXPECT_TRUE(WaitPage(188, before)) << List(Entered(before));
    EXPECT_TRUE(PumpUntil([&] { return (sheet_ = SheetAt(kBackButton)) != nullptr; }));
    Press(kBackButton);
    return before;
  };
  bool shown = false;
  for (const auto& cut : cuts) {
    SCOPED_TRACE(std::string(cut.how) + " at block " + std::to_string(cut.block));
    mark_ = Mark();
    ASSERT_NO_FATAL_FAILURE(StartHost(L"/a"));
    const std::string fault = std::string("bootfault qjdfu ") + std::to_string(cut.block) + " " + cut.how +
                              (std::string(cut.how) == "kill" ? " " + std::to_string(host_.Pid()) : "");
    ASSERT_TRUE(world_->Do(fault).ok) << fault;
    ASSERT_TRUE(PumpUntil([&] { return ItemNamed(L"wireless receiver") != nullptr; }));
    size_t before = updateFromPanel(ItemNamed(L"wireless receiver"));
    ASSERT_TRUE(WaitPage(186, before)) << List(Entered(before));
    if (std::string(cut.how) == "kill") {
      ASSERT_TRUE(host_.Wait(zephtest::kLongWaitMs).has_value()) << "the utility was not ended";
      mark_ = Mark();
      ASSERT_NO_FATAL_FAILURE(StartHost(L"/a", Host(), {}, 3));
    } else {
      // The update fails with the receiver gone; Cancel brings the view
      // back, and the receiver plugged in again arrives in its boot loader.
      ASSERT_TRUE(WaitPage(189, before)) << List(Entered(before));
      before = Mark();
      Press(kNextButton);
      ASSERT_TRUE(WaitPeer(kEntered, kAdvancedPage, before));
      ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(view_) != FALSE; }));
      ASSERT_TRUE(world_->Do("plug qjdfu").ok);
    }
    ASSERT_TRUE(PumpUntil([&] { return ItemNamed(stranded) != nullptr; })) << Lines(Shown());
    const auto listed = Shown();
    EXPECT_NE(std::find(listed.begin(), listed.end(), stranded + L" 4/4"), listed.end()) << Lines(listed);
    if (!shown) {
      ASSERT_TRUE(clickItem(ItemNamed(stranded)));
      HWND panel = nullptr;
      ASSERT_TRUE(PumpUntil([&] { return (panel = Panel(1034)) != nullptr; }));
      const RECT item = InSheet(view_, GetDlgItem(view_, kTree)), name = InSheet(view_, GetDlgItem(panel, 1039));
      zephtest::WindowPixels pixels(view_, zephtest::WindowPixels::FromScreen{});
      EXPECT_TRUE(ShotWhen(view_, L"advanced_stranded", pixels, [&](auto& p) {
        return InkHeight(p, item) >= 6 && InkHeight(p, name) >= 6 && Text(GetDlgItem(panel, 1039)) == stranded;
      })) << InkHeight(pixels, item) << " " << InkHeight(pixels, name) << " " << zephtest::Narrow(Text(GetDlgItem(panel, 1039)));
    }
    // The recovery: the confirmation, the status page and the last page.
    before = updateFromPanel(ItemNamed(stranded));
    ASSERT_TRUE(WaitPage(186, before)) << List(Entered(before));
    ASSERT_TRUE(WaitPage(190, before)) << List(Entered(before)) << zephtest::Narrow(Utf16(UtilityLog()));
    ASSERT_TRUE(PumpUntil([&] { return (sheet_ = SheetAt(kNextButton, kFinishButton)) != nullptr; }));
    const auto read = world_->Do("flash qjdfu 0 " + std::to_string(flash.size()));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(zephsim::Field(read.lines.at(0), "hex"), zephsim::HexOf(flash));
    if (!shown) {
      const RECT text = InSheet(sheet_, PageItem(1060));
      zephtest::WindowPixels pixels(sheet_, zephtest::WindowPixels::FromScreen{});
      EXPECT_TRUE(ShotWhen(sheet_, L"stranded_success", pixels, [&](auto& p) { return InkHeight(p, text) >= 6; }))
          << zephtest::Narrow(Text(PageItem(1060)));
      shown = true;
    }
    // Finish: the view, with the receiver back and working.
    before = Mark();
    Press(kNextButton, kFinishButton);
    ASSERT_TRUE(WaitPeer(kEntered, kAdvancedPage, before));
    ASSERT_TRUE(PumpUntil([&] { return ItemNamed(L"Mouse Travel Mouse") != nullptr && ItemNamed(stranded) == nullptr; }))
        << Lines(Shown());
    EndHost();
    // The receiver at its old version again, so that the next cut is offered the package.
    ASSERT_TRUE(world_->Do("set qjpairing 0xF1 01 24 03").ok);
  }
}

// The look from the screen under Xvfb: the view with a receiver panel, and
// the confirmation and the status page mid-progress of an update started
// there. The screenshots are kept in testbin as "qjcu_look_advanced*.ppm".
TEST_F(Advanced, TheLookOfTheViewAndOfItsUpdatePages) {
  const NewerPackages packages;
  ASSERT_NO_FATAL_FAILURE(StartHost(L"/a"));
  const LPARAM receiver = Arrived(0, mark_);
  ASSERT_TRUE(WaitShown(kFullTree)) << Lines(Shown());
  ASSERT_TRUE(PumpUntil([&] {
    for (size_t i = mark_; i < g_peer.size(); ++i)
      if (g_peer[i].message == kDfuStatus && g_peer[i].l == receiver && g_peer[i].w == 2) return true;
    return false;
  }));
  tree_->Select(ItemNamed(L"Mouse Travel Mouse"));
  tree_->Select(ItemNamed(L"wireless receiver"));
  HWND panel = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (panel = Panel(1034)) != nullptr; }));

  // The view: the header's blue band over its fading background, the tree
  // images by kind, the white panel with its texts, the white bottom band.
  RECT client{};
  GetClientRect(view_, &client);
  const RECT band = InSheet(view_, Item(1069)), panelArea = InSheet(view_, panel),
             name = InSheet(view_, GetDlgItem(panel, 1039));
  const RECT top{client.left + 2, 1, client.right - 2, 5};
  const RECT fade{client.right - 30, band.top - 12, client.right - 4, band.top - 2};
  auto icon = [&](const wchar_t* text, int nth = 0) {
    RECT r = tree_->ItemRect(ItemNamed(text, nth));
    MapWindowPoints(nullptr, view_, reinterpret_cast<POINT*>(&r), 2);
    return RECT{r.left - 20, r.top, r.left, r.bottom};
  };
  const RECT receiverIcon = icon(L"wireless receiver"), mouseIcon = icon(L"Mouse Travel Mouse"),
             oddIcon = icon(L"Device Odd Gadget");
  const auto blue = [](COLORREF c) { return GetBValue(c) > GetRValue(c) + 60; };
  const auto plain = [](COLORREF c) { return Near(c, RGB(0x3C, 0x64, 0xA0), 30); };
  const auto white = [](COLORREF c) { return Near(c, RGB(255, 255, 255), 4); };
  const auto area = [](const RECT& r) { return (r.right - r.left) * (r.bottom - r.top); };
  zephtest::WindowPixels pixels(view_, zephtest::WindowPixels::FromScreen{});
  EXPECT_TRUE(ShotWhen(view_, L"advanced", pixels, [&](auto& p) {
    return CountIn(p, top, blue) == area(top) && CountIn(p, receiverIcon, plain) >= 20 &&
           CountIn(p, mouseIcon, plain) >= 20 && CountIn(p, oddIcon, plain) >= 20 && InkHeight(p, name) >= 6;
  })) << CountIn(pixels, top, blue) << " " << CountIn(pixels, receiverIcon, plain) << " "
      << CountIn(pixels, mouseIcon, plain) << " " << CountIn(pixels, oddIcon, plain) << " " << InkHeight(pixels, name);
  EXPECT_EQ(CountIn(pixels, fade, white), 0) << "the background fades to grey-blue";
  EXPECT_EQ(CountIn(pixels, fade, [](COLORREF c) { return GetBValue(c) > GetRValue(c); }), area(fade));
  const RECT bandInside{band.left + 100, band.top + 2, band.right - 20, band.top + 10};
  EXPECT_EQ(CountIn(pixels, bandInside, white), area(bandInside)) << "the white band";
  const RECT panelInside{panelArea.right - 40, panelArea.bottom - 30, panelArea.right - 4, panelArea.bottom - 4};
  EXPECT_EQ(CountIn(pixels, panelInside, white), area(panelInside)) << "the white panel";

  // The confirmation over the view, then the status page of the returned
  // receiver mid-progress (its reports as the device manager posts them).
  size_t before = Mark();
  ASSERT_TRUE(zephtest::ClickControl(GetDlgItem(panel, 1041)));
  ASSERT_TRUE(WaitPage(188, before)) << List(Entered(before));
  ASSERT_TRUE(PumpUntil([&] { return (sheet_ = SheetAt(kNextButton)) != nullptr; }));
  const RECT title = InSheet(sheet_, PageItem(1012)), versions = InSheet(sheet_, PageItem(1055));
  EXPECT_TRUE(ShotWhen(sheet_, L"advanced_confirm", pixels,
                       [&](auto& p) { return InkHeight(p, title) >= 14 && InkHeight(p, versions) >= 30; }))
      << InkHeight(pixels, title) << " " << InkHeight(pixels, versions);
  // Update: the status page, the answers of the receiver's boot loader
  // (which reports the progress) held mid-way.
  before = Mark();
  Press(kBackButton);
  ASSERT_TRUE(WaitPage(186, before)) << List(Entered(before));
  const HWND status = PageWindow();
  auto progress = [&] {
    int last = -1;
    for (size_t i = before; i < g_peer.size(); ++i)
      if (g_peer[i].message == 0x8810) last = static_cast<int>(g_peer[i].w);
    return last;
  };
  ASSERT_TRUE(PumpUntil([&] { return progress() >= 20; }));
  ASSERT_TRUE(world_->Do("hold qjdfu").ok);
  Fence();
  const int at = progress();
  const RECT bar = InSheet(sheet_, GetDlgItem(status, 1050)), line = InSheet(sheet_, GetDlgItem(status, 0xFFFF));
  const LONG width = bar.right - bar.left;
  const auto filled = [](COLORREF c) { return GetBValue(c) > GetRValue(c) + 40; };
  const RECT left{bar.left + 3, bar.top + 3, bar.left + width * (at - 10) / 100, bar.bottom - 3};
  const RECT right{bar.left + width * std::min(at + 10, 100) / 100, bar.top + 3, bar.right - 3, bar.bottom - 3};
  EXPECT_TRUE(ShotWhen(sheet_, L"advanced_status", pixels, [&](auto& p) {
    return CountIn(p, left, filled) > area(left) / 2 && (right.left >= right.right || CountIn(p, right, filled) == 0) &&
           InkHeight(p, line) >= 6;
  })) << at << ": " << CountIn(pixels, left, filled) << " " << CountIn(pixels, right, filled) << " "
      << InkHeight(pixels, line);
  ASSERT_TRUE(world_->Do("release qjdfu").ok);
  ASSERT_TRUE(WaitPage(190, before)) << List(Entered(before));
  before = Mark();
  Press(kNextButton, kFinishButton);
  ASSERT_TRUE(WaitPeer(kEntered, kAdvancedPage, before));
}

}  // namespace
