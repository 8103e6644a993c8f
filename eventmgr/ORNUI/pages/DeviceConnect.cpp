/*
 * Fits the connection page to the current device. SetDevice hides the optional controls, then
 * shows either the Bluetooth part or the secure-link part, and OnConnect makes the same tests in
 * the same order to decide what a click does, so both buttons can share it. A connected device
 * takes the Bluetooth branch even if its link is also secure. The two connection messages run
 * SetDevice again, which keeps an open page up to date.
 */
#include "DeviceConnect.h"

#include "BluetoothInterface.h"
#include "Module.h"
#include "StringCut.h"
#include "resource.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 6111, kHelp = 7026, kChannel = 6216, kPlainText = 6110, kSecureHeading = 6161,
               kSecureIcon = 6163, kPlainConnect = 6109, kSecureText = 6218, kSecureDescription = 6113,
               kSecureConnect = 6115;

// Null while there is no event manager, so test the result before using it.
IBluetoothInterface* Bluetooth() { return s_pEventMgr ? s_pEventMgr->GetBluetoothInterface() : nullptr; }

bool BluetoothAvailable() {
  IBluetoothInterface* bluetooth = Bluetooth();
  return bluetooth && bluetooth->IsBluetoothAvailable();
}

}  // namespace

IMPLEMENT_DYNAMIC(CDeviceConnectSettings, CPageBase)

BEGIN_MESSAGE_MAP(CDeviceConnectSettings, CPageBase)
  ON_BN_CLICKED(kPlainConnect, OnConnect)
  ON_BN_CLICKED(kSecureConnect, OnConnect)
  ON_MESSAGE(0x8D26, OnConnectionChanged)
  ON_MESSAGE(0x8D27, OnConnectionChanged)
  ON_BN_CLICKED(kHelp, OnHelp)
END_MESSAGE_MAP()

CDeviceConnectSettings::CDeviceConnectSettings(int kind, CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr), m_kind(kind) {
  m_firstTabStop = kPlainConnect;
  m_lastTabStop = kSecureConnect;
}

CDeviceConnectSettings::~CDeviceConnectSettings() {
  // The icon is loaded without LR_SHARED, and a static control does not free an icon given to it
  // by STM_SETICON, so the page has to.
  if (m_secureIcon) ::DestroyIcon(m_secureIcon);
}

void CDeviceConnectSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  // Data exchange can run more than once, but a control may be subclassed only once.
  if (!m_help.GetSafeHwnd()) m_help.SubclassDlgItem(kHelp, this);
}

BOOL CDeviceConnectSettings::OnInitDialog() {
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  SetDevice(GetCurrentDevice());
  PlaceHelpButton(kTitle, kHelp, false);
  return TRUE;
}

bool CDeviceConnectSettings::IsDeviceSupported(IDevice* device) {
  if (!device) return false;
  // Only the keyboard tab turns these models away; under another m_kind the same device goes on to
  // the link tests.
  if (m_kind == kKeyboardKind && IsTablixModel(device->GetModelId())) return false;
  if (device->IsConnected() && BluetoothAvailable()) return true;
  return device->HasValidHandle() && device->IsSecure();
}

