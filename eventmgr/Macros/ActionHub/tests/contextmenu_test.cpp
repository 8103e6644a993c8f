// The user's context menu: its entries as stored, the pop-up menu chosen
// with the keys, the list window of the mode "TENFOOT" with the media
// plug-in's players, and its panel with the entry dialog, answered from a
// second thread as a user would. Programs start at the marker, web
// addresses at the test's URL scheme.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ActionHost.h"
#include "ActionHubModule.h"
#include "ContextMenu.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "HubTestPlugin.h"
#include "Marker.h"
#include "ProcAddress.h"
#include "TestSupport.h"

using zephtest::MarkerRun;

namespace {

class ContextMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orn::SetModuleInstance(GetModuleHandleW(nullptr));
    orn::GetXMLParser()->SetCustomizationFile((zephtest::TestDir() + L"Macros\\ActionHub.xml").c_str(), nullptr);
    macro_ = orn::CHandlerContextMenu::Create();
    handler_ = dynamic_cast<orn::CHandlerContextMenu*>(macro_);
    ASSERT_TRUE(handler_);
    handler_->SetContext(&host_, nullptr);
  }
  void TearDown() override {
    if (macro_) macro_->Release();
  }
  void Load(const std::wstring& details, const wchar_t* type = L"", const wchar_t* font = L"") {
    handler_->SetParam(L"MenuDetails", details.c_str());
    handler_->SetParam(L"MenuType", type);
    handler_->SetParam(L"MenuFontHeight", font);
    handler_->OnParamsLoaded();
  }
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (const auto& entry : handler_->Entries()) names.push_back(entry->name.c_str());
    return names;
  }
  static std::wstring Marker(const wchar_t* argument) { return L"\"" + MarkerRun::Program() + L"\" " + argument; }

  zephhost::FakeEventMgr host_{zephtest::TestDir()};
  orn::IMacro* macro_ = nullptr;
  orn::CHandlerContextMenu* handler_ = nullptr;
};

TEST_F(ContextMenuTest, EntriesAsStoredAndWrittenBack) {
  const std::wstring details = L"0 | Notepad | " + Marker(L"notes") + L" | 1 | Search | zephtest://q | ";
  Load(details);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Notepad", L"Search"}));
  EXPECT_EQ(handler_->Entries()[1]->kind, 1);
  handler_->OnParamsSaving();
  CStdStr<wchar_t> saved;
  handler_->GetParam(L"MenuDetails", saved);
  EXPECT_EQ(std::wstring(saved.c_str()), details);

  struct Case {
    std::wstring text;
    std::vector<std::wstring> names;
  };
  const Case cases[] = {
      // An entry with a blank name or location is skipped; the later ones
      // stay.
      {L"0 | A | a.exe | 1 |  | b | 0 | C | c.exe | ", {L"A", L"C"}},
      {L"0 | A |    | 0 | C | c.exe | ", {L"C"}},
      {L"0 | A | a.exe | 2 | Other | x | ", {L"A", L"Other"}},   // another kind is kept
      {L"  0|A  |  a.exe|||1|B|b|", {L"A", L"B"}},               // runs of separators, blanks
      {L"", {}},
      {L"x | A | a.exe | ", {L"A"}},                             // no number: kind 0
  };
  for (const Case& c : cases) {
    Load(c.text);
    EXPECT_EQ(Names(), c.names) << zephtest::Narrow(c.text);
  }
  std::wstring hundred;
  for (int i = 0; i < 100; ++i) hundred += L"0 | E" + std::to_wstring(i) + L" | e.exe | ";
  Load(hundred);
  EXPECT_EQ(handler_->Entries().size(), 99u) << "the 100th entry is refused";
  EXPECT_EQ(handler_->AddEntry(L"more", L"m.exe", 0, nullptr), 0);
}

