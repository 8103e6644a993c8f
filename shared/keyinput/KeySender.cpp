#include "KeySender.h"

#include <cwchar>
#include <cwctype>
#include <string>

namespace keyinput {

namespace {

// Braced key names in lookup order; 0 is "accepted, produces nothing".
// "BREAK" sends the cancel key (Ctrl+Break's code), which programs treat as
// the break key, not the pause key.
struct Named {
  const wchar_t* name;
  WORD vk;
};
const Named kNames[] = {
    {L"QUEUESYNC", 0},     {L"CAPSLOCK", VK_CAPITAL}, {L"NUMLOCK", VK_NUMLOCK}, {L"SCROLLOCK", VK_SCROLL},
    {L"ESCAPE", VK_ESCAPE}, {L"ESC", VK_ESCAPE},      {L"ENTER", VK_RETURN},    {L"HELP", VK_HELP},
    {L"PRTSC", VK_SNAPSHOT}, {L"TAB", VK_TAB},        {L"BREAK", VK_CANCEL},    {L"CLEAR", VK_CLEAR},
    {L"BACKSPACE", VK_BACK}, {L"BS", VK_BACK},        {L"BKSP", VK_BACK},       {L"DELETE", VK_DELETE},
    {L"DEL", VK_DELETE},   {L"INSERT", VK_INSERT},    {L"LEFT", VK_LEFT},       {L"RIGHT", VK_RIGHT},
    {L"UP", VK_UP},        {L"DOWN", VK_DOWN},        {L"PGUP", VK_PRIOR},      {L"PGDN", VK_NEXT},
    {L"HOME", VK_HOME},    {L"END", VK_END},          {L"F1", VK_F1},           {L"F2", VK_F2},
    {L"F3", VK_F3},        {L"F4", VK_F4},            {L"F5", VK_F5},           {L"F6", VK_F6},
    {L"F7", VK_F7},        {L"F8", VK_F8},            {L"F9", VK_F9},           {L"F10", VK_F10},
    {L"F11", VK_F11},      {L"F12", VK_F12},          {L"F13", VK_F13},         {L"F14", VK_F14},
    {L"F15", VK_F15},      {L"F16", VK_F16},          {L"SLEEP", VK_SLEEP},
};
constexpr size_t kMaxName = 15;

const Named* FindName(const wchar_t* name) {
  for (const Named& n : kNames)
    if (_wcsicmp(name, n.name) == 0) return &n;
  return nullptr;
}

bool IsToggle(short entry) {
  return entry == VK_SHIFT || entry == VK_CONTROL || entry == VK_MENU || entry == VK_LWIN;
}

// Modifiers are not pressed twice while held.
bool IsHoldModifier(WORD vk) {
  return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || (vk >= VK_LSHIFT && vk <= VK_RMENU) ||
         vk == VK_LWIN || vk == VK_RWIN;
}

bool IsModifierOrButton(UINT vk) {
  return vk <= VK_XBUTTON2 || IsHoldModifier(static_cast<WORD>(vk)) || vk == VK_CAPITAL || vk == VK_NUMLOCK ||
         vk == VK_SCROLL;
}

// The key, with VkKeyScanW's Shift (1), Ctrl (2) and Alt (4) bits in its
// high byte, that types the character on the thread's layout; -1 when no
// key does. VkKeyScanW misses characters that a layout does type (Wine's
// answers none for the parentheses), so the layout's keys are asked too.
short LayoutKeyScan(wchar_t c) {
  const short direct = VkKeyScanW(c);
  if (direct != -1) return direct;
  const HKL layout = GetKeyboardLayout(0);
  static const BYTE kStates[] = {0, 1, 6, 7};  // none, Shift, Ctrl+Alt (AltGr), all three
  for (BYTE bits : kStates) {
    BYTE keys[256] = {};
    if (bits & 1) keys[VK_SHIFT] = keys[VK_LSHIFT] = 0x80;
    if (bits & 2) keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
    if (bits & 4) keys[VK_MENU] = keys[VK_RMENU] = 0x80;
    for (UINT vk = 1; vk < 0xFF; ++vk) {
      if (IsModifierOrButton(vk)) continue;
      const UINT scan = MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, layout);
      if (!scan) continue;
      wchar_t out[4] = {};
      // Flag 4: the keyboard state, dead keys included, stays as it is.
      const int n = ToUnicodeEx(vk, scan, keys, out, 4, 4, layout);
      if (n == 1 && out[0] == c) return static_cast<short>((bits << 8) | vk);
    }
  }
  return -1;
}

HWND WaitForegroundWindow() {
  const ULONGLONG start = GetTickCount64();
  HWND window = GetForegroundWindow();
  while (!window && GetTickCount64() - start < kForegroundWaitMs) {
    SwitchToThread();
    window = GetForegroundWindow();
  }
  return window;
}

}  // namespace

