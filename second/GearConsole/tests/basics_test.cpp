// The profile basics page in the frame in-process over the driver layer with
// the debugging module: a simulated gaming mouse of the test installation
// (model 0x1000093), its name and description typed, its colour clicked and
// previewed on a display child of the mouse, its two managers opened, all by
// real input; what Apply writes read in the profile files; the page looked
// at under Xvfb and saved as a picture.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "DialogCloser.h"
#include "PageFunctions.h"
#include "PageSteps.h"
#include "PathMonger.h"
#include "SquareCaptions.h"
#include "WindowPixels.h"

namespace {

using namespace gctest;
using gctest::PumpUntil;

constexpr ULONG kLedFunction = 0x4000002;
// The buttons whose captions CheckLabelFit must measure as drawn text; both label checks of the
// page, with the basic and with the extended palette, use this one set.
const zephtest::DrawnText kBasicsButtons =
    SquareCaptions({IDC_BASICS_ONBOARD_EDIT, IDC_BASICS_APPS_EDIT, IDC_BASICS_PALETTE, IDC_BASICS_PREVIEW});

// The whole text of a window, whatever its length: the buffer has one character more than the text
// for the null GetWindowTextW writes, and the last resize cuts it off again. A window without text
// gives an empty string.
std::wstring LongText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return text;
}

// Opens "Game" on its basics page before each test and keeps the page and its edits at hand. A
// derived fixture changes the mouse's settings by filling ownSettings first and calling this SetUp
// afterwards.
class BasicsPage : public OnLensa {
 protected:
  void SetUp() override {
    OnLensa::SetUp();
    // An ASSERT that fails in the base's SetUp leaves only that function, so it must be asked for
    // here before the device is used.
    if (HasFatalFailure()) return;
    // Before the device object first reads them.
    if (!ownSettings.empty()) {
      // The fixture's settings are laid over those the device has: a key in both takes the
      // fixture's value, and the others go back as they were read.
      datalib::StringMap own;
      device->independent.GetSettings(own);
      for (const auto& [key, value] : ownSettings) own[key] = value;
      device->independent.SetSettings(own);
    }
    Open(L"Game", Frame().GetPageName(kProfileBasicsPage));
    // The cast gives null if the page under this index is of another class, and the test then ends
    // here and not at its first use of the page.
    page = dynamic_cast<CTarvProfileBasics*>(Page(kProfileBasicsPage));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(Frame().Splitter().GetCurrentViewId(), Frame().GetPageViewId(kProfileBasicsPage));
    window = page->GetSafeHwnd();
    nameEdit = GetDlgItem(window, IDC_BASICS_NAME);
    description = GetDlgItem(window, IDC_BASICS_DESCRIPTION);
  }
  // The edit's whole text replaced by typing, as a user does it.
  void TypeInto(HWND edit, const std::wstring& text) {
    ASSERT_TRUE(ClickControl(edit));
    // Keys go to the window with the focus, so none is sent before the edit has it. End and then
    // Shift+Home select the text backwards, and the first character typed replaces the selection.
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit; }));
    PressKey(VK_END);
    PressChord({VK_SHIFT, VK_HOME});
    TypeText(text);
  }
  // Leaving the name edit: the description clicked.
  void LeaveName() {
    ASSERT_TRUE(ClickControl(description));
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == description; }));
  }
  static std::vector<std::wstring> ProfileBox() {
    std::vector<std::wstring> entries;
    TarvLeftPane* pane = Frame().LeftPane();
    for (int i = 0; i < pane->GetProfileCount(); ++i) entries.push_back(pane->EntryText(i));
    return entries;
  }
  // The combo box gives only the index of its selection; the text comes from the pane, so both
  // must hold the entries in the same order.
  static std::wstring SelectedInBox() {
    HWND box = Frame().LeftPane()->ProfileBox();
    return Frame().LeftPane()->EntryText(static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0)));
  }
  // Each segment stands in brackets so that a search matches a whole one: "[ Travel]" is found
  // only where a segment is exactly " Travel", with its leading space, and not inside a longer
  // name.
  static std::wstring Breadcrumb() {
    std::wstring path;
    for (const PathSegment& s : Frame().NavigationBar().Breadcrumb().Segments()) path += L"[" + s.text + L"]";
    return path;
  }
  // True if an entry of the history has the profile's name as the third part of its path. Entries
  // of fewer than three parts are passed over, and the comparison minds the letters' case.
  static bool HistoryHolds(const std::wstring& profile) {
    for (const std::wstring& entry : Frame().History().Entries()) {
      std::vector<std::wstring> texts;
      CPathMonger::ParsePath(entry, texts);
      if (texts.size() > 2 && texts[2] == profile) return true;
    }
    return false;
  }
  // The folder of this mouse's profile files, by model and serial number. It ends in "profiles\",
  // and the rename test counts on these nine characters to get from it to the folder above.
  std::wstring ProfilesFolder() const {
    return datalib::GetUserDevicesFolder() + L"PointingDevice\\1000093\\" +
           std::wstring(device->QuerySerialNumber().c_str()) + L"\\profiles\\";
  }
  // The page loaded over a colour of the current profile.
  void LoadColour(COLORREF colour) {
    // The colour is put into the profile without the page knowing, so the page has to load again
    // to show it. The palette test relies on this leaving the profile unmodified.
    SetTexts({{L"ProfileColor", CMainFrame::FormatColor(colour)}});
    page->LoadSettings();
  }
  // The middle of a cell in the grid's own coordinates, as a click on the grid takes it: a cell
  // from 10 to 30 is clicked at 20.
  static POINT CellCentre(const CColorGrid& grid, int cell) {
    const RECT r = grid.Cell(cell).rect;
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The index of the first cell with exactly this colour, or -1 if the palette has none.
  static int CellOf(const CColorGrid& grid, COLORREF colour) {
    for (int i = 0; i < grid.CellCount(); ++i)
      if (grid.Cell(i).colour == colour) return i;
    return -1;
  }
  // IsWindowVisible also asks the parents, so a control counts as shown only while the page itself
  // is on view. An id the page does not have counts as hidden.
  bool Shown(int id) const { return IsWindowVisible(GetDlgItem(window, id)) != FALSE; }

  // Read once, in SetUp; whatever is put in later has no effect on the page.
  datalib::StringMap ownSettings;
  CTarvProfileBasics* page = nullptr;
  HWND window = nullptr, nameEdit = nullptr, description = nullptr;
};

