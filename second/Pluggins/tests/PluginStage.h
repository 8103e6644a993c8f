// What the plug-ins' end-to-end tests put into VelmarisII's stage: two of
// "Game"'s buttons (17 and 18) given handlers of their own, and the plug-in
// libraries in the program's "Pluggins\" folder.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <initializer_list>
#include <string>

#include "DataLibTestUtil.h"
#include "LensaWorld.h"
#include "VelmarisRun.h"

namespace vmtest {

// The handlers (whole "<Handler>" elements) go into handlers.xml, and
// buttons 17 and 18 run the ones named first and second.
inline void AssignButtons17And18(LensaProgram& vm, const std::string& handlers, const std::string& first,
                                 const std::string& second) {
  datatest::EditFile(vm.ModelFolder() + L"handlers.xml", "</Handlers>", handlers + "</Handlers>");
  datatest::EditFile(vm.ModelFolder() + L"profiles\\Game.xml", "</Buttons>",
                     "<Button Number=\"17\"><Trigger Class=\"ButtonPress\"><TriggerState Handler=\"" + first +
                         "\" Name=\"ButtonDownUp\"/></Trigger></Button><Button Number=\"18\"><Trigger "
                         "Class=\"ButtonPress\"><TriggerState Handler=\"" +
                         second + "\" Name=\"ButtonDownUp\"/></Trigger></Button></Buttons>");
}

// The product's plug-in libraries copied into the stage's "Pluggins\"
// folder, which is made; the folder's path in *pFolder.
inline void PutPlugins(Stage& stage, std::initializer_list<const wchar_t*> libraries, std::wstring* pFolder = nullptr) {
  const std::wstring plugins = stage.ProgramDir() + L"Pluggins\\";
  ASSERT_TRUE(CreateDirectoryW(plugins.c_str(), nullptr));
  for (const wchar_t* library : libraries)
    ASSERT_TRUE(CopyFileW((ProductDir() + L"Pluggins\\" + library).c_str(), (plugins + library).c_str(), FALSE));
  if (pFolder) *pFolder = plugins;
}

}  // namespace vmtest
