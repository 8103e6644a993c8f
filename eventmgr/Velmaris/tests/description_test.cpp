// Descriptions built from a device's features, in-process over recorded
// feature records (the wrapper's test double answers the two feature
// calls): the program folder's tables, the layout of the written file for
// what no simulated device gives, and the features marked new.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "DeviceXmlWriter.h"
#include "ModelFixture.h"
#include "OXParser.h"

namespace {

using namespace velmaris;
using namespace velmaristest;
using fakewrapper::Fake;
using Bytes = std::vector<BYTE>;

// A feature information record: size, feature, flags, info word, payload.
Bytes FeatureRecord(ULONG feature, const std::vector<ULONG>& words, ULONG info = 0xFFFF) {
  // Slot 0 is only a placeholder for the size, which is known once the payload has been appended.
  // ScrollRecord(3) has four header words and three payload words, so its size word becomes 28.
  std::vector<ULONG> all = {0, feature, 1, info};
  all.insert(all.end(), words.begin(), words.end());
  all[0] = static_cast<ULONG>(all.size() * 4);
  Bytes bytes(all.size() * 4);
  memcpy(bytes.data(), all.data(), bytes.size());
  return bytes;
}

// The record is a kind word followed by 200 bytes of zero-padded text. FeatureRecord has sized it
// for the kind word alone, 20 bytes, so the size must be written again after the text is added:
// 220.
Bytes NameRecord(ULONG kind, const std::string& name) {
  Bytes record = FeatureRecord(0x0005, {kind});
  std::string text = name;
  // The field has a fixed length: a shorter name is filled with zeros and a longer one is cut at
  // 200 bytes.
  text.resize(200, '\0');
  record.insert(record.end(), text.begin(), text.end());
  const ULONG size = static_cast<ULONG>(record.size());
  memcpy(record.data(), &size, 4);
  return record;
}

// One entry of the buttons record, its fields in the order they go into the payload. In these
// tests kind 0 is a mouse button, 1 a hot key, 2 and 3 function keys. The present word decides
// whether a picture is written, and control and task are the Ids looked up in "Controls.xml" and
// "tasks.xml".
struct Control {
  ULONG kind, present, control, task;
};
// The payload starts with the number of controls, then holds four words for each. Three controls
// make 13 payload words and, with the header, a record of 68 bytes.
Bytes ButtonsRecord(const std::vector<Control>& controls) {
  std::vector<ULONG> words = {static_cast<ULONG>(controls.size())};
  for (const Control& c : controls) words.insert(words.end(), {c.kind, c.present, c.control, c.task});
  return FeatureRecord(0x1B00, words);
}
// Acceleration, gaming suggestion, trackball, a word, the resolution.
Bytes PointerRecord(ULONG acceleration, ULONG suggest, ULONG trackball, ULONG resolution) {
  return FeatureRecord(0x2200, {acceleration, suggest, trackball, 0, resolution});
}
// The line count is the third payload word, so the two words before it must stay in place even
// though they are 0.
Bytes ScrollRecord(ULONG lines) { return FeatureRecord(0x2100, {0, 0, lines}); }
// Windows, Insert, Scroll Lock, Num Lock, Caps Lock.
Bytes LayoutRecord(ULONG windows, ULONG insert, ULONG scroll, ULONG num, ULONG caps) {
  return FeatureRecord(0x4520, {windows, insert, scroll, num, caps});
}

// 0x1E22 and 0x1E30 are left out on purpose of the later tests, which need features this table
// does not know. The last two entries have an Id that is not a number and no Id at all.
const char kFeatures[] =
    "<Features><Feature Id=\"0x0005\"/><Feature Id=\"0x1B00\"/><Feature Id=\"0x2100\"/><Feature Id=\"0x2200\"/>"
    "<Feature Id=\"0x4301\"/><Feature Id=\"0x4520\"/><Feature Id=\"zz\"/><Feature/></Features>";
// The entries differ in which attributes they leave out: task 8 has no group, task 9 has neither a
// group nor DoNotAddOthers, and Id 7 occurs twice.
const char kTasks[] =
    "<Tasks><Task Id=\"1\" DefaultHandler=\"Click\" HandlerGroup=\"Clicks\" DoNotAddOthers=\"1\"/>"
    "<Task Id=\"7\" DefaultHandler=\"Launch\" HandlerGroup=\"Keys\"/>"
    "<Task Id=\"7\" DefaultHandler=\"Second\" HandlerGroup=\"Ignored\"/>"
    "<Task Id=\"8\" DefaultHandler=\"Alone\" DoNotAddOthers=\"1\"/>"
    "<Task Id=\"9\" DefaultHandler=\"Plain\"/></Tasks>";
// The scan codes differ in length because the reader drops characters 3 and 4 of a long one:
// "0x01F00045" becomes "0xF00045", while the six characters of "0xF047" stay whole.
const char kControls[] =
    "<Controls><Control Id=\"80\" EventType=\"0x1000000\" ScanCode=\"0x50\" IconLoc=\"Icons\\left\"/>"
    "<Control Id=\"69\" EventType=\"0x1000000\" ScanCode=\"0x01F00045\" IconLoc=\"Icons\\c45\"/>"
    "<Control Id=\"70\" EventType=\"0x2000000\" ScanCode=\"0x00F00046\" IconLoc=\"Icons\\c46\"/>"
    "<Control Id=\"71\" ScanCode=\"0xF047\"/>"
    "<Control Id=\"72\" EventType=\"none\" ScanCode=\"0x1234567890\"/></Controls>";

// Tests script a model's records in Fake().featureRecords, run Write on the device and read the
// result back with Written. Each test gets fresh small tables in its temporary folder, so it may
// delete or replace them.
class Descriptions : public Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    // The trailing backslash is required, because table names are appended to this string
    // directly.
    tables_ = temp_.Path() + L"tables\\";
    CreateDirectoryW(tables_.c_str(), nullptr);
    PutTable(L"FeaturesSupported.xml", kFeatures);
    PutTable(L"tasks.xml", kTasks);
    PutTable(L"Controls.xml", kControls);
  }
  // Returns void because ASSERT_TRUE can only be used in such a function.
  void PutTable(const wchar_t* name, const std::string& xml) {
    ASSERT_TRUE(zephtest::WriteFileBytes(tables_ + name, xml));
  }
  // The path the device-file library gives the model's description.
  std::wstring DescriptionPath(LONG deviceClass, LONG model) {
    // The model's hex digits name both the folder and the file: class 2 with model 0x2009011 gives
    // root\Devices\Keyboard\2009011\2009011.xml.
    return temp_.Path() + L"root\\Devices\\" + ClassFolder(deviceClass) + L"\\" + HexModel(model).c_str() + L"\\" +
           HexModel(model).c_str() + L".xml";
  }
  // The writer run over the device as arrival runs it; true when a file
  // was written.
  bool Write(IDevice* device) {
    // A new writer is made from tables_ on each call, so a test can change the table files, or
    // point tables_ elsewhere, just before calling Write.
    CDeviceXmlWriter writer(tables_.c_str());
    // Prepare answers 1 when the run can go on; a device without a feature list gives 0.
    if (writer.Prepare(device) != 1) return false;
    // This step leaves its results on the device itself, the new features and the lock key flags,
    // which tests read from the device after Write returns.
    writer.ApplyFeatures(device);
    // WriteFile is reached only after a successful build, so a description that cannot be built
    // leaves no file behind.
    return writer.BuildDescription() && writer.WriteFile();
  }
  // The written file's "Device" element, read back.
  COXParserElement* Written(LONG deviceClass, LONG model) {
    // The parser is kept in a member so that the returned element outlives this call. The next
    // call replaces it, so finish with one file's elements before reading another.
    document_ = std::make_unique<COXParser>();
    if (!document_->ParseFile(DescriptionPath(deviceClass, model).c_str())) return nullptr;
    return document_->Root()->FindElement(L"Device");
  }

  std::wstring tables_;
  std::unique_ptr<COXParser> document_;
};

