// The handler base's defaults and the owner device look-up through button,
// trigger and device.
#include <gtest/gtest.h>

#include "ActionHost.h"
#include "Handler.h"
#include "TestSupport.h"

namespace {

class Plain : public orn::CHandler {
 public:
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"Plain\" ";
    return 1;
  }
  int Go(const wchar_t*, orn::ITrigger*) override { return 1; }
};

TEST(HandlerTest, FreshHandlerDefaults) {
  auto* handler = new Plain;
  EXPECT_EQ(handler->GetState(), 0);
  EXPECT_FALSE(handler->Init());
  EXPECT_EQ(handler->Stop(L"ButtonState=ButtonUp", nullptr, 0), 1);
  EXPECT_TRUE(handler->CopyFrom(nullptr));
  CStdStr<wchar_t> details = L"x";
  EXPECT_FALSE(handler->GetActionDetails(details));
  EXPECT_EQ(handler->CreateConfigWindowEx(nullptr, 1, 2, nullptr), 0);
  EXPECT_EQ(handler->DestroyConfigWindow(), 0);
  EXPECT_EQ(handler->GetConfigWindow(), nullptr);
  EXPECT_EQ(handler->GetHost(), nullptr);
  EXPECT_EQ(handler->GetOwnerDeviceHandle(), 0u);
  EXPECT_FALSE(handler->AcceptsAnyParam());
  handler->SetState(2);
  EXPECT_EQ(handler->GetState(), 2);
  handler->SetName(L"Button 3");
  EXPECT_EQ(handler->GetName(), L"Button 3");
  handler->Release();
}

TEST(HandlerTest, OwnerDeviceHandleFollowsButtonTriggerAndDevice) {
  zephhost::FakeEventMgr host(zephtest::TestDir());
  auto* device = new zephhost::FakeDevice(0x1234500000077ull);
  auto* trigger = new zephhost::FakeTrigger(device);
  auto* button = new zephhost::FakeButton;
  host.AddDevice(device);
  auto* handler = new Plain;

  handler->SetContext(&host, button);
  EXPECT_EQ(handler->GetOwnerDeviceHandle(), 0u) << "button without trigger";
  button->SetTrigger(trigger);
  EXPECT_EQ(handler->GetOwnerDeviceHandle(), 0x1234500000077ull);

  trigger->SetContext(&host, nullptr);
  EXPECT_EQ(handler->GetOwnerDeviceHandle(), 0u) << "trigger without device";
  trigger->SetContext(&host, device);

  // A device the host no longer lists is not reached (its object is gone).
  host.ForgetDevice(device);
  device->Release();
  EXPECT_EQ(handler->GetOwnerDeviceHandle(), 0u);

  handler->SetContext(nullptr, button);
  EXPECT_EQ(handler->GetOwnerDeviceHandle(), 0u) << "no host";
  handler->SetContext(&host, nullptr);
  EXPECT_EQ(handler->GetOwnerDeviceHandle(), 0u) << "no owner";

  handler->Release();
  trigger->Release();
  button->Release();
}

TEST(HandlerTest, MultiByteAndEditChildHelpers) {
  std::string out = "old";
  orn::StdStrToMultiByte(out, L"", CP_UTF8);
  EXPECT_EQ(out, "");
  orn::StdStrToMultiByte(out, L"Gr\u00fc\u00dfe", CP_UTF8);
  EXPECT_EQ(out, "Gr\xc3\xbc\xc3\x9f" "e");
  EXPECT_EQ(out.size(), 7u);

  HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  CreateWindowExW(0, L"BUTTON", L"", WS_CHILD, 0, 0, 5, 5, parent, nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 5, 5, parent, nullptr, nullptr, nullptr);
  HWND found = nullptr;
  EnumChildWindows(parent, orn::FindEditChildProc, reinterpret_cast<LPARAM>(&found));
  EXPECT_EQ(found, edit);
  DestroyWindow(parent);
}

TEST(HandlerTest, ClassTextBecomesAttributes) {
  using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;
  EXPECT_EQ(zephhost::SplitClassText(L"Class=\"ButtonPress\" "), (Pairs{{L"Class", L"ButtonPress"}}));
  EXPECT_EQ(zephhost::SplitClassText(L"Class=\"KeystrokeAssignment\"  "), (Pairs{{L"Class", L"KeystrokeAssignment"}}));
  EXPECT_EQ(zephhost::SplitClassText(L"Number=\"3\" Name=\"Left button\" "),
            (Pairs{{L"Number", L"3"}, {L"Name", L"Left button"}}));
  EXPECT_EQ(zephhost::SplitClassText(L"   "), Pairs{});
}

}  // namespace
