// The advanced gaming windows the game page opens beside itself for a
// gaming mouse: borderless pop-ups drawn as one picture, which hide the
// settings window while they are open. CAdvancedGameDlg (dialog 6223) sets
// five resolution presets on a dial, one resolution for both axes;
// CAdvancedGameXYDlg (dialog 6225) sets X and Y apart, may link them, and
// chooses the report rate. Both keep the "Enable Notification" option and
// the list of recognised games (Browse, Remove, renaming), which changes at
// once; OK sends the presets to the mouse, Cancel keeps nothing.
// CAdvancedGameBase holds what the two share.
#pragma once

#include <memory>
#include <vector>

#include "DibButton.h"
#include "GameAssist.h"
#include "GameSlider.h"
#include "PageBase.h"
#include "Picture.h"
#include "QuickList.h"
#include "SmallControls.h"

namespace ornui {

class CMouseGameSettings;

class CAdvancedGameBase : public CPageBase, public CObserver {
  DECLARE_DYNAMIC(CAdvancedGameBase)
 public:
  static constexpr UINT kCloseMessage = WM_APP + 5000;
  static constexpr int kFrameCount = 15;
  static constexpr COLORREF kLabelColour = 0xCBFECC, kButtonColour = 0xCCCCCC;

  CAdvancedGameBase(UINT id, CMouseGameSettings* opener, orn::IPointingDevice* device);
  ~CAdvancedGameBase() override;

  void Update(CSubject* subject) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void PostNcDestroy() override;
  // The list of open-file filters of a text whose '|' separate them: every
  // '|' a null, and two nulls at the end whatever the text ends with.
  static std::vector<wchar_t> BrowseFilter(const CString& text);

 protected:
  // Opening, in the order the windows run them.
  void BeginInit();
  void LoadFrames();
  void PlaceOverOwner();
  void SetUpButtons(std::initializer_list<UINT> labels);
  void HideOwner();
  void ReadNotification();
  void SetUpGameList();
  void StartAnimation();
  std::unique_ptr<cPicture> Picture(const wchar_t* relative) const;

  // What a window draws into its memory context, in its own order.
  virtual void DrawAll(HDC dc) = 0;
  // Client points that answer HTCLIENT (besides a drag in progress).
  virtual bool IsClientPoint(POINT point) const = 0;
  // The dial's thumb at a position, applied to the edited preset.
  virtual void ApplyPosition(int position) = 0;
  virtual bool IsSelectedOn() const = 0;
  virtual RECT DialArea() const = 0;
  // A button release that ends no drag.
  virtual void OnClickUp(POINT point) = 0;
  // Escape and VK_CANCEL: the window goes at once.
  virtual void OnEscape() { DestroyWindow(); }

  // One axis of five presets, steps of the dial or -1 for off: the next
  // active step above a row (`none` when there is none) and below it (-1
  // when there is none), and a row switched on pushing the others apart so
  // that the steps keep falling row by row.
  static int UpperStep(const int* axis, int row, int none);
  static int LowerStep(const int* axis, int row);
  static void PushApart(int* axis, int row, int none);

  void Redraw(const RECT& rect);
  void DrawPicture(HDC dc, const std::unique_ptr<cPicture>& picture, int x, int y) const;
  void DrawFrame(HDC dc) const;
  void DrawCheckBox(HDC dc, bool checked, int x, int y) const;
  // The four digits of a value ("%04d"), a leading zero left blank.
  void DrawValue(HDC dc, int value, const std::unique_ptr<cPicture>* digits, int x, int y, int pitch) const;

  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  LRESULT OnNcHitTest(CPoint screen);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnRemove();
  afx_msg void OnBrowse();
  LRESULT OnItemData(WPARAM wParam, LPARAM lParam);
  LRESULT OnCloseMessage(WPARAM, LPARAM);
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 protected:
  CMouseGameSettings* m_opener;
  orn::IPointingDevice* m_device;
  HWND m_owner = nullptr;
  bool m_notification = false;
  int m_logoFrame = 0;
  int m_logoRising = 1;
  UINT_PTR m_timer = 0;
  std::unique_ptr<cPicture> m_background;
  std::unique_ptr<cPicture> m_frames[kFrameCount];
  std::unique_ptr<cPicture> m_checked, m_unchecked;
  RECT m_logoRect{};
  CDibButton m_cancel, m_ok, m_restore, m_remove, m_browse;
  std::vector<std::unique_ptr<CKLabel>> m_labels;
  CGameSliderCtl m_dial;
  CQuickList m_games;
  CGameList* m_gameList = nullptr;
};

class CAdvancedGameDlg : public CAdvancedGameBase {
  DECLARE_DYNAMIC(CAdvancedGameDlg)
 public:
  static constexpr UINT kTemplate = 6223;
  static constexpr int kTopStep = 24;