// "(none)" keeps a missing attribute apart from one that is present but empty. A null element
// gives "(none)" as well, so where absence is expected, check the element itself first.
std::wstring Attr(const COXParserElement* element, const wchar_t* name) {
  const COXAttribute* attribute = element ? element->FindAttribute(name) : nullptr;
  return attribute ? attribute->GetStringValue() : L"(none)";
}

// A null element gives an empty list, so a size check after this call also catches a missing
// parent.
std::vector<COXParserElement*> All(const COXParserElement* element, const wchar_t* name) {
  COXParserElementList list;
  if (element) element->FindElements(name, TRUE, list);
  return list;
}

TEST_F(Descriptions, TheTablesReadAsTheyStand) {
  CDeviceXmlHelper tables(tables_.c_str());
  ASSERT_TRUE(tables.Load());
  const struct {
    LONG id;
    ULONG eventType, scanCode;
    const wchar_t* icon;
  } controls[] = {
      {80, 0x1000000, 0x50, L"Icons\\left"},
      {69, 0x1000000, 0xF00045, L"Icons\\c45"},  // ten characters, "01" taken out
      {70, 0x2000000, 0xF00046, L"Icons\\c46"},  // "00" stays: the same value
      {71, 0x6000001, 0xF047, L""},              // no event type; a short scan code whole
      {72, 0, 0x34567890, L""},                  // not a number; characters 3 and 4 out
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.id);
    // A new object for every row, since a lookup that finds nothing leaves IconLoc as it was and
    // could pass on the icon of the row before.
    CXmlControl control;
    tables.FindControl(c.id, control);
    EXPECT_EQ(control.Id, c.id);
    EXPECT_EQ(control.EventType, c.eventType);
    EXPECT_EQ(control.ScanCode, c.scanCode);
    EXPECT_EQ(control.IconLoc, c.icon);
  }
  CXmlControl unknown;
  // The text set here shows what a miss does: Id reads 0 afterwards, but the icon is not cleared.
  unknown.IconLoc = L"kept";
  tables.FindControl(99, unknown);
  EXPECT_EQ(unknown.Id, 0);
  EXPECT_EQ(unknown.IconLoc, L"kept");

  CXmlTask task;
  tables.FindTask(7, task);
  EXPECT_EQ(task.DefaultHandler, L"Launch") << "the first of two tasks of one Id";
  EXPECT_EQ(task.HandlerGroup, L"Keys");
  EXPECT_FALSE(task.DoNotAddOthers);
  // The same object is used again on purpose. It still holds the group "Keys" from task 7, so the
  // empty group below shows that a found task without a group overwrites the old one.
  tables.FindTask(8, task);
  EXPECT_TRUE(task.DoNotAddOthers);
  EXPECT_EQ(task.HandlerGroup, L"");

  // The values sit on both sides of the band edges: 399 gives 70 and 400 gives 60, 1599 gives 40
  // and 1600 gives 35. Outside the bands, at 10000 and above or below zero, the answer falls back
  // to 50.
  for (auto [resolution, speed] : {std::pair{0, 70}, {399, 70}, {400, 60}, {800, 50}, {1599, 40}, {1600, 35},
                                   {9999, 35}, {10000, 50}, {-1, 50}})
    EXPECT_EQ(tables.GetSpeedForResolution(resolution), speed) << resolution;

  EXPECT_TRUE(tables.IsFeatureSupported(0x1B00));
  // No entry spells out 0xFFFF; the value comes from an entry whose Id gives no number.
  EXPECT_TRUE(tables.IsFeatureSupported(0xFFFF)) << "an Id that is no number";
  EXPECT_FALSE(tables.IsFeatureSupported(0x1000));

  // Without either table, or with one that holds nothing, no tables.
  for (const wchar_t* name : {L"tasks.xml", L"Controls.xml"}) {
    SCOPED_TRACE(zephtest::Narrow(name));
    // The bytes are kept to be put back at the end of the round, so that the second round fails
    // because of "Controls.xml" alone.
    const std::string kept = zephtest::ReadFileBytes(tables_ + name);
    ASSERT_TRUE(DeleteFileW((tables_ + name).c_str()));
    EXPECT_FALSE(CDeviceXmlHelper(tables_.c_str()).Load());
    // This file parses and even holds a Task and a Control, but under another root, so its entries
    // do not count.
    PutTable(name, "<Other><Task Id=\"1\"/><Control Id=\"1\"/></Other>");
    EXPECT_FALSE(CDeviceXmlHelper(tables_.c_str()).Load());
    PutTable(name, kept);
  }
  // Loading works again with both tables restored, which ties the failures above to the one
  // changed table.
  EXPECT_TRUE(CDeviceXmlHelper(tables_.c_str()).Load());
}

