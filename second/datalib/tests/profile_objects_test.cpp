// Profile objects: defaults, settings, deep copies and who owns the trigger
// records.
#include <gtest/gtest.h>

#include "DataServices.h"

using namespace datalib;

namespace {

TriggerRecord* MakeRecord(const std::wstring& cls) {
  auto* record = new TriggerRecord;
  record->SetClass(cls);
  record->SetParams({{L"Silent", L"1"}});
  TriggerBinding binding;
  binding.SetState(L"ButtonDownUp");
  binding.SetHandlerName(L"Zoom");
  binding.SetHandler(CHandlerXml(L"Zoom", L"h", L"zoom", L"t"));
  record->SetBindings({binding});
  return record;
}

CProfileXml ProfileWithSlots() {
  CProfileXml profile;
  std::vector<ButtonSlot> slots(4);
  for (int i = 0; i < 4; ++i) {
    slots[i].SetNumber(i + 1);
    slots[i].SetParams({{L"p", std::to_wstring(i)}});
    if (i < 3) slots[i].SetTriggerRecord(MakeRecord(L"T" + std::to_wstring(i)));
  }
  profile.SetButtonSlots(slots);
  profile.SetName(L"n");
  profile.SetDescription(L"d");
  profile.SetDeleted(1);
  profile.SetBurn(true);
  profile.SetSlotIndex(3);
  profile.SetApplications({L"a.exe"});
  profile.SetIntSettings({{L"SpeedX", 4}});
  return profile;
}

}  // namespace

TEST(ProfileObjects, NewProfileAndSettingLookups) {
  CProfileXml profile;
  EXPECT_EQ(profile.GetSlotIndex(), -1);
  EXPECT_FALSE(profile.GetBurn());
  EXPECT_EQ(profile.IsDeleted(), 0);
  int value = 5;
  EXPECT_FALSE(profile.GetIntParam(L"SpeedX", value));
  EXPECT_EQ(value, 0);
  std::wstring text = L"x";
  EXPECT_FALSE(profile.GetDeviceParam(L"guid", text));
  EXPECT_EQ(text, L"");
  EXPECT_TRUE(profile.SetDeviceParam(L"guid", L"{1}"));
  EXPECT_TRUE(profile.SetDeviceParam(L"guid", L"{2}"));
  EXPECT_TRUE(profile.GetDeviceParam(L"guid", text));
  EXPECT_EQ(text, L"{2}");
  StringList apps = {L"kept"};
  EXPECT_FALSE(profile.GetApplications(apps));
  EXPECT_EQ(apps, StringList{L"kept"});
  profile.SetApplications({L"a.exe", L"b.exe"});
  EXPECT_TRUE(profile.GetApplications(apps));
  EXPECT_EQ(apps.size(), 2u);
}

TEST(ProfileObjects, CopiesOwnNewTriggerRecords) {
  CProfileXml source = ProfileWithSlots();
  std::vector<ButtonSlot> sourceSlots;
  source.GetButtonSlots(sourceSlots);
  {
    CProfileXml copy(source);
    std::vector<ButtonSlot> copySlots;
    copy.GetButtonSlots(copySlots);
    ASSERT_EQ(copySlots.size(), 4u);
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(copySlots[i].GetTriggerRecord(), nullptr);
      EXPECT_NE(copySlots[i].GetTriggerRecord(), sourceSlots[i].GetTriggerRecord());
      EXPECT_EQ(copySlots[i].GetTriggerRecord()->GetClass(), L"T" + std::to_wstring(i));
      EXPECT_EQ(copySlots[i].GetTriggerRecord()->GetBindings().at(0).GetBoundHandlerName(), L"Zoom");
      EXPECT_EQ(copySlots[i].GetParams().at(L"p"), std::to_wstring(i));
    }
    EXPECT_EQ(copySlots[3].GetTriggerRecord(), nullptr);
    EXPECT_EQ(copy.IsDeleted(), 1);
    EXPECT_TRUE(copy.GetBurn());
    EXPECT_EQ(copy.GetSlotIndex(), 3);
    EXPECT_EQ(copy.GetName(), L"n");
    CProfileIndependent independent(copy);
    EXPECT_EQ(independent.GetDescription(), L"d");
    copy.CopyFrom(copy);  // onto itself: nothing changes
    EXPECT_EQ(copy.Slots().size(), 4u);
  }
  // The copy is gone; the source's records still stand.
  EXPECT_EQ(sourceSlots[2].GetTriggerRecord()->GetClass(), L"T2");
  int silent = 0;
  EXPECT_TRUE(sourceSlots[0].GetTriggerRecord()->GetIntParam(L"Silent", silent));
  EXPECT_EQ(silent, 1);
  EXPECT_FALSE(sourceSlots[0].GetTriggerRecord()->GetIntParam(L"Other", silent));
  EXPECT_EQ(silent, 0);
}

TEST(ProfileObjects, ClearingAndReplacingSlotsFreesTheirRecords) {
  CProfileXml profile = ProfileWithSlots();
  CDataServices services;
  EXPECT_EQ(services.ClearButtons(&profile), 1);
  EXPECT_TRUE(profile.Slots().empty());
  std::vector<ButtonSlot> slots(1);
  slots[0].SetTriggerRecord(MakeRecord(L"again"));
  profile.SetButtonSlots(slots);
  profile.SetButtonSlots({});
  EXPECT_TRUE(profile.Slots().empty());
}
