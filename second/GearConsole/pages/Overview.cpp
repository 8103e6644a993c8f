#include "Overview.h"

#include <algorithm>

#include "BatteryStatus.h"
#include "ImgHolder.h"
#include "MainFrame.h"
#include "PageFunctions.h"

namespace gearconsole {

namespace {

CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

std::wstring Text(CMainFrame* frame, const wchar_t* key, const wchar_t* byDefault = L"") {
  std::wstring text = byDefault;
  if (frame) frame->GetString(key, text);
  return text;
}

constexpr int kFirstHelpLink = IDC_OVERVIEW_BASICS_LINK;

}  // namespace

IMPLEMENT_DYNCREATE(CTarvOverview, CPageBaseFormView)

BEGIN_MESSAGE_MAP(CTarvOverview, CPageBaseFormView)
  ON_WM_SIZE()
  ON_MESSAGE(kDeviceStatusMessage, OnBatteryStatus)
  ON_COMMAND_RANGE(IDC_BUTTON_ASSIGNMENTS, IDC_ADVANCED_CUSTOMIZATION, OnEditButton)
  ON_COMMAND_RANGE(IDC_BATTERY, IDC_BATTERY, OnEditButton)
  ON_COMMAND_RANGE(IDC_OVERVIEW_BASICS_LINK, IDC_OVERVIEW_BATTERY_LINK, OnHeadingLink)
END_MESSAGE_MAP()

CTarvOverview::CTarvOverview() : CPageBaseFormView(IDD_OVERVIEW) {
  m_icon = std::make_unique<cPicture>(GetImageFilePath(L"icon_overview.png"));
}

CTarvOverview::~CTarvOverview() = default;

void CTarvOverview::DoDataExchange(CDataExchange* dx) {
  CPageBaseFormView::DoDataExchange(dx);
  if (m_helpLinks[0].GetSafeHwnd()) return;
  for (int k = 0; k < 5; ++k) m_helpLinks[k].SubclassDlgItem(kFirstHelpLink + k, this);
}

void CTarvOverview::OnInitialUpdate() {
  if (m_initialised) return;
  UpdateData(FALSE);
  CPageBaseFormView::OnInitialUpdate();
  SetPageTitle(L"Overview");
}

CProfileSection* CTarvOverview::Section(int id) {
  for (auto& section : m_sections)
    if (section->id == id) return section.get();
  return nullptr;
}

const CProfileSection* CTarvOverview::FindSection(int id) const {
  return const_cast<CTarvOverview*>(this)->Section(id);
}

void CTarvOverview::ClearSections() {
  for (auto& section : m_sections) {
    if (section->editButton && section->editButton->GetSafeHwnd()) section->editButton->DestroyWindow();
    if (section->headingLink && section->headingLink->GetSafeHwnd()) section->headingLink->DestroyWindow();
  }
  m_sections.clear();
}

int CTarvOverview::AddSection(const std::wstring& title, int buttonId, const std::wstring& buttonText, int linkId,
                              std::wstring linkText) {
  CMainFrame* frame = Frame();
  if (linkText.empty() && frame) linkText = frame->GetMoreInfoText();
  int id = 1;
  for (const auto& section : m_sections) id = std::max(id, section->id + 1);
  auto section = std::make_unique<CProfileSection>();
  section->id = id;
  section->title = title;
  section->buttonText = buttonText;
  const RECT none{0, 0, 0, 0};
  auto button = std::make_unique<CSquareButton>();
  if (button->Create(buttonText.c_str(), WS_CHILD | WS_TABSTOP | BS_OWNERDRAW, none, this, buttonId)) {
    button->LoadStandardImages();
    section->editButton = std::move(button);
  }
  auto link = std::make_unique<CSectionHyperlink>();
  if (link->Create(title.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, none, this, linkId)) {
    link->SetLinkText(linkText);
    section->headingLink = std::move(link);
  }
  m_sections.push_back(std::move(section));
  Measure();
  return id;
}

int CTarvOverview::AddEntry(int sectionId, const std::wstring& label, const std::wstring& value, bool wrapped) {
  CProfileSection* section = Section(sectionId);
  if (!section) return -1;
  auto entry = std::make_unique<CProfileEntry>();
  entry->id = static_cast<int>(section->entries.size());
  entry->label = label;
  entry->value = value;
  entry->kind = wrapped ? CProfileEntry::kWrapped : CProfileEntry::kText;
  section->entries.push_back(std::move(entry));
  return section->entries.back()->id;
}

int CTarvOverview::AddColorEntry(int sectionId, const std::wstring& label, COLORREF colour) {
  CProfileSection* section = Section(sectionId);
  if (!section) return -1;
  auto entry = std::make_unique<CProfileEntry>();
  entry->id = static_cast<int>(section->entries.size());
  entry->label = label;
  entry->kind = CProfileEntry::kPicture;
  entry->colour = colour;
  entry->picture = CreateBitmapFromImageOnColor(GetImageFilePath(L"LED_hilite_overview.png"), colour);
  if (entry->picture) GetBitmapSize(entry->picture, entry->pictureWidth, entry->pictureHeight);
  section->entries.push_back(std::move(entry));
  return section->entries.back()->id;
}

void CTarvOverview::SetEntryText(int sectionId, int entryId, const std::wstring& label, const std::wstring& value) {
  CProfileSection* section = Section(sectionId);
  if (!section) return;
  for (auto& entry : section->entries) {
    if (entry->id != entryId) continue;
    entry->label = label;
    entry->value = value;
    return;
  }
}

std::wstring CTarvOverview::GetBatteryText() {
  CMainFrame* frame = Frame();
  std::wstring text = Text(frame, L"IDS_BATT_LEVEL_UNKNOWN");
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  if (device && device->HasBattery() && dynamic_cast<IPointingDeviceUI*>(device)) {
    BatteryStatus status;
    GetBatteryStatusText(device->GetDeviceId(), status);
    text = Text(frame, std::wstring(status.textKey).c_str(), text.c_str());
  }
  return text;
}

void CTarvOverview::LoadSettings() {
  ClearSections();
  for (CSectionHyperlink& link : m_helpLinks)
    if (link.GetSafeHwnd()) link.ShowWindow(SW_HIDE);
  LoadButtonList();
  m_topMargin = 30;
  m_leftMargin = 30;
  m_width = 400;
  m_gap = 8;
  m_valueColumn = 200;
  m_batterySection = m_batteryEntry = -1;
  CMainFrame* frame = Frame();
  CProfileEntryXml* profile = CurrentProfile();
  if (!frame || !profile) {
    Invalidate();
    return;
  }
  IDeviceUI* device = frame->GetCurrentDevice();
  auto text = [&](const wchar_t* key, const wchar_t* byDefault = L"") { return Text(frame, key, byDefault); };
  const std::wstring edit = text(L"IDS_EDIT");
  // An empty link text: the frame's more-info text.
  const std::wstring moreInfo;

  // Profile basics.
  int section = AddSection(text(L"IDS_PROFILE_BASICS"), IDC_PROFILE_BASICS, edit, kFirstHelpLink, moreInfo);
  AddEntry(section, text(L"IDS_PROFILE_NAME"), profile->GetName(), false);
  const int slot = profile->GetSlotIndex();
  std::wstring status;
  if (slot >= 1 && slot <= 5) {
    // The table's text is filled at its field, never used as a format.
    status = FillField(text(L"IDS_STORED"), L"%s", std::to_wstring(slot));
  } else {
    status = text(L"IDS_NOT_STORED");
  }
  AddEntry(section, text(L"IDS_STATUS"), status, false);
  if (!device || device->SupportsLED()) AddColorEntry(section, text(L"IDS_LED"), GetCurrentProfileColor());
  AddEntry(section, text(L"IDS_ASSIGNED_APPS"), GetCurrentApplicationsText(), true);

  // Button assignments.
  section = AddSection(text(L"IDS_BUTTON_ASSIGNMENTS"), IDC_BUTTON_ASSIGNMENTS, edit, kFirstHelpLink + 1, moreInfo);
  for (const ButtonDescription& button : Buttons()) {
    std::wstring help;
    button.handler.GetHelpString(help);
    AddEntry(section, button.name, help, false);
  }

  // Pointer movement.
  section = AddSection(text(L"IDS_POINTER_MOVEMENT"), IDC_POINTER_SPEED, edit, kFirstHelpLink + 2, moreInfo);
  LoadResolutionPresets();
  auto levels = [](const std::vector<std::wstring>& presets) {
    std::vector<int> values;
    for (const std::wstring& preset : presets) values.push_back(_wtoi(preset.c_str()));
    SortIntList(values, true);
    std::wstring out;
    for (size_t i = 0; i < values.size(); ++i)
      out += std::to_wstring(i + 1) + L": " + std::to_wstring(values[i]) + L"   ";
    return out;
  };
  AddEntry(section, text(L"IDS_DPI_LEVELS_X"), levels(PresetsX()), false);
  AddEntry(section, text(L"IDS_DPI_LEVELS_Y"), levels(PresetsY()), false);
  int useOs = 0;
  const bool hasUseOs = GetProfileInt(L"UseOSDrivers", useOs);
  std::wstring speed = L"OS", acceleration = L"OS";
  if (!hasUseOs || useOs < 1) {
    speed = std::to_wstring(GetSpeedLevel(false));
    int value = 0;
    GetAcceleration(value, false);
    acceleration = std::to_wstring(value);
  }
  AddEntry(section, text(L"IDS_POINTER_SPEED"), speed, false);
  AddEntry(section, text(L"IDS_POINTER_ACCELERATION"), acceleration, false);
  std::wstring rate;
  if (GetProfileString(L"ReportRate", rate)) AddEntry(section, text(L"IDS_REPORT_RATE"), rate, false);

  // Scrolling.
  section = AddSection(text(L"IDS_ADVANCED_CUSTOMIZATION"), IDC_ADVANCED_CUSTOMIZATION, edit, kFirstHelpLink + 3,
                       moreInfo);
  int vertical = 5, horizontal = 5;
  GetProfileInt(L"VertScrollSpeed", vertical);
  GetProfileInt(L"HorzScrollSpeed", horizontal);
  AddEntry(section, text(L"IDS_VERTICAL_SCROLL_SPEED"), std::to_wstring(vertical), false);
  AddEntry(section, text(L"IDS_HORIZONTAL_SCROLL_SPEED"), std::to_wstring(horizontal), false);

  // Battery.
  if (device && device->HasBattery()) {
    section = AddSection(text(L"IDS_BATTERY_SETTINGS"), IDC_BATTERY, edit, kFirstHelpLink + 4, moreInfo);
    m_batteryLabel = text(L"IDS_BATTERY_LEVEL", L"Battery Level");
    if (m_batteryLabel.empty()) m_batteryLabel = L"Battery Level";
    m_batterySection = section;
    m_batteryEntry = AddEntry(section, m_batteryLabel, GetBatteryText(), false);
    std::wstring mode = L"1";
    GetProfileString(L"PowerMode", mode);
    const wchar_t* key = L"IDS_NORMALGAMING";
    switch (_wtoi(mode.c_str())) {
      case 1: key = L"IDS_POWERSAVER"; break;
      case 3: key = L"IDS_MAXGAMING"; break;
      default: break;
    }
    std::wstring modeText = text(key, L"Normal Gaming");
    AddEntry(section, text(L"IDS_POWER_MODE", L"Performance Mode"), modeText.empty() ? L"Normal Gaming" : modeText,
             false);
  }
  PlaceHeadingLinks();
  Invalidate();
}

void CTarvOverview::Measure() {
  if (!m_hWnd) return;
  m_measuring = true;
  HDC dc = ::GetDC(m_hWnd);
  Draw(dc);
  ::ReleaseDC(m_hWnd, dc);
  m_measuring = false;
}

void CTarvOverview::OnDraw(CDC* dc) { Draw(dc->GetSafeHdc()); }

void CTarvOverview::Draw(HDC dc) {
  if (!m_measuring) DrawHeader(dc);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ oldFont = SelectObject(dc, m_titleFont);
  const COLORREF oldColour = GetTextColor(dc);
  const UINT oldAlign = GetTextAlign(dc);
  RECT client{};
  GetClientRect(&client);
  // Measuring places the controls in the window, where the content stands
  // moved up by the scroll position.
  const int scrolled = GetScrollPosition().y;
  int y = 60;
  const int labelX = m_valueColumn - m_gap, valueX = m_valueColumn + m_gap;
  for (const auto& section : m_sections) {
    SelectObject(dc, m_textFont1);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int h1 = metrics.tmHeight;
    SetTextColor(dc, m_accentColor1);
    SetTextAlign(dc, TA_LEFT);
    if (m_measuring) {
      if (CSquareButton* button = section->editButton.get()) {
        HDC buttonDc = ::GetDC(button->GetSafeHwnd());
        HGDIOBJ old = SelectObject(buttonDc, reinterpret_cast<HFONT>(button->SendMessage(WM_GETFONT)));
        RECT measured{0, 0, 300, 100};
        DrawTextW(buttonDc, section->buttonText.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE);
        SelectObject(buttonDc, old);
        ::ReleaseDC(button->GetSafeHwnd(), buttonDc);
        button->SetWindowText(section->buttonText.c_str());
        button->SetWindowPos(nullptr, 445, y + 20 - scrolled, measured.right - measured.left + 50, 24,
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
      }
      if (CSectionHyperlink* link = section->headingLink.get())
        link->SetWindowPos(nullptr, m_leftMargin, y - scrolled, client.right - m_leftMargin, 20,
                           SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    y += h1 + m_gap;
    SelectObject(dc, m_textFont2);
    GetTextMetricsW(dc, &metrics);
    const int h2 = metrics.tmHeight;
    for (const auto& entry : section->entries) {
      int height = h2;
      SetTextColor(dc, m_accentColor2);
      SetTextAlign(dc, TA_RIGHT);
      if (!m_measuring) TextOutW(dc, labelX, y, entry->label.c_str(), static_cast<int>(entry->label.size()));
      SetTextAlign(dc, TA_LEFT);
      if (entry->kind == CProfileEntry::kWrapped) {
        SetTextColor(dc, m_bodyTextColor);
        RECT area{valueX, y, m_width - m_leftMargin, y + 24};
        RECT measured = area;
        DrawTextW(dc, entry->value.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        height = std::max(h2, static_cast<int>(measured.bottom - measured.top));
        area.bottom = area.top + height;
        if (!m_measuring) DrawTextW(dc, entry->value.c_str(), -1, &area, DT_WORDBREAK | DT_NOPREFIX);
      } else if (!entry->picture) {
        SetTextColor(dc, m_bodyTextColor);
        RECT area{valueX, y, 435, y + 40};
        std::wstring value = entry->value;
        value.resize(value.size() + 4);  // room for the ellipsis DT_MODIFYSTRING writes
        if (!m_measuring)
          DrawTextW(dc, value.data(), static_cast<int>(entry->value.size()), &area,
                    DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_MODIFYSTRING);
      } else {
        if (!m_measuring) {
          HGDIOBJ old = SelectObject(memory, entry->picture);
          StretchBlt(dc, valueX, y, entry->pictureWidth, entry->pictureWidth, memory, 0, 0, entry->pictureWidth,
                     entry->pictureHeight, SRCCOPY);
          SelectObject(memory, old);
        }
        height = std::max(h2, entry->pictureWidth);
      }
      y += height + m_gap;
    }
    y += h2;
  }
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColour);
  SelectObject(dc, oldFont);
  DeleteDC(memory);
  SetBkMode(dc, oldMode);
  if (m_measuring) {
    m_pageHeight = y + 2 * m_topMargin;
    SetScrollSizes(MM_TEXT, CSize(m_width, m_pageHeight));
  }
}

void CTarvOverview::PlaceHeadingLinks() {
  std::vector<CSectionHyperlink*> links;
  for (const auto& section : m_sections) links.push_back(section->headingLink.get());
  PlaceSectionHeaders(links);
}

void CTarvOverview::OnSize(UINT type, int width, int height) {
  CPageBaseFormView::OnSize(type, width, height);
  PlaceHeadingLinks();
}

LRESULT CTarvOverview::OnBatteryStatus(WPARAM, LPARAM) {
  if (m_batterySection >= 0) SetEntryText(m_batterySection, m_batteryEntry, m_batteryLabel, GetBatteryText());
  return 1;
}

void CTarvOverview::OnEditButton(UINT id) {
  CMainFrame* frame = Frame();
  // Only a section's own button navigates: without a battery section the
  // battery command does nothing here.
  bool shown = false;
  for (const auto& section : m_sections)
    shown |= section->editButton && section->editButton->GetDlgCtrlID() == static_cast<int>(id);
  if (!frame || !shown) return;
  switch (id) {
    case IDC_PROFILE_BASICS: frame->OnProfileBasics(); break;
    case IDC_BUTTON_ASSIGNMENTS: frame->OnButtonAssignments(); break;
    case IDC_POINTER_SPEED: frame->OnPointerSpeed(); break;
    case IDC_ADVANCED_CUSTOMIZATION: frame->OnAdvancedCustomization(); break;
    case IDC_BATTERY: frame->OnBattery(); break;
    default: break;
  }
}

void CTarvOverview::OnHeadingLink(UINT id) {
  if (static_cast<int>(m_sections.size()) > static_cast<int>(id) - kFirstHelpLink) ShowMoreInfo(static_cast<int>(id));
}

}  // namespace gearconsole