void CDeviceConnectSettings::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  const CString title = LoadText(m_kind == kMouseKind      ? L"IDS_CONNECT_MOUSE"
                                 : m_kind == kKeyboardKind ? L"IDS_CONNECT_KEYBOARD"
                                                           : L"IDS_CONNECT_REMOTE");
  if (!title.IsEmpty()) SetDlgItemText(kTitle, title);
  IDevice* current = GetCurrentDevice();
  StoreTabDevice(current);
  // Each return below leaves just what it has shown itself. Without this step, going from a secure
  // keyboard to a Bluetooth device would leave the icon and channel on screen.
  ShowItems({kPlainText, kPlainConnect, kSecureDescription, kSecureConnect, kSecureHeading, kSecureText, kSecureIcon,
             kChannel},
            false);
  if (!current) return;

  if (current->IsConnected()) {
    const CString word = LoadText(m_kind == kMouseKind      ? L"IDS_MOUSE"
                                  : m_kind == kKeyboardKind ? L"IDS_KEYBOARD"
                                                            : L"IDS_TABLIX");
    // A customisation text, not a printf format: only its first "%s" is
    // filled, so that "%n" or a second "%s" cannot reach a formatter.
    const CStdStr<wchar_t> description =
        FillFirstText(CStdStr<wchar_t>(LoadText(L"IDS_DEVICE_CONNECT_DESC").GetString()),
                      CStdStr<wchar_t>(word.GetString()));
    ShowItems({kPlainText, kPlainConnect}, true);
    SetDlgItemText(kPlainText, description.c_str());
    SetDlgItemText(kPlainConnect, LoadText(L"IDS_CONNECT"));
    return;
  }
  if (!current->HasValidHandle() || !current->IsSecure()) return;

  ShowItems({kSecureHeading, kSecureText, kSecureIcon}, true);
  // The cast asks the object itself, not m_kind. A device that is no keyboard skips the status and
  // still gets the button below.
  if (auto* keyboard = dynamic_cast<IKeyboardDevice*>(current)) {
    const bool secured = keyboard->GetSecuredState() != 0;
    HICON icon = static_cast<HICON>(::LoadImageW(GetModuleInstance(),
                                                 MAKEINTRESOURCEW(secured ? IDI_SECURED : IDI_UNSECURED), IMAGE_ICON,
                                                 32, 32, 0));
    // STM_SETICON returns the icon shown until now. It is destroyed only once the new one is in
    // place, so the control never holds a dead handle.
    HICON old = reinterpret_cast<HICON>(
        ::SendDlgItemMessageW(m_hWnd, kSecureIcon, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0));
    if (old && old != icon) ::DestroyIcon(old);
    // Stored even when the load failed and gave null: the previous handle is destroyed by now, and
    // the destructor must not free it again.
    m_secureIcon = icon;
    SetDlgItemText(kSecureText, LoadText(secured ? L"IDS_SECURED" : L"IDS_UNSECURED"));
    const int channel = keyboard->GetChannelStatus();
    // Only channels 1 and 2 have a text. Any other value leaves the control hidden by the step
    // above.
    if (channel == 1 || channel == 2) {
      ShowItems({kChannel}, true);
      SetDlgItemText(kChannel, LoadText(channel == 1 ? L"IDS_KEYBOARD_ON_CHANNEL_1" : L"IDS_KEYBOARD_ON_CHANNEL_2"));
    } else if (channel > 0) {
      SetDlgItemText(kChannel, L"");
    }
  }
  ShowItems({kSecureDescription, kSecureConnect}, true);
  SetDlgItemText(kSecureDescription, LoadText(L"IDS_KEYBOARD_SECURE_CONNECT_DESC"));
  SetDlgItemText(kSecureConnect, LoadText(L"IDS_SECURE"));
}

void CDeviceConnectSettings::OnConnect() {
  IDevice* device = GetCurrentDevice();
  if (!device) return;
  if (device->IsConnected()) {
    if (IBluetoothInterface* bluetooth = Bluetooth(); bluetooth && bluetooth->IsBluetoothAvailable())
      bluetooth->StartBluetoothWizard();
    // Returns even if no wizard was started, so a connected device never reaches the radio-link
    // request below.
    return;
  }
  if (device->HasValidHandle() && device->IsSecure()) {
    // Posted, so the page does not wait for the receiver. The message carries the device's handle,
    // not a pointer that could go stale in the queue. Without that window the click does nothing.
    if (HWND main = ::FindWindowW(L"BrantorMainWndClass", nullptr))
      ::PostMessageW(main, 0x8D25, static_cast<WPARAM>(device->GetHandle()), 0);
  }
}

LRESULT CDeviceConnectSettings::OnConnectionChanged(WPARAM, LPARAM) {
  // The message parameters are not needed, because the state is read afresh from the device.
  SetDevice(GetCurrentDevice());
  return 1;
}

}  // namespace ornui