// The layout's cases, each a device of its own model.
TEST_F(Descriptions, TheLayoutFollowsTheFeatures) {
  // Each model number has its own folder, so all four files can be written first and read
  // afterwards.
  constexpr LONG kThree = 0x1009001, kTwo = 0x1009002, kOne = 0x1009003, kKeys = 0x2009004;
  Fake().featureRecords[kThree] = {NameRecord(4, "Three"), PointerRecord(2, 1, 0, 400),
                                   ButtonsRecord({{0, 1, 80, 1}, {0, 1, 80, 1}, {0, 1, 80, 9}})};
  // Both controls have the present word 0. They still count as buttons, which the swap entries
  // below depend on, but get no picture.
  Fake().featureRecords[kTwo] = {NameRecord(3, "Two"), ButtonsRecord({{0, 0, 80, 1}, {0, 0, 80, 1}})};
  Fake().featureRecords[kOne] = {NameRecord(5, "One"), ButtonsRecord({{0, 1, 80, 1}}), ScrollRecord(0)};
  Fake().featureRecords[kKeys] = {NameRecord(0, "Keys"), ButtonsRecord({{2, 1, 70, 7}, {3, 1, 71, 9}})};
  for (LONG model : {kThree, kTwo, kOne}) ASSERT_TRUE(Write(Device(1, model))) << model;
  ASSERT_TRUE(Write(Device(2, kKeys)));

  COXParserElement* three = Written(1, kThree);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(Attr(three, L"AppTier"), L"2");
  COXParserElement* params = three->FindElement(L"Param", FALSE);
  EXPECT_EQ(Attr(params, L"ShowGamingUI"), L"1");
  // The speed is derived from the record's resolution through GetSpeedForResolution: 400 gives 60.
  EXPECT_EQ(Attr(params, L"SpeedX"), L"60");
  EXPECT_EQ(Attr(params, L"DefaultACCELERATION"), L"2");
  EXPECT_EQ(Attr(params, L"GameDeviceSuggestOS"), L"1");
  // A trackball word of 0 leaves the attribute out instead of writing "0".
  EXPECT_EQ(Attr(params, L"TrackballMice"), L"(none)");
  EXPECT_EQ(Attr(params, L"ShowButtonsPage"), L"(none)");

  COXParserElement* two = Written(1, kTwo);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(Attr(two, L"AppTier"), L"(none)");
  params = two->FindElement(L"Param", FALSE);
  EXPECT_EQ(Attr(params, L"ShowGamingUI"), L"0");
  EXPECT_EQ(Attr(params, L"SwapButtons"), L"1,2");
  EXPECT_EQ(Attr(params, L"ButtonSwapped"), L"0");
  EXPECT_EQ(Attr(params, L"Swapable"), L"1");
  EXPECT_EQ(Attr(params, L"ShowMouseCursorPage"), L"0") << "no pointer feature";
  // The page element is still written, only empty.
  EXPECT_TRUE(All(two, L"Page")[0]->NumObjects() == 0) << "no picture without the present flag";

  COXParserElement* one = Written(1, kOne);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(Attr(one, L"AppTier"), L"1");
  params = one->FindElement(L"Param", FALSE);
  EXPECT_EQ(Attr(params, L"SwapButtons"), L"(none)");
  // The scroll feature alone brings this entry; its line count of 0 only suppresses the default
  // below.
  EXPECT_EQ(Attr(params, L"ShowScrollSzieUI"), L"1");
  EXPECT_EQ(Attr(params, L"DefaultLinePerScroll"), L"(none)") << "no lines given";

  // Function keys only: their scan codes as numbers, their pictures on the
  // second page, no buttons page entry.
  COXParserElement* keys = Written(2, kKeys);
  ASSERT_NE(keys, nullptr);
  params = keys->FindElement(L"Param", FALSE);
  EXPECT_EQ(Attr(params, L"ShowButtonsPage"), L"(none)");
  EXPECT_EQ(Attr(params, L"ShowInActiveKeysUI"), L"0");
  // The search starts at "Buttons" because the pictures inside a "Page" are also elements named
  // "Button" and would be counted from the device down.
  const auto buttons = All(keys->FindElement(L"Buttons", FALSE), L"Button");
  ASSERT_EQ(buttons.size(), 2u);
  // Numbers are written in decimal: 0xF00046 becomes 15728710 and 0xF047 becomes 61511. Mouse
  // buttons get a running number here instead of their scan code.
  EXPECT_EQ(Attr(buttons[0], L"Number"), std::to_wstring(0xF00046));
  EXPECT_EQ(Attr(buttons[1], L"Number"), std::to_wstring(0xF047));
  EXPECT_EQ(Attr(buttons[0], L"Name"), L"Button");
  const auto pages = All(keys, L"Page");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0]->NumObjects(), 0);
  ASSERT_EQ(pages[1]->NumObjects(), 2);
  // Object counts from zero, so this is the second picture. Kind 3 shares the letter F with kind
  // 2, and the number continues across both.
  EXPECT_EQ(Attr(static_cast<COXParserElement*>(pages[1]->Object(1)), L"Bmp"), L"Devices\\Keyboard\\2009004\\F2.png");
}

