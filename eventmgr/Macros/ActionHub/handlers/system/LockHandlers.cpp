#include "LockHandlers.h"

#include <cwchar>
#include <new>
#include <string>

#include "ActionHubModule.h"
#include "InputSimulators.h"
#include "KeyPress.h"
#include "LockKeyCodes.h"
#include "OnScreenDisplay.h"

namespace orn {

namespace {

BeepFn g_beeper = &MessageBeep;
PostFn g_poster = &PostMessageW;

// One notice per change code (1 to 6): its parameters, default picture and
// the identifier of its default text.
struct Notice {
  const wchar_t* textParameter;
  const wchar_t* imageParameter;
  const wchar_t* defaultImage;
  const wchar_t* defaultText;
};
const Notice kNotices[] = {
    {L"CapsOnString", L"CapsOnImage", L"caps-lock_on.png", L"HELP_LOCK_CAPS_ON"},
    {L"CapsOffString", L"CapsOffImage", L"caps-lock_off.png", L"HELP_LOCK_CAPS_OFF"},
    {L"NumsOnString", L"NumsOnImage", L"num-lock_on.png", L"HELP_LOCK_NUMS_ON"},
    {L"NumsOffString", L"NumsOffImage", L"num-lock_off.png", L"HELP_LOCK_NUMS_OFF"},
    {L"ScrollOnString", L"ScrollOnImage", L"scroll-lock_on.png", L"HELP_LOCK_SCROLL_ON"},
    {L"ScrollOffString", L"ScrollOffImage", L"scroll-lock_off.png", L"HELP_LOCK_SCROLL_OFF"},
};
constexpr int kNoticeCount = 6;
// The order in which pictures and texts are written and read.
constexpr int kImageOrder[] = {kCapsOn, kCapsOff, kScrollOn, kScrollOff, kNumsOn, kNumsOff};

// Shared by every notice handler of the library.
std::wstring g_texts[kNoticeCount];
std::wstring g_images[kNoticeCount];
bool g_noticesSilent = false;
bool g_skipNotice = false;
// Shared by every beep handler.
bool g_beepsSilent = false;

int CodeOf(const wchar_t* argument) { return argument ? _wtoi(argument) : 0; }

// A present option that reads as the number 0; empty counts as absent.
bool OptionIsZero(IEventMgr* host, const wchar_t* name) {
  CStdStr<wchar_t> value;
  if (!host->GetOptionText(name, value, false) || value.empty()) return false;
  return _wtoi(value.c_str()) == 0;
}

void FillFromParameter(IXMLSaved& handler, const wchar_t* name, std::wstring& shared) {
  if (!shared.empty()) return;
  CStdStr<wchar_t> value;
  handler.GetParam(name, value);
  shared = value.c_str();
}

// The folder of a file path, with its trailing backslash.
std::wstring FolderOf(const wchar_t* path) {
  std::wstring folder = path ? path : L"";
  const size_t slash = folder.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

void PressAndRelease(BYTE key) {
  CKtPressKey press;
  press.PressKey(key, 0);
  press.PressKey(key, KEYEVENTF_KEYUP);
}

}  // namespace

BeepFn SetBeeper(BeepFn beeper) {
  const BeepFn previous = g_beeper;
  g_beeper = beeper ? beeper : &MessageBeep;
  return previous;
}

PostFn SetDesktopPoster(PostFn poster) {
  const PostFn previous = g_poster;
  g_poster = poster ? poster : &PostMessageW;
  return previous;
}

// ---------------------------------------------------------------------------
CHandlerLockNotification::CHandlerLockNotification() {
  DefineParamBool(L"Silent", false);
  DefineParam(L"CapsOnString", L"");
  DefineParam(L"CapsOnImage", L"");
  DefineParam(L"CapsOffString", L"");
  DefineParam(L"CapsOffImage", L"");
  DefineParam(L"ScrollOnString", L"");
  DefineParam(L"ScrollOnImage", L"");
  DefineParam(L"ScrollOffImage", L"");
  DefineParam(L"ScrollOffString", L"");
  DefineParam(L"NumsOnString", L"");
  DefineParam(L"NumsOnImage", L"");
  DefineParam(L"NumsOffString", L"");
  DefineParam(L"NumsOffImage", L"");
  DefineParamBool(L"NumSilent", false);
}

IMacro* CHandlerLockNotification::Create() { return new (std::nothrow) CHandlerLockNotification; }

int CHandlerLockNotification::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"LockNotif\"  ";
  return 1;
}

void CHandlerLockNotification::ForgetSharedNoticesForTests() {
  for (int i = 0; i < kNoticeCount; ++i) {
    g_texts[i].clear();
    g_images[i].clear();
  }
}

void CHandlerLockNotification::ResetSharedStateForTests() {
  ForgetSharedNoticesForTests();
  g_noticesSilent = g_skipNotice = false;
}

int CHandlerLockNotification::OnParamsLoaded() {
  FillFromParameter(*this, kNotices[kCapsOn - 1].imageParameter, g_images[kCapsOn - 1]);
  if (g_images[kCapsOn - 1].empty()) {
    ApplyDefaults();
    return 1;
  }
  for (int code : kImageOrder) FillFromParameter(*this, kNotices[code - 1].imageParameter, g_images[code - 1]);
  for (int code : kImageOrder) FillFromParameter(*this, kNotices[code - 1].textParameter, g_texts[code - 1]);
  if (!g_noticesSilent) GetParamBool(L"NumSilent", g_noticesSilent);
  return 1;
}

void CHandlerLockNotification::ApplyDefaults() {
  for (int code : kImageOrder) {
    g_images[code - 1] = kNotices[code - 1].defaultImage;
    SetParam(kNotices[code - 1].imageParameter, kNotices[code - 1].defaultImage);
  }
  g_noticesSilent = false;
  SetParamBool(L"NumSilent", false);
  SetParam(L"Silent", L"0");
  IEventMgr* host = GetHost();
  ornxml::CXMLParser* configuration = host ? host->GetXMLParser() : nullptr;
  ornxml::CXMLParser strings;
  if (configuration)
    strings.SetCustomizationFile((FolderOf(configuration->GetCustomizationFile()) + L"strings.xml").c_str(), nullptr);
  for (int code : kImageOrder) {
    const wchar_t* text = strings.LoadStringW(kNotices[code - 1].defaultText);
    g_texts[code - 1] = text ? text : L"";
    SetParam(kNotices[code - 1].textParameter, g_texts[code - 1].c_str());
  }
}

int CHandlerLockNotification::Go(const wchar_t* argument, ITrigger* trigger) {
  if (g_noticesSilent) {
    g_skipNotice = true;
    return 1;
  }
  const int code = CodeOf(argument);
  if (g_skipNotice) {
    if (code == kNumsOff) g_skipNotice = false;
    return 1;
  }
  if (IEventMgr* host = GetHost()) {
    if (OptionIsZero(host, L"ShowKeyboardSettings") || OptionIsZero(host, L"ShowKeySettings")) return 1;
  }
  if (code < kCapsOn || code > kScrollOff) return 0;
  CHandlerOnScreenDisplay display;
  display.SetParam(L"OSDText", g_texts[code - 1].c_str());
  display.SetParam(L"ImageFile", g_images[code - 1].c_str());
  display.Go(L"checkflag", trigger);
  return 1;
}

// ---------------------------------------------------------------------------
CHandlerLockBeep::CHandlerLockBeep() {
  DefineParamBool(L"Silent", false);
  DefineParamBool(L"NumSilent", false);
}

IMacro* CHandlerLockBeep::Create() { return new (std::nothrow) CHandlerLockBeep; }

int CHandlerLockBeep::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"LockBeep\"  ";
  return 1;
}

