// Damaged files give each reader's failure result and stay as they were.
#include <gtest/gtest.h>

#include "FileHolder.h"
#include "ServicesFixture.h"

using namespace datalib;
using namespace datatest;

namespace {

// A truncated and a malformed variant of a file.
std::vector<std::string> Damaged(const std::string& good) {
  std::string malformed = good;
  size_t close = malformed.rfind("</");
  malformed.insert(close == std::string::npos ? 0 : close, "<broken attr=\"1\"></wrong>");
  return {good.substr(0, good.size() / 2), malformed};
}

}  // namespace

TEST(DamagedFiles, ProfileAndTemplate) {
  BoundDevice d;
  BoxWatcher boxes;
  const std::wstring user = d.device.Profile(L"Gaming");
  const std::string good = ReadBytes(user);
  for (const std::string& bad : Damaged(good)) {
    WriteBytes(user, bad);
    CProfileXml p;
    p.SetName(L"before");
    EXPECT_EQ(d.services.GetProfile(L"Gaming", &p, 1), 0);
    EXPECT_EQ(p.GetName(), L"before");
    EXPECT_EQ(ReadBytes(user), bad);
  }
  WriteBytes(user, good);

  const std::wstring templ = d.install.DefaultProfile(L"General");
  const std::string shipped = ReadBytes(templ);
  CProfileXml p;
  ASSERT_EQ(d.services.GetProfile(L"Gaming", &p, 1), 1);
  for (const std::string& bad : Damaged(shipped)) {
    WriteBytes(templ, bad);
    EXPECT_EQ(d.services.SaveProfile(&p, 1), 0);
    EXPECT_EQ(ReadBytes(templ), bad);
    EXPECT_EQ(ReadBytes(user), good);
    EXPECT_TRUE(WriterLockIsFree());
  }
  EXPECT_TRUE(boxes.Texts().empty()) << "profiles and templates are not reported in a box";
}

TEST(DamagedFiles, ProfileMapShowsTheBoxAndLeavesTheDefaults) {
  BoundDevice d;
  ProfileMap first;
  ASSERT_EQ(d.services.LoadProfileMap(first), 1);
  const std::string good = ReadBytes(d.device.Map());
  for (const std::string& bad : Damaged(good)) {
    WriteBytes(d.device.Map(), bad);
    BoxWatcher boxes;
    CProfileXml p;
    EXPECT_EQ(d.services.GetProfile(L"Gaming", &p, 1), 1);
    EXPECT_EQ(p.GetSlotIndex(), -1);
    EXPECT_FALSE(p.GetBurn());
    EXPECT_TRUE(p.Applications().empty());
    ProfileMap map;
    EXPECT_EQ(d.services.ReadProfileMap(d.device.Map(), map), 0);
    EXPECT_TRUE(map.empty());
    d.services.UpdateProfileMap(L"Gaming", L"x", {L"a.exe"}, true, 1);
    EXPECT_EQ(boxes.Texts().size(), 2u) << "one box per read, none for the update";
    EXPECT_EQ(ReadBytes(d.device.Map()), bad);
  }
}

TEST(DamagedFiles, HandlerListShowsTheBoxAndBindingsStayEmpty) {
  Installation install;
  const std::wstring list = install.ModelFolder() + L"handlers.xml";
  const std::string good = ReadBytes(list);
  for (const std::string& bad : Damaged(good)) {
    WriteBytes(list, bad);
    UserDevice device;
    cStringsXML strings;
    CDataServices services;
    BoxWatcher boxes;
    EXPECT_EQ(services.Initialize(kModel, device.Name(), 0, &strings), 1);
    auto texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind(L"Error 0x", 0), 0u);
    std::vector<CHandlerXml> handlers;
    EXPECT_EQ(services.GetHandlerList(handlers), 0);
    CProfileXml p;
    ASSERT_EQ(services.GetProfile(L"General", &p, 1), 1);
    EXPECT_EQ(p.Slots().at(1).GetTriggerRecord()->GetBindings().at(0).Handler().Name(), L"");
    EXPECT_EQ(ReadBytes(list), bad);
  }
}

TEST(DamagedFiles, ProfileIndependentAndUserCopiesKeptByBinding) {
  BoundDevice d;
  BoxWatcher boxes;
  const std::wstring user = d.device.Folder() + L"ProfileIndependent.xml";
  for (const std::string& bad : Damaged(ReadBytes(user))) {
    WriteBytes(user, bad);
    WriteBytes(d.device.Profile(L"General"), bad);
    EXPECT_EQ(d.services.LoadProfileIndependent(), 0);
    EXPECT_EQ(d.services.Initialize(kModel, d.device.Name(), 0, &d.strings), 1);
    EXPECT_EQ(ReadBytes(user), bad);
    EXPECT_EQ(ReadBytes(d.device.Profile(L"General")), bad) << "binding keeps a damaged user copy";
  }
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(DamagedFiles, ASaveThatCannotReplaceTheFileKeepsTheOldOne) {
  BoundDevice d;
  CProfileXml p;
  ASSERT_EQ(d.services.GetProfile(L"General", &p, 1), 1);
  p.SetDeviceParam(L"Theme", L"never written");
  const std::wstring target = d.device.Profile(L"General"), profiles = d.device.Folder() + L"profiles\\";
  const std::string before = ReadBytes(target);
  const size_t files = zephtest::FilesIn(profiles);
  {
    // Another program reading it, letting others read and write but not
    // replace it.
    zephtest::FileHolder reader;
    ASSERT_TRUE(reader.Hold(target, zephtest::kReaderSharing));
    EXPECT_EQ(d.services.SaveProfile(&p, 1), 0);
    EXPECT_EQ(ReadBytes(target), before);
  }
  EXPECT_EQ(zephtest::FilesIn(profiles), files) << "a temporary file is left";
  EXPECT_TRUE(WriterLockIsFree());
  EXPECT_EQ(d.services.SaveProfile(&p, 1), 1) << "the next save goes through";
  EXPECT_NE(ReadBytes(target).find("Theme=\"never written\""), std::string::npos);
}

TEST(DamagedFiles, ATemplateWithoutButtonsTakesNoButtons) {
  BoundDevice d;
  CutElement(d.install.DefaultProfile(L"General"), "Buttons");
  CProfileXml p;
  ASSERT_EQ(d.services.GetProfile(L"Gaming", &p, 1), 1);
  const std::string before = ReadBytes(d.device.Profile(L"Gaming"));
  StdoutCapture out;
  EXPECT_EQ(d.services.SaveProfile(&p, 1), 0);
  EXPECT_NE(out.Text().find("Error DataService: "), std::string::npos);
  EXPECT_EQ(ReadBytes(d.device.Profile(L"Gaming")), before);
  EXPECT_TRUE(WriterLockIsFree());
}