// Controls and tasks of each button, its picture's number and the group
// added to its own.
TEST_F(Descriptions, ButtonsTakeTheirControlsAndTasks) {
  constexpr LONG kMouse = 0x1009005;
  // The order of these controls matters, because the add-on group depends on how many mouse
  // buttons came before or at each record. The count runs 1, 1, 1, 2, 3, 3, 3, 3, and the add-on
  // first appears where it reaches 3.
  Fake().featureRecords[kMouse] = {
      NameRecord(3, "Mouse"),
      ButtonsRecord({{0, 1, 80, 1},      // mouse button 1: hidden, silent, no add-on (count 1)
                     {1, 0, 69, 9},      // hot key, no picture; mouse count still 1: no add-on
                     {1, 1, 99, 7},      // a control the table lacks: picture 3, unsupported
                     {0, 1, 80, 9},      // mouse button 2
                     {0, 1, 80, 55},     // mouse button 3 of a task the table lacks
                     {1, 1, 70, 9},      // hot key after three mouse buttons: the add-on
                     {1, 1, 70, 8},      // the same with DoNotAddOthers
                     {6, 1, 71, 9}})};   // a kind of its own: the letter before it
  ASSERT_TRUE(Write(Device(1, kMouse)));
  COXParserElement* device = Written(1, kMouse);
  ASSERT_NE(device, nullptr);
  const auto buttons = All(device->FindElement(L"Buttons", FALSE), L"Button");
  ASSERT_EQ(buttons.size(), 8u);
  // "TriggerState" lies below "Trigger", so this search goes down through the levels. "Param"
  // occurs under the button and again under its trigger, so the next helper goes step by step with
  // FALSE to get the right one.
  auto state = [&](size_t i) { return buttons[i]->FindElement(L"TriggerState"); };
  auto triggerParam = [&](size_t i) { return buttons[i]->FindElement(L"Trigger", FALSE)->FindElement(L"Param", FALSE); };

  EXPECT_EQ(Attr(buttons[0], L"Number"), L"1");
  EXPECT_EQ(Attr(buttons[0], L"Name"), L"1");
  EXPECT_EQ(Attr(buttons[0]->FindElement(L"Param", FALSE), L"AppSpecificSettingHidden"), L"1");
  EXPECT_EQ(Attr(triggerParam(0), L"Button"), L"1");
  EXPECT_EQ(Attr(triggerParam(0), L"EventType"), std::to_wstring(0x1000000));
  EXPECT_EQ(Attr(triggerParam(0), L"Silent"), L"1");
  EXPECT_EQ(Attr(state(0), L"HandlerSet"), L"Click");
  EXPECT_EQ(Attr(state(0), L"HandlerSetGroup"), L"Clicks");
  EXPECT_EQ(Attr(state(0), L"HandlerSetGroupAddOn"), L"(none)");

  // The scan code from the table, with "01" removed, serves as the number: 15728709.
  EXPECT_EQ(Attr(buttons[1], L"Number"), std::to_wstring(0xF00045));
  EXPECT_EQ(buttons[1]->FindElement(L"Param", FALSE), nullptr) << "no picture: no key parameters";
  EXPECT_EQ(Attr(state(1), L"HandlerSet"), L"Plain");
  EXPECT_EQ(Attr(state(1), L"HandlerSetGroup"), L"(none)");
  EXPECT_EQ(Attr(state(1), L"HandlerSetGroupAddOn"), L"(none)") << "one mouse button so far";

  // Control 99 is not in the table, so everything about the key falls back: the common icon,
  // number 0 and the event type 0x6000001, the same one that a control without an event type gets.
  COXParserElement* unsupported = buttons[2]->FindElement(L"Param", FALSE);
  EXPECT_EQ(Attr(unsupported, L"Type"), L"Hotkey");
  EXPECT_EQ(Attr(unsupported, L"IconLoc"), L"Devices\\Keyboard\\CommonIcons\\unsupported_button");
  EXPECT_EQ(Attr(buttons[2], L"Number"), L"0");
  EXPECT_EQ(Attr(triggerParam(2), L"EventType"), std::to_wstring(0x6000001));
  // Task 7 exists with handler "Launch" and group "Keys", but the missing control takes precedence
  // and neither is used.
  EXPECT_EQ(Attr(state(2), L"HandlerSet"), L"Unsupported");
  EXPECT_EQ(Attr(state(2), L"HandlerSetGroup"), L"(none)");

  // Only mouse buttons advance this number; the two hot keys in between do not, so the fourth
  // record is button 2.
  EXPECT_EQ(Attr(buttons[3], L"Number"), L"2");
  EXPECT_EQ(Attr(triggerParam(3), L"Silent"), L"1");
  // Task 9 does not forbid the add-on; it is missing because only two mouse buttons have been
  // counted.
  EXPECT_EQ(Attr(state(3), L"HandlerSetGroupAddOn"), L"(none)");
  EXPECT_EQ(Attr(buttons[4], L"Number"), L"3");
  EXPECT_EQ(Attr(buttons[4]->FindElement(L"Param", FALSE), L"AppSpecificSettingHidden"), L"1") << "no task";
  EXPECT_EQ(Attr(triggerParam(4), L"Silent"), L"(none)");
  // A missing task falls back differently from a missing control: it gets a group of its own, and
  // the add-on too, as this is the third mouse button.
  EXPECT_EQ(Attr(state(4), L"HandlerSet"), L"UnknownFeature");
  EXPECT_EQ(Attr(state(4), L"HandlerSetGroup"), L"DeredeUnsupported");
  EXPECT_EQ(Attr(state(4), L"HandlerSetGroupAddOn"), L"DeredeOtherMouse");
  EXPECT_EQ(Attr(state(5), L"HandlerSetGroupAddOn"), L"DeredeOtherMouse");
  EXPECT_EQ(Attr(buttons[5]->FindElement(L"Param", FALSE), L"IconLoc"), L"Icons\\c46");
  EXPECT_EQ(Attr(state(6), L"HandlerSetGroupAddOn"), L"(none)") << "DoNotAddOthers";

  // Pictures: every record counts, those without a picture too; all on the
  // one page of a pointing device.
  const auto pages = All(device, L"Page");
  ASSERT_EQ(pages.size(), 1u);
  std::vector<std::wstring> bitmaps;
  for (COXParserElement* picture : All(pages[0], L"Button")) bitmaps.push_back(Attr(picture, L"Bmp"));
  const std::wstring folder = L"Devices\\PointingDevice\\1009005\\";
  // The number is the place in the record, not a count of pictures: record 2 has none, so H3
  // follows M1. Kind 6 has no letter of its own and takes the H of record 7.
  EXPECT_EQ(bitmaps, (std::vector<std::wstring>{folder + L"M1.png", folder + L"H3.png", folder + L"M4.png",
                                                folder + L"M5.png", folder + L"H6.png", folder + L"H7.png",
                                                folder + L"H8.png"}));
}

