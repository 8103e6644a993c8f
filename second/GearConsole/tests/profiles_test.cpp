// The overview and profile list pages and the onboard memory manager, in the frame in-process over the driver layer with the
// debugging module: a simulated gaming mouse of the test installation
// (model 0x1000093), with or without a battery; its buttons and links
// clicked by real input; the page looked at under Xvfb and saved as a
// picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <thread>

#include "DialogCloser.h"
#include "Marker.h"
#include "RegTree.h"
#include "SquareCaptions.h"
#include "PageFunctions.h"
#include "PageSteps.h"
#include "WindowPixels.h"

namespace {

using namespace gctest;
using gctest::PumpUntil;

// The entries of a section as "label=value" lines.
std::vector<std::wstring> Entries(const CProfileSection& section) {
  // Only label and value survive here. An entry's kind, colour and picture are dropped, so a
  // picture entry has to be checked on the section itself, as the LED entry is below.
  std::vector<std::wstring> out;
  for (const auto& entry : section.entries) out.push_back(entry->label + L"=" + entry->value);
  return out;
}

// Sections are addressed by index throughout these tests: 0 basics, 1 buttons, 2 pointer, 3
// scrolling, and 4 the battery where there is one. A section added in between would shift every
// later check.
TEST_F(OverviewPage, SumsUpTheProfileInFourSectionsWithoutABattery) {
  // The X presets are given out of order, 800,400,1600, so the expected 400, 800, 1600 can only
  // come from sorting. The last argument is the profile's slot, read back below as LED position 3.
  Load({{L"VertScrollSpeed", 8}}, {{L"GameModeResolutionPresetsX", L"800,400,1600"},
                                   {L"GameModeResolutionPresetsY", L"400"},
                                   {L"ReportRate", L"500"},
                                   {L"ProfileColor", L"RGB(10, 200, 30)"}},
       3);
  // Fatal on purpose: the sections are indexed from here on, and a shorter list would be read past
  // its end.
  ASSERT_EQ(page->Sections().size(), 4u);
  std::vector<std::wstring> titles;
  for (const auto& section : page->Sections()) titles.push_back(section->title);
  EXPECT_EQ(titles, (std::vector<std::wstring>{L"Profile Basics", L"Button Assignments", L"Pointer Movement",
                                                L"Scrolling"}));
  const CProfileSection& basics = Section(0);
  ASSERT_EQ(basics.entries.size(), 4u);
  EXPECT_EQ(basics.entries[0]->value, L"Game");
  EXPECT_EQ(basics.entries[1]->value, L"Stored at LED position 3");
  EXPECT_EQ(basics.entries[2]->kind, CProfileEntry::kPicture);
  EXPECT_EQ(basics.entries[2]->colour, RGB(10, 200, 30));
  EXPECT_EQ(basics.entries[2]->pictureWidth, 20) << "LED_hilite_overview.png";
  EXPECT_EQ(basics.entries[3]->label, L"Assigned Programs");
  EXPECT_EQ(basics.entries[3]->kind, CProfileEntry::kWrapped);
  // One entry a button, with its handler's description.
  const CProfileSection& buttons = Section(1);
  ASSERT_EQ(buttons.entries.size(), page->Buttons().size());
  for (size_t i = 0; i < buttons.entries.size(); ++i) {
    EXPECT_EQ(buttons.entries[i]->label, page->Buttons()[i].name);
    EXPECT_EQ(buttons.entries[i]->value, page->Buttons()[i].handler.HelpString());
  }
  const std::vector<std::wstring> pointer = Entries(Section(2));
  ASSERT_EQ(pointer.size(), 5u);
  // Each level is numbered from 1 and followed by three spaces, the last one too, so the trailing
  // blanks belong to the expected text.
  EXPECT_EQ(pointer[0], L"Resolution Levels X=1: 400   2: 800   3: 1600   ");
  EXPECT_EQ(pointer[1], L"Resolution Levels Y=1: 400   ");
  EXPECT_EQ(pointer[4], L"Report Rate=500");
  // Only the vertical speed was loaded. The 5 is what the page shows for a horizontal speed that
  // is not set.
  EXPECT_EQ(Entries(Section(3)), (std::vector<std::wstring>{L"Vertical Speed=8", L"Horizontal Speed=5"}));
  // The slot text, and what a command of the missing battery section does.
  for (int slot : {-1, 6, 0}) {
    // None of -1, 6 and 0 counts as a place on the mouse. The profile is also loaded without
    // settings here, so the ReportRate entry disappears and the pointer section falls from five
    // entries to four.
    Load({}, {}, slot);
    EXPECT_EQ(Section(0).entries[1]->value, L"Not stored on the mouse") << slot;
    EXPECT_EQ(Section(2).entries.size(), 4u) << "no report rate";
  }
  // The commands are sent straight to the page because without a battery section there is no
  // control to click. SendMessageW returns after the handler has run, and the pump then lets
  // through whatever it posted before the view is compared.
  const int shown = Frame().Splitter().GetCurrentViewId();
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_BATTERY, BN_CLICKED), 0);
  MarkerRun help;
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_OVERVIEW_BATTERY_LINK, BN_CLICKED), 0);
  gctest::Pump(true);
  EXPECT_EQ(Frame().Splitter().GetCurrentViewId(), shown);
  // Proving that nothing starts costs the full two seconds whenever the test passes. A shorter
  // wait could end before a wrongly started program had reported itself.
  EXPECT_FALSE(help.Wait(2000)) << "no fifth section, no help";
}

