/*
 * Drives five check boxes from one table that ties a dialog control to three methods of the
 * keyboard device. RefreshControls reads the device into the boxes and sends the result back
 * through ApplyKey; a click is caught in WindowProc and takes the same way out. The page keeps no
 * copy of the states, so the boxes and the current device must agree after each step.
 */
#include "KeyboardInActive.h"

#include "ChildView.h"
#include "Module.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 8173, kHelp = 8224, kRestore = 8178;

// The five keys in the order their choices are read and written.
struct InactiveKey {
  UINT box;
  int (IKeyboardDevice::*has)();
  // Called with the page's reset flag; the answer, not the flag, decides the box.
  int (IKeyboardDevice::*disabled)(bool);
  int (IKeyboardDevice::*set)(bool);
};
// The position in this table is the key number ApplyKey takes. RefreshControls also names
// positions 0 to 4 as plain numbers, so a reordered or longer table needs that list changed too.
constexpr InactiveKey kKeys[] = {
    {8176, &IKeyboardDevice::HasCapsLockInActiveKey, &IKeyboardDevice::IsCapsLockKeyDisabled,
     &IKeyboardDevice::SetCapsLockKeyDisabled},
    {8177, &IKeyboardDevice::HasWindowsStartInActiveKey, &IKeyboardDevice::IsWindowsStartKeyDisabled,
     &IKeyboardDevice::SetWindowsStartKeyDisabled},
    {8181, &IKeyboardDevice::HasScrollLockInActiveKey, &IKeyboardDevice::IsScrollLockKeyDisabled,
     &IKeyboardDevice::SetScrollLockKeyDisabled},
    {8182, &IKeyboardDevice::HasNumLockInActiveKey, &IKeyboardDevice::IsNumLockKeyDisabled,
     &IKeyboardDevice::SetNumLockKeyDisabled},
    {8187, &IKeyboardDevice::HasInsertInActiveKey, &IKeyboardDevice::IsInsertKeyDisabled,
     &IKeyboardDevice::SetInsertKeyDisabled},
};

}  // namespace

IMPLEMENT_DYNAMIC(CKeyboardInActiveSettings, CPageBase)

BEGIN_MESSAGE_MAP(CKeyboardInActiveSettings, CPageBase)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kHelp, OnHelp)
END_MESSAGE_MAP()

CKeyboardInActiveSettings::CKeyboardInActiveSettings(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr) {
  m_firstTabStop = kKeys[0].box;
  m_lastTabStop = kRestore;
}

void CKeyboardInActiveSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_help.GetSafeHwnd() && GetDlgItem(kHelp)) m_help.SubclassDlgItem(kHelp, this);
}

bool CKeyboardInActiveSettings::IsDeviceSupported(IDevice* device) {
  return device && CChildView::SupportsInactiveKeysPage(device);
}

BOOL CKeyboardInActiveSettings::OnInitDialog() {
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  RefreshControls(0);
  PlaceHelpButton(kTitle, kHelp, false);
  return TRUE;
}

void CKeyboardInActiveSettings::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  RefreshControls(0);
  StoreTabDevice(GetCurrentDevice());
}

void CKeyboardInActiveSettings::RefreshControls(int reset) {
  auto* keyboard = dynamic_cast<IKeyboardDevice*>(GetCurrentDevice());
  if (!keyboard) return;
  // Enabled in the order Num Lock, Scroll Lock, Caps Lock, Insert, Windows key.
  for (size_t key : {3u, 2u, 0u, 4u, 1u}) EnableItems({kKeys[key].box}, (keyboard->*kKeys[key].has)() != 0);
  for (size_t key = 0; key < std::size(kKeys); ++key) {
    CheckItem(kKeys[key].box, (keyboard->*kKeys[key].disabled)(reset != 0) != 0);
    // The state just read is written back even on a plain refresh, and also for a key whose box is
    // disabled.
    ApplyKey(key);
  }
}

void CKeyboardInActiveSettings::ApplyKey(size_t key) {
  if (auto* keyboard = dynamic_cast<IKeyboardDevice*>(GetCurrentDevice()))
    (keyboard->*kKeys[key].set)(IsItemChecked(kKeys[key].box));
}

// Runs ahead of the message map, so one loop serves the five boxes. A click on box 8181 matches
// position 2, writes the Scroll Lock state and ends with 0; other commands, Restore and Help among
// them, go on to the base.
LRESULT CKeyboardInActiveSettings::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
    for (size_t key = 0; key < std::size(kKeys); ++key)
      if (LOWORD(wParam) == kKeys[key].box) {
        ApplyKey(key);
        return 0;
      }
  return CPageBase::WindowProc(message, wParam, lParam);
}

}  // namespace ornui
