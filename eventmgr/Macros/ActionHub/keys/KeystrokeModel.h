// A key combination captured from key messages: the combination the user
// last completed, the text the views show for it, and the listeners told of
// new texts (views) and of completed or cleared combinations (owners).
#pragma once

#include <windows.h>

#include <map>

#include "StdStr.h"

namespace orn {

// How a keystroke handler exposes its one assignment to the model.
class KeystrokeAssignmentPersistence {
 public:
  virtual ~KeystrokeAssignmentPersistence() = default;
  virtual CStdStr<wchar_t> GetDisplayName() = 0;
  virtual BYTE GetVirtualKey() = 0;
  virtual DWORD GetModifier() = 0;
  virtual void SetDisplayName(const CStdStr<wchar_t>& text) = 0;
  virtual void SetVirtualKey(BYTE key) = 0;
  virtual void SetLParam(LONGLONG lParam) = 0;
  virtual void SetModifier(DWORD code) = 0;
};

class KeystrokeAssignmentModel {
 public:
  using TextListener = void (*)(const CStdStr<wchar_t>& text, void* listener);
  using CommitListener = void (*)(void* listener);

  // Modifier code bits.
  static constexpr DWORD kShift = 1, kCtrl = 2, kAlt = 4, kRightAlt = 8;

  KeystrokeAssignmentModel();
  virtual ~KeystrokeAssignmentModel();
  KeystrokeAssignmentModel(const KeystrokeAssignmentModel&) = delete;
  KeystrokeAssignmentModel& operator=(const KeystrokeAssignmentModel&) = delete;

  void OnKeyDown(UINT virtualKey, LPARAM lParam);
  void OnKeyUp(UINT virtualKey, LPARAM lParam);

  // Loads the handler's assignment and shows its text.
  void CopyFrom(KeystrokeAssignmentPersistence& source);
  // Modifier, virtual key, lParam and display text, in this order.
  void CopyTo(KeystrokeAssignmentPersistence& target) const;

  // A listener already registered is not added again.
  void AddTextListener(void* listener, TextListener function);
  void RemoveTextListener(void* listener);
  void AddCommitListener(void* listener, CommitListener function);
  void RemoveCommitListener(void* listener);

  const CStdStr<wchar_t>& GetDisplayText() const { return m_displayText; }
  BYTE GetVirtualKey() const { return m_assignedKey; }
  LONGLONG GetLParam() const { return m_assignedLParam; }
  DWORD GetModifier() const { return m_modifier; }

 private:
  static bool Ignored(UINT virtualKey, LPARAM lParam);
  void BuildDisplayText();
  void AnnounceText();
  void NotifyCommit();

  CStdStr<wchar_t> m_displayText;
  std::map<void*, TextListener> m_textListeners;
  std::map<void*, CommitListener> m_commitListeners;
  CStdStr<wchar_t> m_lastText;
  bool m_ready;
  BYTE m_pendingKey;
  BYTE m_assignedKey;
  LONGLONG m_assignedLParam;
  LONGLONG m_pendingLParam;
  DWORD m_modifier;
  bool m_ctrl;
  bool m_shift;
  bool m_rightAlt;
  bool m_leftAlt;
};

}  // namespace orn
