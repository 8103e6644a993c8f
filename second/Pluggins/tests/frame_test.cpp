// The plug-in libraries as the event manager meets them: loaded by name
// from bin\Pluggins\, their four exports bound by name.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "GuiApp.h"
#include "Handler.h"
#include "HostFakes.h"
#include "ProcAddress.h"
#include "TestSupport.h"

namespace {

struct Library {
  HMODULE module;
  velmarisii::PluginInitialize initialize;
  velmarisii::PluginGetCapability capability;
  velmarisii::PluginIsMacroSupported supported;
  velmarisii::PluginCreateMacro create;
  explicit Library(const wchar_t* name)
      : module(LoadLibraryW((zephtest::ProductDir() + L"Pluggins\\" + name).c_str())),
        initialize(BindExport<velmarisii::PluginInitialize>(module, "Initialize")),
        capability(BindExport<velmarisii::PluginGetCapability>(module, "GetCapability")),
        supported(BindExport<velmarisii::PluginIsMacroSupported>(module, "IsMacroSupported")),
        create(BindExport<velmarisii::PluginCreateMacro>(module, "CreateMacro")) {}
  ~Library() {
    if (module) FreeLibrary(module);
  }
};

TEST(PluginFrameTest, NamesCapabilityAndInitialize) {
  struct Case {
    const wchar_t* library;
    const wchar_t* name;
  };
  for (const Case& c : {Case{L"GlideScrollAction.dll", L"AutoScroll"}, Case{L"AnyScrollAction.dll", L"UniversalScroll"}}) {
    SCOPED_TRACE(zephtest::Narrow(c.library));
    Library lib(c.library);
    ASSERT_TRUE(lib.module && lib.initialize && lib.capability && lib.supported && lib.create);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(lib.initialize());
    EXPECT_TRUE(lib.supported(c.name));
    EXPECT_EQ(lib.capability(c.name), 1);
    EXPECT_EQ(lib.capability(L"Nothing"), 1);
    EXPECT_EQ(lib.capability(L""), 1);
    // Each library carries its cursors and marks.
    for (int id = 101; id <= 112; ++id)
      EXPECT_TRUE(FindResourceW(lib.module, MAKEINTRESOURCEW(id), RT_GROUP_CURSOR)) << id;
    for (int id = 113; id <= 115; ++id) EXPECT_TRUE(FindResourceW(lib.module, MAKEINTRESOURCEW(id), RT_BITMAP)) << id;
    // A handler of the contract: destroyed through its interface.
    velmarisii::IMacro* macro = lib.create(c.name);
    ASSERT_TRUE(macro);
    auto* handler = dynamic_cast<velmarisii::IHandler*>(macro);
    ASSERT_TRUE(handler);
    EXPECT_FALSE(handler->IsBusy());
    velmarisii::ActionContext release;
    release.pressState = 2;
    EXPECT_EQ(handler->Execute(&release), 0);  // no device
    delete macro;
  }
  Library glide(L"GlideScrollAction.dll");
  ASSERT_TRUE(glide.supported && glide.create);
  const std::pair<const wchar_t*, bool> names[] = {{L"autoscroll", true},  {L"AUTOSCROLL", true},
                                                   {L"AutoScrollX", false}, {L"Auto", false},
                                                   {L"", false},            {L"UniversalScroll", false}};
  for (auto [name, expected] : names) {
    EXPECT_EQ(glide.supported(name), expected) << zephtest::Narrow(name);
    velmarisii::IMacro* macro = glide.create(name);
    EXPECT_EQ(macro != nullptr, expected) << zephtest::Narrow(name);
    delete macro;
  }
  EXPECT_FALSE(glide.supported(nullptr));
  EXPECT_EQ(glide.create(nullptr), nullptr);
}

// The cruise and zoom libraries by name; the cruise's picture window lives
// in the module "VelmarisII.exe", which this host is not: a press starts
// nothing and shows nothing.
TEST(PluginFrameTest, CruiseAndZoomByNameAndTheCruiseHost) {
  struct Case {
    const wchar_t* library;
    const wchar_t* name;
  };
  for (const Case& c : {Case{L"SteadyScrollAction.dll", L"Cruise"}, Case{L"MagnifyAction.dll", L"zoom"}}) {
    SCOPED_TRACE(zephtest::Narrow(c.library));
    Library lib(c.library);
    ASSERT_TRUE(lib.module && lib.initialize && lib.capability && lib.supported && lib.create);
    EXPECT_TRUE(lib.initialize());
    EXPECT_TRUE(lib.supported(c.name));
    EXPECT_FALSE(lib.supported(L"AutoScroll"));
    EXPECT_EQ(lib.capability(L"Nothing"), 1);
    EXPECT_EQ(lib.create(L"Nothing"), nullptr);
    velmarisii::IMacro* macro = lib.create(c.name);
    auto* handler = dynamic_cast<velmarisii::IHandler*>(macro);
    ASSERT_TRUE(handler);
    plugtest::FakeDevice device;
    velmarisii::ActionContext press = plugtest::PressContext(&device, nullptr);
    SetCursorPos(200, 200);
    if (std::wstring(c.name) == L"Cruise") {
      EXPECT_EQ(handler->Execute(&press), 0);
      EXPECT_FALSE(FindWindowW(L"QvBrantorCruiseWindow", L"QvBrantorCruiseWindow"));
      EXPECT_FALSE(GetModuleHandleW(L"VelmarisII.exe"));
    } else {
      EXPECT_EQ(handler->Execute(&press), 1);  // no mode: nothing
      EXPECT_EQ(device.All().size(), 0u);
    }
    velmarisii::ActionContext release = plugtest::PressContext(&device, nullptr, L"", 2);
    EXPECT_EQ(handler->Stop(&release), 1);
    delete macro;
  }
}

// The library's real cursor calls: a run it starts ends, with its
// registrations withdrawn, when the library is unloaded under it.
TEST(PluginFrameTest, AnUnloadEndsTheRunningScroll) {
  zephtest::GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"ScrUnload", L"--rect", L"100,100,320,300", L"--child",
                                            L"ScrPane", L"--rect", L"0,0,300,300", L"--child", L"SCROLLBAR", L"--style",
                                            L"1", L"--rect", L"300,0,18,300", L"--in", L"0", L"--range", L"0,99,10,50"}));
  ASSERT_TRUE(app.Activate());
  for (const wchar_t* name : {L"GlideScrollAction.dll", L"AnyScrollAction.dll"}) {
    SCOPED_TRACE(zephtest::Narrow(name));
    plugtest::FakeDevice device;
    plugtest::FakeInput input;
    auto* lib = new Library(name);
    ASSERT_TRUE(lib->create);
    velmarisii::IMacro* macro = lib->create(std::wstring(name).find(L"Glide") == 0 ? L"AutoScroll" : L"UniversalScroll");
    auto* handler = dynamic_cast<velmarisii::IHandler*>(macro);
    ASSERT_TRUE(handler);
    SetCursorPos(200, 200);
    velmarisii::ActionContext press = plugtest::PressContext(&device, &input);
    ASSERT_EQ(handler->Execute(&press), 1);
    EXPECT_EQ(input.Count(), 1u);
    EXPECT_GE(device.Live(), 1u);
    delete lib;  // the handler stays: the host would have dropped it first
    EXPECT_EQ(input.Count(), 0u);
    EXPECT_EQ(device.Live(), 0u);
    EXPECT_FALSE(FindWindowW(L"QvUniversalWindow", L"QvUniversalWindow"));
  }
}

}  // namespace
