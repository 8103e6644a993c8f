// The key-notation interpreter: command strings that message the foreground
// window, and key strokes ("^C", "{F5}", "+(abc)", "[^a]") played as
// synthesised keyboard events. Each module that compiles this library in
// keeps its own sender object and so its own state.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>

namespace keyinput {

// Result codes of Send.
enum SendResult {
  kSendDone = 0,
  kSendNoClosingBrace = 1,
  kSendUnknownKeyName = 2,
  kSendNoClosingParen = 3,
  kSendBadRepeatCount = 4,
  kSendListFull = 5,
  kSendNoMenuItem = 8,
};

// A text that, when it is the whole text, is sent as a chord through the
// module's single-key injector: keys go down in order and up in reverse.
struct ClipboardShortcut {
  const wchar_t* text;
  WORD keys[3];
  int count;
};

struct SenderConfig {
  const ClipboardShortcut* shortcuts = nullptr;
  size_t shortcutCount = 0;
  // Sends one shortcut's keys (with the module's injector).
  std::function<void(const WORD* keys, int count)> sendShortcut;
  // A plain character that the layout cannot type: Shift, Ctrl and Alt
  // around the key 0xFF (true), or nothing (false).
  bool untypeableAsFF = false;
  // After a braced name and its count the "}" must follow at once (true),
  // or the next "}" ends the braces (false).
  bool strictClosingBrace = false;
};

// How long the command scan waits for a foreground window: a locked desktop
// has none, and the caller's window thread must not hang on it.
constexpr DWORD kForegroundWaitMs = 2000;

// The braced-name table's key for a name (ignoring case); else, for a
// one-character name, the layout's key with its shift-state bits (0xFFFF
// when the layout cannot type it); else 0.
WORD KeyNameToVirtualKey(const wchar_t* name);

// Key downs in order, then key ups in reverse order.
void PlayChord(const WORD* keys, int count, const std::function<void(WORD vk, DWORD flags)>& send);

// One key event: keybd_event with scan code 0 without a SendInput entry
// point; otherwise one keyboard input (with the layout's scan code when
// asked) followed by a 40 ms pause.
using SendInputFn = UINT(WINAPI*)(UINT, LPINPUT, int);
void InjectKey(SendInputFn sendInput, WORD vk, DWORD flags, bool layoutScanCode);

class KeySender {
 public:
  static constexpr int kListSize = 6144;
  static constexpr int kHeldSize = 200;

  explicit KeySender(SenderConfig config);
  KeySender(const KeySender&) = delete;
  KeySender& operator=(const KeySender&) = delete;

  int Send(const wchar_t* text);
  // Releases the keys held by "[...]", last pressed first.
  void ReleaseAll();

 private:
  enum : short { kHoldOn = -2, kHoldOff = -3 };

  bool RunCommands(const wchar_t* text, int* result);
  int ParseOne();
  int ParseBraces();
  int Add(short entry);
  int AddKey(short keyScan, int count);
  int AddCharacter(wchar_t c);
  void Play();
  void Press(WORD vk);
  void Release(WORD vk);
  static void Event(WORD vk, bool up);

  SenderConfig config_;
  const wchar_t* at_ = nullptr;  // parse position
  short list_[kListSize] = {};
  int count_ = 0;
  int play_ = 0;
  short last_ = 0;
  bool shift_ = false, ctrl_ = false, alt_ = false, win_ = false;
  bool hold_ = false;
  WORD held_[kHeldSize] = {};
  int heldCount_ = 0;
};

}  // namespace keyinput
