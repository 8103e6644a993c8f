#include "MouseGame.h"

#include "AdvancedGame.h"
#include "AfxGdi.h"
#include "Dib.h"
#include "Module.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 8000, kDetection = 8002, kKeepAcceleration = 8004, kKeepSpeed = 8005, kKeepRightLeft = 8006,
               kKeepKeypress = 8007, kKeepOther = 8008, kSpeedTitle = 8009, kOwn = 8010, kSystem = 8011,
               kAdvancedCommand = 8016, kApply = 8022, kCoHabitation = 8023, kRestore = 6126, kHelpTitle = 7005,
               kHelpSpeed = 7006;
constexpr UINT_PTR kLightTimer = 1;
constexpr UINT kLightMilliseconds = 300;

const wchar_t* const kPictureFiles[] = {L"background_ripped.png", L"button_settings.png", L"button_settings_press.png",
                                        L"LEDs1.png",             L"LEDs2.png",           L"LEDs3.png"};

void Render(cPicture* picture, HDC dc, const RECT& rect) {
  if (picture) picture->render(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

}  // namespace

IMPLEMENT_DYNAMIC(CMouseGameSettings, CPageBase)

BEGIN_MESSAGE_MAP(CMouseGameSettings, CPageBase)
  ON_BN_CLICKED(kDetection, OnSettingClicked)
  ON_BN_CLICKED(kKeepAcceleration, OnSettingClicked)
  ON_BN_CLICKED(kKeepSpeed, OnSettingClicked)
  ON_BN_CLICKED(kKeepRightLeft, OnSettingClicked)
  ON_BN_CLICKED(kKeepKeypress, OnSettingClicked)
  ON_BN_CLICKED(kKeepOther, OnSettingClicked)
  ON_BN_CLICKED(kOwn, OnSettingClicked)
  ON_BN_CLICKED(kSystem, OnSettingClicked)
  ON_BN_CLICKED(kApply, OnSettingClicked)
  ON_BN_CLICKED(kCoHabitation, OnSettingClicked)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kAdvancedCommand, OpenAdvancedWindow)
  ON_BN_CLICKED(kHelpTitle, OnHelpTitle)
  ON_BN_CLICKED(kHelpSpeed, OnHelpSpeed)
  ON_WM_ERASEBKGND()
  AFX_MAP_ENTRY(WM_NCHITTEST, *result = self->OnNcHitTest(AFX_POINT_OF(lParam)))
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  AFX_MAP_ENTRY(WM_MOUSEHOVER, (void)self; *result = 0)
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CMouseGameSettings::CMouseGameSettings(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr) {
  m_firstTabStop = kDetection;
  m_lastTabStop = kRestore;
  SetDefaults();
}

CMouseGameSettings::~CMouseGameSettings() {
  if (m_advancedWindow && ::IsWindow(m_advancedWindow)) ::SendMessageW(m_advancedWindow, kCloseAdvanced, 0, 0);
}

void CMouseGameSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_helpTitle.GetSafeHwnd() && GetDlgItem(kHelpTitle)) m_helpTitle.SubclassDlgItem(kHelpTitle, this);
  if (!m_helpSpeed.GetSafeHwnd() && GetDlgItem(kHelpSpeed)) m_helpSpeed.SubclassDlgItem(kHelpSpeed, this);
}

IPointingDevice* CMouseGameSettings::CurrentPointing() {
  IDevice* device = GetCurrentDevice();
  return device ? dynamic_cast<IPointingDevice*>(device) : nullptr;
}

bool CMouseGameSettings::IsDeviceSupported(IDevice* device) {
  return device && dynamic_cast<IPointingDevice*>(device) && device->GetShowGamingUI();
}

BOOL CMouseGameSettings::OnInitDialog() {
  m_ready = 0;
  m_pressed = false;
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  const CStdStr<wchar_t> folder = TDib::GetImagesDir();
  for (int i = 0; i < kPictureCount; ++i) m_pictures[i] = std::make_unique<cPicture>(folder + kPictureFiles[i]);
  m_handCursor = ::LoadCursorW(nullptr, IDC_HAND);
  LoadSettings();
  PlaceHelpButton(kTitle, kHelpTitle, false);
  PlaceHelpButton(kSpeedTitle, kHelpSpeed, false);
  m_ready = 1;
  return TRUE;
}

void CMouseGameSettings::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  if (!device) return;
  LoadSettings();
  StoreTabDevice(GetCurrentDevice());
}

void CMouseGameSettings::SyncDeviceSelection() {
  m_timer = SetTimer(kLightTimer, kLightMilliseconds, nullptr);
  CPageBase::SyncDeviceSelection();
}

void CMouseGameSettings::OnHidePage() {
  if (m_timer && GetSafeHwnd()) KillTimer(kLightTimer);
  m_timer = 0;
}

