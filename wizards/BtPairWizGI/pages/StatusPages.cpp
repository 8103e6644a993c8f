// The pages apart from one device's pairing: welcome, radio identification,
// check connection, connected and disconnected, the connection status of the
// set, and the receiver's firmware question and update.
#include <cstdio>

#include "PageKinds.h"
#include "Pages.h"
#include "Shared.h"

namespace btwiz {

namespace {

// COLORREF keeps blue in the high byte and red in the low one, so this is equal blue and green
// without red, a teal.
constexpr COLORREF kBarColour = 0xBEBE00;
constexpr COLORREF kWhite = 0xFFFFFF;

// Gives uppercase digits without prefix or leading zeros, the form DeviceName appends to its text
// keys: 0x1A0 becomes "1A0".
std::wstring Hex(unsigned value) {
  wchar_t text[16];
  swprintf(text, 16, L"%X", value);
  return text;
}

// Takes the frame out of the topmost band while this page is shown, so other windows can come in
// front of it; leaving must restore the band for the pages that follow.
class CCheckConnPage : public CBtPage {
 public:
  CCheckConnPage() : CBtPage(1029, L"CHECK_CONN_INFO") {}
  void OnEnterPage() override { SetFrameTopMost(false); }
  void OnLeavePage() override { SetFrameTopMost(true); }
};

class CConnectedPage : public CBtPage {
 public:
  CConnectedPage() : CBtPage(1035, L"CONNECTED_INFO") {}

 protected:
  void OnDisconnect() { NotifyHost(guicmd::kDisconnect); }
  void OnCancelButton() { CloseWizard(); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CConnectedPage, CBtPage)
ON_BN_CLICKED(1043, OnDisconnect)
ON_BN_CLICKED(1039, OnCancelButton)
END_MESSAGE_MAP()

class CDisconnectedPage : public CBtPage {
 public:
  CDisconnectedPage() : CBtPage(1038, L"DISCONNECTED_INFO") {}

 protected:
  void OnFinish() { CloseWizard(); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDisconnectedPage, CBtPage)
ON_BN_CLICKED(1041, OnFinish)
END_MESSAGE_MAP()

class CWelcomePage : public CBtPage {
 public:
  CWelcomePage() : CBtPage(134, L"WELCOME_INFO") {}

  BOOL OnInitDialog() override {
    CBtPage::OnInitDialog();
    // The base call above has to come first, because subclassing needs the dialog's controls to
    // exist.
    m_pleaseWait.SubclassDlgItem(1053, this);
    StartBlinking(m_pleaseWait);
    // Without a block the page falls back to variant 0. Exactly one of 1049 and 1056 is visible,
    // whatever the variant's value.
    const bool first = !g_viewBlock || g_viewBlock->welcomeVariant == 0;
    Show(1049, first);
    Show(1056, !first);
    return TRUE;
  }

 private:
  CColorStaticST m_pleaseWait;
};

class CWelcomeRfidPage : public CBtPage {
 public:
  CWelcomeRfidPage() : CBtPage(1047, L"WELCOME_RFID_INFO") {}

  BOOL OnInitDialog() override {
    CBtPage::OnInitDialog();
    // Clears the template's text, so the line stays empty until a message arrives through OnUser.
    SetText(1078, std::wstring());
    m_bar.SubclassDlgItem(1079, this);
    m_bar.SetBarColor(kBarColour);
    m_bar.SetRange32(0, 100);
    m_bar.SetShowPercent(TRUE);
    m_bar.SetBgColor(kWhite);
    return TRUE;
  }

 protected:
  // Handles WM_USER with wParam 3 as the sign that the block has new radio identification data.
  // The two flags are tested separately, so one notification can change the text, the bar, both or
  // neither.
  LRESULT OnUser(WPARAM wParam, LPARAM) {
    if (wParam != 3 || !g_viewBlock) return 0;
    if (g_viewBlock->eventFlags & guicmd::kRfidMessage) {
      wchar_t key[40];
      // The message number picks the text: rfidMessage 4 reads RFID_MESSAGE_4, and the block's
      // argument is then filled into it.
      swprintf(key, 40, L"RFID_MESSAGE_%d", g_viewBlock->rfidMessage);
      SetText(1078, FillArgument(Text(key), Widen(FieldText(g_viewBlock->rfidArgument))));
    }
    if (g_viewBlock->eventFlags & guicmd::kRfidProgress) m_bar.SetPos(g_viewBlock->progress);
    return 0;
  }
  DECLARE_MESSAGE_MAP()

