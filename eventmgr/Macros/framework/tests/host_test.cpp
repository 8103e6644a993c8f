// The framework across the library boundary: a host (the fake event
// manager) loads ActionHub.dll and the test plug-in from its "Macros"
// folder, builds handler sets from its configuration, clones and copies
// them, saves their handlers and opens a handler's settings panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "ActionHost.h"
#include "Handler.h"
#include "HandlerSet.h"
#include "HubTestPlugin.h"
#include "ProcAddress.h"
#include "TestSupport.h"

using zephhost::FakeEventMgr;

namespace {

const char kConfiguration[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Configuration>
  <Strings>
    <String Id="IDS_HELP">Help for the set</String>
    <String Id="IDS_LABEL">Label text</String>
  </Strings>
  <HandlerSets>
    <HandlerSet Name="Dup" HelpString="IDS_HELP"><Handler Class="Recorder"/></HandlerSet>
    <HandlerSet Name="dup" HelpString="second"><Handler Class="Recorder"/><Handler Class="Recorder"/></HandlerSet>
    <HandlerSet Name="Mixed" HelpString="plain help">
      <Handler Class="Recorder"><Param Speed="20" Label="IDS_LABEL"/><Param Path="C:\\Dir"/></Handler>
      <Handler/>
      <Handler Class="Nowhere"/>
      <Handler Class="NotAHandler"/>
      <Handler Class="recorder"><Param Unknown="x" Speed="4"/></Handler>
    </HandlerSet>
    <HandlerSet Name="Two">
      <Handler Class="Recorder"><Param Speed="2"/></Handler>
      <Handler Class="Recorder"><Param Speed="3"/></Handler>
    </HandlerSet>
    <HandlerSet Name="Saved"><Handler Class="Recorder"><Param Speed="5" Path="C:\Default"/></Handler></HandlerSet>
    <HandlerSet Name="CloneFails"><Handler Class="Recorder"/></HandlerSet>
    <HandlerSet HelpString="nameless"/>
    <HandlerSet Name="AfterNameless"><Handler Class="Recorder"/></HandlerSet>
  </HandlerSets>
  <Overrides>
    <App Name="three">
      <Handler Class="Recorder"><Param Speed="31"/></Handler>
      <Handler Class="Recorder"><Param Speed="32"/></Handler>
      <Handler Class="Recorder"><Param Speed="33"/></Handler>
    </App>
    <App Name="override">
      <Handler Class="Recorder"><Param Speed="99" Secret="hidden" Label="IDS_LABEL" Path="\\\\server\\share"/></Handler>
    </App>
    <App Name="broken"><Handler Class="Nowhere"/></App>
  </Overrides>
</Configuration>
)";

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.LoadMacroDll(L"ActionHub"));
    ASSERT_TRUE(host_.LoadMacroDll(L"hubtest_plugin"));
    HMODULE plugin = GetModuleHandleW(L"hubtest_plugin.dll");
    log_ = BindExport<HubTestLogFn>(plugin, "HubTest_Log")();
    destroyed_ = BindExport<HubTestDestroyedFn>(plugin, "HubTest_Destroyed");
    log_->clear();
    const std::wstring path = temp_.Path() + L"configuration.xml";
    std::ofstream(path.c_str(), std::ios::binary) << kConfiguration;
    ASSERT_TRUE(host_.SetConfiguration(path));
    device_ = new zephhost::FakeDevice(0x77);
    trigger_ = new zephhost::FakeTrigger(device_);
    button_.SetTrigger(trigger_);
    host_.AddDevice(device_);
  }
  void TearDown() override {
    trigger_->Release();
    device_->Release();
  }

  COXParserElement* App(const wchar_t* name) {
    COXParserElement* overrides = host_.GetXMLParser()->FindElement(L"overrides", nullptr, nullptr, nullptr);
    for (int i = 0; overrides && i < overrides->NumObjects(); ++i) {
      auto* app = static_cast<COXParserElement*>(overrides->Object(i));
      if (wcscmp(app->FindAttribute(L"Name")->GetStringValue(), name) == 0) return app;
    }
    return nullptr;
  }
  static std::wstring Param(orn::IHandler* handler, const wchar_t* name) {
    CStdStr<wchar_t> value;
    return handler && handler->GetParam(name, value) ? std::wstring(value) : L"<none>";
  }
  // The log lines of one object, without its "<class>#<serial> " prefix.
  std::vector<std::wstring> LogOf(const std::wstring& object) {
    std::vector<std::wstring> lines;
    for (const std::wstring& line : *log_)
      if (line.rfind(object + L" ", 0) == 0) lines.push_back(line.substr(object.size() + 1));
    return lines;
  }
  std::wstring LastObject() {
    const std::wstring& line = log_->back();
    return line.substr(0, line.find(L' '));
  }

  zephtest::TempDir temp_;
  FakeEventMgr host_{zephtest::TestDir()};
  std::vector<std::wstring>* log_ = nullptr;
  HubTestDestroyedFn destroyed_ = nullptr;
  zephhost::FakeDevice* device_ = nullptr;
  zephhost::FakeTrigger* trigger_ = nullptr;
  zephhost::FakeButton button_;
};