TEST_F(OverviewPage, TheOperatingSystemsDriverShowsOSAndLeavesTheDriverAlone) {
  RegValueGuard type{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  // Tells whether DriverType exists at all; its data is not read. The key stays null when the open
  // fails, so only an opened key is closed.
  auto written = [&] {
    HKEY key = nullptr;
    const bool found = RegOpenKeyExW(HKEY_CURRENT_USER, kZephKey, 0, KEY_READ, &key) == ERROR_SUCCESS &&
                       RegQueryValueExW(key, L"DriverType", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    if (key) RegCloseKey(key);
    return found;
  };
  // The mouse on the system's driver first.
  int x = 0, y = 0;
  // This call comes before the value is deleted, so a DriverType left by it cannot be mistaken for
  // one written by the Load that follows.
  page->GetSpeedXY(x, y, true);
  ASSERT_TRUE(type.Delete());
  // SpeedX is set to 40 along with UseOSDrivers, so the page has a number it could show and must
  // still print OS.
  Load({{L"UseOSDrivers", 1}, {L"SpeedX", 40}}, {});
  std::vector<std::wstring> pointer = Entries(Section(2));
  ASSERT_GE(pointer.size(), 4u);
  EXPECT_EQ(pointer[2], L"Pointer Speed=OS");
  EXPECT_EQ(pointer[3], L"Acceleration=OS");
  EXPECT_FALSE(written()) << "no driver call";
  // This half depends on the first one having left DriverType absent: the same check now has to
  // turn from false to true, and only this Load lies in between.
  Load({{L"SpeedX", 40}, {L"ACCELERATION", 3}}, {});
  pointer = Entries(Section(2));
  ASSERT_GE(pointer.size(), 4u);
  // The expected level is asked from the page itself. This pins the text to GetSpeedLevel, not the
  // conversion of 40 into a level.
  EXPECT_EQ(pointer[2], L"Pointer Speed=" + std::to_wstring(page->GetSpeedLevel(false)));
  EXPECT_EQ(pointer[3], L"Acceleration=3");
  EXPECT_TRUE(written()) << "the program's own driver switched in";
}

TEST_F(OverviewPage, EditButtonsOpenTheirPagesAndHeadingsTheirHelp) {
  Load({}, {});
  EXPECT_GT(page->PageHeight(), 300);
  // Every button: placed right of the values, wide enough for its caption.
  for (const auto& section : page->Sections()) {
    CSquareButton* button = section->editButton.get();
    ASSERT_TRUE(button && IsWindowVisible(button->GetSafeHwnd())) << Narrow(section->title);
    EXPECT_EQ(TextOf(button->GetSafeHwnd()), L"Edit");
    RECT r{};
    GetWindowRect(button->GetSafeHwnd(), &r);
    // Only the first POINT of the rectangle, left and top, is converted to client coordinates.
    // Right and bottom remain screen coordinates and must not be used after this line.
    ScreenToClient(window, reinterpret_cast<POINT*>(&r));
    EXPECT_EQ(r.left, 445);
    ASSERT_TRUE(section->headingLink && IsWindowVisible(section->headingLink->GetSafeHwnd()));
  }
  const struct {
    size_t section;
    int kind;
  } rows[] = {{1, kButtonsPage}, {2, kPointerSpeedPage}, {3, kAdvancedPage}, {0, kProfileBasicsPage}};
  for (const auto& r : rows) {
    // Each click leaves the overview, so it is opened again for every row, and the section is
    // looked up afterwards instead of being kept across the page change.
    Open(L"Game", L"Overview");
    ASSERT_TRUE(ClickControl(Section(r.section).editButton->GetSafeHwnd())) << r.section;
    EXPECT_TRUE(PumpUntil([&] { return Frame().Splitter().GetCurrentViewId() == Frame().GetPageViewId(r.kind); }))
        << r.section;
  }
  Open(L"Game", L"Overview");
  const char* files[] = {"help_basics.htm", "help_buttons.htm", "help_pointer.htm", "help_scrolling.htm"};
  const std::string xml = Narrow(datalib::GetPathSetting(L"XmlFilePath"));
  // The file names stand in section order, so k picks both the heading and the help file it must
  // open.
  for (size_t k = 0; k < 4; ++k) {
    CSectionHyperlink& link = *Section(k).headingLink;
    // The click aims at the middle of the rectangle the link reports, not at the middle of the
    // control, which may be larger than its link text.
    const RECT on = link.LinkRect();
    MarkerRun help;
    ASSERT_TRUE(ClickControl(link.GetSafeHwnd(), {.at = POINT{(on.left + on.right) / 2, (on.top + on.bottom) / 2}}));
    // The marker is polled with a zero wait inside the pump. A blocking wait would stop this
    // thread, which also has to handle the click that starts the help.
    ASSERT_TRUE(PumpUntil([&] { return help.Wait(0); })) << files[k];
    const std::string line = help.Get("cmdline");
    EXPECT_NE(line.find("TarvHelp.exe"), std::string::npos) << line;
    EXPECT_NE(line.find(" \"" + xml + files[k] + "\" \"Tarvello Help\""), std::string::npos) << line;
  }
}

TEST_F(BatteryOverview, TheBatterySectionFollowsTheDriversEvents) {
  Load({}, {});
  ASSERT_EQ(page->Sections().size(), 5u);
  EXPECT_EQ(Section(4).title, L"Battery Settings");
  const std::vector<std::wstring> shown = Entries(Section(4));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], L"Battery Level=" + page->GetBatteryText());
  EXPECT_NE(page->GetBatteryText(), L"unknown");
  EXPECT_EQ(shown[1], L"Power Mode=Power Saver") << "no PowerMode";
  // The old text is kept because the wait below ends on a change. Battery values that gave the
  // same text as before would let that wait run out.
  const std::wstring before = page->GetBatteryText();
  SetBattery(2, 4, 4);
  // Clears whatever is already waiting to be painted, so an update region found after the event
  // can only have been left by what happened since.
  ValidateRect(window, nullptr);
  // Posted rather than sent, so the status message travels through the message loop that PumpUntil
  // runs. Its LPARAM carries the id of the mouse concerned.
  PostMessageW(Frame().GetSafeHwnd(), kDeviceStatusMessage, 1, static_cast<LPARAM>(mouse));
  ASSERT_TRUE(PumpUntil([&] { return Section(4).entries[0]->value != before; }));
  EXPECT_EQ(Section(4).entries[0]->value, page->GetBatteryText());
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE)) << "shown at the next repaint";
  // Mode 9 is no known mode and reads as Normal Gaming, whereas a missing PowerMode reads as Power
  // Saver. The two fallbacks differ and must not be merged.
  for (const auto& [mode, text] : std::vector<std::pair<const wchar_t*, const wchar_t*>>{
           {L"2", L"Normal Gaming"}, {L"3", L"Maximum Gaming"}, {L"9", L"Normal Gaming"}}) {
    Load({}, {{L"PowerMode", mode}});
    EXPECT_EQ(Section(4).entries[1]->value, text) << Narrow(mode);
  }
  // The page as the user sees it: bands, headings, values and the LED.
  Load({{L"VertScrollSpeed", 8}},
       {{L"GameModeResolutionPresetsX", L"400,800"}, {L"ProfileColor", L"RGB(10, 200, 30)"}}, 2);
  // RDW_UPDATENOW paints the page and its children before the call returns. The pixels are taken
  // from the screen next, so a paint still pending would leave old content in the picture.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const WindowPixels pixels(window, WindowPixels::FromScreen{});
  pixels.Save(Beside(L"gearconsole_profiles_overview.ppm"));
  CheckLabelFit(window, "overview");
  // The rectangle limits the count to x 200 to 240 and y 60 to 400, the area where the LED picture
  // is expected. More than 50 pixels must have exactly the profile's colour.
  EXPECT_GT(pixels.Count(RGB(10, 200, 30), RECT{200, 60, 240, 400}).first, 50) << "the LED's colour";
}