TEST_F(BasicsPage, ShowsTheProfileAndItsStatus) {
  // The slot is changed in the profile itself, so the status follows only after LoadSettings.
  device->FindProfile(L"Game")->SetSlotIndex(2);
  page->LoadSettings();
  EXPECT_EQ(TextOf(window), L"Profile Basics");
  EXPECT_EQ(TextOf(nameEdit), L"Game");
  EXPECT_EQ(LongText(description), Profile().GetDescription());
  EXPECT_EQ(TextOf(GetDlgItem(window, IDC_BASICS_STATUS)), L"Stored at LED position 2");
  EXPECT_EQ(LongText(GetDlgItem(window, IDC_BASICS_APPS)), page->GetCurrentApplicationsText());
  EXPECT_FALSE(GetWindowLongW(nameEdit, GWL_STYLE) & ES_READONLY);
  for (int id : {IDC_BASICS_ONBOARD_EDIT, IDC_BASICS_APPS_EDIT, IDC_BASICS_PREVIEW, IDC_BASICS_LED_CAPTION})
    EXPECT_TRUE(Shown(id)) << id;
  EXPECT_FALSE(Shown(IDC_BASICS_PALETTE)) << "no \"ShowMoreColorChoices\"";
  EXPECT_EQ(SendMessageW(nameEdit, EM_GETLIMITTEXT, 0, 0), 60);
  // No slot, zero and a number too high all read as not stored; only a slot within the range, such
  // as 2 above, is named as a position.
  for (int slot : {-1, 0, 6}) {
    device->FindProfile(L"Game")->SetSlotIndex(slot);
    page->LoadSettings();
    EXPECT_EQ(TextOf(GetDlgItem(window, IDC_BASICS_STATUS)), L"Not stored on the mouse") << slot;
  }
  EXPECT_FALSE(Profile().modified) << "a load changes nothing";

  // "General" cannot be renamed: a key typed there changes nothing.
  Open(L"General", Frame().GetPageName(kProfileBasicsPage));
  ASSERT_EQ(TextOf(nameEdit), L"General");
  EXPECT_TRUE(GetWindowLongW(nameEdit, GWL_STYLE) & ES_READONLY);
  ASSERT_TRUE(ClickControl(nameEdit));
  TypeText(L"x");
  TypeInto(description, L"Everyday");
  // Input is handled in the order it was sent: once the description has reached the profile, the
  // "x" typed before it has been dealt with too, and the name can be checked without a wait of its
  // own.
  ASSERT_TRUE(PumpUntil([&] { return Profile().GetDescription() == L"Everyday"; }));
  EXPECT_EQ(TextOf(nameEdit), L"General");
  EXPECT_EQ(Profile().GetName(), L"General");
  EXPECT_TRUE(Profile().modified);

  // The page as the user sees it.
  Open(L"Game", Frame().GetPageName(kProfileBasicsPage));
  LoadColour(RGB(0, 140, 255));
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // The pixels are read from the screen, so painting must be over first: GetUpdateRect gives FALSE
  // once nothing of the page is left to paint.
  PumpUntil([&] { return !GetUpdateRect(window, nullptr, FALSE); });
  const WindowPixels pixels(window, WindowPixels::FromScreen{});
  pixels.Save(Beside(L"gearconsole_basics_page.ppm"));
  CheckLabelFit(window, "basics page", {.drawn = kBasicsButtons});
  RECT grid{};
  GetWindowRect(page->BasicGrid().GetSafeHwnd(), &grid);
  // GetWindowRect gives screen coordinates; the picture is of the page, so both corners are mapped
  // into the page.
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&grid), 2);
  EXPECT_GT(pixels.Count(RGB(0, 140, 255), grid).first, 500) << "the cell and the preview swatch";
}

