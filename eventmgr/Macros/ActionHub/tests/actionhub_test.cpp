// ActionHub.dll as the event manager meets it: loaded from "Macros" by
// name, its exports bound with GetProcAddress, its customisation file
// beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <vector>

#include "ActionHost.h"
#include "ActionHubModule.h"
#include "TestSupport.h"

namespace {

using zephhost::FakeEventMgr;

// A program folder of its own: Macros\ActionHub.dll and, when given, the
// customisation file's content.
std::wstring StageLayout(const zephtest::TempDir& temp, const char* xml) {
  const std::wstring macros = temp.Path() + L"Macros\\";
  CreateDirectoryW(macros.c_str(), nullptr);
  EXPECT_TRUE(CopyFileW((zephtest::TestDir() + L"Macros\\ActionHub.dll").c_str(),
                        (macros + L"ActionHub.dll").c_str(), FALSE));
  if (xml) std::ofstream((macros + L"ActionHub.xml").c_str(), std::ios::binary) << xml;
  return temp.Path();
}

TEST(ActionHubTest, ExportsAndTheShippedFile) {
  FakeEventMgr host(zephtest::TestDir());
  ASSERT_TRUE(host.LoadMacroDll(L"ActionHub"));
  const zephhost::MacroLibrary& library = host.Libraries().front();
  for (const char* name : {"CreateMacro", "Initialize", "Shutdown"})
    EXPECT_NE(GetProcAddress(library.module, name), nullptr) << name;
  EXPECT_TRUE(library.initialize());
  EXPECT_TRUE(library.shutdown());
  EXPECT_TRUE(library.shutdown());
  for (const wchar_t* name : {L"NoSuchClass", L"", L"AutoScroll ", L" zoom"})
    EXPECT_EQ(library.createMacro(name), nullptr) << zephtest::Narrow(name);
  EXPECT_EQ(library.createMacro(nullptr), nullptr);
  // Every row has its class now; names are taken without case.
  orn::IMacro* key = host.CreateMacro(L"KEENKEY");
  ASSERT_NE(key, nullptr);
  key->Release();

  const auto imports = zephtest::ImportedModules(library.module);
  for (const char* dll : {"libstdc++-6.dll", "libgcc_s_seh-1.dll", "ornxml.dll", "afxlite.dll"})
    EXPECT_NE(std::find(imports.begin(), imports.end(), dll), imports.end()) << dll;
  // The product layout has the same file beside the library.
  EXPECT_NE(GetFileAttributesW((zephtest::ProductDir() + L"Macros\\ActionHub.xml").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW((zephtest::ProductDir() + L"Macros\\ActionHub.dll").c_str()),
            INVALID_FILE_ATTRIBUTES);
}

TEST(ActionHubTest, InitializeRefusesAMissingOrMalformedFile) {
  const struct {
    const char* what;
    const char* xml;
    bool taken;
  } cases[] = {
      {"missing", nullptr, false},
      {"malformed", "<ActionHub><Strings></ActionHub>", false},
      {"empty", "", false},
      {"well formed", "<ActionHub/>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zephtest::TempDir temp;
    FakeEventMgr host(StageLayout(temp, c.xml));
    EXPECT_EQ(host.LoadMacroDll(L"ActionHub"), c.taken);
    EXPECT_EQ(host.Libraries().size(), c.taken ? 1u : 0u);
  }
}

TEST(ActionHubTest, CreateMacroNameTable) {
  FakeEventMgr host(zephtest::TestDir());
  ASSERT_TRUE(host.LoadMacroDll(L"ActionHub"));
  // Rows that make a new object each time, and its class text.
  const struct {
    const wchar_t* name;
    const wchar_t* classText;
  } rows[] = {
      {L"buttonpress", L"Class=\"ButtonPress\" "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(zephtest::Narrow(row.name));
    orn::IMacro* first = host.CreateMacro(row.name);
    orn::IMacro* second = host.CreateMacro(row.name);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "a new object each time";
    EXPECT_NE(dynamic_cast<orn::ITrigger*>(first), nullptr);
    EXPECT_EQ(dynamic_cast<orn::IHandler*>(first), nullptr);
    CStdStr<wchar_t> text;
    EXPECT_EQ(first->GetClassString(text), 1);
    EXPECT_EQ(text, row.classText);
    first->Release();
    second->Release();
  }
  EXPECT_EQ(host.CreateMacro(L"ButtonPress "), nullptr);

  // Handler rows: a new handler each time, with its class text and the
  // handler base's answers where the class keeps them.
  const struct {
    const wchar_t* name;
    const wchar_t* classText;
    bool panelObject;  // an embedded panel object stands from construction
  } handlers[] = {
      {L"filelauncher", L"Class=\"FileLauncher\"\t", false},
      {L"BROWSERCOMMANDS", L"Class=\"BrowserCommands\"  ", false},
      {L"HandlerBlank", L"Class=\"HandlerBlank\"  ", false},
      {L"ButtonUsage", L"Class=\"ButtonUsage\"  ", false},
      {L"HandlerUnsupported", L"Class=\"HandlerUnsupported\"  ", true},
      {L"HandlerButtonLauncher", L"Class=\"HandlerButtonLauncher\"  ", false},
      {L"HandlerRecordGame", L"Class=\"HandlerRecordGame\"  ", false},
  };
  for (const auto& row : handlers) {
    SCOPED_TRACE(zephtest::Narrow(row.name));
    auto* first = dynamic_cast<orn::IHandler*>(host.CreateMacro(row.name));
    auto* second = dynamic_cast<orn::IHandler*>(host.CreateMacro(row.name));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    CStdStr<wchar_t> text;
    EXPECT_EQ(first->GetClassString(text), 1);
    EXPECT_EQ(text, row.classText);
    EXPECT_FALSE(first->Init());
    EXPECT_TRUE(first->CopyFrom(second));
    EXPECT_EQ(first->GetOwnerDeviceHandle(), 0u);
    EXPECT_EQ(first->GetConfigWindow() != nullptr, row.panelObject);
    EXPECT_EQ(first->GetState(), 0);
    first->Release();
    second->Release();
  }
  // The handler with nothing of its own answers as the base does.
  auto* usage = dynamic_cast<orn::IHandler*>(host.CreateMacro(L"ButtonUsage"));
  ASSERT_NE(usage, nullptr);
  EXPECT_EQ(usage->Go(L"ButtonState=ButtonDown", nullptr), 1);
  EXPECT_EQ(usage->Stop(L"ButtonState=ButtonUp", nullptr, 0), 1);
  EXPECT_EQ(usage->CreateConfigWindowEx(nullptr, 0, 0, nullptr), 0);
  EXPECT_EQ(usage->GetConfigWindow(), nullptr);
  EXPECT_EQ(usage->DestroyConfigWindow(), 0);
  CStdStr<wchar_t> name, value;
  int position = 0;
  EXPECT_EQ(usage->GetNextParam(name, value, position), 0) << "no parameters";
  usage->Release();

  // Declared parameters only, enumerated in name order.
  auto* launcher = dynamic_cast<orn::IHandler*>(host.CreateMacro(L"FileLauncher"));
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(launcher->SetParam(L"Undeclared", L"1"), 0);
  EXPECT_EQ(launcher->SetParam(L"filename", L"x"), 0) << "names are compared exactly";
  EXPECT_EQ(launcher->SetParam(L"FileName", L"C:/a.exe"), 1);
  std::vector<std::wstring> enumerated;
  position = 0;
  while (launcher->GetNextParam(name, value, position)) enumerated.push_back(name + L"=" + value);
  EXPECT_EQ(enumerated, (std::vector<std::wstring>{L"BrowseType=0", L"FileName=C:/a.exe", L"LookupPath=0",
                                                   L"Parameters=", L"ShowUIDlg=1", L"Title="}));
  launcher->Release();

  // Rows 2 and 3: one shared object until the last holder's Release.
  zephhost::NullTriggerState state;
  const struct {
    const wchar_t* name;
    const wchar_t* otherCase;
  } shared[] = {{L"LockKeyNotifications", L"lockkeynotifications"},
                {L"ForegroundWindowNotifications", L"FOREGROUNDWINDOWNOTIFICATIONS"}};
  for (const auto& row : shared) {
    SCOPED_TRACE(zephtest::Narrow(row.name));
    orn::IMacro* first = host.CreateMacro(row.name);
    auto* trigger = dynamic_cast<orn::ITrigger*>(first);
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(dynamic_cast<orn::IHandler*>(first), nullptr);
    trigger->AddState(&state);  // marks this object
    EXPECT_EQ(host.CreateMacro(row.otherCase), first);
    first->Release();
    orn::IMacro* third = host.CreateMacro(row.name);
    EXPECT_EQ(third, first) << "one holder is left";
    EXPECT_EQ(dynamic_cast<orn::ITrigger*>(third)->GetState(0), &state);
    third->Release();
    first->Release();  // the last holder
    auto* fresh = dynamic_cast<orn::ITrigger*>(host.CreateMacro(row.name));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetState(0), nullptr) << "a new object after the last release";
    fresh->Release();
  }
}

TEST(ActionHubTest, ClassTableHoldsItsRowsInOrder) {
  const orn::MacroClassRow* rows = orn::MacroClassTable();
  int count = 0;
  std::set<std::wstring> names;
  while (*rows[count].name) names.insert(rows[count++].name);
  EXPECT_EQ(count, 87);
  EXPECT_EQ(names.size(), 86u) << "one name stands twice";
  const struct {
    int row;
    const wchar_t* name;
  } spots[] = {{1, L"ButtonPress"}, {5, L"HiResManager"}, {20, L"QuickSwitch"}, {24, L"VolumeMonitor"},
               {37, L"zoom"},       {53, L"VolumeMonitor"}, {62, L"Handler3DFlip"}, {87, L"HandlerUnsupported"}};
  for (const auto& spot : spots) EXPECT_STREQ(rows[spot.row - 1].name, spot.name) << spot.row;
}

}  // namespace