// ---------------------------------------------------------------------------
// The profile list page.

// The environment variable for the programs this process starts, put back
// at the end.
class EnvironmentGuard {
 public:
  // A null value removes the variable, so a program started meanwhile does not see it at all. The
  // guard has to exist before the click that starts the program, since a process gets its
  // environment when it is created.
  EnvironmentGuard(const wchar_t* name, const wchar_t* value) : name_(name) {
    wchar_t kept[256] = {};
    // The call returns 0 for a variable that is not set. The destructor then removes it again
    // instead of leaving an empty one behind.
    had_ = GetEnvironmentVariableW(name, kept, 256) != 0;
    kept_ = kept;
    SetEnvironmentVariableW(name, value);
  }
  ~EnvironmentGuard() { SetEnvironmentVariableW(name_, had_ ? kept_.c_str() : nullptr); }

 private:
  // The pointer is kept, not the text, so the name must outlive the guard. The string literals
  // used here do.
  const wchar_t* name_;
  bool had_ = false;
  std::wstring kept_;
};

// Opens the profile list page on the simulated mouse and gives the tests its controls. SetUp runs
// in a fixed order: base fixture, device settings, page, then handles. The helpers find rows by
// name and click them with real input, and file dialogs are answered from a second thread because
// this one is busy running them.
class ProfileList : public OnLensa {
 protected:
  void SetUp() override {
    OnLensa::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it is checked here before
    // the device is used.
    if (HasFatalFailure()) return;
    // The device's own settings a case gives it, before the page reads them.
    datalib::StringMap own;
    // The present settings are read, overlaid and written back as a whole, so a case changes only
    // the keys it names and the others keep their values.
    device->independent.GetSettings(own);
    for (const auto& [key, value] : deviceSettings) own[key] = value;
    device->independent.SetSettings(own);
    Open(L"Game", Frame().GetPageName(kProfileVaultPage));
    page = dynamic_cast<CTarvProfileMgr*>(Page(kProfileVaultPage));
    ASSERT_NE(page, nullptr);
    window = page->GetSafeHwnd();
    list = page->List().GetSafeHwnd();
  }
  // Must be filled before ProfileList::SetUp runs; a change made in a test body comes too late, as
  // the page is open by then. Derived fixtures set it first and then call the base.
  datalib::StringMap deviceSettings;
  // Compares the whole name in column 1 and gives -1 when it is not listed. The index holds only
  // until the list is refilled, so callers look it up again after each change.
  int Row(const std::wstring& name) const {
    for (int i = 0; i < ListView_GetItemCount(list); ++i)
      if (ItemText(list, i, 1) == name) return i;
    return -1;
  }
  // Column 3 holds the colour picture and column 4 the onboard mark; the tests read -1 as no
  // picture.
  int Image(int row, int column) const {
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iSubItem = column;
    ListView_GetItem(list, &item);
    return item.iImage;
  }
  // The assertions end only this helper, not the test that calls it. The wait for SelectedName is
  // needed because the click is real input, and a button pressed before it is handled would act on
  // the former selection.
  void ClickRow(const std::wstring& name) {
    const int row = Row(name);
    ASSERT_GE(row, 0) << Narrow(name);
    RECT r{};
    ListView_GetItemRect(list, row, &r, LVIR_BOUNDS);
    // The point lies 12 pixels into column 1, whatever the width of column 0. With column 0 hidden
    // at width 0, that is x = 12.
    ASSERT_TRUE(ClickControl(list, {.at = POINT{ListView_GetColumnWidth(list, 0) + 12, (r.top + r.bottom) / 2}}));
    ASSERT_TRUE(PumpUntil([&] { return page->SelectedName() == name; })) << Narrow(name);
  }
  // The file dialog of this thread answered by typing the path into its
  // name box and pressing Enter, from another thread; then, once it has
  // gone, what comes after it.
  std::thread AnswerFileDialog(const std::wstring& path, std::function<void()> after = {}) const {
    // Taken here, on the thread that shows the dialog. Inside the lambda the same call would name
    // the helper thread, which has no dialogs.
    const DWORD thread = GetCurrentThreadId();
    // Path and callback are copied because this function returns while the thread is still
    // running. A callback that refers to the test's locals obliges the test to join before they go
    // out of scope.
    return std::thread([thread, path, after] {
      HWND open = nullptr;
      // #32770 is the window class Windows gives its dialogs. If none appears, the thread ends
      // without calling the callback, and the test notices it by the flag that stays false.
      if (!WaitFor([&] { return (open = FindThreadWindow(thread, L"#32770")) != nullptr; })) return;
      HWND name = GetDlgItem(open, 0x47C);
      if (!name) name = GetDlgItem(open, 0x480);
      // Typed keys go to whichever window has the focus, so typing starts only once the name box
      // or a child of it, such as the edit field of a combo box, has it. GetGUIThreadInfo requires
      // its size field to be filled in.
      WaitFor([&] {
        GUITHREADINFO gui{sizeof gui};
        return GetGUIThreadInfo(thread, &gui) && gui.hwndFocus &&
               (gui.hwndFocus == name || IsChild(name, gui.hwndFocus));
      });
      TypeText(path);
      PressKey(VK_RETURN);
      // The callback usually looks for the next dialog of this thread. Starting it while the file
      // dialog still stands could make it find this one instead.
      WaitFor([&] { return !IsWindow(open); });
      if (after) after();
    });
  }
  CTarvProfileMgr* page = nullptr;
  HWND window = nullptr, list = nullptr;
};