  CAdvancedGameDlg(CMouseGameSettings* opener, orn::IPointingDevice* device);
  ~CAdvancedGameDlg() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override { DestroyWindow(); }

  // A stored preset as a dial step: -1 (off) for -1 and for any value
  // outside the dial.
  static int StepOf(int resolution) { return resolution == -1 ? -1 : (resolution - 400) / 50; }
  // The top four steps of an 1800-dpi mouse stand for 100-dpi steps.
  static int ToDevice1800(int resolution);
  static int FromDevice1800(int resolution);

 protected:
  void DrawAll(HDC dc) override;
  bool IsClientPoint(POINT point) const override;
  void ApplyPosition(int position) override;
  bool IsSelectedOn() const override { return m_presets[m_selected] != -1; }
  RECT DialArea() const override { return m_dialRect; }
  void OnClickUp(POINT point) override;
  afx_msg void OnRestoreDefaults();
  DECLARE_MESSAGE_MAP()

 private:
  bool Is1800() const;
  int ToDevice(int resolution) const { return Is1800() ? ToDevice1800(resolution) : resolution; }
  int FromDevice(int resolution) const { return Is1800() ? FromDevice1800(resolution) : resolution; }
  void SwitchRow(int row);

  orn::DeviceHandle m_handle;
  enum { kLabelDial, kPanelDial, kLabelField, kPanelField, kGlassDial, kGlassPresets, kOutline, kPanelCount };
  std::unique_ptr<cPicture> m_panels[kPanelCount];
  std::unique_ptr<cPicture> m_segments[kTopStep + 1], m_activeSegments[kTopStep + 1];
  std::unique_ptr<cPicture> m_dialDigits[10], m_presetDigits[10], m_marks[5];
  RECT m_dialRect{};
  int m_presets[5] = {-1, -1, -1, -1, -1};
  int m_selected = 0;
};

class CAdvancedGameXYDlg : public CAdvancedGameBase {
  DECLARE_DYNAMIC(CAdvancedGameXYDlg)
 public:
  static constexpr UINT kTemplate = 6225;
  // The dial's steps at most: the pictures there are of each axis.
  static constexpr int kMaxSteps = 33;

  // A report rate the window offers and its radio choice's hit area.
  struct RRHandling {
    int rate;
    RECT rect;
  };

  CAdvancedGameXYDlg(CMouseGameSettings* opener, orn::IPointingDevice* device);
  ~CAdvancedGameXYDlg() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  // The dial's steps for a "MaxGameModeResolutionXY": 33 for 2000, never
  // more than the pictures there are; 33 for a maximum of 0 or less.
  static int StepCountOf(int maximum);
  // The rates offered below a mouse's highest rate, in order.
  static std::vector<int> RatesUpTo(int maximum);
  // The choice a report interval selects: the last whose rate does not
  // exceed the interval's, the first when none does; -1 without choices.
  static int ChoiceOf(const std::vector<int>& rates, int interval);

 protected:
  void DrawAll(HDC dc) override;
  bool IsClientPoint(POINT point) const override;
  void ApplyPosition(int position) override;
  bool IsSelectedOn() const override { return m_x[m_selected] != -1; }
  RECT DialArea() const override;
  void OnClickUp(POINT point) override;
  void OnEscape() override { OnCancel(); }
  afx_msg void OnRestoreDefaults();
  afx_msg void OnHelpResolution() { OpenHelpTopic(L"mouse_gaming_advxy_page_a"); }
  afx_msg void OnHelpGames() { OpenHelpTopic(L"mouse_gaming_advxy_page_b"); }
  afx_msg void OnHelpRate() { OpenHelpTopic(L"mouse_gaming_advxy_page_c"); }
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void ReadPresets(bool defaults);
  int* Axis(bool x) { return x ? m_x : m_y; }
  const int* Axis(bool x) const { return x ? m_x : m_y; }
  int* Edited() { return Axis(m_editingX); }
  int Clamped(const int* axis, int row, int step) const;
  void SwitchRow(int row);
  void SendRate(int choice);

  int m_stepCount = kMaxSteps;
  bool m_linked = true, m_linkedAtOpening = true, m_rateShown = true, m_editingX = true;
  std::unique_ptr<cPicture> m_xActive[kMaxSteps], m_xNormal[kMaxSteps], m_yActive[kMaxSteps], m_yNormal[kMaxSteps];
  std::unique_ptr<cPicture> m_dialDigits[10], m_presetDigits[10], m_marks[5];
  std::unique_ptr<cPicture> m_xColumn, m_yColumn, m_glassDial, m_glassPresets, m_outline, m_rateMark, m_rate1000;
  CHelpButton m_helps[3];
  int m_x[5] = {-1, -1, -1, -1, -1}, m_y[5] = {-1, -1, -1, -1, -1};
  int m_selected = 0;
  std::vector<RRHandling> m_rates;
  int m_selectedRate = -1, m_rateAtOpening = -1;
};

}  // namespace ornui