// The pop-up menu at the pointer, answered with the keys from a second
// thread: its items and identifiers, then the second item chosen.
TEST_F(ContextMenuTest, ThePopUpMenuRunsTheChosenEntry) {
  zephtest::MarkerUrlScheme scheme(L"zephtest");
  ASSERT_TRUE(scheme.Ok());
  Load(L"0 | Notepad | " + Marker(L"notes") + L" | 1 | Search | zephtest://q | 2 | Other | x | ");
  struct Item {
    UINT id;
    std::wstring text;
  };
  for (const int choose : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "item " << choose);
    std::vector<Item> items;
    std::atomic<bool> answered{false};
    std::thread user([&] {
      HWND menuWindow = nullptr;
      zephtest::WaitFor([&] {
        menuWindow = FindWindowW(L"#32768", nullptr);
        return menuWindow && IsWindowVisible(menuWindow);
      });
      if (!menuWindow) return;
      HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[64] = {};
        GetMenuStringW(menu, i, text, 64, MF_BYPOSITION);
        items.push_back({GetMenuItemID(menu, i), text});
      }
      // Down until the wanted item is lit, then Enter.
      for (int tries = 0; tries < 8 && !(GetMenuState(menu, choose, MF_BYPOSITION) & MF_HILITE); ++tries) {
        zephtest::KeyDown(VK_DOWN);
        zephtest::KeyUp(VK_DOWN);
        zephtest::WaitFor([&] { return (GetMenuState(menu, choose, MF_BYPOSITION) & MF_HILITE) != 0; }, 1000);
      }
      zephtest::KeyDown(VK_RETURN);
      zephtest::KeyUp(VK_RETURN);
      answered = true;
    });
    MarkerRun marker;
    EXPECT_EQ(handler_->Go(L"", nullptr), 1);
    user.join();
    ASSERT_TRUE(answered);
    ASSERT_EQ(items.size(), 3u);
    for (UINT i = 0; i < 3; ++i) EXPECT_EQ(items[i].id, 32000 + i);
    EXPECT_EQ(items[0].text, L"Notepad");
    EXPECT_EQ(items[2].text, L"Other") << "another kind is shown";
    zephtest::PumpMessages();
    ASSERT_TRUE(marker.Wait());
    const std::wstring commandLine = marker.GetW("cmdline");
    EXPECT_NE(commandLine.find(choose == 1 ? L"zephtest://q" : L"notes"), std::wstring::npos)
        << zephtest::Narrow(commandLine);
  }
}

// "TENFOOT": the media plug-in's player gets an entry in upper case, and
// loses it when it is gone; the list window opens near the pointer, one
// line per entry, and a second press runs the entry under the pointer.
TEST_F(ContextMenuTest, TheListWindowAndTheMediaPlayersEntries) {
  ASSERT_TRUE(host_.LoadMacroDll(L"hubtest_plugin"));
  auto players = BindExport<HubTestMediaPlayersFn>(GetModuleHandleW(L"hubtest_plugin.dll"), "HubTest_MediaPlayers")();
  const std::wstring player = zephtest::TestDir() + L"Player\\wmplayer.exe";
  *players = {{player, L"Media Player"}};
  const std::wstring details = L"0 | Notes | " + Marker(L"tenfoot") + L" | ";
  Load(details, L"TENFOOT", L"24");
  ASSERT_EQ(Names(), (std::vector<std::wstring>{L"Notes", L"Media Player"}));
  std::wstring upper = player;
  for (auto& c : upper) c = static_cast<wchar_t>(towupper(c));
  EXPECT_EQ(std::wstring(handler_->Entries()[1]->target.c_str()), upper);
  EXPECT_EQ(handler_->FontHeight(), 24);

  SetCursorPos(300, 300);
  EXPECT_EQ(handler_->Go(L"", nullptr), 1);
  orn::CMenuListDlg* list = handler_->ListDialog();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return IsWindowVisible(list->m_hWnd) != FALSE; }));
  EXPECT_EQ(list->List().GetCount(), 2);
  RECT placed = zephtest::WindowRect(list->m_hWnd);
  POINT pointer{};
  GetCursorPos(&pointer);
  EXPECT_TRUE(PtInRect(&placed, pointer)) << "the pointer on its first line";
  // The pointer stays on the first line: the second press runs it.
  MarkerRun marker;
  EXPECT_EQ(handler_->Go(L"", nullptr), 1);
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.GetW("cmdline").find(L"tenfoot"), std::wstring::npos);
  EXPECT_TRUE(zephtest::PumpUntil([&] { return handler_->ListDialog() == nullptr; }));

  // Another window taking the focus closes the list unrun.
  EXPECT_EQ(handler_->Go(L"", nullptr), 1);
  ASSERT_NE(handler_->ListDialog(), nullptr);
  zephtest::GuiApp other;
  ASSERT_TRUE(other.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(other.Activate());
  EXPECT_TRUE(zephtest::PumpUntil([&] { return handler_->ListDialog() == nullptr; }));

  // The player gone: its entry goes at the next load.
  players->clear();
  Load(details + L"0 | Media Player | " + upper + L" | ", L"TENFOOT");
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Notes"}));
}

