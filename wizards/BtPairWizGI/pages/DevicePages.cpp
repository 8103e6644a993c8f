// The pairing pages of one device: batteries and connect buttons, the
// confirmation (passkey or click), and done.
#include <cstdio>

#include "PageKinds.h"
#include "Pages.h"
#include "Shared.h"

namespace btwiz {

namespace {

// A pass takes 255 steps of 400 ms, about 102 seconds, and then starts over.
constexpr UINT_PTR kAnimationTimer = 100;
constexpr UINT kAnimationStepMs = 400;
constexpr int kAnimationLast = 254;

enum : int {
  kHeading = 1006, kText1007 = 1007, kStep1Bullet = 1015, kStep2Bullet = 1016, kStep3Bullet = 1018,
  kStep4Bullet = 1060, kStep2Text = 1012, kStep3Text = 1020, kStep4Text = 1054, kSkip = 1003, kPleaseWait = 1053,
  kDetected = 1058, kBar = 1059, kSearchAgain = 1002, kPasskeyLabel = 1023, kPasskey = 1024, kEcho = 1025,
  kFooterBullet = 1050, kFooter = 1017, kMousePicture = 1019,
};

// Upper-case digits without prefix or padding, as the picture keys need them: 26 gives "1A". A
// negative value prints as its unsigned form, so -1 gives "FFFFFFFF", which still fits the buffer.
std::wstring Hex(int value) {
  wchar_t text[16];
  swprintf(text, 16, L"%X", static_cast<unsigned>(value));
  return text;
}

// The block's address, last byte first.
std::wstring AddressText(const GuiCommandBlock& block) {
  const uint8_t* a = block.deviceAddress;
  wchar_t text[32];
  swprintf(text, 32, L"%02X:%02X:%02X:%02X:%02X:%02X", a[5], a[4], a[3], a[2], a[1], a[0]);
  return text;
}

// What differs between the three battery pages; CBatteryPage holds the behaviour and reads its
// ids, keys and codes from here.
struct BatteryKind {
  UINT templateId;
  const wchar_t* infoKey;
  int picture;
  const wchar_t* picturePrefix;
  const wchar_t* pictureFallback;
  const wchar_t* stepKey;
  int checkBox;
  int skipCode;
};

// The tables are static because the page keeps a reference to its entry for its whole life.
const BatteryKind& BatteryOf(Device device) {
  static const BatteryKind keyboard{145, L"KBD_BATT_INFO", 1026, L"BATT_KBD_", L"BATT_KBD_UNKNOWN",
                                    L"KEYBOARD_MAIN4_ALIAS", 1065, guicmd::kSkipKeyboard};
  static const BatteryKind mouse{136, L"MOUSE_BATT_INFO", 1014, L"BATT_MOUSE_", L"BATT_MOUSE_UNKNOWN",
                                 L"MOUSE_MAIN4_ALIAS", 1064, guicmd::kSkipMouse};
  static const BatteryKind numpad{1040, L"NUMPAD_BATT_INFO", 1026, L"BATT_PAD_", L"BATT_PAD_UNKNOWN",
                                  L"NUMPAD_MAIN4_ALIAS", 1066, guicmd::kSkipNumpad};
  return device == Device::Keyboard ? keyboard : device == Device::Mouse ? mouse : numpad;
}

// Batteries in, connect buttons pressed; the mouse page also animates while
// the service has detected the mouse.
class CBatteryPage : public CBtPage {
 public:
  explicit CBatteryPage(Device device)
      : CBtPage(BatteryOf(device).templateId, BatteryOf(device).infoKey), m_device(device), m_kind(BatteryOf(device)) {}

  // The waiting text and the bar are attached on the mouse page alone, so code that uses
  // m_pleaseWait or m_bar must stay behind an IsMouse() test.
  BOOL OnInitDialog() override {
    CBtPage::OnInitDialog();
    if (IsMouse()) {
      m_pleaseWait.SubclassDlgItem(kPleaseWait, this);
      m_bar.SubclassDlgItem(kBar, this);
      m_bar.SetRange32(0, 255);
    }
    return TRUE;
  }