 private:
  CTextProgressCtrl m_bar;
};

BEGIN_MESSAGE_MAP(CWelcomeRfidPage, CBtPage)
ON_MESSAGE(WM_USER, OnUser)
END_MESSAGE_MAP()

// Both firmware pages show the receiver's current and new versions.
class CFirmwarePage : public CBtPage {
 public:
  using CBtPage::CBtPage;
  // Reads the versions on every entry rather than once at creation, so a page shown again has the
  // block's present values. Without a block the controls keep what they had.
  void OnEnterPage() override {
    if (!g_viewBlock) return;
    SetText(1083, Widen(FieldText(g_viewBlock->currentFirmware)));
    SetText(1085, Widen(FieldText(g_viewBlock->newFirmware)));
  }
};

class CDfuPage : public CFirmwarePage {
 public:
  CDfuPage() : CFirmwarePage(1048, L"DFU_INFO") {}

  BOOL OnInitDialog() override {
    CFirmwarePage::OnInitDialog();
    m_bar.SubclassDlgItem(1079, this);
    m_bar.SetBarColor(kBarColour);
    m_bar.SetMarqueeOptions(10);
    // The bar runs as a marquee because this page takes no progress figure from the block; it
    // shows activity, not a share done.
    m_bar.SetMarquee(TRUE, 100);
    m_bar.SetBgColor(kWhite);
    m_warning.SubclassDlgItem(1081, this);
    // Dark red, as the low byte of a COLORREF is red.
    m_warning.SetTextColor(0x000080);
    return TRUE;
  }

 private:
  CTextProgressCtrl m_bar;
  CColorStaticST m_warning;
};

class CDfuQueryPage : public CFirmwarePage {
 public:
  CDfuQueryPage() : CFirmwarePage(181, L"DFU_QUERY") {}

 protected:
  void OnSkip() { NotifyHost(guicmd::kFirmwareSkip); }
  // Reports the box's state at each click, so the host learns the choice at once and not only when
  // the page is left.
  void OnDontAsk() { NotifyHost(IsChecked(2017) ? guicmd::kStopAsking : guicmd::kKeepAsking); }
  DECLARE_MESSAGE_MAP()
};

// Chaining to the base map keeps button 1022 working here: its click falls through to
// CBtPage::OnNext.
BEGIN_MESSAGE_MAP(CDfuQueryPage, CFirmwarePage)
ON_BN_CLICKED(1003, OnSkip)
ON_BN_CLICKED(2017, OnDontAsk)
END_MESSAGE_MAP()

// The devices of the set in two groups, connected and not connected, each
// closed up over the rows it hides; rebuilt from the template's grid on
// every show.
class CConnStatusPage : public CBtPage {
 public:
  CConnStatusPage() : CBtPage(1046, L"CONNECTION_STATUS_INFO") {}

  BOOL OnInitDialog() override {
    CBtPage::OnInitDialog();
    // Measures the row height in pixels from the template's first two rows, before CloseUp has
    // moved any. ResetGrid and MoveUp multiply by it, so while it is 0 they would put all rows on
    // top of each other.
    m_rowSpacing = ScreenTop(2002) - ScreenTop(2000);
    CHyperLink::SetLinkCursor(::LoadCursorW(nullptr, IDC_HAND));
    const int links[] = {2010, 2013, 2016, 1076, 1073};
    for (size_t i = 0; i < 5; ++i) {
      m_links[i].SubclassDlgItem(static_cast<UINT>(links[i]), this);
      // Makes a click reach this page as STN_CLICKED, which the message map below turns into a
      // code for the host.
      m_links[i].SetNotifyParent(true);
    }
    return TRUE;
  }

  // Replaces the base's fixed key, since the panel's text depends on the block's mode. A new mode
  // needs a case both here and in OnEnterPage; until then the key is empty.
  const wchar_t* GetInfoTextId() override {
    switch (g_viewBlock ? g_viewBlock->connectOtherMode : 0) {
      case 0: return L"CONNECTION_STATUS_INFO";
      case 1: return L"CONNECTION_STATUS_CONNECT_OTHER_INFO";
      case 2: return L"CONNECTION_STATUS_USE_INTEGRATED_RADIO_INFO";
      default: return L"";
    }
  }

