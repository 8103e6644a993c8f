/*
 * Plays an assigned key combination for as long as a button is held, and lets the user record one
 * in a dialog. The dialog copies the handler's parameters into the edit's model and writes each
 * committed combination straight back. Go presses the modifiers that are not down yet and then the
 * key; Stop releases the key and then those same modifiers. The m_pressed flags carry that
 * knowledge from Go to Stop, and m_active tells a repeat from a first press.
 */
#include "KeystrokeAssignment.h"

#include <cwchar>
#include <new>

#include "ActionHubModule.h"
#include "KeyPress.h"
#include "OSInfo.h"

namespace orn {

namespace {

// Bit 24 of a key message's lParam, which marks an extended key.
constexpr LONGLONG kExtendedBit = 0x1000000;
// Bit positions for the Modifier class, not masks; the "Modifier" parameter is tested with the
// masks of KeystrokeAssignmentModel instead.
constexpr unsigned kCtrlBit = 0, kShiftBit = 1, kAltBit = 3, kRightAltBit = 10;

// Sent by scan code where the system tells left from right, so that the
// side is the one asked for; the right Alt key is VK_MENU's extended scan.
void SendModifier(BYTE key, bool up, UINT scan, bool extended) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  if (OSInfo().distinguishesLeftRightModifiers()) {
    // Only the low byte is sent: 0x138 for the right Alt key becomes 0x38, and its extended part
    // travels as KEYEVENTF_EXTENDEDKEY. A zero scan means that the code is looked up from the
    // virtual key.
    input.ki.wScan = static_cast<WORD>((scan ? scan : MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) & 0xFF);
    input.ki.dwFlags = KEYEVENTF_SCANCODE;
  } else {
    input.ki.wVk = key;
  }
  if (up) input.ki.dwFlags |= KEYEVENTF_KEYUP;
  if (extended) input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  SendInput(1, &input, sizeof(input));
}

void SendRightAlt(bool up) { SendModifier(VK_MENU, up, 0x138, true); }

// Whether the handler must press the modifier of this bit itself: only when
// its key is not down already.
bool MustPress(unsigned bit) {
  Modifier::ModifierState wanted(0, false), keyboard(0, false);
  wanted.SetModifier(bit, true);
  keyboard.ReadKey(bit);
  return wanted.Differs(keyboard);
}

// Navigation keys and their keypad twins; VK_NUMPAD5 has none.
constexpr BYTE kTwins[][2] = {
    {VK_INSERT, VK_NUMPAD0}, {VK_END, VK_NUMPAD1},  {VK_DOWN, VK_NUMPAD2}, {VK_NEXT, VK_NUMPAD3},
    {VK_LEFT, VK_NUMPAD4},   {VK_RIGHT, VK_NUMPAD6}, {VK_HOME, VK_NUMPAD7}, {VK_UP, VK_NUMPAD8},
    {VK_PRIOR, VK_NUMPAD9},  {VK_DELETE, VK_DECIMAL},
};

}  // namespace

BEGIN_MESSAGE_MAP(HandlerKeystrokeAssignmentDialog, ornxml::CXMLDialog)
ON_WM_DESTROY()
ON_MESSAGE(WM_CLOSE, OnCloseMessage)
END_MESSAGE_MAP()

HandlerKeystrokeAssignmentDialog::HandlerKeystrokeAssignmentDialog(CWnd* parent, HandlerKeystrokeAssignment* handler)
    : CXMLDialog(GetXMLParser(), IDD, parent), m_handler(handler) {}

HandlerKeystrokeAssignmentDialog::~HandlerKeystrokeAssignmentDialog() { StopListening(); }

BOOL HandlerKeystrokeAssignmentDialog::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  SetWindowText(m_custom.LoadStringW(L"IDS_SPECIFY_KEYSTROKE"));
  // The edit may be subclassed only once, so an edit that already has its window is left alone.
  if (!m_edit.GetSafeHwnd()) m_edit.SubclassDlgItem(kEdit, this);
  // Filled before the listener is added, so that loading the stored combination cannot come back
  // through OnCombination as a new one.
  if (m_handler) m_edit.GetModel().CopyFrom(*m_handler);
  m_edit.GetModel().AddCommitListener(this, &OnCombination);
  m_listening = true;
  return TRUE;
}