WORD KeyNameToVirtualKey(const wchar_t* name) {
  if (!name) return 0;
  if (const Named* named = FindName(name)) return named->vk;
  return name[0] && !name[1] ? static_cast<WORD>(LayoutKeyScan(name[0])) : 0;
}

void PlayChord(const WORD* keys, int count, const std::function<void(WORD vk, DWORD flags)>& send) {
  for (int i = 0; i < count; ++i) send(keys[i], 0);
  for (int i = count - 1; i >= 0; --i) send(keys[i], KEYEVENTF_KEYUP);
}

void InjectKey(SendInputFn sendInput, WORD vk, DWORD flags, bool layoutScanCode) {
  if (!sendInput) {
    keybd_event(static_cast<BYTE>(vk), 0, flags, 0);
    return;
  }
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = layoutScanCode ? static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) : 0;
  input.ki.dwFlags = flags;
  sendInput(1, &input, sizeof input);
  Sleep(40);
}

KeySender::KeySender(SenderConfig config) : config_(std::move(config)) {}

int KeySender::Send(const wchar_t* text) {
  if (!text) text = L"";
  for (size_t i = 0; i < config_.shortcutCount; ++i) {
    const ClipboardShortcut& s = config_.shortcuts[i];
    if (wcscmp(text, s.text) == 0) {
      if (config_.sendShortcut) config_.sendShortcut(s.keys, s.count);
      return kSendDone;
    }
  }

  int result = kSendDone;
  if (RunCommands(text, &result)) return result;

  count_ = 0;
  at_ = text;
  while (*at_) {
    const int rc = ParseOne();
    if (rc != kSendDone) return rc;
  }
  Play();
  return kSendDone;
}

bool KeySender::RunCommands(const wchar_t* text, int* result) {
  const HWND target = WaitForegroundWindow();
  // Numbers that do not read keep their values from an earlier command.
  unsigned int id = 0, message = 0, wParam = 0, lParam = 0;
  int menuPos = 0, itemPos = 0;
  bool ran = false;
  wchar_t word[1024];
  for (const wchar_t* p = text; *p; ++p) {
    if (p != text && *p != L'{') continue;
    if (swscanf(p, L"%1023ls", word) != 1) continue;
    if (_wcsicmp(word, L"{PostCommand") == 0 || _wcsicmp(word, L"{SendCommand") == 0) {
      swscanf(p, L"%1023ls %x", word, &id);
      const bool post = _wcsicmp(word, L"{PostCommand") == 0;
      if (target) {
        if (post)
          PostMessageW(target, WM_COMMAND, id, 0);
        else
          SendMessageW(target, WM_COMMAND, id, 0);
      }
      ran = true;
    } else if (_wcsicmp(word, L"{PostMessage") == 0 || _wcsicmp(word, L"{SendMessage") == 0) {
      swscanf(p, L"%1023ls %x %x %x", word, &message, &wParam, &lParam);
      const bool post = _wcsicmp(word, L"{PostMessage") == 0;
      const LPARAM lp = static_cast<LPARAM>(static_cast<DWORD>(lParam));
      if (target) {
        if (post)
          PostMessageW(target, message, wParam, lp);
        else
          SendMessageW(target, message, wParam, lp);
      }
      ran = true;
    } else if (_wcsicmp(word, L"{Menu") == 0) {
      swscanf(p, L"%1023ls %d %d", word, &menuPos, &itemPos);
      ran = true;
      HMENU menu = target ? GetMenu(target) : nullptr;
      if (!menu || !IsMenu(menu)) {
        *result = kSendNoMenuItem;
        return true;
      }
      SendMessageW(target, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
      SendMessageW(target, WM_MENUSELECT, MAKEWPARAM(menuPos, 0x8090), reinterpret_cast<LPARAM>(menu));
      HMENU sub = GetSubMenu(menu, menuPos);
      if (!sub) {
        *result = kSendNoMenuItem;
        return true;
      }
      SendMessageW(target, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), menuPos);
      const UINT item = GetMenuItemID(sub, itemPos);
      if (item == static_cast<UINT>(-1)) {
        *result = kSendNoMenuItem;
        return true;
      }
      PostMessageW(target, WM_MENUSELECT, MAKEWPARAM(item, 0x8080), reinterpret_cast<LPARAM>(sub));
      PostMessageW(target, WM_MENUSELECT, 0xFFFF0000, 0);
      PostMessageW(target, WM_COMMAND, item, 0);
    }
  }
  *result = kSendDone;
  return ran;
}

int KeySender::Add(short entry) {
  if (count_ >= kListSize) return kSendListFull;
  list_[count_++] = entry;
  return kSendDone;
}

