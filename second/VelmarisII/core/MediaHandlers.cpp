#include "MediaHandlers.h"

#include <objbase.h>

#include <iterator>

#include "BuiltinHandlers.h"

namespace velmarisii {

namespace {

CAppCommandRepeat g_volumeRepeat;
CAppCommandRepeat g_mediaRepeat;

constexpr AppCommandRow kVolumeRows[] = {
    {L"VOLUMEUP", APPCOMMAND_VOLUME_UP, true},
    {L"VOLUMEDOWN", APPCOMMAND_VOLUME_DOWN, true},
    {L"VOLUMEMUTE", APPCOMMAND_VOLUME_MUTE, false},
};

constexpr AppCommandRow kMediaRows[] = {
    {L"PLAYPAUSE", APPCOMMAND_MEDIA_PLAY_PAUSE, false},
    {L"PLAY", APPCOMMAND_MEDIA_PLAY, false},
    {L"PAUSE", APPCOMMAND_MEDIA_PAUSE, false},
    {L"STOP", APPCOMMAND_MEDIA_STOP, false},
    {L"NEXT", APPCOMMAND_MEDIA_NEXTTRACK, false},
    {L"PREVIOUS", APPCOMMAND_MEDIA_PREVIOUSTRACK, false},
    {L"FASTFORWARD", APPCOMMAND_MEDIA_FAST_FORWARD, false},
    {L"REWIND", APPCOMMAND_MEDIA_REWIND, false},
    {L"VOLUMEUP", APPCOMMAND_VOLUME_UP, true},
    {L"VOLUMEDOWN", APPCOMMAND_VOLUME_DOWN, true},
    {L"VOLUMEMUTE", APPCOMMAND_VOLUME_MUTE, false},
};

// The music player's automation: the application's class and interface;
// its slot 63 gives the current playlist, whose slots 22 and 23 read and
// write its shuffle flag.
constexpr CLSID kMusicPlayerClass = {0xDC0C2640, 0x1415, 0x4644, {0x87, 0x5C, 0x6F, 0x4D, 0x76, 0x98, 0x39, 0xBA}};
constexpr IID kMusicPlayerApp = {0x9DD6680B, 0x3EDC, 0x40DB, {0xA7, 0x71, 0xE6, 0xFE, 0x48, 0x32, 0xE3, 0x4A}};

template <class Fn>
Fn Slot(IUnknown* object, int slot) {
  return reinterpret_cast<Fn>((*reinterpret_cast<void***>(object))[slot]);
}

void ToggleMusicPlayerShuffle() {
  IUnknown* app = nullptr;
  if (FAILED(CoCreateInstance(kMusicPlayerClass, nullptr, CLSCTX_LOCAL_SERVER, kMusicPlayerApp,
                              reinterpret_cast<void**>(&app))) ||
      !app)
    return;
  IUnknown* playlist = nullptr;
  if (SUCCEEDED(Slot<HRESULT(STDMETHODCALLTYPE*)(IUnknown*, IUnknown**)>(app, 63)(app, &playlist)) && playlist) {
    VARIANT_BOOL shuffle = VARIANT_FALSE;
    if (SUCCEEDED(Slot<HRESULT(STDMETHODCALLTYPE*)(IUnknown*, VARIANT_BOOL*)>(playlist, 22)(playlist, &shuffle)))
      Slot<HRESULT(STDMETHODCALLTYPE*)(IUnknown*, VARIANT_BOOL)>(playlist, 23)(
          playlist, shuffle == VARIANT_TRUE ? VARIANT_FALSE : VARIANT_TRUE);
    playlist->Release();
  }
  app->Release();
}

}  // namespace

void PostAppCommand(UINT command) {
  POINT cursor{};
  GetCursorPos(&cursor);
  const HWND window = WindowFromPoint(cursor);
  PostMessageW(window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window), static_cast<LPARAM>(command) << 16);
}

void CAppCommandRepeat::Press(UINT command, bool repeats) {
  if (repeats) {
    if (m_timer) return;
    m_command = command;
    m_timer = SetTimer(nullptr, 0, 150, &CAppCommandRepeat::Tick);
  }
  PostAppCommand(command);
}

void CAppCommandRepeat::Stop() {
  if (!m_timer) return;
  KillTimer(nullptr, m_timer);
  m_timer = 0;
  m_command = 0;
}

void CALLBACK CAppCommandRepeat::Tick(HWND, UINT, UINT_PTR timer, DWORD) {
  for (CAppCommandRepeat* repeat : {&g_volumeRepeat, &g_mediaRepeat})
    if (repeat->m_timer && repeat->m_timer == timer) PostAppCommand(repeat->m_command);
}

CAppCommandHandler::~CAppCommandHandler() {
  ActionContext released;
  released.pressState = 2;
  Stop(&released);
}

int CAppCommandHandler::Execute(ActionContext* context) {
  if (!context || context->pressState != 1) return 0;
  std::wstring value;
  GetParamString(context->parameters, m_parameter, value);
  for (size_t i = 0; i < m_rowCount; ++i)
    if (_wcsicmp(m_rows[i].name, value.c_str()) == 0) {
      m_repeat.Press(m_rows[i].command, m_rows[i].repeats);
      break;
    }
  return 1;
}

int CAppCommandHandler::Stop(ActionContext* context) {
  if (!context || context->pressState != 2) return 0;
  m_repeat.Stop();
  return 1;
}

CVolumeMonitorHandler::CVolumeMonitorHandler() : CAppCommandHandler(g_volumeRepeat, L"AppCommand", kVolumeRows) {}

CMediaHandler::CMediaHandler() : CAppCommandHandler(g_mediaRepeat, L"Action", kMediaRows) {}

int CMediaHandler::Execute(ActionContext* context) {
  if (!context || context->pressState != 1) return 0;
  std::wstring value;
  GetParamString(context->parameters, L"Action", value);
  if (_wcsicmp(value.c_str(), L"SHUFFLE") != 0) return CAppCommandHandler::Execute(context);
  Shuffle(context->foregroundProgram);
  return 1;
}

void CMediaHandler::Shuffle(const std::wstring& program) {
  if (_wcsicmp(program.c_str(), L"winamp.exe") == 0) {
    if (const HWND player = FindWindowW(L"Winamp v1.x", nullptr)) {
      SendMessageW(player, WM_USER, 0, 250);  // asks for the shuffle state
      SendMessageW(player, WM_COMMAND, 40023, 0);
    }
  } else if (_wcsicmp(program.c_str(), L"itunes.exe") == 0) {
    ToggleMusicPlayerShuffle();
  } else if (_wcsicmp(program.c_str(), L"wmplayer.exe") == 0) {
    TapKey('H', VK_CONTROL);
  }
}

}  // namespace velmarisii