TEST_F(BasicsPage, ATypedNameRenamesTheProfileEverywhere) {
  ASSERT_EQ(ProfileBox(), (std::vector<std::wstring>{L"Game", L"General", L"Work"}));
  // A comma and a colon cannot be typed.
  TypeInto(nameEdit, L"Tr,av:el");
  ASSERT_TRUE(PumpUntil([&] { return TextOf(nameEdit) == L"Travel"; }));
  EXPECT_EQ(Profile().GetName(), L"Travel");
  EXPECT_EQ(Frame().GetCurrentProfileName(), L"Travel");
  EXPECT_TRUE(Profile().modified);
  // The new name moves the entry: "Game" stood before "General", "Travel" comes between "General"
  // and "Work".
  EXPECT_EQ(ProfileBox(), (std::vector<std::wstring>{L"General", L"Travel", L"Work"})) << "kept in order";
  EXPECT_EQ(SelectedInBox(), L"Travel");
  EXPECT_NE(Breadcrumb().find(L"[ Travel]"), std::wstring::npos) << Narrow(Breadcrumb());
  EXPECT_TRUE(HistoryHolds(L"Game")) << "the history follows when the edit is left";
  LeaveName();
  EXPECT_TRUE(HistoryHolds(L"Travel"));
  EXPECT_FALSE(HistoryHolds(L"Game"));
  EXPECT_EQ(page->LoadedName(), L"Travel");

  // Only the letters' case changed: no rename, and nothing said on leaving.
  ASSERT_TRUE(ClickControl(nameEdit));
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == nameEdit; }));
  // Home and Shift+Right select the first letter alone, so the typed "t" turns "Travel" into
  // "travel" and leaves the rest.
  PressKey(VK_HOME);
  PressChord({VK_SHIFT, VK_RIGHT});
  TypeText(L"t");
  ASSERT_TRUE(PumpUntil([&] { return TextOf(nameEdit) == L"travel"; }));
  // A message box would take the focus, and the wait for the description in here would fail; so
  // this also checks that nothing is said.
  LeaveName();
  EXPECT_EQ(Profile().GetName(), L"Travel");
  EXPECT_EQ(ProfileBox(), (std::vector<std::wstring>{L"General", L"Travel", L"Work"}));

  // 61 characters stop at 60.
  const std::wstring longName(61, L'n');
  TypeInto(nameEdit, longName);
  ASSERT_TRUE(PumpUntil([&] { return TextOf(nameEdit) == longName.substr(0, 60); }));
  LeaveName();
  EXPECT_EQ(Profile().GetName(), longName.substr(0, 60));
  // A short name again, for the file that Apply writes below.
  TypeInto(nameEdit, L"Travel");
  ASSERT_TRUE(PumpUntil([&] { return Profile().GetName() == L"Travel"; }));
  LeaveName();

  // Apply writes the profile under its new name.
  const std::wstring folder = ProfilesFolder();
  ASSERT_TRUE(Frame().OnApply());
  EXPECT_TRUE(IsExistingFile(folder + L"Travel.xml"));
  EXPECT_FALSE(IsExistingFile(folder + L"Game.xml"));
  // Without its last nine characters, "profiles\", the path is the mouse's own folder, where the
  // map lies beside the profiles' folder.
  const std::string map = ReadFileBytes(folder.substr(0, folder.size() - 9) + L"profilemap.xml");
  EXPECT_NE(map.find("Name=\"Travel\""), std::string::npos) << map;
  EXPECT_EQ(Profile().GetName(), L"Travel");
  EXPECT_FALSE(Profile().modified);
}

