#include "AppSwitchHandler.h"

#include <optional>

#include "AfxFrame.h"
#include "AnimationOff.h"
#include "Canvas.h"
#include "CanvasVista.h"
#include "CaptureWindows.h"
#include "DeviceInterfaces.h"
#include "Dwm.h"
#include "Module.h"
#include "Settings.h"
#include "TarvLog.h"

namespace taskhop {

CHandlerAppSwitch::CHandlerAppSwitch() : m_modeDialog(this) {
  ++HandlerCount();
  TARVLOG(logINFO, L"CHandlerAppSwitch::CHandlerAppSwitch") << L"CHandlerAppSwitch";
  Settings::Instance()->SetShowAppWindows(true);
  DefineParamBool(L"ShowAppWindows", false);
  DefineParamBool(L"ShowUIDlg", true);
}

CHandlerAppSwitch::~CHandlerAppSwitch() {
  if (orn::IDevice* device = LiveDevice(); device && device->GetActiveHandler() == this)
    device->SetActiveHandler(nullptr);
  if (m_canvas) {
    m_canvas->StopTimer();
    CloseSwitcher(true);
  }
  if (m_canvasVista) {
    m_canvasVista->StopTimer();
    CloseSwitcher(true);
  }
  if (m_modeDialog.GetSafeHwnd()) m_modeDialog.DestroyWindow();
  if (--HandlerCount() == 0) CaptureWindows::Destroy();
}

orn::IDevice* CHandlerAppSwitch::LiveDevice() {
  if (m_device && m_host && !m_host->ContainsDevice(m_device)) m_device = nullptr;
  return m_device;
}

int CHandlerAppSwitch::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"HandlerAppSwitch\"  ";
  TARVLOG(logINFO, L"CHandlerAppSwitch::GetClassString") << out;
  return 1;
}

int CHandlerAppSwitch::OnParamsLoaded() {
  bool show = false;
  GetParamBool(L"ShowAppWindows", show);
  m_showAppWindows = show;
  Settings::Instance()->SetShowAppWindows(show);
  return 1;
}

int CHandlerAppSwitch::OnParamsSaving() {
  SetParamBool(L"ShowAppWindows", m_showAppWindows);
  return 1;
}

bool CHandlerAppSwitch::GetShowAppWindows() {
  bool show = false;
  GetParamBool(L"ShowAppWindows", show);
  return show;
}

void CHandlerAppSwitch::SetShowAppWindows(bool show) {
  SetParamBool(L"ShowAppWindows", show);
  m_showAppWindows = show;
  Settings::Instance()->SetShowAppWindows(show);
}

int CHandlerAppSwitch::Go(const wchar_t*, orn::ITrigger* trigger) {
  CWaitCursor wait;
  if (!trigger) return 0;
  const DWORD now = Now();
  if (now < LastChangeTick() + 150) return 0;
  m_device = trigger->GetDevice();
  if (!m_device) return 0;
  if (SwitcherOpen()) return 0;
  const bool composition = Dwm().isCompositionEnabled();
  std::optional<AnimationOff> animation;
  if (!composition) {
    animation.emplace();
    CaptureWindows::Instance();
  }
  m_showAppWindows = GetShowAppWindows();
  Settings::Instance()->SetShowAppWindows(m_showAppWindows);
  SwitcherOpen() = true;
  LastChangeTick() = now;
  OpenSwitcher(!composition);
  // A canvas with nothing to show has closed again at once: no switcher
  // runs, so none is made the device's running handler.
  const bool opened = SwitcherOpen();
  if (opened && m_device) m_device->SetActiveHandler(this);
  TARVLOG(logINFO, L"CHandlerAppSwitch::Go") << L"Go StartAppSwitch";
  animation.reset();
  return opened ? 1 : 0;
}

int CHandlerAppSwitch::Stop(const wchar_t* argument, orn::ITrigger*, int) {
  if (!argument || _wcsicmp(argument, L"ButtonState=ButtonUp") != 0) CloseSwitcher(false);
  return 1;
}

bool CHandlerAppSwitch::OpenSwitcher(bool software) {
  HWND used = nullptr;
  if (software) {
    if (!m_canvas) {
      m_canvas = new Canvas(this);
      m_canvas->Create();
    }
    m_canvas->Show();
    // Showing may have closed the switcher at once (nothing to show).
    used = m_canvas ? m_canvas->Handle() : nullptr;
  } else {
    if (!m_canvasVista) {
      m_canvasVista = new CanvasVista(this);
      m_canvasVista->Create();
    }
    m_canvasVista->Show();
    used = m_canvasVista ? m_canvasVista->Handle() : nullptr;
  }
  if (SwitcherOpen() && used) {
    SetForegroundWindow(used);
    SetFocus(used);
  }
  return true;
}

bool CHandlerAppSwitch::CloseSwitcher(bool destroy) {
  if (orn::IDevice* device = LiveDevice(); device && device->GetActiveHandler() == this)
    device->SetActiveHandler(nullptr);
  if (destroy && m_canvas) m_canvas->StopTimer();
  if (!SwitcherOpen()) return false;
  if (destroy) SwitcherOpen() = false;
  if (m_canvas) {
    m_canvas->Dismiss(destroy);
    if (destroy) {
      delete m_canvas;
      m_canvas = nullptr;
    }
  }
  if (m_canvasVista) {
    m_canvasVista->Dismiss(destroy);
    if (!destroy) {
      LastChangeTick() = Now();
      return true;
    }
    delete m_canvasVista;
    m_canvasVista = nullptr;
  }
  LastChangeTick() = Now();
  return true;
}

int CHandlerAppSwitch::CreateConfigWindow(CWnd* parent, int x, int y) {
  bool showUi = true;
  GetParamBool(L"ShowUIDlg", showUi);
  if (!showUi) return 0;
  if (!m_modeDialog.GetSafeHwnd()) {
    if (!m_modeDialog.Create(CHandlerAppSwitchModeDlg::IDD, parent)) return 0;
    RECT rect{};
    m_modeDialog.GetWindowRect(&rect);
    m_modeDialog.MoveWindow(x, y, rect.right - rect.left, rect.bottom - rect.top);
  }
  m_modeDialog.ShowWindow(SW_SHOWNORMAL);
  RECT rect{};
  m_modeDialog.GetWindowRect(&rect);
  return rect.bottom - rect.top;
}

int CHandlerAppSwitch::DestroyConfigWindow() {
  bool showUi = true;
  GetParamBool(L"ShowUIDlg", showUi);
  if (showUi && m_modeDialog.GetSafeHwnd()) m_modeDialog.DestroyWindow();
  return 1;
}

}  // namespace taskhop