TEST_F(Descriptions, WhatGetsNoFileAndTheJapaneseLogo) {
  constexpr LONG kSeven = 0x1009006, kNoName = 0x1009007, kLogo = 0x2009008, kNoTables = 0x1009009;
  // Kind 7 gets no file although the device has a name and a button.
  Fake().featureRecords[kSeven] = {NameRecord(7, "Seven"), ButtonsRecord({{0, 1, 80, 1}})};
  // Without a name record there is no file either, whatever other features the device gives.
  Fake().featureRecords[kNoName] = {PointerRecord(0, 0, 1, 800)};
  Fake().featureRecords[kLogo] = {NameRecord(1, "  Tarvello Keyboard of tarvello  ")};
  for (LONG model : {kSeven, kNoName}) {
    EXPECT_FALSE(Write(Device(1, model))) << model;
    EXPECT_EQ(GetFileAttributesW(DescriptionPath(1, model).c_str()), INVALID_FILE_ATTRIBUTES) << model;
  }
  // A model without a feature list: not prepared.
  EXPECT_EQ(CDeviceXmlWriter(tables_.c_str()).Prepare(Device(1, 0x1009010)), 0);

  // The setting is looked for beside the test's other files and must be there before Write runs.
  // It is deleted again below so that the rest of the test runs without it.
  ASSERT_TRUE(zephtest::WriteFileBytes(temp_.Path() + L"ORNUI.xml",
                                       "<Strings><String Id=\"USE_JAPANESE_LOGO\">1</String></Strings>"));
  ASSERT_TRUE(Write(Device(2, kLogo)));
  // The blanks at both ends are trimmed, and both spellings of the replaced word change, the
  // capital and the lower-case one each keeping its case.
  EXPECT_EQ(Attr(Written(2, kLogo), L"DisplayName"), L"Mirenkai Keyboard of mirenkai");
  ASSERT_TRUE(DeleteFileW((temp_.Path() + L"ORNUI.xml").c_str()));

  // Without "tasks.xml" nothing happens: no file, no new feature.
  Fake().featureRecords[kNoTables] = {NameRecord(3, "No tables"), FeatureRecord(0x1E22, {}, 0x0042)};
  ASSERT_TRUE(DeleteFileW((tables_ + L"tasks.xml").c_str()));
  IDevice* device = Device(1, kNoTables);
  EXPECT_FALSE(Write(device));
  // Feature 0x1E22 is not in the feature table and would count as new with all tables in place, so
  // 0 shows that the run stopped before noting it.
  EXPECT_EQ(device->GetNewFeatureCount(), 0);
  EXPECT_EQ(GetFileAttributesW(DescriptionPath(1, kNoTables).c_str()), INVALID_FILE_ATTRIBUTES);
}