bool CMouseGameSettings::OnDeviceRemoved(DeviceHandle handle) {
  CPageBase::OnDeviceRemoved(handle);
  if (m_advancedDevice && handle == m_advancedDevice) {
    m_advancedDevice = 0;
    CloseAdvancedWindow();
  }
  return true;
}

void CMouseGameSettings::CloseAdvancedWindow() {
  if (m_advancedWindow && ::IsWindow(m_advancedWindow)) ::SendMessageW(m_advancedWindow, kCloseAdvanced, 0, 0);
  m_advancedWindow = nullptr;
}

// --- the settings ----------------------------------------------------------------
void CMouseGameSettings::LoadSettings() {
  if (s_pEventMgr) {
    m_detection = s_pEventMgr->IsGameModeEnabled() ? 1 : 0;
    bool flag = m_own != 0;
    if (s_pEventMgr->GetOptionBool(L"GameModeSpeedUseVelmaris", flag, false)) m_own = flag;
    flag = m_coHabitation != 0;
    if (s_pEventMgr->GetOptionBool(L"CursorCoHabitation", flag, false)) m_coHabitation = flag;
  }
  m_caption = LoadText(L"IDS_ADVANCED_GAMING_BUTTON");
  if (IPointingDevice* pointing = CurrentPointing()) {
    m_keepAcceleration = pointing->GetGameModeKeepAcceleration() != 0;
    m_keepKeypress = pointing->GetGameModeKeepKeypress() != 0;
    m_keepOther = pointing->GetGameModeKeepOther() != 0;
    m_keepRightLeft = pointing->GetGameModeKeepRightLeft() != 0;
    m_keepSpeed = pointing->GetGameModeKeepSpeed() != 0;
    m_apply = pointing->GetGameParticipate() != 0;
    m_advanced = pointing->GetGamingType() != 0;
    int coHabitation = 0;
    m_own = pointing->GetMouseDriverType(coHabitation) != 0;
    m_coHabitation = coHabitation != 0;
  }
  UpdateControls(false);
}

void CMouseGameSettings::SetDefaults() {
  m_detection = 0;
  m_keepAcceleration = m_keepSpeed = m_keepRightLeft = m_keepKeypress = 1;
  m_keepOther = 0;
  m_own = 1;
  m_coHabitation = 1;
  m_apply = 0;
  m_advanced = 0;
  IPointingDevice* pointing = GetSafeHwnd() ? CurrentPointing() : nullptr;
  if (!pointing) return;
  m_detection = pointing->GetGameDeviceSuggestGameMode() != 0;
  m_own = !pointing->GetGameDeviceSuggestOS();
  m_apply = pointing->GetGameDeviceSuggestGameMode() != 0;
  m_advanced = pointing->GetGamingType() != 0;
  if (!m_own) m_keepAcceleration = m_keepSpeed = 1;
}

void CMouseGameSettings::ApplySettings() {
  if (s_pEventMgr) {
    s_pEventMgr->SetGameModeEnabled(m_detection != 0);
    s_pEventMgr->SetOptionBool(L"GameModeSpeedUseVelmaris", m_own != 0);
    s_pEventMgr->SetOptionBool(L"CursorCoHabitation", m_coHabitation != 0);
  }
  if (IPointingDevice* pointing = CurrentPointing()) {
    pointing->SetGameModeKeepAcceleration(m_keepAcceleration);
    pointing->SetGameModeKeepSpeed(m_keepSpeed);
    pointing->SetGameModeKeepKeypress(m_keepKeypress);
    pointing->SetGameModeKeepOther(m_keepOther);
    pointing->SetGameModeKeepRightLeft(m_keepRightLeft);
    pointing->SetGameParticipate(m_apply);
    pointing->SetMouseDriverType(m_own != 0, m_coHabitation != 0);
  }
}

void CMouseGameSettings::UpdateControls(bool fromControls) {
  struct Box {
    UINT id;
    int* field;
  } const boxes[] = {{kDetection, &m_detection},       {kKeepAcceleration, &m_keepAcceleration},
                     {kKeepSpeed, &m_keepSpeed},       {kKeepRightLeft, &m_keepRightLeft},
                     {kKeepKeypress, &m_keepKeypress}, {kKeepOther, &m_keepOther},
                     {kCoHabitation, &m_coHabitation}, {kApply, &m_apply}};
  if (!GetSafeHwnd()) return;
  if (fromControls) {
    for (const Box& box : boxes) *box.field = IsItemChecked(box.id) ? 1 : 0;
    m_own = IsItemChecked(kOwn) ? 1 : 0;
    EnableItems({kCoHabitation}, m_own != 0);
    if (!m_own) m_keepAcceleration = m_keepSpeed = 1;
  } else {
    CheckItem(kOwn, m_own != 0);
    CheckItem(kSystem, m_own == 0);
    if (!m_own) m_keepAcceleration = m_keepSpeed = 1;
    EnableItems({kCoHabitation}, m_own != 0);
    for (const Box& box : boxes) CheckItem(box.id, *box.field != 0);
  }
  EnableItems({kKeepAcceleration, kKeepSpeed}, m_detection && m_own && m_apply);
  EnableItems({kKeepRightLeft, kKeepKeypress, kKeepOther}, m_detection && m_apply);
  EnableItems({kApply}, m_detection != 0);
  RedrawRect(kBackgroundRect);
}

