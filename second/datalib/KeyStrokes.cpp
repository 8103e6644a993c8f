#include "KeyStrokes.h"

#include <atomic>

#include "KeySender.h"
#include "PlatformKind.h"

namespace datalib {

namespace {

const keyinput::ClipboardShortcut kShortcuts[] = {
    {L"^C", {VK_CONTROL, 'C'}, 2}, {L"^c", {VK_CONTROL, 'C'}, 2}, {L"^V", {VK_CONTROL, 'V'}, 2},
    {L"^v", {VK_CONTROL, 'V'}, 2}, {L"^X", {VK_CONTROL, 'X'}, 2}, {L"^x", {VK_CONTROL, 'X'}, 2},
};

keyinput::KeySender& Sender() {
  static keyinput::KeySender sender([] {
    keyinput::SenderConfig config;
    config.shortcuts = kShortcuts;
    config.shortcutCount = sizeof kShortcuts / sizeof kShortcuts[0];
    config.sendShortcut = [](const WORD* keys, int count) {
      PressKeyHelper helper;
      keyinput::PlayChord(keys, count, [&](WORD vk, DWORD flags) { helper.SendKey(vk, flags); });
    };
    // A character the layout cannot type appends nothing; after a braced
    // name and its count the next "}" ends the braces.
    config.untypeableAsFF = false;
    config.strictClosingBrace = false;
    return config;
  }());
  return sender;
}

}  // namespace

int SendKeys(const wchar_t* keys) {
  // One string at a time: another thread's string while one plays is refused.
  static std::atomic<bool> playing{false};
  if (playing.exchange(true)) {
    MessageBeep(MB_ICONEXCLAMATION);
    return kSendBusy;
  }
  const int result = Sender().Send(keys);
  playing = false;
  return result;
}

WORD KeyNameToVirtualKey(const wchar_t* name) { return keyinput::KeyNameToVirtualKey(name); }

CPlatform::CPlatform() {
  bool is9x = false;
  const keyinput::PlatformKind kind = keyinput::ProbePlatform(&m_osvi, &is9x);
  m_is9x = is9x ? 1 : 0;
  m_code = kind == keyinput::kKindLater ? kLaterVersion : static_cast<int>(kind);
}

PressKeyHelper::PressKeyHelper() {
  if (m_platform.VersionCode() != keyinput::kKind9x40) {
    m_user32 = LoadLibraryW(L"USER32.DLL");
    if (m_user32) m_sendInput = reinterpret_cast<SendInputFn>(reinterpret_cast<void*>(GetProcAddress(m_user32, "SendInput")));
  }
}

PressKeyHelper::~PressKeyHelper() {
  if (m_user32) FreeLibrary(m_user32);
}

void PressKeyHelper::SendKey(WORD key, DWORD flags) { keyinput::InjectKey(m_sendInput, key, flags, false); }

}  // namespace datalib
