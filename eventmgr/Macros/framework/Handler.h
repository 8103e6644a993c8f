// The handler base: default behaviour of every IHandler operation, and the
// host, owner, name and run state the handler set hands every handler.
#pragma once

#include <cstdlib>
#include <string>

#include "Afx.h"
#include "DeviceFamily.h"
#include "HostInterfaces.h"
#include "XMLSaved.h"

namespace orn {

class CHandler : public IHandler, public virtual CMacro {
 public:
  bool Init() override;
  bool CopyFrom(IHandler* other) override;
  bool GetActionDetails(CStdStr<wchar_t>& out) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;
  void SetContext(IEventMgr* host, IButton* owner) override;
  IEventMgr* GetHost() override;
  int CreateConfigWindowEx(CWnd* parent, int x, int y, IDevice* device) override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override;
  void ShowState(ITrigger* trigger) override;
  void SetName(const CStdStr<wchar_t>& name) override;
  void Cancel(ITrigger* trigger) override;
  // The driver handle of the owner button's device: owner, its trigger and
  // the trigger's device are looked up afresh on every call, and the device
  // is used only while the host still lists it, so a device that has gone
  // is never reached. 0 when a link is missing.
  DeviceHandle GetOwnerDeviceHandle() override;
  void Refresh() override;
  void Unused() override;
  void SetState(int state) override;
  int GetState() override;

  const CStdStr<wchar_t>& GetName() const { return m_name; }
  IButton* GetOwner() const { return m_owner; }

 protected:
  CHandler() = default;
  // A handler still registered for exclusive input removes its
  // registration, so that nothing calls it once it is gone.
  ~CHandler() override;

  IEventMgr* m_host = nullptr;
  IButton* m_owner = nullptr;
  CStdStr<wchar_t> m_name;
  int m_state = 0;
};

// A handler whose settings panel is one dialog class. TDlg is made with
// (parent, handler) and names its template as TDlg::IDD; THandler derives
// from this template over itself.
template <class TDlg, class THandler>
class HandlerWithConfigDlg : public CHandler {
 public:
  // True refuses the settings panel.
  virtual bool IsConfigWindowSuppressed(CWnd* parent, int x, int y) { return false; }
  virtual int HideConfigWindow() {
    if (m_panel && m_panel->GetSafeHwnd()) m_panel->ShowWindow(SW_HIDE);
    return 1;
  }

  // The panel at (x, y) in its own size, shown; its window height, or 0
  // when refused or when its window cannot be made (the panel is deleted).
  int CreateConfigWindow(CWnd* parent, int x, int y) override {
    if (IsConfigWindowSuppressed(parent, x, y)) return 0;
    if (!m_panel) m_panel = new TDlg(parent, static_cast<THandler*>(this));
    if (!m_panel->GetSafeHwnd() && !m_panel->Create(TDlg::IDD, parent)) {
      delete m_panel;
      m_panel = nullptr;
      return 0;
    }
    RECT rect{};
    m_panel->GetWindowRect(&rect);
    m_panel->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_panel->ShowWindow(SW_SHOWNORMAL);
    return std::abs(static_cast<int>(rect.bottom - rect.top));
  }

  int DestroyConfigWindow() override {
    if (m_panel) {
      if (m_panel->GetSafeHwnd()) m_panel->DestroyWindow();
      delete m_panel;
      m_panel = nullptr;
    }
    return 1;
  }

  CWnd* GetConfigWindow() override { return m_panel; }

 protected:
  HandlerWithConfigDlg() = default;
  ~HandlerWithConfigDlg() override { delete m_panel; }

  TDlg* m_panel = nullptr;
};

// The whole wide text in the code page, without a terminating zero; an
// empty text gives an empty one.
void StdStrToMultiByte(std::string& out, const CStdStr<wchar_t>& text, UINT codePage);

// Child-window enumeration: stops at the first window whose class begins
// with "Edit" (case included) and stores it in *reinterpret_cast<HWND*>(found).
BOOL CALLBACK FindEditChildProc(HWND window, LPARAM found);

}  // namespace orn