void CMouseGameSettings::OnSettingClicked() {
  UpdateControls(true);
  ApplySettings();
}

void CMouseGameSettings::OnRestoreDefaults() {
  SetDefaults();
  ApplySettings();
  UpdateControls(false);
}

void CMouseGameSettings::OpenAdvancedWindow() {
  IPointingDevice* pointing = CurrentPointing();
  if (!pointing) return;
  CAdvancedGameBase* window = nullptr;
  switch (pointing->GetGamingType()) {
    case 1: window = new CAdvancedGameDlg(this, pointing); break;
    case 2: window = new CAdvancedGameXYDlg(this, pointing); break;
    default: return;
  }
  // The window frees itself once it is gone; one that could not be made
  // is freed here.
  if (window && !window->Create(window->GetTemplateId(), this)) delete window;
  m_advancedDevice = pointing->GetHandle();
}

// --- the picture button ----------------------------------------------------------
void CMouseGameSettings::RedrawRect(const RECT& rect) {
  if (!GetSafeHwnd()) return;
  ::InvalidateRect(m_hWnd, &rect, TRUE);
  ::UpdateWindow(m_hWnd);
}

BOOL CMouseGameSettings::OnEraseBkgnd(CDC* dc) {
  const BOOL erased = static_cast<BOOL>(Default());
  const HDC hdc = dc->GetSafeHdc();
  if (!m_advanced || !m_pictures[kButtonPressed] || !m_pictures[kButtonPressed]->isLoaded()) return erased;
  Render(m_pictures[kBackground].get(), hdc, kBackgroundRect);
  Render(m_pictures[m_pressed ? kButtonPressed : kButton].get(), hdc, kButtonRect);
  {
    Gdiplus::Graphics graphics(hdc);
    Gdiplus::FontFamily trebuchet(L"trebuchet ms");
    const Gdiplus::FontFamily* family =
        trebuchet.GetLastStatus() == Gdiplus::Ok ? &trebuchet : Gdiplus::FontFamily::GenericSansSerif();
    std::unique_ptr<Gdiplus::Font> font =
        std::make_unique<Gdiplus::Font>(family, 8.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    // A system without either family still shows the caption, in the page's font.
    if (!font->IsAvailable()) font = std::make_unique<Gdiplus::Font>(hdc, reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
    Gdiplus::SolidBrush brush(Gdiplus::Color(255, 224, 134, 0));
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    const Gdiplus::RectF where(static_cast<Gdiplus::REAL>(kCaptionRect.left), static_cast<Gdiplus::REAL>(kCaptionRect.top),
                               static_cast<Gdiplus::REAL>(kCaptionRect.right - kCaptionRect.left),
                               static_cast<Gdiplus::REAL>(kCaptionRect.bottom - kCaptionRect.top));
    graphics.DrawString(m_caption, m_caption.GetLength(), font.get(), where, &format, &brush);
  }
  Render(m_pictures[kLights1 + LightPicture(m_lightCounter)].get(), hdc, kLightsRect);
  return erased;
}

LRESULT CMouseGameSettings::OnNcHitTest(CPoint screen) {
  CPoint client = screen;
  ::ScreenToClient(m_hWnd, &client);
  if (InButton(client)) return HTCLIENT;
  return Default();
}

void CMouseGameSettings::OnLButtonDown(UINT, CPoint point) {
  if (!InButton(point)) {
    Default();
    return;
  }
  m_pressed = true;
  RedrawRect(kButtonRect);
}

void CMouseGameSettings::OnLButtonUp(UINT, CPoint point) {
  if (!m_pressed) {
    Default();
    return;
  }
  m_pressed = false;
  RedrawRect(kButtonRect);
  if (InButton(point)) OpenAdvancedWindow();
}

void CMouseGameSettings::OnMouseMove(UINT, CPoint point) {
  if (!m_firstCursor) m_firstCursor = ::GetCursor();
  ::SetCursor(InButton(point) ? m_handCursor : m_firstCursor);
}

void CMouseGameSettings::OnTimer(UINT_PTR id) {
  if (id != kLightTimer) {
    Default();
    return;
  }
  m_lightCounter = m_lightCounter >= 3 ? 0 : m_lightCounter + 1;
  RedrawRect(kLightsRect);
}

void CMouseGameSettings::OnDestroy() {
  if (m_advancedWindow && ::IsWindow(m_advancedWindow)) ::SendMessageW(m_advancedWindow, kCloseAdvanced, 0, 0);
  m_advancedWindow = nullptr;
  m_advancedDevice = 0;
  for (auto& picture : m_pictures) picture.reset();
  CPageBase::OnDestroy();
}

}  // namespace ornui