TEST_F(ProfileList, ListsTheProfilesWithColoursAndOnboardMarks) {
  device->FindProfile(L"Game")->SetSlotIndex(1);
  device->FindProfile(L"Work")->SetSlotIndex(-1);
  datalib::StringMap colour{{L"ProfileColor", L"RGB(10, 200, 30)"}};
  device->FindProfile(L"Game")->SetSettings(colour);
  device->FindProfile(L"Work")->SetSettings({{L"ProfileColor", L"RGB(0, 0, 0)"}});
  // The slots and colours were changed on the device's profiles, behind the page's back, so the
  // list has to be read anew before it is checked.
  page->LoadSettings();
  ASSERT_EQ(ListView_GetItemCount(list), static_cast<int>(device->profiles.size()));
  std::vector<std::wstring> names;
  for (int i = 0; i < ListView_GetItemCount(list); ++i) names.push_back(ItemText(list, i, 1));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "sorted by name";
  EXPECT_EQ(Image(Row(L"Game"), 4), page->OnboardMarkImage());
  EXPECT_NE(page->OnboardMarkImage(), -1);
  EXPECT_EQ(Image(Row(L"Work"), 4), -1);
  EXPECT_EQ(ListView_GetColumnWidth(list, 0), 0);
  EXPECT_GT(ListView_GetColumnWidth(list, 3), 0) << "a mouse with LEDs";
  // Expects the colour pictures to come after the onboard mark in the image list. "Work" has
  // RGB(0, 0, 0), which is 0, and gets none.
  EXPECT_GT(Image(Row(L"Game"), 3), page->OnboardMarkImage()) << "the LED picture";
  EXPECT_EQ(Image(Row(L"Work"), 3), -1) << "colour 0: no picture";
  EXPECT_EQ(ItemText(list, Row(L"Game"), 5), L"n/a") << "switched by the mouse";
  // "General" cannot be deleted: its button goes grey, a delete does nothing.
  ClickRow(L"General");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_DELETE_PROFILE)));
  // A greyed button takes no click, so the handler is called directly to show that it refuses
  // "General" on its own.
  page->OnDelete();
  EXPECT_NE(device->FindProfile(L"General"), nullptr);
  ClickRow(L"Work");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, IDC_DELETE_PROFILE)));
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  WindowPixels(window, WindowPixels::FromScreen{}).Save(Beside(L"gearconsole_profiles_list.ppm"));
  CheckLabelFit(window, "profile list",
                {.drawn = SquareCaptions({IDC_ONBOARD_MANAGER, IDC_APP_MANAGER, IDC_NEW_PROFILE, IDC_IMPORT_PROFILE,
                                          IDC_EXPORT_PROFILE, IDC_DUPLICATE_PROFILE, IDC_DELETE_PROFILE,
                                          IDC_BURN_PROFILE})});
}

// Starts from General 1, Work 2, Game 3 and the copy 4. Deleting "Work" must give Game 2 and the
// copy 3, both marked modified, while General, below the gap, keeps slot 1 and a clear flag.
TEST_F(ProfileList, DeletingASlotMovesTheLaterSlotsUp) {
  datalib::CProfileXml copy;
  Frame().DuplicateProfile(L"Work", copy);
  page->LoadSettings();
  // The copy's name is not chosen by the test, so it is read from the last profile, where the
  // duplicate was added.
  const std::wstring copyName = device->profiles.back().GetName();
  const std::vector<std::pair<std::wstring, int>> slots = {{L"General", 1}, {L"Work", 2}, {L"Game", 3}, {copyName, 4}};
  for (const auto& [name, slot] : slots) {
    device->FindProfile(name)->SetSlotIndex(slot);
    // Cleared after the slot is set, so a flag found later was raised by the delete and not by
    // this preparation.
    device->FindProfile(name)->modified = false;
  }
  ClickRow(L"Work");
  ASSERT_TRUE(ClickDlgItem(window, IDC_DELETE_PROFILE));
  ASSERT_TRUE(PumpUntil([&] { return device->FindProfile(L"Work") == nullptr; }));
  EXPECT_EQ(device->FindProfile(L"General")->GetSlotIndex(), 1);
  EXPECT_FALSE(device->FindProfile(L"General")->modified);
  EXPECT_EQ(device->FindProfile(L"Game")->GetSlotIndex(), 2);
  EXPECT_TRUE(device->FindProfile(L"Game")->modified);
  EXPECT_EQ(device->FindProfile(copyName)->GetSlotIndex(), 3);
  EXPECT_TRUE(device->FindProfile(copyName)->modified);
  EXPECT_EQ(Row(L"Work"), -1);
}

// A mouse that keeps one profile on board and has no LEDs: no colour
// column; Burn puts the chosen profile on board and takes every other off;
// deleting the burned profile burns "General".
class SingleProfileList : public ProfileList {
 protected:
  // The settings are filled in before the base SetUp, which writes them to the device and only
  // then opens the page.
  void SetUp() override {
    deviceSettings = {{L"SupportsLED", L"0"}, {L"SingleProfile", L"1"}};
    ProfileList::SetUp();
  }
};