  // Rebuilds the page in a fixed order: rows go back to the full grid, are filled and shown or
  // hidden, and then close up over the gaps. Links are placed last because their position depends
  // on the text just set.
  void OnEnterPage() override {
    if (!g_viewBlock) return;
    const GuiCommandBlock& block = *g_viewBlock;
    SetFrameTopMost(false);

    switch (block.connectOtherMode) {
      case 0:
        Show(1073, false);
        break;
      case 1:
        SetText(1073, Text(L"CONNECTION_STATUS_BUTTON_CONNECT_OTHER"));
        if (block.restricted) Enable(1073, false);
        break;
      case 2:
        SetText(1073, Text(L"CONNECTION_STATUS_BUTTON_USE_INTEGRATED_RADIO"));
        break;
      default:
        break;
    }

    // Each call places one column's later rows below its first row, which CloseUp never shifts up
    // or down and which therefore serves as a lasting origin.
    ResetGrid({2002, 2004, 2006}, 2000);
    ResetGrid({2003, 2005, 2007}, 2001);
    ResetGrid({2011, 2014}, 2008);
    ResetGrid({2012, 2015}, 2009);
    ResetGrid({2013, 2016}, 2010);

    // The receiver has no row in the second group, hence the 0, and is the only row whose name may
    // take the firmware version.
    FillRow(2000, 0, block.receiverPresent ? block.receiverModel : 0, true);
    FillRow(2002, 2008, block.mouseModel, false);
    FillRow(2004, 2011, block.keyboardModel, false);
    FillRow(2006, 2014, block.numpadModel, false);

    CloseUp({2000, 2002, 2004, 2006},
            {block.receiverPresent != 0, block.mouseModel != 0, block.keyboardModel != 0, block.numpadModel != 0},
            false);
    // The conditions are the reverse of those above, as this group lists what is not connected.
    // With only the mouse connected, the keyboard and numpad rows each move up by one.
    CloseUp({2008, 2011, 2014}, {block.mouseModel == 0, block.keyboardModel == 0, block.numpadModel == 0}, true);

    // Each link's id is its text's id plus one.
    for (int text : {2009, 2012, 2015}) LinkBehindText(text, text + 1);
    // Shown only when at least one device has model 0, that is, when the second group has a row.
    Show(1068, block.mouseModel == 0 || block.keyboardModel == 0 || block.numpadModel == 0);
    Show(1067, true);
  }

  void OnLeavePage() override { SetFrameTopMost(true); }

 protected:
  // Screen coordinates are enough here because only the difference between two results is used.
  int ScreenTop(int id) const {
    RECT rect{};
    if (HWND control = GetDlgItem(id)) ::GetWindowRect(control, &rect);
    return rect.top;
  }

  // Converts to the page's client coordinates, which SetWindowPos expects for a child window. A
  // missing control gives an empty rectangle.
  RECT PageRect(int id) const {
    RECT rect{};
    if (HWND control = GetDlgItem(id)) {
      ::GetWindowRect(control, &rect);
      ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    }
    return rect;
  }