// Features the table lacks and no feature file names become new features
// with their info word; the layout's lock keys ask for notifications.
TEST_F(Descriptions, UnknownFeaturesAreNewAndLockKeysNotify) {
  constexpr LONG kKeyboard = 0x2009011, kPlain = 0x2009012;
  // 0x1E22 and 0x1E30 are both unknown to the table. Only the feature file placed below for 0x1E30
  // makes them come out differently.
  Fake().featureRecords[kKeyboard] = {NameRecord(0, "Keyboard"), FeatureRecord(0x1E22, {}, 0x0042),
                                      FeatureRecord(0x1E30, {}, 0x0007), LayoutRecord(1, 0, 0, 1, 0),
                                      FeatureRecord(0x4301, {})};
  Fake().featureRecords[kPlain] = {NameRecord(0, "Plain"), LayoutRecord(1, 1, 0, 0, 0)};
  const std::wstring path = DescriptionPath(2, kKeyboard);
  // The folders must exist before Write, because the feature file goes in first. CreateDirectoryW
  // makes one level at a time, hence the order from the outside in.
  CreateDirectoryW((temp_.Path() + L"root").c_str(), nullptr);
  for (const wchar_t* part : {L"root\\Devices", L"root\\Devices\\Keyboard", L"root\\Devices\\Keyboard\\2009011"})
    CreateDirectoryW((temp_.Path() + part).c_str(), nullptr);
  // The file is empty: its name alone marks the feature as known.
  ASSERT_TRUE(zephtest::WriteFileBytes(path.substr(0, path.rfind(L'\\') + 1) + L"1e30.fid", ""));

  IDevice* keyboard = Device(2, kKeyboard);
  ASSERT_TRUE(Write(keyboard));
  ASSERT_EQ(keyboard->GetNewFeatureCount(), 1);
  EXPECT_EQ(keyboard->GetNewFeature(0).FeatureId, 0x1E22u);
  // The value is the fourth header word of the record, not part of its payload.
  EXPECT_EQ(keyboard->GetNewFeature(0).Value, 0x0042u);
  EXPECT_EQ(keyboard->HasLockKeyNotifications(), 2) << "a Num Lock key alone: bit 1";
  COXParserElement* params = Written(2, kKeyboard)->FindElement(L"Param", FALSE);
  EXPECT_EQ(Attr(params, L"ShowSolarDashBoard"), L"1");
  std::vector<std::wstring> names;
  for (int i = 0; i < params->NumAttributes(); ++i) names.push_back(params->Attribute(i)->GetName());
  // The three key entries belong to the layout words given as 0: Caps Lock, Scroll Lock and
  // Insert. The Windows and Num Lock keys, given as 1, have none. The comparison also fixes the
  // order, which is not that of the record.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"ShowSolarDashBoard", L"CapsLockInActiveKeyExists",
                                              L"ScrollLockInActiveKeyExists", L"InsertInActiveKeyExists",
                                              L"ShowButtonsPage", L"ShowGamingUI"}));

  IDevice* plain = Device(2, kPlain);
  // Set beforehand, so that the cleared flag below must come from the run and not from the
  // device's starting state.
  plain->SetLockKeyNotifications(true);
  ASSERT_TRUE(Write(plain));
  EXPECT_FALSE(plain->HasLockKeyNotifications()) << "no lock key";
  EXPECT_EQ(plain->GetNewFeatureCount(), 0);
}