TEST_F(HostTest, ObjectsCrossTheBoundary) {
  orn::IMacro* macro = host_.CreateMacro(L"Recorder");
  ASSERT_NE(macro, nullptr);
  auto* handler = dynamic_cast<orn::IHandler*>(macro);
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(dynamic_cast<orn::ITrigger*>(macro), nullptr);
  CStdStr<wchar_t> text;
  ASSERT_EQ(handler->GetClassString(text), 1);
  EXPECT_EQ(text, L"Class=\"Recorder\" ");
  EXPECT_EQ(Param(handler, L"Speed"), L"10");
  handler->SetName(L"Button 1");
  EXPECT_EQ(handler->Go(L"ButtonState=ButtonDown", trigger_), 1);

  orn::IMacro* other = host_.CreateMacro(L"NotAHandler");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(dynamic_cast<orn::IHandler*>(other), nullptr);

  try {
    host_.CreateMacro(L"Throwing");
    ADD_FAILURE() << "no exception";
  } catch (const HubTestConstructionError& e) {
    EXPECT_STREQ(e.what(), "the object cannot be made");
  }

  const int recorders = destroyed_(L"Recorder");
  macro->Release();
  other->Release();
  EXPECT_EQ(destroyed_(L"Recorder"), recorders + 1);
  EXPECT_EQ(destroyed_(L"NotAHandler"), 1);
  const std::wstring object = LastObject();  // NotAHandler's
  EXPECT_EQ(std::count(log_->begin(), log_->end(), object + L" Release"), 1);

  EXPECT_EQ(host_.CreateMacro(L"NoSuchClass"), nullptr);
  for (const wchar_t* dll : {L"ActionHub.dll", L"hubtest_plugin.dll"}) {
    const auto imports = zephtest::ImportedModules(GetModuleHandleW(dll));
    for (const char* runtime : {"libstdc++-6.dll", "libgcc_s_seh-1.dll"})
      EXPECT_NE(std::find(imports.begin(), imports.end(), runtime), imports.end()) << runtime;
  }
}

TEST_F(HostTest, SetsAreFoundByTheirFirstNamedElement) {
  struct Case {
    const wchar_t* name;
    int count;
    const wchar_t* help;
  } cases[] = {
      {L"DUP", 1, L"Help for the set"},  // the first of two, names without case
      {L"Mixed", 5, L"plain help"},
      {L"AfterNameless", 0, L""},  // a nameless set before it ends the search
      {L"Missing", 0, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.name));
    auto* set = new orn::CHandlerSet(&host_, c.name, &button_, nullptr);
    EXPECT_EQ(set->GetCount(), c.count);
    EXPECT_STREQ(set->GetHelpString(), c.help);
    EXPECT_STREQ(set->GetName(), c.name);
    if (c.count == 0) {
      EXPECT_EQ(set->GetHandler(0), nullptr);
    }
    set->Release();
  }
  auto* none = new orn::CHandlerSet(nullptr, L"Mixed", nullptr, nullptr);
  EXPECT_EQ(none->GetCount(), 0);
  EXPECT_EQ(none->GetHandler(0), nullptr);
  EXPECT_EQ(none->Clone(), nullptr);
  none->Release();
}