void CHandlerLockBeep::ResetSharedStateForTests() { g_beepsSilent = false; }

int CHandlerLockBeep::OnParamsLoaded() {
  if (!g_beepsSilent) GetParamBool(L"NumSilent", g_beepsSilent);
  return 1;
}

int CHandlerLockBeep::Go(const wchar_t* argument, ITrigger* trigger) {
  if (g_beepsSilent) return 1;
  const int code = CodeOf(argument);
  if (code < kCapsOn || code > kScrollOff) return 0;
  const bool on = code == kCapsOn || code == kNumsOn || code == kScrollOn;
  if (!trigger) return 0;
  IEventMgr* host = trigger->GetHost();
  if (!host) return 1;
  CStdStr<wchar_t> beep;
  if (host->GetOptionText(L"BeepKeyboardSettings", beep, false) && beep == L"1")
    g_beeper(on ? MB_ICONEXCLAMATION : MB_OK);
  return 1;
}

// ---------------------------------------------------------------------------
IMacro* CHandlerToggleScrollLock::Create() { return new (std::nothrow) CHandlerToggleScrollLock; }

int CHandlerToggleScrollLock::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"ToggleScrollLock\"  ";
  return 1;
}

int CHandlerToggleScrollLock::Go(const wchar_t*, ITrigger* trigger) {
  IDevice* device = trigger ? trigger->GetDevice() : nullptr;
  auto* keyboard = dynamic_cast<IKeyboardDevice*>(device);
  if (!keyboard) return 0;
  int state = 1;
  if (!keyboard->GetFLockState(state)) return 0;
  PressAndRelease(state ? VK_INSERT : VK_SCROLL);
  return 1;
}

IMacro* CHandlerLockPc::Create() { return new (std::nothrow) CHandlerLockPc; }

int CHandlerLockPc::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"LockPc\"  ";
  return 1;
}

int CHandlerLockPc::Go(const wchar_t*, ITrigger*) { return CHandlerKeyStrokeSimulator::Lock(); }

// ---------------------------------------------------------------------------
IMacro* CHandlerStartScreenSaver::Create() { return new (std::nothrow) CHandlerStartScreenSaver; }

int CHandlerStartScreenSaver::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"StartScreenSaver\"  ";
  return 1;
}

int CHandlerStartScreenSaver::Go(const wchar_t*, ITrigger*) {
  g_poster(GetDesktopWindow(), WM_SYSCOMMAND, SC_SCREENSAVE, 0);
  return 1;
}

IMacro* CHandlerFLockChangeNotification::Create() { return new (std::nothrow) CHandlerFLockChangeNotification; }

int CHandlerFLockChangeNotification::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"FLockChange\"  ";
  return 1;
}

int CHandlerFLockChangeNotification::Go(const wchar_t* argument, ITrigger* trigger) {
  CHandlerOnScreenDisplay display;
  const int state = argument ? _wtoi(argument) : 0;
  if (state == -1) return 1;
  ornxml::CXMLParser* texts = GetXMLParser();
  if (state != 0) {
    display.SetParam(L"OSDText", texts->LoadStringW(L"IDS_OSD_STANDARD_FKEYS"));
    display.SetParam(L"ImageFile", L"f-mode_off.png");
  } else {
    display.SetParam(L"OSDText", texts->LoadStringW(L"IDS_OSD_ENHANCED_FKEYS"));
    display.SetParam(L"ImageFile", L"f-mode_on.png");
  }
  display.Go(L"", trigger);
  return 1;
}

}  // namespace orn