// The product's own tables: a three-button trackball, a keyboard of kind 0
// with hot keys, function keys and a layout naming only Caps Lock, and a
// remote control, each written byte for byte as its fixture.
TEST_F(Descriptions, WrittenFilesOfTheProductsTables) {
  constexpr LONG kBall = 0x1001001, kKeyboard = 0x2001001, kRemote = 0x2001002;
  Fake().featureRecords[kBall] = {NameRecord(4, "Sim Trackball"), PointerRecord(2, 0, 1, 800), ScrollRecord(3),
                                  ButtonsRecord({{0, 1, 0x50, 1}, {0, 1, 0x51, 2}, {0, 1, 0x52, 3}})};
  Fake().featureRecords[kKeyboard] = {
      NameRecord(0, "Sim Keyboard"), FeatureRecord(0x4301, {}), LayoutRecord(0, 0, 0, 0, 1),
      ButtonsRecord({{1, 1, 0x46, 10}, {1, 0, 0x49, 11}, {2, 1, 0x01, 12}, {3, 1, 0x02, 12}})};
  Fake().featureRecords[kRemote] = {NameRecord(2, "Sim Remote"), ButtonsRecord({{1, 1, 0x49, 99}})};
  // From here on Write uses the product's tables instead of the small ones made in SetUp.
  tables_ = zephtest::ProductDir();
  const struct {
    LONG deviceClass, model;
    const wchar_t* fixture;
  } files[] = {{1, kBall, L"written_trackball.xml"}, {2, kKeyboard, L"written_keyboard.xml"},
               {2, kRemote, L"written_remote.xml"}};
  for (const auto& file : files) {
    SCOPED_TRACE(zephtest::Narrow(file.fixture));
    ASSERT_TRUE(Write(Device(file.deviceClass, file.model)));
    // Bytes are compared instead of parsed elements, so a change in attribute order, spacing or
    // line ends also fails here, which the other tests would not notice.
    EXPECT_EQ(zephtest::ReadFileBytes(DescriptionPath(file.deviceClass, file.model)),
              zephtest::ReadFileBytes(zephtest::TestDir() + L"velmaris\\" + file.fixture));
  }
}

}  // namespace