TEST_F(HostTest, HandlersAreMadeFromTheirElements) {
  auto* set = new orn::CHandlerSet(&host_, L"Mixed", &button_, nullptr);
  set->SetOwnerName(L"Left button");
  EXPECT_EQ(set->GetHandler(-1), nullptr);
  orn::IHandler* first = set->GetHandler(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(LogOf(LastObject()),
            (std::vector<std::wstring>{L"SetContext", L"SetName Left button", L"SetParam Speed=20",
                                       L"SetParam Label=Label text", L"SetParam Path=C:\\\\Dir", L"OnParamsLoaded",
                                       L"SetContext", L"Init"}));
  EXPECT_EQ(first->GetOwnerDeviceHandle(), 0x77u);
  EXPECT_EQ(set->GetHandler(0), first);
  EXPECT_EQ(set->GetHandler(-1), nullptr) << "a negative index once handlers exist";

  EXPECT_EQ(set->GetHandler(1), nullptr) << "no Class";
  EXPECT_EQ(set->GetHandler(2), nullptr) << "unknown class";
  EXPECT_EQ(set->GetHandler(3), nullptr) << "not a handler";
  EXPECT_EQ(destroyed_(L"NotAHandler"), 1) << "released at once";
  orn::IHandler* fifth = set->GetHandler(4);
  ASSERT_NE(fifth, nullptr);
  EXPECT_EQ(Param(fifth, L"Unknown"), L"<none>") << "undeclared names are not set";
  EXPECT_EQ(Param(fifth, L"Speed"), L"4");
  // Each index keeps the handler of its own element, also after gaps.
  EXPECT_EQ(set->GetHandler(1), nullptr);
  EXPECT_EQ(set->GetHandler(4), fifth);
  EXPECT_EQ(set->GetHandler(5), nullptr);

  const int before = destroyed_(L"Recorder");
  log_->clear();
  set->Release();
  EXPECT_EQ(destroyed_(L"Recorder"), before + 2) << "the two it made, no others";
  ASSERT_EQ(log_->size(), 4u);
  EXPECT_NE((*log_)[0].find(L" DestroyConfigWindow"), std::wstring::npos);
  EXPECT_NE((*log_)[1].find(L" Release"), std::wstring::npos);
}

TEST_F(HostTest, OverrideElementComesFirst) {
  auto* set = new orn::CHandlerSet(&host_, L"Two", &button_, App(L"three"));
  EXPECT_EQ(set->GetCount(), 2);
  EXPECT_EQ(Param(set->GetHandler(0), L"Speed"), L"31");
  EXPECT_EQ(Param(set->GetHandler(1), L"Speed"), L"32");
  // Past the count, the override's further elements still answer.
  EXPECT_EQ(Param(set->GetHandler(2), L"Speed"), L"33");
  EXPECT_EQ(set->GetHandler(3), nullptr);
  set->Release();

  auto* cleared = new orn::CHandlerSet(&host_, L"Two", &button_, App(L"three"));
  cleared->ClearOverride();
  EXPECT_EQ(Param(cleared->GetHandler(0), L"Speed"), L"2");
  EXPECT_EQ(cleared->GetHandler(2), nullptr);
  cleared->Release();
}

TEST_F(HostTest, CopyFromTakesTheOtherSetsParameters) {
  auto* source = new orn::CHandlerSet(&host_, L"Two", &button_, App(L"three"));
  auto* target = new orn::CHandlerSet(&host_, L"Two", &button_, nullptr);
  EXPECT_EQ(Param(target->GetHandler(0), L"Speed"), L"2");
  EXPECT_EQ(Param(target->GetHandler(1), L"Speed"), L"3");
  orn::IHandler* sourceFirst = source->GetHandler(0);
  const std::wstring sourceFirstId = LastObject();
  source->GetHandler(1);
  const std::wstring sourceSecondId = LastObject();
  log_->clear();
  EXPECT_TRUE(target->CopyFrom(source));
  EXPECT_EQ(Param(target->GetHandler(0), L"Speed"), L"31");
  EXPECT_EQ(Param(target->GetHandler(1), L"Speed"), L"32");
  // The target's handlers take CopyFrom and the parameters; then the
  // source's handler gets Init.
  EXPECT_EQ(LogOf(sourceFirstId), std::vector<std::wstring>{L"Init"});
  EXPECT_EQ(LogOf(sourceSecondId), std::vector<std::wstring>{L"Init"});
  ASSERT_FALSE(log_->empty());
  EXPECT_NE(log_->front().find(L" CopyFrom"), std::wstring::npos);
  EXPECT_EQ(Param(sourceFirst, L"Speed"), L"31");
  EXPECT_FALSE(target->CopyFrom(nullptr));
  auto* nameless = new orn::CHandlerSet(&host_, L"", &button_, nullptr);
  EXPECT_FALSE(nameless->CopyFrom(source));
  nameless->Release();
  source->Release();
  target->Release();
}

TEST_F(HostTest, CloneOfAnOverrideSavesLikeTheOriginal) {
  auto* original = new orn::CHandlerSet(&host_, L"Saved", &button_, App(L"override"));
  orn::IHandler* handler = original->GetHandler(0);
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(Param(handler, L"Secret"), L"hidden");
  EXPECT_EQ(Param(handler, L"Label"), L"Label text");

  orn::CHandlerSet* clone = original->Clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetOverrideElement(), nullptr);
  orn::IHandler* copy = clone->GetHandler(0);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, handler);
  EXPECT_EQ(Param(copy, L"Speed"), L"99");
  EXPECT_EQ(Param(copy, L"Label"), L"Label text");
  EXPECT_EQ(Param(copy, L"Path"), L"\\\\server\\share");
  EXPECT_EQ(Param(copy, L"Secret"), L"none") << "a hidden parameter is not copied";

  COXParser saved;
  COXParserElement* root = saved.Root()->AddElement(L"Saved");
  COXParserElement* a = zephhost::SaveObject(handler, root, L"Handler");
  COXParserElement* b = zephhost::SaveObject(copy, root, L"Handler");
  auto attributes = [](COXParserElement* e) {
    std::map<std::wstring, std::wstring> all;
    for (int i = 0; i < e->NumAttributes(); ++i) all[e->Attribute(i)->GetName()] = e->Attribute(i)->GetStringValue();
    for (int c = 0; c < e->NumObjects(); ++c) {
      auto* child = static_cast<COXParserElement*>(e->Object(c));
      for (int i = 0; i < child->NumAttributes(); ++i)
        all[std::wstring(child->GetName()) + L"." + child->Attribute(i)->GetName()] =
            child->Attribute(i)->GetStringValue();
    }
    return all;
  };
  auto expected = attributes(a);
  EXPECT_EQ(expected[L"Class"], L"Recorder");
  EXPECT_EQ(expected.count(L"Param.Secret"), 0u);
  EXPECT_EQ(expected[L"Param.Path"], L"\\\\\\\\server\\\\share");
  expected[L"Param.Path"] = L"\\\\server\\share";  // the doubled backslashes come back single
  EXPECT_EQ(attributes(b), expected);

  const int before = destroyed_(L"Recorder");
  clone->Release();
  original->Release();
  EXPECT_EQ(destroyed_(L"Recorder"), before + 2);
}