TEST_F(SingleProfileList, NoColoursBurnAndTheBurnedProfileDeleted) {
  device->FindProfile(L"Game")->SetSettings({{L"ProfileColor", L"RGB(10, 200, 30)"}});
  page->LoadSettings();
  EXPECT_EQ(ListView_GetColumnWidth(list, 3), 0) << "no LEDs";
  for (int i = 0; i < ListView_GetItemCount(list); ++i) EXPECT_EQ(Image(i, 3), -1) << Narrow(ItemText(list, i, 1));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, IDC_BURN_PROFILE)));
  // All flags start clear so that the loop after the burn can show that it marks every profile,
  // including those it only takes off the mouse.
  for (CProfileEntryXml& profile : device->profiles) profile.modified = false;
  ClickRow(L"Work");
  ASSERT_TRUE(ClickDlgItem(window, IDC_BURN_PROFILE));
  ASSERT_TRUE(PumpUntil([&] { return device->FindProfile(L"Work")->GetSlotIndex() == 1; }));
  for (const CProfileEntryXml& profile : device->profiles) {
    SCOPED_TRACE(Narrow(profile.GetName()));
    EXPECT_EQ(profile.GetSlotIndex(), profile.GetName() == L"Work" ? 1 : -1);
    EXPECT_TRUE(profile.modified);
  }
  // The profile's slot can change before the list has been refilled, so the list is waited for
  // separately. Row is tested first because "Work" may be missing for a moment.
  ASSERT_TRUE(PumpUntil([&] { return Row(L"Work") >= 0 && Image(Row(L"Work"), 4) == page->OnboardMarkImage(); }));
  ClickRow(L"Work");
  ASSERT_TRUE(ClickDlgItem(window, IDC_DELETE_PROFILE));
  ASSERT_TRUE(PumpUntil([&] { return device->FindProfile(L"Work") == nullptr; }));
  EXPECT_EQ(device->FindProfile(L"General")->GetSlotIndex(), 1) << "the burned profile's place goes to General";
  EXPECT_EQ(device->FindProfile(L"Game")->GetSlotIndex(), -1);
}

TEST_F(ProfileList, TheModeRadiosReachProfileIndependentAtApply) {
  ASSERT_TRUE(Checked(window, IDC_SWITCH_BY_MOUSE));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_APP_MANAGER)));
  int value = -1;
  // Goes to the application, back to the mouse and to the application again, so both directions
  // are tried and the value waiting for Apply ends as 1.
  for (int radio : {IDC_SWITCH_BY_APP, IDC_SWITCH_BY_MOUSE, IDC_SWITCH_BY_APP}) {
    ClickItem(window, radio);
    ASSERT_TRUE(PumpUntil([&] { return Checked(window, radio); })) << radio;
    const bool byApp = radio == IDC_SWITCH_BY_APP;
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(window, IDC_APP_MANAGER)) != FALSE, byApp);
    EXPECT_EQ(ItemText(list, Row(L"Game"), 5) == L"n/a", !byApp) << "the programs shown by application";
    // Read before Apply: the radio button already changes the device's settings in memory, while
    // the file is examined only after OnApply.
    EXPECT_TRUE(CPageBaseFormView::GetProfileIntOf(&device->independent, L"SoftwareTriggeredProfiles", value));
    EXPECT_EQ(value, byApp ? 1 : 0);
  }
  ASSERT_TRUE(Frame().OnApply());
  const std::wstring file = datalib::GetUserDevicesFolder() + L"PointingDevice\\1000093\\" +
                            std::wstring(device->QuerySerialNumber().c_str()) + L"\\ProfileIndependent.xml";
  const std::string stored = ReadFileBytes(file);
  EXPECT_NE(stored.find("SoftwareTriggeredProfiles"), std::string::npos) << stored;
}