// ---------------------------------------------------------------------------
// The panel and the entry dialog, answered from a second thread.
class PanelOwnerWindow {
 public:
  PanelOwnerWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZephMenuPanelOwner";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"panel owner", WS_POPUP | WS_VISIBLE, 50, 50, 400, 300, nullptr,
                              nullptr, wc.hInstance, nullptr);
    wnd_.Attach(window_);
  }
  ~PanelOwnerWindow() {
    wnd_.Detach();
    DestroyWindow(window_);
  }
  CWnd* Get() { return &wnd_; }

 private:
  HWND window_;
  CWnd wnd_;
};

// What the user does in the entry dialog: pick the kind, type the texts
// and press OK (or Cancel); a warning box on the way is answered with OK
// and its text kept.
struct EntryAnswer {
  int kind = 0;
  std::wstring name, location;
  bool cancel = false;
  bool box = false;  // a message box follows OK
};

class EntryUser {
 public:
  EntryUser(DWORD thread, std::vector<EntryAnswer> answers) {
    worker_ = std::thread([this, thread, answers] {
      for (const EntryAnswer& answer : answers) {
        HWND dialog = nullptr;
        zephtest::WaitFor([&] { return (dialog = Find(thread, L"Menu Item")) != nullptr; });
        if (!dialog) return;
        HWND kinds = GetDlgItem(dialog, 15022);
        SendMessageW(kinds, CB_SETCURSEL, answer.kind, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(15022, CBN_SELCHANGE), reinterpret_cast<LPARAM>(kinds));
        Type(dialog, 15026, answer.location);
        if (!answer.name.empty() || answer.location.empty()) Type(dialog, 15023, answer.name);
        wchar_t name[MAX_PATH] = {};
        GetDlgItemTextW(dialog, 15023, name, MAX_PATH);
        names_.push_back(name);
        zephtest::ClickDlgItem(dialog, answer.cancel ? IDCANCEL : IDOK);
        if (!answer.box) continue;
        HWND box = nullptr;
        zephtest::WaitFor([&] { return (box = FindBox(thread)) != nullptr; });
        wchar_t text[256] = {};
        if (box) GetDlgItemTextW(box, 0xFFFF, text, 256);
        boxes_.push_back(text);
        if (box) zephtest::ClickDlgItem(box, IDOK);
      }
    });
  }
  ~EntryUser() { Join(); }
  void Join() {
    if (worker_.joinable()) worker_.join();
  }
  // The name field as the user left it, per answer.
  const std::vector<std::wstring>& Names() const { return names_; }
  // The texts of the message boxes answered.
  const std::vector<std::wstring>& Boxes() const { return boxes_; }