TEST_F(HostTest, FailedCloneIsReleasedWhole) {
  auto* original = new orn::CHandlerSet(&host_, L"CloneFails", &button_, App(L"broken"));
  const int before = destroyed_(L"Recorder");
  EXPECT_EQ(original->Clone(), nullptr);
  EXPECT_EQ(destroyed_(L"Recorder"), before + 1) << "the handler the clone had made";
  original->Release();
}

TEST_F(HostTest, SettingsPanel) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr));
  auto panelPosition = [&](CWnd* panel) {
    RECT rect{};
    panel->GetWindowRect(&rect);
    parent.ScreenToClient(&rect);
    return std::make_pair(rect.left, rect.top);
  };
  auto textOf = [](HWND window) {
    wchar_t text[64] = {};
    SendMessageW(window, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
    return std::wstring(text);
  };

  auto* handler = dynamic_cast<orn::IHandler*>(host_.CreateMacro(L"PanelHandler"));
  ASSERT_NE(handler, nullptr);
  const int height = handler->CreateConfigWindow(&parent, 10, 20);
  CWnd* panel = handler->GetConfigWindow();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(IsWindow(panel->GetSafeHwnd()));
  RECT rect{};
  panel->GetWindowRect(&rect);
  EXPECT_GT(height, 0);
  EXPECT_EQ(height, rect.bottom - rect.top);
  EXPECT_EQ(panelPosition(panel), std::make_pair(10L, 20L));
  EXPECT_TRUE(panel->IsWindowVisible());
  EXPECT_EQ(GetParent(panel->GetSafeHwnd()), parent.GetSafeHwnd());
  EXPECT_EQ(textOf(panel->GetSafeHwnd()), L"Recorder panel");
  EXPECT_EQ(textOf(GetDlgItem(panel->GetSafeHwnd(), kPanelLabel)), L"Speed of the recorder");
  EXPECT_EQ(textOf(GetDlgItem(panel->GetSafeHwnd(), kPanelButton)), L"Apply");

  const HWND first = panel->GetSafeHwnd();
  EXPECT_EQ(handler->CreateConfigWindow(&parent, 30, 40), height);
  EXPECT_EQ(handler->GetConfigWindow(), panel);
  EXPECT_EQ(panel->GetSafeHwnd(), first);
  EXPECT_EQ(panelPosition(panel), std::make_pair(30L, 40L));

  EXPECT_EQ(handler->DestroyConfigWindow(), 1);
  EXPECT_EQ(handler->GetConfigWindow(), nullptr);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(handler->DestroyConfigWindow(), 1);
  EXPECT_EQ(handler->CreateConfigWindow(&parent, 5, 6), height);
  ASSERT_NE(handler->GetConfigWindow(), nullptr);
  const HWND second = handler->GetConfigWindow()->GetSafeHwnd();
  EXPECT_TRUE(IsWindow(second));
  EXPECT_EQ(textOf(GetDlgItem(second, kPanelLabel)), L"Speed of the recorder");
  handler->Release();  // the panel goes with its handler
  EXPECT_FALSE(IsWindow(second));

  auto* refusing = dynamic_cast<orn::IHandler*>(host_.CreateMacro(L"PanelHandler"));
  ASSERT_NE(refusing, nullptr);
  refusing->SetParam(L"Refuse", L"1");
  EXPECT_EQ(refusing->CreateConfigWindow(&parent, 0, 0), 0);
  EXPECT_EQ(refusing->GetConfigWindow(), nullptr);
  refusing->Release();

  auto* broken = dynamic_cast<orn::IHandler*>(host_.CreateMacro(L"BrokenPanel"));
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->CreateConfigWindowEx(&parent, 0, 0, device_), 0);
  EXPECT_EQ(broken->GetConfigWindow(), nullptr);
  broken->Release();
  parent.DestroyWindow();
}

}  // namespace