  // The mouse page is reset by a send, so it is back in its instruction state when this returns.
  // The other two set picture and texts here and leave the check box and Skip to a posted WM_APP,
  // which runs once the queue is reached.
  void OnEnterPage() override {
    if (IsMouse()) {
      SendMessage(WM_APP);
      return;
    }
    ShowPicture();
    ApplyStepTexts();
    PostMessage(WM_APP);
  }

  void OnLeavePage() override { KillTimer(kAnimationTimer); }

 protected:
  bool IsMouse() const { return m_device == Device::Mouse; }

  // Brings the page back to its starting point on each entry: box unticked and usable, Skip
  // disabled until the box is ticked. This also undoes what OnSkip disabled on an earlier visit.
  LRESULT OnApp(WPARAM, LPARAM) {
    if (IsMouse()) {
      m_counter = 0;
      InstructionState();
      ShowPicture();
      ApplyStepTexts();
    }
    ::CheckDlgButton(m_hWnd, m_kind.checkBox, BST_UNCHECKED);
    Enable(m_kind.checkBox, true);
    Enable(kSkip, false);
    return 0;
  }

  void ShowPicture() {
    // Receiver model 0x1A on the mouse page asks for "BATT_MOUSE_1A". Text returns the key itself
    // when there is no such entry, and that is how the next lines know to take the fallback
    // picture.
    const std::wstring key = m_kind.picturePrefix + Hex(g_viewBlock ? g_viewBlock->receiverModel : 0);
    std::wstring file = Text(key.c_str());
    if (file == key) file = Text(m_kind.pictureFallback);
    auto* bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, (PicturesFolder() + file).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    // When the file cannot be loaded, the control keeps the picture it has.
    if (!bitmap) return;
    HWND picture = GetDlgItem(m_kind.picture);
    if (!picture) {
      DeleteObject(bitmap);
      return;
    }
    // The control hands back the bitmap it showed before, and the page deletes it; otherwise each
    // entry would leave one more bitmap behind.
    auto* old = reinterpret_cast<HBITMAP>(::SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    if (old && old != bitmap) DeleteObject(old);
  }

  // In the short form step four disappears and its text takes the place of step three's, in bold;
  // otherwise the text goes to step four.
  void ApplyStepTexts() {
    const bool shortSteps = g_viewBlock && g_viewBlock->shortInstructions;
    if (shortSteps) {
      m_short = true;
      Show(kStep4Bullet, false);
      Show(kStep4Text, false);
      LOGFONTW description{};
      HFONT source = reinterpret_cast<HFONT>(
          ::SendMessageW(IsMouse() ? m_hWnd : GetDlgItem(kStep3Text), WM_GETFONT, 0, 0));
      GetObjectW(source ? source : GetStockObject(DEFAULT_GUI_FONT), sizeof description, &description);
      description.lfWeight = FW_BOLD;
      // The description is read before this delete because on a later entry step three may already
      // use m_boldFont, which is then the source itself.
      m_boldFont.DeleteObject();
      m_boldFont.CreateFontIndirect(&description);
      ::SendMessageW(GetDlgItem(kStep3Text), WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont.m_hObject), TRUE);
      SetText(kStep3Text, Text(m_kind.stepKey));
    } else {
      SetText(kStep4Text, Text(m_kind.stepKey));
    }
  }

  bool StepFourHidden() const {
    // The mouse page asks the block directly: OnApp calls InstructionState before ApplyStepTexts,
    // so m_short is not yet set on the first entry.
    if (IsMouse()) return g_viewBlock && g_viewBlock->shortInstructions;
    return m_short;
  }