TEST_F(ProfileList, TheConvertersCommandLinesAndAnswers) {
  const std::wstring folder = page->ExternalProfileFolder();
  ASSERT_FALSE(folder.empty());
  const std::wstring profiles = page->DeviceProfilesFolder(device);
  const DWORD thread = GetCurrentThreadId();
  // Export: a name without extension gets ".xml".
  {
    ClickRow(L"Work");
    EnvironmentGuard exit{L"ZEPH_MARKER_EXIT", L"1"};
    MarkerRun dump;
    std::thread user = AnswerFileDialog(folder + L"\\Mine");
    ASSERT_TRUE(ClickDlgItem(window, IDC_EXPORT_PROFILE));
    // The export runs in this thread's message loop, so the marker is awaited by pumping. Joining
    // the helper first would block the very dialog it is typing into.
    ASSERT_TRUE(PumpUntil([&] { return dump.Wait(0); }));
    user.join();
    // The program's name has 15 characters and the closing quote is one more, so 16 skips both and
    // the rest begins with the blank before the first argument. The third argument is 0 for an
    // export and 1 for an import, and the model follows in hexadecimal without a prefix.
    EXPECT_EQ(dump.GetW("cmdline").substr(dump.GetW("cmdline").find(L"ProfileDump.exe") + 16),
              L" \"" + profiles + L"Work.xml\" \"" + folder + L"\\Mine.xml\" 0 1000093");
  }
  // Import of a file named with capitals in its extension; each code's box.
  const std::wstring source = folder + L"\\Travel.XML";
  // Where no Work.xml exists yet in the device's folder, a tiny file stands in for it. The content
  // does not matter, as the marker converts nothing.
  ASSERT_TRUE(CopyFileW((profiles + L"Work.xml").c_str(), source.c_str(), FALSE) ||
              WriteFileBytes(source, "<Profile/>"));
  // The code is the exit code the marker is told to end with, as signed decimal text: 0xC0000135
  // is 3221225781 unsigned, and less 4294967296 that is -1073741515. Even 0 counts as a failure
  // here; codes 2 and 3 have their own test.
  const struct {
    const wchar_t* code;  // null: the converter outlives its wait
    const wchar_t* box;
  } rows[] = {{L"0", L"The profile could not be imported."},
              {L"4", L"The profile belongs to a mouse it cannot be converted from."},
              // 0xC0000135: the converter's library was not found, it never ran.
              {L"-1073741515", L"The profile could not be imported."},
              {nullptr, L"The profile could not be imported."}};
  // Declared outside the loop, while the value is set only for the row with the null code. That
  // row stands last, so the others run with the scale as it was.
  RegValueGuard scale{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris II", L"WaitScalePercent"};
  for (const auto& r : rows) {
    if (!r.code) {
      ASSERT_TRUE(scale.SetDword(5));
    }
    EnvironmentGuard exit{L"ZEPH_MARKER_EXIT", r.code};
    MarkerRun dump;
    std::wstring text, title;
    bool answered = false;
    std::thread user = AnswerFileDialog(source, [&] {
      DialogCloser box(thread, IDOK);
      answered = box.Join();
      text = box.Text();
      title = box.Title();
    });
    ASSERT_TRUE(ClickDlgItem(window, IDC_IMPORT_PROFILE));
    // The result is ignored here so that the thread is joined even when no box came. The check of
    // answered after the join then reports it.
    PumpUntil([&] { return answered; });
    user.join();
    ASSERT_TRUE(dump.Wait(0));
    EXPECT_TRUE(answered);
    EXPECT_EQ(text, r.box) << (r.code ? Narrow(r.code) : "outlived");
    EXPECT_EQ(title, L"Tarvello Velmaris");
    const std::wstring line = dump.GetW("cmdline");
    EXPECT_EQ(line.substr(line.find(L"ProfileDump.exe") + 16),
              L" \"" + source + L"\" \"" + profiles + L"Travel.XML\" 1 1000093");
    EXPECT_EQ(device->FindProfile(L"Travel"), nullptr) << "nothing added";
    // In this row the marker is still running, since it was given no exit code, so its window is
    // asked to close before the test goes on.
    if (!r.code) PostMessageW(dump.Window(), WM_CLOSE, 0, 0);
  }
}

// Names the converter is never run for: a comma, 61 characters, an
// extension other than ".xml". Each is told in a box, but the last.
TEST_F(ProfileList, RefusedNamesNeverReachTheConverter) {
  const std::wstring folder = page->ExternalProfileFolder();
  ASSERT_FALSE(folder.empty());
  // 61 characters before the extension, one more than the 60 the message allows, so this is the
  // shortest name refused for its length.
  const std::wstring tooLong = folder + L"\\" + std::wstring(61, L'n') + L".xml";
  ASSERT_TRUE(CopyFileW((page->DeviceProfilesFolder(device) + L"Work.xml").c_str(), tooLong.c_str(), FALSE) ||
              WriteFileBytes(tooLong, "<Profile/>"));
  const DWORD thread = GetCurrentThreadId();
  const struct {
    int button;
    std::wstring path;
    const wchar_t* box;  // null: no box
  } rows[] = {
      {IDC_EXPORT_PROFILE, folder + L"\\Mi,ne", L"A profile name cannot hold any of these characters: \\:/?,&'`*<>|\""},
      {IDC_IMPORT_PROFILE, tooLong, L"A profile name has at most 60 characters."},
      {IDC_EXPORT_PROFILE, folder + L"\\Mine.txt", nullptr},
  };
  ClickRow(L"Work");
  for (const auto& r : rows) {
    const std::string what = Narrow(r.path.substr(folder.size()));
    MarkerRun dump;
    std::wstring text;
    bool answered = false, done = false;
    std::thread user = AnswerFileDialog(r.path, [&] {
      if (r.box) {
        DialogCloser box(thread, IDOK);
        answered = box.Join();
        text = box.Text();
      }
      // Set for the row without a box too, since it is the sign that the file dialog has been
      // dealt with. Waiting for an answered box would never end there.
      done = true;
    });
    ASSERT_TRUE(ClickDlgItem(window, r.button)) << what;
    // Back in this loop only once the command has ended.
    EXPECT_TRUE(PumpUntil([&] { return done && !FindThreadWindow(thread, L"#32770"); })) << what;
    user.join();
    if (r.box) {
      EXPECT_TRUE(answered) << what;
      EXPECT_EQ(text, r.box) << what;
    }
    EXPECT_FALSE(dump.Wait(0)) << what << ": the converter ran";
  }
  EXPECT_EQ(device->FindProfile(std::wstring(61, L'n')), nullptr);
  // An export adds ".xml" to a name without an extension, so this is the file that would exist had
  // the name been accepted.
  EXPECT_FALSE(IsExistingFile(folder + L"\\Mi,ne.xml"));
}

// The converter's answers 2 and 3: the imported profile is added, then its
// resolution levels' warning is told.
TEST_F(ProfileList, ImportsWhoseLevelsChangedAreAddedAndTold) {
  const std::wstring folder = page->ExternalProfileFolder();
  const std::wstring profiles = page->DeviceProfilesFolder(device);
  ASSERT_FALSE(folder.empty());
  const DWORD thread = GetCurrentThreadId();
  const struct {
    const wchar_t* code;
    const wchar_t* name;
    const wchar_t* box;
  } rows[] = {{L"2", L"Trip", L"The profile's resolution levels were replaced by the defaults."},
              {L"3", L"Tour", L"The profile's resolution levels were rebuilt."}};
  for (const auto& r : rows) {
    // The marker converts nothing: the device's folder holds the file
    // already, and the user replaces it.
    const std::wstring source = folder + L"\\" + r.name + L".xml";
    // Taken from the installation rather than the user's folder, and the copy must succeed: unlike
    // the refused imports, this file is really loaded as a profile.
    const std::wstring shipped =
        g_program->stage.installation->Root() + L"Devices\\PointingDevice\\1000093\\profiles\\Work.xml";
    // The folder name ends with a backslash, as its use as a prefix shows, and that last character
    // is cut off before the folder is created.
    EnsureFolder(profiles.substr(0, profiles.size() - 1));
    for (const std::wstring& file : {source, profiles + r.name + L".xml"})
      ASSERT_TRUE(CopyFileW(shipped.c_str(), file.c_str(), FALSE)) << Narrow(file);
    EnvironmentGuard exit{L"ZEPH_MARKER_EXIT", r.code};
    MarkerRun dump;
    std::wstring text;
    bool answered = false;
    std::thread user = AnswerFileDialog(source, [&] {
      {
        // The file already exists in the device's folder, so a prompt comes first and is answered
        // with Replace. Without it the import stops, and leaving here keeps answered false.
        DialogCloser prompt(thread, IDC_REPLACE_PROFILE);
        if (!prompt.Join()) return;
      }
      // The next closer takes a dialog of the same thread. Waiting until the prompt has gone keeps
      // it from catching that window instead of the warning.
      WaitFor([&] { return !FindWindowW(nullptr, L"Import Profile"); });
      DialogCloser box(thread, IDOK);
      answered = box.Join();
      text = box.Text();
    });
    ASSERT_TRUE(ClickDlgItem(window, IDC_IMPORT_PROFILE));
    PumpUntil([&] { return answered; });
    user.join();
    EXPECT_TRUE(dump.Wait(0)) << Narrow(r.code);
    EXPECT_EQ(text, r.box) << Narrow(r.code);
    EXPECT_NE(device->FindProfile(r.name), nullptr) << Narrow(r.code) << ": added";
    EXPECT_GE(Row(r.name), 0) << Narrow(r.code) << ": listed";
  }
}

// ---------------------------------------------------------------------------
// The onboard memory manager, opened from the profile list.

class MemoryManager : public ProfileList {
 protected:
  // The manager's steps on another thread while this one runs it.
  void Run(const std::function<void(HWND)>& steps, INT_PTR* result = nullptr) {
    // The manager runs in this thread's message loop, so the steps need a thread of their own. It
    // may refer to locals because Run joins it before returning. A failed click is only noted, not
    // fatal, since leaving early would destroy a thread that was never joined.
    const DWORD thread = GetCurrentThreadId();
    std::thread user([&] {
      HWND dialog = nullptr;
      if (!WaitFor([&] { return (dialog = FindThreadWindow(thread, L"#32770")) != nullptr; })) return;
      steps(dialog);
    });
    EXPECT_TRUE(ClickDlgItem(window, IDC_ONBOARD_MANAGER));
    PumpUntil([&] { return Frame().GetActiveDialog() == nullptr; });
    user.join();
    (void)result;
  }
};

// "Work" is saved behind the others, giving Game 1, General 2, Work 3. The first move up gives
// Game 1, Work 2, General 3 and the second Work 1, Game 2, General 3. General thus ends on the
// number it started with and is still marked modified.
TEST_F(MemoryManager, SavesMovesAndKeepsOrCancels) {
  for (CProfileEntryXml& profile : device->profiles) {
    // Slot 2 is left empty on purpose, so the manager has a gap to close.
    profile.SetSlotIndex(profile.GetName() == L"Game" ? 1 : profile.GetName() == L"General" ? 3 : -1);
    profile.modified = false;
  }
  std::vector<std::wstring> shown;
  bool saveEnabled = false;
  Run([&](HWND dialog) {
    HWND mouse = GetDlgItem(dialog, IDC_MOUSE_PROFILES), all = GetDlgItem(dialog, IDC_ALL_PROFILES);
    for (int i = 0; i < ListView_GetItemCount(mouse); ++i) shown.push_back(ItemText(mouse, i, 2));
    // "Work" saved to the mouse, moved above "Game".
    for (int i = 0; i < ListView_GetItemCount(all); ++i)
      if (ItemText(all, i) == L"Work") {
        RECT r{};
        ListView_GetItemRect(all, i, &r, LVIR_BOUNDS);
        EXPECT_TRUE(ClickControl(all, {.at = POINT{12, (r.top + r.bottom) / 2}}));
      }
    // The state is read again after the wait because the wait may also have run out. The result is
    // judged once the manager has closed.
    WaitFor([&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_SAVE_TO_MOUSE)) != FALSE; });
    saveEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_SAVE_TO_MOUSE)) != FALSE;
    EXPECT_TRUE(ClickControl(GetDlgItem(dialog, IDC_SAVE_TO_MOUSE)));
    // Every click is followed by a wait for its effect, as the dialog lives on the other thread
    // and handles input in its own time. A second move sent too early might act on a list not yet
    // updated.
    WaitFor([&] { return ListView_GetItemCount(mouse) == 3; });
    EXPECT_TRUE(ClickControl(GetDlgItem(dialog, IDC_MOVE_UP)));
    WaitFor([&] { return ItemText(mouse, 1, 2) == L"Work"; });
    EXPECT_TRUE(ClickControl(GetDlgItem(dialog, IDC_MOVE_UP)));
    WaitFor([&] { return ItemText(mouse, 0, 2) == L"Work"; });
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    WaitFor([&] { return !GetUpdateRect(dialog, nullptr, FALSE); });
    WindowPixels(dialog, WindowPixels::FromScreen{}).Save(Beside(L"gearconsole_profiles_memory.ppm"));
    CheckLabelFit(dialog, "memory manager", {.drawn = SquareCaptions({IDOK, IDCANCEL})});
    EXPECT_TRUE(ClickControl(GetDlgItem(dialog, IDOK)));
  });
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"Game", L"General"}));
  EXPECT_TRUE(saveEnabled);
  EXPECT_EQ(device->FindProfile(L"Work")->GetSlotIndex(), 1);
  EXPECT_EQ(device->FindProfile(L"Game")->GetSlotIndex(), 2);
  EXPECT_EQ(device->FindProfile(L"General")->GetSlotIndex(), 3);
  EXPECT_TRUE(device->FindProfile(L"Work")->modified);
  EXPECT_TRUE(device->FindProfile(L"General")->modified) << "slot 3 renumbered to 2, then 3";
  EXPECT_EQ(Image(Row(L"Work"), 4), page->OnboardMarkImage()) << "the page reloaded";
  // Cancel after moves and a removal puts every slot and flag back.
  for (CProfileEntryXml& profile : device->profiles) profile.modified = false;
  Run([&](HWND dialog) {
    HWND mouse = GetDlgItem(dialog, IDC_MOUSE_PROFILES);
    // No row is clicked first: the move is expected to act on the top one, "Work", giving Game,
    // Work, General. The removal then takes one of the three, and Cancel must undo both steps.
    EXPECT_TRUE(ClickControl(GetDlgItem(dialog, IDC_MOVE_DOWN)));
    WaitFor([&] { return ItemText(mouse, 1, 2) == L"Work"; });
    EXPECT_TRUE(ClickControl(GetDlgItem(dialog, IDC_REMOVE_FROM_MOUSE)));
    WaitFor([&] { return ListView_GetItemCount(mouse) == 2; });
    EXPECT_TRUE(ClickControl(GetDlgItem(dialog, IDCANCEL)));
  });
  EXPECT_EQ(device->FindProfile(L"Work")->GetSlotIndex(), 1);
  EXPECT_EQ(device->FindProfile(L"Game")->GetSlotIndex(), 2);
  for (const CProfileEntryXml& profile : device->profiles) EXPECT_FALSE(profile.modified) << Narrow(profile.GetName());
}

