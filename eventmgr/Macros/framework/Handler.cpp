#include "Handler.h"

#include <cwchar>

#include "ProcAddress.h"

namespace orn {

CHandler::~CHandler() {
  // The registration lives in the action library that exports it; without
  // that library loaded there is none.
  HMODULE hub = GetModuleHandleW(L"ActionHub.dll");
  if (!hub) return;
  auto* const* registered = BindExport<IHandler* const*>(hub, "s_pHandler");
  auto remove = BindExport<int (*)()>(hub, "RemoveExclusiveHook");
  if (registered && remove && *registered == static_cast<IHandler*>(this)) remove();
}

bool CHandler::Init() { return false; }
bool CHandler::CopyFrom(IHandler*) { return true; }
bool CHandler::GetActionDetails(CStdStr<wchar_t>&) { return false; }
int CHandler::Stop(const wchar_t*, ITrigger*, int) { return 1; }

void CHandler::SetContext(IEventMgr* host, IButton* owner) {
  m_host = host;
  m_owner = owner;
}

IEventMgr* CHandler::GetHost() { return m_host; }

int CHandler::CreateConfigWindowEx(CWnd* parent, int x, int y, IDevice*) { return CreateConfigWindow(parent, x, y); }
int CHandler::CreateConfigWindow(CWnd*, int, int) { return 0; }
int CHandler::DestroyConfigWindow() { return 0; }
CWnd* CHandler::GetConfigWindow() { return nullptr; }
void CHandler::ShowState(ITrigger*) {}
void CHandler::SetName(const CStdStr<wchar_t>& name) { m_name = name; }
void CHandler::Cancel(ITrigger*) {}

DeviceHandle CHandler::GetOwnerDeviceHandle() {
  if (!m_owner) return 0;
  ITrigger* trigger = m_owner->GetTrigger();
  if (!trigger) return 0;
  IDevice* device = trigger->GetDevice();
  if (!device || !m_host || !m_host->ContainsDevice(device)) return 0;
  return device->GetHandle();
}

void CHandler::Refresh() {}
void CHandler::Unused() {}
void CHandler::SetState(int state) { m_state = state; }
int CHandler::GetState() { return m_state; }

void StdStrToMultiByte(std::string& out, const CStdStr<wchar_t>& text, UINT codePage) {
  out.clear();
  if (text.empty()) return;
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(codePage, 0, text.c_str(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return;
  out.resize(static_cast<size_t>(size));
  WideCharToMultiByte(codePage, 0, text.c_str(), length, out.data(), size, nullptr, nullptr);
}

BOOL CALLBACK FindEditChildProc(HWND window, LPARAM found) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (wcsncmp(name, L"Edit", 4) != 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

}  // namespace orn