  // Types into an edit as with the focus: the edit shows its whole text,
  // takes the new one, and hands it on as it loses the focus.
  static void Type(HWND dialog, int id, const std::wstring& text) {
    HWND edit = GetDlgItem(dialog, id);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_SETFOCUS), reinterpret_cast<LPARAM>(edit));
    SetWindowTextW(edit, text.c_str());
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
  }

  // A visible message box of the thread (a dialog other than the entry's).
  static HWND FindBox(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(thread, [](HWND w, LPARAM p) -> BOOL {
      wchar_t cls[16] = {}, text[64] = {};
      GetClassNameW(w, cls, 16);
      GetWindowTextW(w, text, 64);
      if (IsWindowVisible(w) && wcscmp(cls, L"#32770") == 0 && wcscmp(text, L"Menu Item") != 0 &&
          GetDlgItem(w, 0xFFFF)) {
        *reinterpret_cast<HWND*>(p) = w;
        return FALSE;
      }
      return TRUE;
    }, reinterpret_cast<LPARAM>(&found));
    return found;
  }

  static HWND Find(DWORD thread, const wchar_t* title) {
    struct Search {
      const wchar_t* title;
      HWND found;
    } search{title, nullptr};
    EnumThreadWindows(thread, [](HWND w, LPARAM p) -> BOOL {
      auto* s = reinterpret_cast<Search*>(p);
      wchar_t text[64] = {};
      GetWindowTextW(w, text, 64);
      if (IsWindowVisible(w) && wcscmp(text, s->title) == 0) {
        s->found = w;
        return FALSE;
      }
      return TRUE;
    }, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

 private:
  std::thread worker_;
  std::vector<std::wstring> names_, boxes_;
};

class ContextMenuPanelTest : public ContextMenuTest {
 protected:
  HWND Panel() const { return handler_->GetConfigWindow()->m_hWnd; }
  HWND Item(int id) const { return GetDlgItem(Panel(), id); }
  std::vector<std::wstring> Lines() const {
    std::vector<std::wstring> lines;
    const int n = static_cast<int>(SendMessageW(Item(15009), LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      wchar_t text[128] = {};
      SendMessageW(Item(15009), LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      lines.push_back(text);
    }
    return lines;
  }
  int Selected() const { return static_cast<int>(SendMessageW(Item(15009), LB_GETCURSEL, 0, 0)); }
  void Click(int id) { SendMessageW(Panel(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id))); }
  void Select(int line) {
    SendMessageW(Item(15009), LB_SETCURSEL, line, 0);
    SendMessageW(Panel(), WM_COMMAND, MAKEWPARAM(15009, LBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(15009)));
  }
  PanelOwnerWindow owner_;
};

TEST_F(ContextMenuPanelTest, AddModifyAndRemoveThroughTheEntryDialog) {
  Load(L"1 | Search | zephtest://q | 0 | Marker | " + MarkerRun::Program() + L" | ");
  ASSERT_GT(handler_->CreateConfigWindow(owner_.Get(), 4, 4), 0);
  wchar_t caption[64] = {};
  GetWindowTextW(Panel(), caption, 64);
  EXPECT_STREQ(caption, L"My menu");
  EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Search", L"Marker"}));
  EXPECT_FALSE(IsWindowEnabled(Item(15013)));
  EXPECT_FALSE(IsWindowEnabled(Item(15016)));

  // A web site with any location: added without a check and selected.
  {
    EntryUser user(GetCurrentThreadId(), {{1, L"Site", L"zephtest://anything"}});
    Click(15012);
  }
  EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Search", L"Marker", L"Site"}));
  EXPECT_EQ(Selected(), 2);
  EXPECT_TRUE(IsWindowEnabled(Item(15016)));

  // A program with arguments is checked as one file name: the message,
  // nothing added.
  {
    const std::wstring location = MarkerRun::Program() + L" -x";
    EntryUser user(GetCurrentThreadId(), {{0, L"Args", location, false, true}});
    Click(15012);
    user.Join();
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0], L"The program " + location + L" cannot be found.");
  }
  EXPECT_EQ(Lines().size(), 3u);

  // A name with "|" is refused with the name warning and the dialog stays
  // open; Cancel then adds nothing.
  {
    EntryUser user(GetCurrentThreadId(), {{1, L"A|B", L"zephtest://bar", false, true}, {1, L"", L"", true}});
    Click(15012);
    user.Join();
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0], L"Enter a name without the character |.");
  }
  EXPECT_EQ(Lines().size(), 3u);
  handler_->OnParamsSaving();
  CStdStr<wchar_t> saved;
  handler_->GetParam(L"MenuDetails", saved);
  EXPECT_EQ(std::wstring(saved.c_str()).find(L"A|B"), std::wstring::npos);

  // The name fills itself from a program's location while it is empty.
  {
    EntryUser user(GetCurrentThreadId(), {{0, L"", MarkerRun::Program()}});
    Click(15012);
    user.Join();
    ASSERT_EQ(user.Names().size(), 1u);
    EXPECT_EQ(user.Names()[0], L"zephmarker");
  }
  EXPECT_EQ(Lines().back(), L"zephmarker");

  // Modify: a web site turned program with a location that does not exist
  // keeps its values.
  Select(0);
  {
    EntryUser user(GetCurrentThreadId(), {{0, L"Search", L"C:\\nowhere\\none.exe", false, true}});
    Click(15016);
    user.Join();
    EXPECT_EQ(user.Boxes().size(), 1u);
  }
  EXPECT_EQ(handler_->Entries()[0]->kind, 1);
  EXPECT_EQ(std::wstring(handler_->Entries()[0]->target.c_str()), L"zephtest://q");
  {
    EntryUser user(GetCurrentThreadId(), {{1, L"Find", L"zephtest://find"}});
    Click(15016);
  }
  EXPECT_EQ(Lines()[0], L"Find");
  EXPECT_EQ(std::wstring(handler_->Entries()[0]->target.c_str()), L"zephtest://find");

  // Remove of the first line: the new first line is selected.
  Select(0);
  Click(15013);
  EXPECT_EQ(Lines()[0], L"Marker");
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(Names()[0], L"Marker");
  EXPECT_EQ(handler_->DestroyConfigWindow(), 1);
}

}  // namespace