// Five profiles on the mouse: a sixth is refused, by a click or by the
// command itself.
TEST_F(MemoryManager, NeverTakesASixthProfile) {
  datalib::CProfileXml copy;
  // Three copies and the three profiles already there make six, one more than the mouse takes.
  for (int i = 0; i < 3; ++i) Frame().DuplicateProfile(L"Work", copy);
  ASSERT_EQ(device->profiles.size(), 6u);
  int slot = 0;
  std::wstring sixth;
  for (CProfileEntryXml& profile : device->profiles) {
    // Counts 1, 2, 3, 4, 5 and then gives -1, so the last profile in the device's order is the one
    // left off the mouse.
    profile.SetSlotIndex(slot < 5 ? ++slot : -1);
    if (profile.GetSlotIndex() == -1) sixth = profile.GetName();
  }
  page->LoadSettings();
  int before = 0, after = 0;
  Run([&](HWND dialog) {
    HWND mouse = GetDlgItem(dialog, IDC_MOUSE_PROFILES), all = GetDlgItem(dialog, IDC_ALL_PROFILES);
    before = ListView_GetItemCount(mouse);
    for (int i = 0; i < ListView_GetItemCount(all); ++i)
      if (ItemText(all, i) == sixth) {
        RECT r{};
        ListView_GetItemRect(all, i, &r, LVIR_BOUNDS);
        EXPECT_TRUE(ClickControl(all, {.at = POINT{12, (r.top + r.bottom) / 2}}));
        // Waits for the selection, so that a refused save is due to the full mouse and not to
        // there being nothing chosen.
        WaitFor([&] { return ListView_GetNextItem(all, -1, LVNI_SELECTED) == i; });
      }
    if (IsWindowEnabled(GetDlgItem(dialog, IDC_SAVE_TO_MOUSE))) {
      EXPECT_TRUE(ClickControl(GetDlgItem(dialog, IDC_SAVE_TO_MOUSE)));
    }
    // Sent whether or not the button is enabled, with the id and handle a real click would carry,
    // so the command itself must refuse. SendMessageW returns only after the dialog has handled
    // it, which makes the count below final.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SAVE_TO_MOUSE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_SAVE_TO_MOUSE)));
    after = ListView_GetItemCount(mouse);
    EXPECT_TRUE(ClickControl(GetDlgItem(dialog, IDCANCEL)));
  });
  EXPECT_EQ(before, 5);
  EXPECT_EQ(after, 5);
  EXPECT_EQ(device->FindProfile(sixth)->GetSlotIndex(), -1);
}