TEST_F(BasicsPage, AnotherProfilesNameIsRefusedAndTheOldOneComesBack) {
  gctest::Broadcasts none;
  TypeInto(nameEdit, L"Work");
  ASSERT_TRUE(PumpUntil([&] { return TextOf(nameEdit) == L"Work"; }));
  // Each key renames the profile while the name is free: "W", "Wo" and "Wor" are taken, but "Work"
  // belongs to another profile, so the fourth key leaves "Wor" in place.
  EXPECT_EQ(Profile().GetName(), L"Wor") << "taken while it was free";
  {
    // The closer has to be waiting before the click: the box is modal on this thread, which gets
    // no further until somebody answers it.
    DialogCloser box(GetCurrentThreadId(), IDOK);
    // LeaveName would not do here, as it waits for the focus to stay with the description, while
    // the refusal sends it back to the name. What returns is "Game", the name from before the
    // typing, and not the "Wor" taken on the way.
    ASSERT_TRUE(ClickControl(description));
    ASSERT_TRUE(PumpUntil([&] { return TextOf(nameEdit) == L"Game"; }));
    // The box's text and title are read only after the closer has finished.
    ASSERT_TRUE(box.Join());
    EXPECT_EQ(box.Text(), L"Another profile is named Work already.");
    EXPECT_EQ(box.Title(), L"Tarvello Velmaris");
  }
  EXPECT_EQ(Profile().GetName(), L"Game");
  EXPECT_EQ(Frame().GetCurrentProfileName(), L"Game");
  EXPECT_EQ(ProfileBox(), (std::vector<std::wstring>{L"Game", L"General", L"Work"}));
  EXPECT_EQ(SelectedInBox(), L"Game");
  EXPECT_NE(Breadcrumb().find(L"[ Game]"), std::wstring::npos) << Narrow(Breadcrumb());
  EXPECT_TRUE(HistoryHolds(L"Game"));
  EXPECT_TRUE(PumpUntil([&] { return GetFocus() == nameEdit; })) << "back to the name";
  EXPECT_EQ(device->FindProfile(L"Work")->GetName(), L"Work");
}

