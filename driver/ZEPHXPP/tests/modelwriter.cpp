// Test program: one model's section written to the model file by the
// module, as a probe ends; the exit code is 0 when the write reported
// success. The model file's cut-write case runs it under its debugger.
#include <cstdio>

#include "XppFakeMgr.h"
#include "XppModule.h"
#include "XppXrp20.h"

int main() {
  if (!XrppProcessAttach()) return 2;
  int result = 1;
  {
    xpptest::FakeDevMgr mgr;
    g_pDevMgrApi = &mgr.api;
    g_pMain = mgr.pMainData;
    g_pGbl = &mgr.gbl;
    tProbeModel* model = AllocProbeModel();
    model->ulModel = 0x02001005;
    snprintf(model->sName, sizeof model->sName, "Cut Keyboard");
    model->usProductId = 0x1234;
    snprintf(model->sCapabilities, sizeof model->sCapabilities, "\\0#0x8700011F");
    snprintf(model->sMinterm, sizeof model->sMinterm, "MT10");
    if (WriteModelToIniFile(model)) result = 0;
    DestroyModelInfoAfterXPP20Scan(model);
  }
  XrppProcessDetach();
  return result;
}