  // Stops the timer and the blinking before the controls change, so that nothing of the detected
  // state goes on behind the instructions.
  void InstructionState() {
    KillTimer(kAnimationTimer);
    m_pleaseWait.StartTextBlink(FALSE);
    for (int id : std::initializer_list<int>{kBar, kDetected, kPleaseWait}) Show(id, false);
    for (int id : std::initializer_list<int>{m_kind.picture, kStep1Bullet, kStep2Bullet, kStep3Bullet, kText1007, kStep2Text, kStep3Text,
                   m_kind.checkBox, kSkip})
      Show(id, true);
    Show(kStep4Bullet, !StepFourHidden());
    Show(kStep4Text, !StepFourHidden());
  }

  // The reverse of InstructionState. The bar starts again from zero each time the service reports
  // the state, even when the page is already in it.
  void DetectedState() {
    for (int id : std::initializer_list<int>{m_kind.picture, kStep1Bullet, kStep2Bullet, kStep3Bullet, kStep4Bullet, kText1007, kStep2Text,
                   kStep3Text, kStep4Text, m_kind.checkBox, kSkip})
      Show(id, false);
    for (int id : std::initializer_list<int>{kBar, kDetected, kPleaseWait}) Show(id, true);
    m_counter = 0;
    m_bar.SetPos(0);
    SetTimer(kAnimationTimer, kAnimationStepMs, nullptr);
    StartBlinking(m_pleaseWait);
  }

  LRESULT OnUser(WPARAM wParam, LPARAM) {
    // 3 is the value of guicmd::kUpdatePage; the bits to act on are in the block, not in the
    // message. If both bits are set, the detected state wins.
    if (!IsMouse() || wParam != 3 || !g_viewBlock) return 0;
    if (g_viewBlock->eventFlags & guicmd::kWaitOrDetected)
      DetectedState();
    else if (g_viewBlock->eventFlags & guicmd::kBackToInstructions)
      InstructionState();
    return 0;
  }

  void OnTimer(UINT_PTR id) {
    if (id != kAnimationTimer) {
      CBtPage::OnTimer(id);
      return;
    }
    // Counts 0..254 and wraps: after 254 the increment gives 255, which becomes 0. The bar shows
    // that time passes, not how far the pairing has come.
    if (++m_counter > kAnimationLast) m_counter = 0;
    m_bar.SetPos(m_counter);
  }

  void OnClose() {
    KillTimer(kAnimationTimer);
    Default();
  }

  void OnCheckBox() { Enable(kSkip, IsChecked(m_kind.checkBox)); }

  // Both controls are disabled after the code is posted, so a second click cannot send it again;
  // OnApp enables the box on the next entry.
  void OnSkip() {
    NotifyHost(m_kind.skipCode);
    Enable(kSkip, false);
    Enable(m_kind.checkBox, false);
  }

  DECLARE_MESSAGE_MAP()

 private:
  Device m_device;
  const BatteryKind& m_kind;
  CColorStaticST m_pleaseWait;
  CWizProgressCtrl m_bar;
  // WM_SETFONT does not copy the font, so it has to live as long as step three's control uses it.
  CFont m_boldFont;
  int m_counter = 0;
  bool m_short = false;
};

// One map serves all three devices: the three box ids lead to the same handler, which reads the
// box named in m_kind.
BEGIN_MESSAGE_MAP(CBatteryPage, CBtPage)
ON_MESSAGE(WM_APP, OnApp)
ON_MESSAGE(WM_USER, OnUser)
ON_WM_TIMER()
ON_WM_CLOSE()
ON_BN_CLICKED(kSkip, OnSkip)
ON_BN_CLICKED(1064, OnCheckBox)
ON_BN_CLICKED(1065, OnCheckBox)
ON_BN_CLICKED(1066, OnCheckBox)
END_MESSAGE_MAP()

struct ConfirmKind {
  UINT templateId;
  const wchar_t* headerKey;
  const wchar_t* infoKey;
  const wchar_t* unplugInfoKey;
  int picture;
};

// Any device but the keyboard gets the numeric pad's entry; MakeConfirmPage sends the mouse to a
// class of its own before this is reached.
const ConfirmKind& ConfirmOf(Device device) {
  static const ConfirmKind keyboard{142, L"KEYBOARD_MAIN_HEADER", L"KBD_CONFIRM_INFO", L"KBD_VC_UNPLUG_CONFIRM_INFO",
                                    1061};
  static const ConfirmKind numpad{1042, L"NUMPAD_MAIN_HEADER", L"NUMPAD_CONFIRM_INFO",
                                  L"NUMPAD_VC_UNPLUG_CONFIRM_INFO", 1062};
  return device == Device::Keyboard ? keyboard : numpad;
}

// The keyboard or numeric pad was found: waiting for the service, then the
// passkey to type on the device, echoed as stars when the service says so.
class CConfirmPage : public CBtPage {
 public:
  explicit CConfirmPage(Device device)
      : CBtPage(ConfirmOf(device).templateId, ConfirmOf(device).infoKey), m_kind(ConfirmOf(device)) {}

