#include "KeystrokeModel.h"

#include <vector>

#include "KeyLParam.h"

namespace orn {

namespace {

constexpr BYTE kScanCtrl = 0x1D, kScanLeftShift = 0x2A, kScanRightShift = 0x36, kScanAlt = 0x38;

BYTE ScanOf(LONGLONG lParam) { return static_cast<BYTE>((lParam >> 16) & 0xFF); }
bool Extended(LONGLONG lParam) { return ((lParam >> 24) & 1) != 0; }
bool IsModifierScan(BYTE scan) {
  return scan == kScanCtrl || scan == kScanLeftShift || scan == kScanRightShift || scan == kScanAlt;
}

// The system's name of the key of a key-message parameter; empty when it
// has none.
CStdStr<wchar_t> KeyName(LONGLONG lParam) {
  wchar_t name[65] = {};
  const int n = GetKeyNameTextW(static_cast<LONG>(lParam), name, 64);
  return CStdStr<wchar_t>(name, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

KeystrokeAssignmentModel::KeystrokeAssignmentModel()
    : m_ready(true),
      m_pendingKey(0),
      m_assignedKey(0),
      m_assignedLParam(0),
      m_pendingLParam(0),
      m_modifier(0),
      m_ctrl(false),
      m_shift(false),
      m_rightAlt(false),
      m_leftAlt(false) {}

KeystrokeAssignmentModel::~KeystrokeAssignmentModel() = default;

bool KeystrokeAssignmentModel::Ignored(UINT virtualKey, LPARAM lParam) {
  const BYTE scan = ScanOf(lParam);
  if (scan == 0x5B || scan == 0x5C || scan == 0x5D || virtualKey == 0xFF) return true;
  return virtualKey == VK_PROCESSKEY && GetSystemDefaultLangID() == 0x412;
}

void KeystrokeAssignmentModel::OnKeyDown(UINT virtualKey, LPARAM lParam) {
  if (Ignored(virtualKey, lParam)) return;
  const BYTE scan = ScanOf(lParam);
  if (scan == 0) return;
  if (IsModifierScan(scan)) {
    if (!m_ready) return;
    if (scan == kScanCtrl)
      m_ctrl = true;
    else if (scan == kScanAlt)
      (Extended(lParam) ? m_rightAlt : m_leftAlt) = true;
    else
      m_shift = true;
  } else {
    if (m_pendingLParam && scan == ScanOf(m_pendingLParam)) return;  // auto-repeat
    m_pendingKey = static_cast<BYTE>(virtualKey);
    m_pendingLParam = lParam;
    m_ready = true;
  }
  BuildDisplayText();
  AnnounceText();
}

void KeystrokeAssignmentModel::OnKeyUp(UINT virtualKey, LPARAM lParam) {
  if (Ignored(virtualKey, lParam)) return;
  const BYTE scan = ScanOf(lParam);
  if (m_pendingLParam && scan == ScanOf(m_pendingLParam)) {
    if (m_ctrl || m_shift || m_rightAlt || m_leftAlt) m_ready = false;
    m_assignedLParam = m_pendingLParam;
    m_assignedKey = m_pendingKey == VK_PROCESSKEY ? static_cast<BYTE>(virtualKey) : m_pendingKey;
    m_pendingKey = 0;
    m_pendingLParam = 0;
    NotifyCommit();
    return;
  }
  if (scan == kScanCtrl)
    m_ctrl = false;
  else if (scan == kScanLeftShift || scan == kScanRightShift)
    m_shift = false;
  else if (scan == kScanAlt)
    (Extended(lParam) ? m_rightAlt : m_leftAlt) = false;
  bool notify = false;
  if (m_ready) {
    if (m_pendingLParam) {
      const BYTE key = m_pendingKey;
      const LONGLONG pending = m_pendingLParam;
      m_pendingKey = 0;
      m_pendingLParam = 0;
      OnKeyDown(key, static_cast<LPARAM>(pending));
    } else {
      m_assignedKey = 0;
      m_assignedLParam = 0;
      notify = true;
    }
  }
  if (!m_pendingLParam && !m_ctrl && !m_shift && !m_rightAlt && !m_leftAlt) m_ready = true;
  if (notify) NotifyCommit();
}

void KeystrokeAssignmentModel::BuildDisplayText() {
  m_modifier = 0;
  m_displayText.clear();
  const bool alt = m_leftAlt || m_rightAlt;
  BYTE state[256] = {};
  GetKeyboardState(state);
  WORD chars[2] = {};
  const int n = m_pendingLParam ? ToAscii(m_pendingKey, ScanOf(m_pendingLParam), state, chars, 0) : 0;
  const unsigned c = chars[0] & 0xFF;
  if (n >= 1 && c > 0x20 && c != 0x7F && !(alt && !m_ctrl)) {
    m_displayText = CStdStr<wchar_t>(1, c == 0x80 ? L'\x20AC' : static_cast<wchar_t>(c));
    if (m_shift) m_modifier |= kShift;
    if (m_ctrl) m_modifier |= kCtrl;
    if (alt) m_modifier |= kAlt;
    if (m_rightAlt) m_modifier |= kRightAlt;
    return;
  }
  struct Held {
    bool held;
    DWORD bits;
    BYTE scan;
  };
  const Held held[] = {{m_shift, kShift, kScanLeftShift},
                       {m_ctrl, kCtrl, kScanCtrl},
                       {alt, kAlt | (m_rightAlt ? kRightAlt : 0), kScanAlt}};
  KeyLParam name;
  name.Init();
  for (const Held& h : held) {
    if (!h.held) continue;
    m_modifier |= h.bits;
    if (!m_ready) continue;
    const CStdStr<wchar_t> text = KeyName(name.Build(h.scan));
    if (!text.empty()) m_displayText += text + L"+";
  }
  if (m_pendingLParam) m_displayText += KeyName(m_pendingLParam);
}

void KeystrokeAssignmentModel::AnnounceText() {
  if (m_displayText == m_lastText) return;
  m_lastText = m_displayText;
  // A listener may register or leave while it is told.
  const std::vector<std::pair<void*, TextListener>> listeners(m_textListeners.begin(), m_textListeners.end());
  for (const auto& [listener, function] : listeners) function(m_displayText, listener);
}

void KeystrokeAssignmentModel::NotifyCommit() {
  const std::vector<std::pair<void*, CommitListener>> listeners(m_commitListeners.begin(), m_commitListeners.end());
  for (const auto& [listener, function] : listeners) function(listener);
}

void KeystrokeAssignmentModel::CopyFrom(KeystrokeAssignmentPersistence& source) {
  m_modifier = source.GetModifier();
  m_assignedKey = source.GetVirtualKey();
  m_assignedLParam = static_cast<LONGLONG>(MapVirtualKeyW(m_assignedKey, MAPVK_VK_TO_VSC)) << 16;
  m_displayText = source.GetDisplayName();
  const std::vector<std::pair<void*, TextListener>> listeners(m_textListeners.begin(), m_textListeners.end());
  for (const auto& [listener, function] : listeners) function(m_displayText, listener);
}

void KeystrokeAssignmentModel::CopyTo(KeystrokeAssignmentPersistence& target) const {
  target.SetModifier(m_modifier);
  target.SetVirtualKey(m_assignedKey);
  target.SetLParam(m_assignedLParam);
  target.SetDisplayName(m_displayText);
}

void KeystrokeAssignmentModel::AddTextListener(void* listener, TextListener function) {
  m_textListeners.emplace(listener, function);
}
void KeystrokeAssignmentModel::RemoveTextListener(void* listener) { m_textListeners.erase(listener); }
void KeystrokeAssignmentModel::AddCommitListener(void* listener, CommitListener function) {
  m_commitListeners.emplace(listener, function);
}
void KeystrokeAssignmentModel::RemoveCommitListener(void* listener) { m_commitListeners.erase(listener); }

}  // namespace orn