int KeySender::AddKey(short keyScan, int count) {
  const WORD bits = static_cast<WORD>(keyScan) >> 8;
  const short vk = static_cast<short>(keyScan & 0xFF);
  static const short modifiers[3] = {VK_SHIFT, VK_CONTROL, VK_MENU};
  int rc;
  for (int m = 0; m < 3; ++m)
    if ((bits & (1 << m)) && (rc = Add(modifiers[m])) != kSendDone) return rc;
  if (count < 0) {
    while (Add(vk) == kSendDone) {
    }
    return kSendListFull;
  }
  for (int i = 0; i < count; ++i)
    if ((rc = Add(vk)) != kSendDone) return rc;
  for (int m = 0; m < 3; ++m)
    if ((bits & (1 << m)) && (rc = Add(modifiers[m])) != kSendDone) return rc;
  return kSendDone;
}

int KeySender::AddCharacter(wchar_t c) {
  const short keyScan = LayoutKeyScan(c);
  if (keyScan == -1) return config_.untypeableAsFF ? AddKey(keyScan, 1) : kSendDone;
  return AddKey(keyScan, 1);
}

int KeySender::ParseOne() {
  const wchar_t c = *at_;
  if (!c) return kSendDone;
  ++at_;
  switch (c) {
    case L'+':
    case L'^':
    case L'%':
    case L'*': {
      const short modifier = c == L'+' ? VK_SHIFT : c == L'^' ? VK_CONTROL : c == L'%' ? VK_MENU : VK_LWIN;
      int rc = Add(modifier);
      if (rc == kSendDone) rc = ParseOne();
      if (rc == kSendDone) rc = Add(modifier);
      return rc;
    }
    case L'(':
      for (;;) {
        if (!*at_) return kSendNoClosingParen;
        if (*at_ == L')') {
          ++at_;
          return kSendDone;
        }
        const int rc = ParseOne();
        if (rc != kSendDone) return rc;
      }
    case L'[': return Add(kHoldOn);
    case L']': return Add(kHoldOff);
    case L'~': return Add(VK_RETURN);
    case L'{': return ParseBraces();
    default: return AddCharacter(c);
  }
}

int KeySender::ParseBraces() {
  std::wstring name;
  if (*at_ == L'}') {
    name = L"}";
    ++at_;
  } else {
    const wchar_t* end = wcspbrk(at_, L" }");
    if (!end) return kSendNoClosingBrace;
    name.assign(at_, end);
    at_ = end;
  }
  if (name.size() > kMaxName) return kSendUnknownKeyName;
  const Named* named = FindName(name.c_str());
  if (!named && name.size() != 1) return kSendUnknownKeyName;

  long count = 1;
  if (*at_ == L' ') {
    ++at_;
    wchar_t* end = nullptr;
    count = wcstol(at_, &end, 10);
    if (end == at_ || count == 0) return kSendBadRepeatCount;
    at_ = end;
  }
  if (config_.strictClosingBrace) {
    if (*at_ != L'}') return kSendNoClosingBrace;
  } else {
    at_ = wcschr(at_, L'}');
    if (!at_) return kSendNoClosingBrace;
  }
  ++at_;

  if (named) return named->vk ? AddKey(static_cast<short>(named->vk), static_cast<int>(count)) : kSendDone;
  const short keyScan = LayoutKeyScan(name[0]);
  return keyScan == -1 ? kSendDone : AddKey(keyScan, static_cast<int>(count));
}

void KeySender::Play() {
  play_ = 0;
  last_ = 0;
  shift_ = ctrl_ = alt_ = win_ = false;
  for (; play_ < count_; ++play_) {
    const short entry = list_[play_];
    last_ = entry;
    if (entry == kHoldOn) {
      hold_ = true;
    } else if (entry == kHoldOff) {
      hold_ = false;
    } else if (IsToggle(entry)) {
      bool& state = entry == VK_SHIFT ? shift_ : entry == VK_CONTROL ? ctrl_ : entry == VK_MENU ? alt_ : win_;
      state = !state;
      if (state)
        Press(static_cast<WORD>(entry));
      else
        Release(static_cast<WORD>(entry));
    } else {
      Press(static_cast<WORD>(entry));
      Release(static_cast<WORD>(entry));
    }
  }
}

void KeySender::Press(WORD vk) {
  if (hold_) {
    bool held = false;
    for (int i = 0; i < heldCount_ && !held; ++i) held = held_[i] == vk;
    if (held && IsHoldModifier(vk)) return;
    // A key beyond the table's room is still pressed, but not recorded.
    if (!held && heldCount_ < kHeldSize) held_[heldCount_++] = vk;
  }
  Event(vk, false);
}

void KeySender::Release(WORD vk) {
  if (!hold_) Event(vk, true);
}

void KeySender::ReleaseAll() {
  while (heldCount_ > 0) Event(held_[--heldCount_], true);
}

void KeySender::Event(WORD vk, bool up) {
  keybd_event(static_cast<BYTE>(vk), static_cast<BYTE>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)),
              up ? KEYEVENTF_KEYUP : 0, 0);
}

}  // namespace keyinput