  void MoveTo(int id, const RECT& rect) {
    if (HWND control = GetDlgItem(id))
      ::SetWindowPos(control, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Gives every listed control the first one's size and left edge. With a spacing of 20, the ids
  // 2002, 2004 and 2006 land 20, 40 and 60 pixels below 2000.
  void ResetGrid(std::initializer_list<int> rows, int first) {
    const RECT origin = PageRect(first);
    int step = 1;
    for (int id : rows) {
      RECT rect = origin;
      OffsetRect(&rect, 0, step++ * m_rowSpacing);
      MoveTo(id, rect);
    }
  }

  // Moves relative to the present position, so repeated calls add up; that is why ResetGrid must
  // run before each CloseUp.
  void MoveUp(int id, int rows) {
    RECT rect = PageRect(id);
    OffsetRect(&rect, 0, -rows * m_rowSpacing);
    MoveTo(id, rect);
  }

  // Moves each present row up by the number of absent rows before it. For {true, false, true,
  // true} over 2000, 2002, 2004 and 2006, the last two move up by one. Absent rows stay in place,
  // as FillRow has hidden them. The present list needs an entry for every icon, since its iterator
  // advances without a bound check.
  void CloseUp(std::initializer_list<int> icons, std::initializer_list<bool> present, bool withLinks) {
    int missing = 0;
    auto value = present.begin();
    for (int icon : icons) {
      const bool here = *value++;
      if (!here) {
        ++missing;
        continue;
      }
      if (!missing) continue;
      MoveUp(icon, missing);
      MoveUp(icon + 1, missing);
      if (withLinks) MoveUp(icon + 2, missing);
    }
  }

  // Tries the exact code, then its family, then a general name; a result equal to the key counts
  // as no entry. Code 0x1234 tries DEVICE_1234, then masks to DEVICE_1200 and cuts that to
  // DEVICE_12.
  std::wstring DeviceName(int code, bool firmware) const {
    const unsigned value = static_cast<unsigned>(code);
    std::wstring key = L"DEVICE_" + Hex(value);
    std::wstring name = Text(key.c_str());
    if (name == key) {
      std::wstring family = L"DEVICE_" + Hex(value & ~0xFFu);
      family = family.substr(0, std::min(family.size(), std::wstring(L"DEVICE_").size() + 2));
      name = Text(family.c_str());
      if (name == family) name = Text(L"DEVICE_UNKNOWN");
    }
    const std::string current = g_viewBlock ? FieldText(g_viewBlock->currentFirmware) : std::string();
    if (firmware && !current.empty() && name.find(L"%S") != std::wstring::npos)
      name = FillArgument(name, Widen(current));
    return name;
  }

  // Code 0 shows the row in the second group, -1 shows it in neither, and other values show it as
  // connected. A connected row is an icon and a text with the next id; a second-group row adds a
  // link as third id.
  void FillRow(int icon, int notConnectedIcon, int code, bool firmware) {
    const bool connected = code != 0 && code != -1;
    Show(icon, connected);
    Show(icon + 1, connected);
    if (notConnectedIcon) {
      for (int id = notConnectedIcon; id <= notConnectedIcon + 2; ++id) Show(id, code == 0);
    }
    if (connected) SetText(icon + 1, DeviceName(code, firmware));
  }

  void LinkBehindText(int text, int link) {
    HWND control = GetDlgItem(text);
    if (!control || !GetDlgItem(link)) return;
    const RECT textRect = PageRect(text);
    RECT linkRect = PageRect(link);
    const std::wstring shown = GetText(text);
    HDC dc = ::GetDC(m_hWnd);
    // A fresh device context has the system font selected, so the page's own font is needed for
    // the measured width to match the text on screen.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    const int width = linkRect.right - linkRect.left;
    // Follows the text as drawn, not its control's width: a text at 40 that measures 95 puts the
    // link at 145, with the link's width kept.
    linkRect.left = textRect.left + size.cx + 10;
    linkRect.right = linkRect.left + width;
    MoveTo(link, linkRect);
  }

  void OnMouseLink() { NotifyHost(guicmd::kConnectMouse); }
  void OnKeyboardLink() { NotifyHost(guicmd::kConnectKeyboard); }
  void OnNumpadLink() { NotifyHost(guicmd::kConnectNumpad); }
  void OnTroubleshoot() { NotifyHost(guicmd::kTroubleshoot); }
  void OnConnectOther() {
    const int mode = g_viewBlock ? g_viewBlock->connectOtherMode : 0;
    // The same button serves two modes, so the code is chosen at the click; any other mode sends
    // 0.
    NotifyHost(mode == 1 ? guicmd::kConnectOther : mode == 2 ? guicmd::kUseIntegratedRadio : 0);
  }
  void OnCloseButton() { CloseWizard(); }
  DECLARE_MESSAGE_MAP()

 private:
  int m_rowSpacing = 0;
  CHyperLink m_links[5];
};

BEGIN_MESSAGE_MAP(CConnStatusPage, CBtPage)
ON_CONTROL(STN_CLICKED, 2010, OnMouseLink)
ON_CONTROL(STN_CLICKED, 2013, OnKeyboardLink)
ON_CONTROL(STN_CLICKED, 2016, OnNumpadLink)
ON_CONTROL(STN_CLICKED, 1076, OnTroubleshoot)
ON_CONTROL(STN_CLICKED, 1073, OnConnectOther)
ON_BN_CLICKED(1074, OnCloseButton)
END_MESSAGE_MAP()

}  // namespace

// The page classes are local to this source, so these factories are the only way for MakePages to
// create them.
std::unique_ptr<wizard::CPageBase> MakeCheckConnPage() { return std::make_unique<CCheckConnPage>(); }
std::unique_ptr<wizard::CPageBase> MakeConnectedPage() { return std::make_unique<CConnectedPage>(); }
std::unique_ptr<wizard::CPageBase> MakeDisconnectedPage() { return std::make_unique<CDisconnectedPage>(); }
std::unique_ptr<wizard::CPageBase> MakeWelcomePage() { return std::make_unique<CWelcomePage>(); }
std::unique_ptr<wizard::CPageBase> MakeConnStatusPage() { return std::make_unique<CConnStatusPage>(); }
std::unique_ptr<wizard::CPageBase> MakeDfuPage() { return std::make_unique<CDfuPage>(); }
std::unique_ptr<wizard::CPageBase> MakeWelcomeRfidPage() { return std::make_unique<CWelcomeRfidPage>(); }
std::unique_ptr<wizard::CPageBase> MakeDfuQueryPage() { return std::make_unique<CDfuQueryPage>(); }

}  // namespace btwiz
