// The device selection bar at the top of each device tab: the tab's device
// list (its combo's selection is the tab's current device), the device
// button with its menu, the name, battery icon and remaining battery life;
// and CDevPicWnd, the window that draws a device picture over a
// placeholder control of a page.
#pragma once

#include <map>
#include <memory>

#include "PageBase.h"
#include "Picture.h"

namespace ornui {

// The device button: the kit's rounded button, with the gradient the
// library's texts ask for while the pointer is over it or it is pressed.
class CDeviceButton : public CWinXPButtonST {
 protected:
  void OnDrawBackground(CDC* dc, const CRect& rect, bool pressed) override;
};

// The look of every device button of the library.
struct DeviceButtonLook {
  int gradient = 0;
  COLORREF top = RGB(255, 255, 255);
  COLORREF bottom = RGB(255, 255, 255);
};
DeviceButtonLook& DeviceButtonStyle();

// "(r,g,b)": the colour with each part clamped to 0..255; false, colour
// unchanged, without both parentheses.
bool ParseColourText(const wchar_t* text, COLORREF& colour);

class CDeviceSelectionDlg : public CPageBase {
  DECLARE_DYNAMIC(CDeviceSelectionDlg)
 public:
  static constexpr UINT kTemplate = 8195;

  CDeviceSelectionDlg(CDeviceTab* tab, CWnd* parent);
  ~CDeviceSelectionDlg() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  bool IsDeviceSupported(orn::IDevice* device) override;
  void UpdateSelectionBar() override;
  void OnSelectionChanged() override;
  void UpdateCaption();
  LRESULT OnBatteryStatus(WPARAM wParam, LPARAM lParam);

  int GetKind() const { return m_kind; }
  const CString& RemainingLife() const { return m_remainingLife; }

  CStatic m_name, m_batteryText, m_batteryIcon;
  CComboBox m_combo;
  CDeviceButton m_button;

 protected:
  HBRUSH OnBarCtlColor(CDC* dc, CWnd* window, UINT kind);
  void OnDeviceComboSelChange();
  LRESULT OnDeviceNotice(WPARAM wParam, LPARAM lParam);
  void OnDeviceMenuCommand(UINT id);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void PlaceAfter(int left);

  CString m_remainingLife;
  int m_kind;
  CBrush m_brush;
  HICON m_icon = nullptr;
  CFont m_buttonFont;
};

class CDevPicWnd : public CWnd {
 public:
  explicit CDevPicWnd(int placeholderId) : m_placeholder(placeholderId) {}
  ~CDevPicWnd() override;

  void ShowDevicePicture(orn::IDevice* device, int image, int page);
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  cPicture* CurrentPicture() const { return m_current; }
  const CStdStr<wchar_t>& CurrentPath() const { return m_currentPath; }

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

  int m_placeholder;
  std::map<CStdStr<wchar_t>, std::unique_ptr<cPicture>> m_pictures;
  cPicture* m_current = nullptr;
  CStdStr<wchar_t> m_currentPath;
  CRect m_place;
};

}  // namespace ornui