BOOL HandlerKeystrokeAssignmentDialog::PreTranslateMessage(MSG* msg) {
  // Keys for the edit go to it first; otherwise the dialog's own handling could take keys such as
  // Tab or Enter, and they could not be recorded.
  if (m_edit.GetSafeHwnd() && msg->hwnd == m_edit.GetSafeHwnd()) return m_edit.PreTranslateMessage(msg);
  return CXMLDialog::PreTranslateMessage(msg);
}

void HandlerKeystrokeAssignmentDialog::OnDestroy() {
  StopListening();
  CXMLDialog::OnDestroy();
}

// Called from OnDestroy and again from the destructor; the flag lets the listener be removed just
// once.
void HandlerKeystrokeAssignmentDialog::StopListening() {
  if (m_listening) m_edit.GetModel().RemoveCommitListener(this);
  m_listening = false;
}

// The pointer is the dialog that OnInitDialog registered. The handler is updated on each commit,
// without a closing OK.
void HandlerKeystrokeAssignmentDialog::OnCombination(void* self) {
  auto* dialog = static_cast<HandlerKeystrokeAssignmentDialog*>(self);
  if (dialog->m_handler) dialog->m_edit.GetModel().CopyTo(*dialog->m_handler);
}

// ---------------------------------------------------------------------------
HandlerKeystrokeAssignment::HandlerKeystrokeAssignment() {
  // A zero "VirtualKey" means that no key is assigned, and SendKey then sends nothing.
  DefineParamInt(L"VirtualKey", 0);
  DefineParamInt(L"LParam", 0);
  DefineParamInt(L"Modifier", 0);
  DefineParamText(L"DisplayName", L"");
}

HandlerKeystrokeAssignment::~HandlerKeystrokeAssignment() {
  // A handler deleted while its button is held would otherwise leave keys down for the whole
  // system.
  if (m_active) Stop(nullptr, nullptr, 0);
}

IMacro* HandlerKeystrokeAssignment::Create() { return new (std::nothrow) HandlerKeystrokeAssignment; }

void HandlerKeystrokeAssignment::ReleaseAndDelete() {
  // Stop clears m_active, so the destructor does not release the keys a second time.
  if (m_active) Stop(nullptr, nullptr, 0);
  delete this;
}

int HandlerKeystrokeAssignment::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"KeystrokeAssignment\"  ";
  return 1;
}

int HandlerKeystrokeAssignment::IntParam(const wchar_t* name) {
  LONG value = 0;
  GetParamInt(name, value);
  return value;
}

int HandlerKeystrokeAssignment::Go(const wchar_t*, ITrigger*) {
  // A repeat of a held button comes without a Stop: the modifiers this
  // handler put down are still down, and they stay its own to let go.
  if (m_active) {
    // Another key-down without a key-up is what a held key on a keyboard produces too.
    INPUT again{};
    again.type = INPUT_KEYBOARD;
    SendKey(again);
    return 1;
  }
  const DWORD modifier = static_cast<DWORD>(IntParam(L"Modifier"));
  // Whether to press Ctrl, Shift and the plain Alt is settled before anything is sent. If the user
  // already holds Ctrl and the assignment is Ctrl+Shift+S, only Shift is pressed here and only
  // Shift is released in Stop, so the user's own Ctrl stays down.
  m_pressedCtrl = (modifier & KeystrokeAssignmentModel::kCtrl) && MustPress(kCtrlBit);
  m_pressedShift = (modifier & KeystrokeAssignmentModel::kShift) && MustPress(kShiftBit);
  m_pressedAlt = m_pressedRightAlt = false;
  if (modifier & KeystrokeAssignmentModel::kAlt) {
    // The right Alt key is pressed whatever is held: a held left Alt is
    // not it, and the two cannot be told apart in every mode.
    if (modifier & KeystrokeAssignmentModel::kRightAlt)
      m_pressedRightAlt = true;
    else
      m_pressedAlt = MustPress(kAltBit);
  }
  // The modifiers go down ahead of the key, so that the key arrives as part of the combination.
  if (m_pressedCtrl) SendModifier(VK_CONTROL, false, 0, false);
  if (m_pressedShift) SendModifier(VK_SHIFT, false, 0, false);
  if (m_pressedAlt) SendModifier(VK_MENU, false, 0, false);
  if (m_pressedRightAlt) SendRightAlt(false);

  INPUT down{};
  down.type = INPUT_KEYBOARD;
  SendKey(down);
  m_active = true;
  return 1;
}

