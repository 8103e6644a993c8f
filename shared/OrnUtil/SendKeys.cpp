#include "SendKeys.h"

#include "KeySender.h"
#include "PlatformKind.h"
#include "ProcAddress.h"

namespace {

const keyinput::ClipboardShortcut kShortcuts[] = {
    {L"^C", {VK_CONTROL, 'C'}, 2},  {L"^c", {VK_CONTROL, 'C'}, 2},
    {L"^V", {VK_CONTROL, 'V'}, 2},  {L"^v", {VK_CONTROL, 'V'}, 2},
    {L"^X", {VK_CONTROL, 'X'}, 2},  {L"^x", {VK_CONTROL, 'X'}, 2},
    {L"^P", {VK_CONTROL, 'P'}, 2},  {L"^p", {VK_CONTROL, 'P'}, 2},
    {L"^S", {VK_CONTROL, 'S'}, 2},  {L"^s", {VK_CONTROL, 'S'}, 2},
    {L"^Z", {VK_CONTROL, 'Z'}, 2},  {L"^z", {VK_CONTROL, 'Z'}, 2},
    {L"^+Z", {VK_CONTROL, VK_SHIFT, 'Z'}, 3}, {L"^+z", {VK_CONTROL, VK_SHIFT, 'Z'}, 3},
    {L"^+S", {VK_CONTROL, VK_SHIFT, 'S'}, 3}, {L"^+s", {VK_CONTROL, VK_SHIFT, 'S'}, 3},
    {L"+^s", {VK_CONTROL, VK_SHIFT, 'S'}, 3}, {L"+^S", {VK_CONTROL, VK_SHIFT, 'S'}, 3},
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
    config.untypeableAsFF = true;
    config.strictClosingBrace = true;
    return config;
  }());
  return sender;
}

}  // namespace

SKERR SendKeys(const wchar_t* text) { return static_cast<SKERR>(Sender().Send(text)); }

void SendKeys_ReleaseAll() { Sender().ReleaseAll(); }

void SendKeysRemoveSpecialChars(CString& text) {
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    const wchar_t c = text[i];
    if (c && wcschr(L"%()*+[]^{}~", c)) {
      out += L'{';
      out += c;
      out += L'}';
    } else {
      out += c;
    }
  }
  text = out;
}

PressKeyHelper::PressKeyHelper() {
  if (m_platform.Kind() != keyinput::kKind9x40) {
    m_user32 = LoadLibraryW(L"USER32.DLL");
    m_sendInput = BindExport<SendInputFn>(m_user32, "SendInput");
  }
}

PressKeyHelper::~PressKeyHelper() {
  if (m_user32) FreeLibrary(m_user32);
}

void PressKeyHelper::SendKey(WORD key, DWORD flags) { keyinput::InjectKey(m_sendInput, key, flags, true); }
