// "HandlerAppSwitch": a press opens the window switcher (the software canvas
// without desktop composition, the composition canvas with it), anything
// but the button's release closes it, and the mode dialog is its settings
// panel.
#pragma once

#include "Handler.h"
#include "ModeDialog.h"

namespace orn {
class IDevice;
}

namespace taskhop {

class Canvas;
class CanvasVista;

class CHandlerAppSwitch : public orn::CHandler {
 public:
  CHandlerAppSwitch();
  ~CHandlerAppSwitch() override;

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int OnParamsLoaded() override;
  int OnParamsSaving() override;

  int Go(const wchar_t* argument, orn::ITrigger* trigger) override;
  int Stop(const wchar_t* argument, orn::ITrigger* trigger, int code) override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override { return &m_modeDialog; }
  void ShowState(orn::ITrigger*) override {}
  void Cancel(orn::ITrigger*) override {}
  void Refresh() override {}
  void Unused() override {}

  bool OpenSwitcher(bool software);
  bool CloseSwitcher(bool destroy);
  bool GetShowAppWindows();
  void SetShowAppWindows(bool show);

  Canvas* SoftwareCanvas() const { return m_canvas; }
  CanvasVista* CompositionCanvas() const { return m_canvasVista; }

 private:
  // The device while the host still lists it.
  orn::IDevice* LiveDevice();

  orn::IDevice* m_device = nullptr;
  bool m_showAppWindows = false;
  Canvas* m_canvas = nullptr;
  CanvasVista* m_canvasVista = nullptr;
  CHandlerAppSwitchModeDlg m_modeDialog;
};

}  // namespace taskhop