// ---------------------------------------------------------------------------
// The application detection manager.

TEST_F(ProfileList, AMouseUnpluggedEndsTheManagerAndItsFileDialog) {
  // A second mouse whose profiles must stay as they were.
  const QD_DUID other = Debug().Plug(gctest::Device(QD_DEVICETYPE_MOUSE, kLensaModel, "Lensa_other", caps));
  ASSERT_TRUE(PumpUntil([&] { return Frame().DeviceList().GetDeviceCount() == 2; }));
  IDeviceUI* second = Frame().DeviceList().GetDevice(other);
  ASSERT_NE(second, nullptr);
  std::vector<std::vector<std::wstring>> before;
  // The program lists are copied before anything is opened, to be compared with the second mouse's
  // lists at the end.
  for (const CProfileEntryXml& profile : second->profiles) before.push_back(profile.Applications());
  ClickItem(window, IDC_SWITCH_BY_APP);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(GetDlgItem(window, IDC_APP_MANAGER)) != FALSE; }));
  // Taken after the switch to application mode, so the comparison at the end covers only what
  // happens from the manager's opening onwards.
  const std::map<std::wstring, std::string> files = FilesBelow(datalib::GetUserDevicesFolder());
  const DWORD thread = GetCurrentThreadId();
  bool opened = false, fileDialog = false;
  std::thread user([&] {
    HWND dialog = nullptr;
    if (!WaitFor([&] { return (dialog = FindThreadWindow(thread, L"#32770")) != nullptr; })) return;
    opened = TextOf(dialog) == L"Application Detection Manager";
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    WaitFor([&] { return !GetUpdateRect(dialog, nullptr, FALSE); });
    WindowPixels(dialog, WindowPixels::FromScreen{}).Save(Beside(L"gearconsole_profiles_apps.ppm"));
    // The section link wraps its caption beside its link, which the
    // one-line measure of a drawn caption cannot follow.
    CheckLabelFit(dialog, "application detection manager",
                  {.except = {{IDC_APP_SECTION, "a wrapped section link"}},
                   .drawn = SquareCaptions({IDC_ADD_APPS, IDC_REMOVE_APP, IDOK, IDCANCEL})});
    EXPECT_TRUE(ClickControl(GetDlgItem(dialog, IDC_ADD_APPS)));
    HWND open = nullptr;
    // The manager and the file dialog share one window class and one thread, so the search goes on
    // until it gives a window other than the manager.
    fileDialog = WaitFor([&] {
      open = FindThreadWindow(thread, L"#32770");
      return open && open != dialog;
    });
    // The mouse goes while both are open.
    Debug().Remove(mouse);
    // Both windows must go without a button being pressed; the removal of the mouse is all that
    // can end them.
    WaitFor([&] { return !IsWindow(dialog) && !IsWindow(open); });
  });
  ASSERT_TRUE(ClickDlgItem(window, IDC_APP_MANAGER));
  // No dialog is open yet when this wait begins, but two mice are still plugged in. The device
  // count therefore keeps it from ending before the unplugging.
  PumpUntil([&] { return Frame().DeviceList().GetDeviceCount() == 1 && !FindThreadWindow(thread, L"#32770"); });
  user.join();
  EXPECT_TRUE(opened);
  EXPECT_TRUE(fileDialog);
  EXPECT_EQ(FindThreadWindow(thread, L"#32770"), nullptr) << "both dialogs ended";
  EXPECT_TRUE(FilesBelow(datalib::GetUserDevicesFolder()) == files) << "nothing written";
  // Compares the pointer, so the profiles read next belong to the same object as before and not to
  // one created anew.
  ASSERT_EQ(Frame().DeviceList().GetDevice(other), second);
  std::vector<std::vector<std::wstring>> after;
  for (const CProfileEntryXml& profile : second->profiles) after.push_back(profile.Applications());
  EXPECT_EQ(after, before);
  for (const CProfileEntryXml& profile : second->profiles) EXPECT_FALSE(profile.modified) << Narrow(profile.GetName());
  // The second mouse was plugged in by this test, so it is taken out again, and the frame is given
  // time to notice before the fixture ends.
  Debug().Remove(other);
  PumpUntil([] { return Frame().DeviceList().GetDeviceCount() == 0; });
}

}  // namespace