int HandlerKeystrokeAssignment::Stop(const wchar_t*, ITrigger*, int) {
  m_active = false;
  const DWORD modifier = static_cast<DWORD>(IntParam(L"Modifier"));
  const int key = IntParam(L"VirtualKey");
  INPUT up{};
  up.type = INPUT_KEYBOARD;
  up.ki.dwFlags = KEYEVENTF_KEYUP;
  // The key goes up before the modifiers; the other way round it would be left down alone for a
  // moment.
  SendKey(up);
  // These go by what Go pressed, not by the parameter, so that modifiers held by the user are not
  // let go.
  if (m_pressedRightAlt) SendRightAlt(true);
  if (m_pressedAlt) SendModifier(VK_MENU, true, 0, false);
  if (m_pressedShift) SendModifier(VK_SHIFT, true, 0, false);
  if (m_pressedCtrl) SendModifier(VK_CONTROL, true, 0, false);
  m_pressedCtrl = m_pressedShift = m_pressedAlt = m_pressedRightAlt = false;
  if ((modifier & KeystrokeAssignmentModel::kAlt) && key == VK_F4) {
    // The closing window may still see Alt down and open its menu.
    SendModifier(VK_MENU, true, 0, false);
    Sleep(200);
  }
  return 1;
}

// Works on a copy of the caller's input, which brings KEYEVENTF_KEYUP for a release and no flags
// for a press.
void HandlerKeystrokeAssignment::SendKey(INPUT input) {
  BYTE key = static_cast<BYTE>(IntParam(L"VirtualKey"));
  if (!key) return;
  const bool extended = (static_cast<LONGLONG>(IntParam(L"LParam")) & kExtendedBit) != 0;
  // Without the extended bit a navigation code means the keypad, where Num Lock decides: VK_END
  // becomes VK_NUMPAD1 when it is on, and VK_NUMPAD1 becomes VK_END when it is off. Extended codes
  // belong to the separate navigation keys and stay as they are.
  if (!extended) {
    const bool numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
    for (const auto& twin : kTwins) {
      if (numLock && key == twin[0]) {
        key = twin[1];
        break;
      }
      if (!numLock && key == twin[1]) {
        key = twin[0];
        break;
      }
    }
  }
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  if (extended) input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  SendInput(1, &input, sizeof(input));
}

CStdStr<wchar_t> HandlerKeystrokeAssignment::GetDisplayName() {
  CStdStr<wchar_t> text;
  GetParam(L"DisplayName", text);
  return text;
}

BYTE HandlerKeystrokeAssignment::GetVirtualKey() { return static_cast<BYTE>(IntParam(L"VirtualKey")); }

DWORD HandlerKeystrokeAssignment::GetModifier() { return static_cast<DWORD>(IntParam(L"Modifier")); }

void HandlerKeystrokeAssignment::SetDisplayName(const CStdStr<wchar_t>& text) { SetParamText(L"DisplayName", text.c_str()); }

void HandlerKeystrokeAssignment::SetVirtualKey(BYTE key) { SetParamInt(L"VirtualKey", key); }

// Cut to 32 bits, which still keeps the extended bit that SendKey reads.
void HandlerKeystrokeAssignment::SetLParam(LONGLONG lParam) { SetParamLong(L"LParam", static_cast<LONG>(lParam)); }

void HandlerKeystrokeAssignment::SetModifier(DWORD code) { SetParamInt(L"Modifier", static_cast<int>(code)); }

}  // namespace orn
