// What the plug-ins' end-to-end tests put into VelmarisII's stage: two of
// "Game"'s buttons (17 and 18) given handlers of their own, and the plug-in
// libraries in the program's "Pluggins\" folder.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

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

// A driver registration the run made, from the recording library's log:
// its handle, and whether an unregistration of that handle came after it.
struct RunRegistration {
  std::string handle;
  bool unregistered = false;
};

// The run's granted registrations of one event type ("0x1000000" buttons,
// "0x1000001" moves) and, when given, parameter, in order.
inline std::vector<RunRegistration> Registrations(const VelmarisRun& run, const std::string& type,
                                                  const std::string& param = "") {
  std::vector<RunRegistration> out;
  for (const DriverCall& call : run.Calls()) {
    if (call.kind == "register" && Text(call.fields, "type") == type &&
        (param.empty() || Text(call.fields, "param") == param) && Value(call.fields, "status") == 0) {
      out.push_back({Text(call.fields, "handle")});
    } else if (call.kind == "unregister") {
      for (auto it = out.rbegin(); it != out.rend(); ++it)
        if (it->handle == Text(call.fields, "handle") && !it->unregistered) {
          it->unregistered = true;
          break;
        }
    }
  }
  return out;
}

// The program runs and its main window answers a sent message: no thread
// of it is stuck in a plug-in's wait.
inline ::testing::AssertionResult Answers(VelmarisRun& run) {
  if (!run.Running()) return ::testing::AssertionFailure() << "the program ended";
  if (!zephtest::Responds(run.Window()))
    return ::testing::AssertionFailure() << "the program no longer answers";
  return ::testing::AssertionSuccess();
}

}  // namespace vmtest