  BOOL OnInitDialog() override {
    CBtPage::OnInitDialog();
    m_waiting = false;
    m_pleaseWait.SubclassDlgItem(kPleaseWait, this);
    SetText(kPasskey, L"    ");
    // FALSE tells the dialog manager not to set the focus itself.
    return FALSE;
  }

  const wchar_t* GetInfoTextId() override {
    // The unplug text also serves while the page waits, whatever the variant. The answer depends
    // on m_waiting, so both state methods set that before they call RefreshInfo.
    return (g_viewBlock && g_viewBlock->unplugVariant) || m_waiting ? m_kind.unplugInfoKey : m_kind.infoKey;
  }

  // Starts in the waiting state; the passkey is filled in while hidden and appears when the
  // service sends kPasskeyInstructions.
  void OnEnterPage() override {
    m_active = true;
    WaitingState();
    if (Unplug()) Show(kSearchAgain, false);
    if (!g_viewBlock) return;
    SetText(kText1007, FillArgument(Text(m_kind.headerKey), AddressText(*g_viewBlock)));
    SetText(kPasskey, Widen(FieldText(g_viewBlock->passkey)));
    if (g_viewBlock->passkeyEntry) {
      SetText(kEcho, std::wstring());
      ::HideCaret(GetDlgItem(kEcho));
    }
    // The first entry keeps the footer's text and later entries put it back.
    if (!m_footerKept) {
      m_footer = GetText(kFooter);
      m_footerKept = true;
    } else {
      SetText(kFooter, m_footer);
    }
  }

  void OnLeavePage() override { m_active = false; }

 protected:
  bool Unplug() const { return g_viewBlock && g_viewBlock->unplugVariant; }
  bool PasskeyEntry() const { return g_viewBlock && g_viewBlock->passkeyEntry; }

  void WaitingState() {
    m_waiting = true;
    for (int id : std::initializer_list<int>{kStep1Bullet, kStep2Bullet, kStep2Text, kStep3Text, kPasskeyLabel, kPasskey, m_kind.picture,
                   kFooterBullet, kFooter, kSearchAgain, kEcho})
      Show(id, false);
    Show(kPleaseWait, true);
    StartBlinking(m_pleaseWait);
    RefreshInfo();
  }

  void InstructionState() {
    m_waiting = false;
    m_pleaseWait.StartTextBlink(FALSE);
    Show(kPleaseWait, false);
    for (int id : std::initializer_list<int>{kStep1Bullet, kStep2Bullet, kStep2Text, kStep3Text, kPasskeyLabel, kPasskey, m_kind.picture,
                   kFooterBullet, kFooter})
      Show(id, true);
    // WaitingState hides Search Again; it returns here unless the unplug variant is set.
    Show(kSearchAgain, !Unplug());
    if (PasskeyEntry()) {
      Show(kEcho, true);
      ::SendMessageW(GetDlgItem(kEcho), EM_LIMITTEXT, 4, 0);
      SetText(kEcho, std::wstring());
      ::HideCaret(GetDlgItem(kEcho));
    } else {
      Show(kEcho, false);
    }
    RefreshInfo();
  }