TEST_F(BasicsPage, TheColourSelectsTheNearestCellOfAPalette) {
  // The distances decide: 149 is one step from the basic 148 and one from the extended 150, and
  // the tie goes to the basic palette; 151 is three steps from 148 but one from 150, so the
  // extended palette wins.
  const struct {
    COLORREF colour;
    bool extended;
    COLORREF selected;
  } rows[] = {
      {RGB(255, 0, 0), false, RGB(255, 0, 0)},         // in both: the basic palette's
      {RGB(255, 140, 0), true, RGB(255, 140, 0)},      // only in the extended one
      {RGB(255, 149, 0), false, RGB(255, 148, 0)},     // as near in both: the basic palette
      {RGB(255, 151, 0), true, RGB(255, 150, 0)},      // strictly nearer in the extended one
      {RGB(200, 255, 100), false, RGB(175, 255, 0)},   // in neither, nearer in the basic one
      {RGB(128, 128, 255), true, RGB(0, 128, 255)},    // in neither, nearer in the extended one
  };
  for (const auto& r : rows) {
    LoadColour(r.colour);
    const std::string what = Narrow(CMainFrame::FormatColor(r.colour));
    EXPECT_EQ(page->ExtendedShown(), r.extended) << what;
    EXPECT_EQ(Shown(IDC_BASICS_MORE_COLORS), r.extended) << what;
    EXPECT_EQ(Shown(IDC_BASICS_BASIC_COLORS), !r.extended) << what;
    // The load alone may bring up the extended palette; that does not need the button, which
    // depends on a setting this mouse lacks.
    EXPECT_FALSE(Shown(IDC_BASICS_PALETTE)) << what << ": the button stays hidden";
    const CColorGrid& grid = r.extended ? page->ExtendedGrid() : page->BasicGrid();
    // With nothing selected the index is -1, which must not reach Cell below.
    ASSERT_GE(grid.SelectedIndex(), 0) << what;
    EXPECT_EQ(grid.Cell(grid.SelectedIndex()).colour, r.selected) << what;
    EXPECT_FALSE(Profile().modified) << what;
  }
  // A cell clicked is the profile's colour.
  LoadColour(RGB(255, 0, 0));
  // The red just loaded is a colour of the basic palette, so its grid is the one on view and can
  // take the click.
  CColorGrid& basic = page->BasicGrid();
  const int cell = CellOf(basic, RGB(0, 255, 170));
  ASSERT_GE(cell, 0);
  ASSERT_TRUE(ClickControl(basic.GetSafeHwnd(), {.at = CellCentre(basic, cell)}));
  ASSERT_TRUE(PumpUntil([&] { return TextSetting(L"ProfileColor") == L"RGB(0, 255, 170)"; }));
  EXPECT_TRUE(Profile().modified);
}

// The same page for a mouse whose settings offer the button that switches the palettes.
class MoreColours : public BasicsPage {
 protected:
  void SetUp() override {
    // Set before the base's SetUp, which hands the settings to the device and then opens the page.
    ownSettings = {{L"ShowMoreColorChoices", L"1"}};
    BasicsPage::SetUp();
  }
};

TEST_F(MoreColours, ThePaletteButtonSwitchesWithTheColourKept) {
  // Red is in both palettes, so the switch can keep it selected.
  LoadColour(RGB(255, 0, 0));
  ASSERT_TRUE(Shown(IDC_BASICS_PALETTE));
  HWND palette = GetDlgItem(window, IDC_BASICS_PALETTE);
  EXPECT_EQ(TextOf(palette), L"More Choices");
  ASSERT_TRUE(ClickControl(palette));
  ASSERT_TRUE(PumpUntil([&] { return page->ExtendedShown(); }));
  EXPECT_EQ(TextOf(palette), L"Fewer Choices");
  EXPECT_TRUE(Shown(IDC_BASICS_MORE_COLORS));
  EXPECT_FALSE(Shown(IDC_BASICS_BASIC_COLORS));
  CColorGrid& extended = page->ExtendedGrid();
  EXPECT_EQ(extended.SelectedIndex(), CellOf(extended, RGB(255, 0, 0))) << "the same colour";
  // A colour of the extended palette only: back in the basic one no cell
  // holds it.
  const int cell = CellOf(extended, RGB(255, 140, 0));
  ASSERT_TRUE(ClickControl(extended.GetSafeHwnd(), {.at = CellCentre(extended, cell)}));
  ASSERT_TRUE(PumpUntil([&] { return TextSetting(L"ProfileColor") == L"RGB(255, 140, 0)"; }));
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpUntil([&] { return !GetUpdateRect(window, nullptr, FALSE); });
  WindowPixels(window, WindowPixels::FromScreen{}).Save(Beside(L"gearconsole_basics_extended.ppm"));
  CheckLabelFit(window, "basics page, extended palette", {.drawn = kBasicsButtons});
  ASSERT_TRUE(ClickControl(palette));
  ASSERT_TRUE(PumpUntil([&] { return !page->ExtendedShown(); }));
  EXPECT_EQ(TextOf(palette), L"More Choices");
  EXPECT_TRUE(Shown(IDC_BASICS_BASIC_COLORS));
  // The button keeps the profile's colour and does not look for the nearest cell, as a load does:
  // a load of this colour would show the extended palette.
  EXPECT_EQ(page->BasicGrid().SelectedIndex(), -1);
  EXPECT_EQ(TextSetting(L"ProfileColor"), L"RGB(255, 140, 0)");
}

