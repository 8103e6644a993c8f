#include "OfficeAutomation.h"

#include <cwchar>
#include <new>

#include "AppObjects.h"

namespace orn {

CHandlerOfficeAutomation::CHandlerOfficeAutomation() { DefineParamText(L"ActionName", L""); }

IMacro* CHandlerOfficeAutomation::Create() { return new (std::nothrow) CHandlerOfficeAutomation; }

int CHandlerOfficeAutomation::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"OfficeAutomation\"  ";
  return 1;
}

int CHandlerOfficeAutomation::Go(const wchar_t*, ITrigger*) {
  CStdStr<wchar_t> action;
  GetParam(L"ActionName", action);
  m_appInfo.captureCurrentInformation();
  CAppObjectTable* table = GetAppObjectTable();
  const AppObjectEntry* entry = table->FindApp(m_appInfo.exeName().c_str());
  if (!entry) return 1;
  ITarvAutomationApp* app = entry->object;
  if (!app->Initialize(entry->progId, &m_appInfo)) {
    app = table->GetDefault();
    app->Initialize(L"", &m_appInfo);
  }
  const wchar_t* a = action.c_str();
  if (_wcsicmp(a, L"NEW") == 0) app->New(L"");
  else if (_wcsicmp(a, L"REPLY") == 0) app->Reply();
  else if (_wcsicmp(a, L"FORWARD") == 0) app->Forward();
  else if (_wcsicmp(a, L"SEND") == 0) app->Send();
  else if (_wcsicmp(a, L"UNDO") == 0) app->Undo(0);
  else if (_wcsicmp(a, L"REDO") == 0) app->Redo(0);
  else if (_wcsicmp(a, L"PRINT") == 0) app->Print();
  else if (_wcsicmp(a, L"SAVE") == 0) app->Save(L"");
  return 1;
}

}  // namespace orn