  LRESULT OnUser(WPARAM wParam, LPARAM) {
    if (wParam != 3 || !m_active || !g_viewBlock) return 0;
    // One update may carry several bits, handled in this order. With 0x3 the instructions come
    // first and clear the echo, then one star is added; the other way round the star would be
    // lost.
    const uint32_t flags = g_viewBlock->eventFlags;
    if (flags & guicmd::kPasskeyInstructions) InstructionState();
    if (flags & guicmd::kWaitOrDetected) WaitingState();
    if (flags & guicmd::kPasskeyTyped) {
      ::HideCaret(GetDlgItem(kEcho));
      std::wstring echo = GetText(kEcho);
      // EM_LIMITTEXT bounds what a user types, not text set by code, so the limit of four is
      // tested here: a fifth typed character leaves "****".
      if (echo.size() < 4) SetText(kEcho, echo + L"*");
    }
    if (flags & guicmd::kPasskeyErased) {
      ::HideCaret(GetDlgItem(kEcho));
      std::wstring echo = GetText(kEcho);
      // pop_back on an empty string is undefined, so an erase with no stars left does nothing.
      if (!echo.empty()) {
        echo.pop_back();
        SetText(kEcho, echo);
      }
    }
    return 0;
  }

  void OnSearchAgain() { NotifyHost(guicmd::kSearchAgain); }

  DECLARE_MESSAGE_MAP()

 private:
  const ConfirmKind& m_kind;
  CColorStaticST m_pleaseWait;
  bool m_active = false;
  bool m_waiting = false;
  bool m_footerKept = false;
  std::wstring m_footer;
};

BEGIN_MESSAGE_MAP(CConfirmPage, CBtPage)
ON_MESSAGE(WM_USER, OnUser)
ON_BN_CLICKED(kSearchAgain, OnSearchAgain)
END_MESSAGE_MAP()

// The mouse was found: the user clicks its picture.
class CMouseConfirmPage : public CBtPage {
 public:
  CMouseConfirmPage() : CBtPage(138, L"MOUSE_CONFIRM_INFO") {}

  void OnEnterPage() override {
    if (g_viewBlock) SetText(kText1007, FillArgument(Text(L"MOUSE_MAIN_HEADER"), AddressText(*g_viewBlock)));
  }

 protected:
  void OnPictureClicked() { NotifyHost(guicmd::kMouseClicked); }
  DECLARE_MESSAGE_MAP()
};

// A static control sends STN_CLICKED only if it has the SS_NOTIFY style, so the picture in the
// template needs it.
BEGIN_MESSAGE_MAP(CMouseConfirmPage, CBtPage)
ON_CONTROL(STN_CLICKED, kMousePicture, OnPictureClicked)
END_MESSAGE_MAP()

}  // namespace

std::unique_ptr<wizard::CPageBase> MakeBatteryPage(Device device) { return std::make_unique<CBatteryPage>(device); }

std::unique_ptr<wizard::CPageBase> MakeConfirmPage(Device device) {
  if (device == Device::Mouse) return std::make_unique<CMouseConfirmPage>();
  return std::make_unique<CConfirmPage>(device);
}

std::unique_ptr<wizard::CPageBase> MakeDonePage(Device device, bool final) {
  const UINT templateId = device == Device::Keyboard ? 144 : device == Device::Mouse ? 140 : 1044;
  const wchar_t* info = device == Device::Keyboard ? L"KBD_DONE_INFO"
                        : device == Device::Mouse  ? L"MOUSE_DONE_INFO"
                                                   : L"NUMPAD_DONE_INFO";
  // This page has no behaviour of its own, so a plain CBtPage with template and info key is
  // enough; the caller says whether it ends the wizard.
  auto page = std::make_unique<CBtPage>(templateId, info);
  page->SetLastPage(final);
  return page;
}

}  // namespace btwiz