// Both settings are changed together, so the test shows their joint effect and not which of them
// hides which control.
class WithoutLeds : public BasicsPage {
 protected:
  void SetUp() override {
    ownSettings = {{L"SupportsLED", L"0"}, {L"SingleProfile", L"1"}};
    BasicsPage::SetUp();
  }
};

TEST_F(WithoutLeds, HidesTheColoursAndTheOnboardManager) {
  for (int id : {IDC_BASICS_BASIC_COLORS, IDC_BASICS_MORE_COLORS, IDC_BASICS_PALETTE, IDC_BASICS_PREVIEW,
                 IDC_BASICS_LED_CAPTION, IDC_BASICS_ONBOARD_EDIT})
    EXPECT_FALSE(Shown(id)) << id;
  EXPECT_TRUE(Shown(IDC_BASICS_APPS_EDIT));
}

TEST_F(BasicsPage, PreviewTwiceSendsOneRequestAndOneRestore) {
  // The mouse's LEDs, a display child of it.
  zephtest::e2e::SimDevice sim = gctest::Device(4, 0x4000093, "Lensa_leds");
  sim.functions = {kLedFunction};
  sim.events.clear();
  // As a child of the mouse, this device is the one the preview picks, which PreviewDevice
  // confirms below.
  sim.parent = mouse;
  const QD_DUID leds = Debug().Plug(sim);
  ASSERT_NE(leds, QD_INVALID_DUID_VALUE);
  // The preview lasts long enough for two clicks on a busy machine.
  RegValueGuard scale{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris II", L"WaitScalePercent"};
  // The scale stretches the preview's time to four times its length, so the second click surely
  // falls into the first preview; further down, 5 percent makes the last one short.
  ASSERT_TRUE(scale.SetDword(400));
  LoadColour(RGB(0, 95, 255));
  // Listening starts before the first click, so that no restore message is missed.
  gctest::Broadcasts broadcasts;
  const UINT restore = Messages().previewRestore;
  HWND preview = GetDlgItem(window, IDC_BASICS_PREVIEW);
  ASSERT_TRUE(ClickControl(preview));
  ASSERT_TRUE(PumpUntil([&] { return CTarvProfileBasics::PreviewRunning(); }));
  EXPECT_EQ(CTarvProfileBasics::PreviewDevice(), leds);
  ASSERT_TRUE(ClickControl(preview));
  ASSERT_TRUE(PumpUntil([&] { return broadcasts.Count(restore) == 1; }));
  EXPECT_FALSE(CTarvProfileBasics::PreviewRunning());
  ASSERT_NE(broadcasts.Last(restore), nullptr);
  // The restore message carries the id of the mouse, not of the LED device the colour was sent to.
  EXPECT_EQ(static_cast<QD_DUID>(broadcasts.Last(restore)->wParam), device->GetDeviceId());
  EXPECT_EQ(broadcasts.Last(restore)->lParam, 0);
  const std::vector<std::vector<ULONG>> sent = Debug().ControlRecords(leds, kLedFunction);
  ASSERT_EQ(sent.size(), 1u) << "the second press came while the first preview ran";
  // The colour goes out as a COLORREF, red in the lowest byte: RGB(0, 95, 255) is 0xFF5F00.
  EXPECT_EQ(sent[0], (std::vector<ULONG>{16, 6, RGB(0, 95, 255), 0}));
  // Once it has ended, a press previews again.
  ASSERT_TRUE(scale.SetDword(5));
  ASSERT_TRUE(ClickControl(preview));
  ASSERT_TRUE(PumpUntil([&] { return broadcasts.Count(restore) == 2; }));
  // The records add up over the test: one of the first preview and one of this.
  EXPECT_EQ(Debug().ControlRecords(leds, kLedFunction).size(), 2u);
  EXPECT_FALSE(Profile().modified) << "a preview stores nothing";
  Debug().Remove(leds);
}

TEST_F(BasicsPage, TheEditButtonsOpenTheManagers) {
  // With no profile on the mouse, the manager's list of it starts empty: "Game" becomes its only
  // entry and gets slot 1, which the wait in the dialog and the checks after it count on.
  for (CProfileEntryXml& profile : device->profiles) profile.SetSlotIndex(-1);
  page->LoadSettings();
  ASSERT_EQ(TextOf(GetDlgItem(window, IDC_BASICS_STATUS)), L"Not stored on the mouse");
  // Taken here because the dialogs belong to this thread; asked for inside the lambdas, the id
  // would be that of the helper thread.
  const DWORD thread = GetCurrentThreadId();
  // The memory manager: "Game" saved to the mouse, OK.
  {
    bool opened = false;
    // The manager is modal and keeps this thread in its own message loop, so a second thread plays
    // the user. If no dialog comes, it returns and leaves opened false.
    std::thread user([&] {
      HWND dialog = nullptr;
      if (!WaitFor([&] { return (dialog = FindThreadWindow(thread, L"#32770")) != nullptr; })) return;
      opened = TextOf(dialog) == L"Onboard Memory Manager";
      HWND all = GetDlgItem(dialog, IDC_ALL_PROFILES), mouseList = GetDlgItem(dialog, IDC_MOUSE_PROFILES);
      for (int i = 0; i < ListView_GetItemCount(all); ++i)
        if (ItemText(all, i) == L"Game") {
          RECT r{};
          // The message fills a RECT through a pointer, which works from another thread because
          // the dialog is in this same process.
          ListView_GetItemRect(all, i, &r, LVIR_BOUNDS);
          EXPECT_TRUE(ClickControl(all, {.at = POINT{12, (r.top + r.bottom) / 2}}));
        }
      // The button is enabled only in answer to the selection, so the click waits for it.
      WaitFor([&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_SAVE_TO_MOUSE)) != FALSE; });
      EXPECT_TRUE(ClickControl(GetDlgItem(dialog, IDC_SAVE_TO_MOUSE)));
      WaitFor([&] { return ListView_GetItemCount(mouseList) == 1; });
      EXPECT_TRUE(ClickControl(GetDlgItem(dialog, IDOK)));
    });
    ASSERT_TRUE(ClickDlgItem(window, IDC_BASICS_ONBOARD_EDIT));
    // This thread must go on handling messages while the user clicks. It stops once the dialog was
    // seen and both the frame and the thread have none left.
    PumpUntil([&] { return opened && Frame().GetActiveDialog() == nullptr && !FindThreadWindow(thread, L"#32770"); });
    // The helper writes to locals of this block, so it must have ended before they are checked and
    // go out of scope.
    user.join();
    EXPECT_TRUE(opened);
  }
  EXPECT_EQ(Profile().GetSlotIndex(), 1);
  // No LoadSettings here: the page has brought its status up to date by itself after OK.
  EXPECT_EQ(TextOf(GetDlgItem(window, IDC_BASICS_STATUS)), L"Stored at LED position 1");
  // The programs' manager, on the current profile; Cancel.
  {
    std::wstring chosen;
    bool opened = false;
    std::thread user([&] {
      HWND dialog = nullptr;
      if (!WaitFor([&] { return (dialog = FindThreadWindow(thread, L"#32770")) != nullptr; })) return;
      opened = TextOf(dialog) == L"Application Detection Manager";
      // Read while the dialog is open, as Cancel destroys the combo box with it.
      chosen = ComboText(GetDlgItem(dialog, IDC_APP_PROFILE));
      EXPECT_TRUE(ClickControl(GetDlgItem(dialog, IDCANCEL)));
    });
    ASSERT_TRUE(ClickDlgItem(window, IDC_BASICS_APPS_EDIT));
    PumpUntil([&] { return opened && Frame().GetActiveDialog() == nullptr && !FindThreadWindow(thread, L"#32770"); });
    user.join();
    EXPECT_TRUE(opened);
    EXPECT_EQ(chosen, L"Game");
  }
}

}  // namespace
