// The advanced view: a modeless window beside the hidden wizard with every
// receiver and paired device in a tree, the panel of the selected one, the
// maker's updater buttons, the system report and the hidden firmware
// downgrade.
#pragma once

#include "Afx.h"

#include <string>

#include "DeviceControls.h"
#include "RichText.h"
#include "TreeCtrlMouseButtonTrack.h"

namespace qjcu {

class Device;
class QJController;

class AdvancedView : public CDialog {
 public:
  enum : int {
    kTemplate = 369,
    kTree = 1037,
    kSaveReport = 1095,
    kCheckForUpdates = 1090,
    kConfigureUpdates = 1092,
    kNoReceiver = 1046,
    kPanelPlace = 1096,
    kBottomBand = 1069,
    kVersion = 1087,
    kHiddenStatic = 1091,
    kLogo = 1026,
    kHeader = 1017,
  };
  // Posted by the wizard once the view shows.
  static constexpr UINT kMsgShown = 0x8204;
  // The updater beside the running program.
  static constexpr wchar_t kUpdaterProgram[] = L"QX\\ZEZudoz.exe";
  static constexpr wchar_t kDowngradeSuffix[] = L" - Downgrading";

  AdvancedView(QJController* controller, CWnd* wizard);
  ~AdvancedView() override;

  // The wizard's events (kinds as the advanced state sends them).
  void OnDeviceEvent(int kind, Device* device, int value);
  void RefreshTree();
  void AddDevice(Device* device);
  void RemoveDevice(Device* device);
  void UpdateDeviceIcon(Device* device);
  // The item showing the Device at or after this one (depth first); null for none.
  HTREEITEM FindItem(HTREEITEM item, Device* device);
  CTreeCtrlMouseButtonTrack& Tree() { return tree_; }
  IDeviceControl* CurrentPanel() const { return currentPanel_; }

  // A key offered before the dialog handles it: the downgrade sequence.
  void TrackDowngradeKeys(UINT key);
  // The report block of one Device.
  static std::wstring FormatDeviceReport(Device* device);
  // The image of a Device's item (the highlighted one while it is in use).
  static int ImageOf(Device* device);

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCancel() override;
  // The Close button (IDOK) closes the view as Esc and the close box do.
  void OnOK() override { OnCancel(); }

 protected:
  void OnSelectionChanged(NMHDR* header, LRESULT* result);
  afx_msg void OnSaveReport();
  afx_msg void OnCheckForUpdates();
  afx_msg void OnConfigureUpdates();
  afx_msg LRESULT OnShown(WPARAM, LPARAM);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnClose();
  void OnActivate(UINT state);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  void SaveReport();
  void ShowPanel(IDeviceControl* panel, Device* device);
  void SelectFirstVisible();
  RECT ChildRect(int id);

  HBRUSH white_ = nullptr;
  HBRUSH grey_ = nullptr;
  CImageList images_;
  CBitmap bitmaps_[12];
  CTreeCtrlMouseButtonTrack tree_;
  WirelessDeviceControl devicePanel_;
  ReceiverControl receiverPanel_;
  GdiPlusBitmapCtrl logo_;
  GdiPlusBitmapCtrl header_;
  HPEN greyPen_ = nullptr;
  HBITMAP headerBitmap_ = nullptr;
  UINT headerWidth_ = 0, headerHeight_ = 0;
  HICON icon_ = nullptr;
  QJController* controller_;
  IDeviceControl* currentPanel_ = nullptr;
  UINT_PTR timer_ = 0;
  bool step1_ = false, step2_ = false, step3_ = false, step4_ = false, downgrade_ = false;
};

}  // namespace qjcu
