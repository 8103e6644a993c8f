/*
 * Builds the device object that matches a driver information record, and implements the audio
 * device and the receiver. CreateDeviceFromInfo picks the class, fills in the identity and then
 * initializes the object. The audio device keeps its settings as parameters; only the music switch
 * also has a cached field, which SaveSettings copies and RestoreSettings writes back through the
 * setter.
 */
#include "DeviceClasses.h"

#include "ZephWrapper.h"

namespace velmaris {

IDevice* CreateDeviceFromInfo(IEventMgr* eventManager, const QD_DEVICEINFO& info) {
  CDevice* device = nullptr;
  switch (info.DeviceType) {
    case 1: device = new CPointingDevice(eventManager); break;
    case 2: device = new CKeyboardDevice(eventManager); break;
    case 3: device = new CReceiver(eventManager); break;
    case 4: device = new CDisplayDevice(eventManager); break;
    case 5: device = new CAudioDevice(eventManager); break;
    default: return nullptr;
  }
  device->SetDeviceClass(static_cast<LONG>(info.DeviceType));
  // The identity goes in before InitializeDevice, because the keyboard's version already asks the
  // driver about its capabilities. The caller gets the finished object and gives it up with
  // Release, which deletes it.
  device->SetHandle(info.DUID);
  device->SetModelId(static_cast<LONG>(info.Model));
  device->SetParentHandle(info.ParentDevice);
  device->SetConnectionType(static_cast<LONG>(info.BusType));
  // The extra zeroed byte ends the name even when sName is filled to its last byte. The wide
  // buffer has as many elements as the narrow one has bytes, which is enough because no byte
  // yields more than one wide character.
  char name[sizeof info.sName + 1] = {};
  memcpy(name, info.sName, sizeof info.sName);
  wchar_t wide[sizeof name] = {};
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide, static_cast<int>(sizeof name));
  device->SetName(wide);
  device->InitializeDevice();
  return device;
}

CAudioDevice::CAudioDevice(IEventMgr* owner) : NeutralAudioDevice(owner) {
  DefineParamText(L"MicroPhoneID", L"");
  DefineParamText(L"SpeakerID", L"");
  // The middle of the accepted range: 0xFFFF / 2 rounded down.
  DefineParamInt(L"SpeakerVolPos", 32767);
}

int CAudioDevice::GetClassString(Text& out) {
  out = L"Class=\"AudioDevice\" Model=\"" + GetModelIdText() + L"\" ";
  return 1;
}

int CReceiver::GetClassString(Text& out) {
  out = L"Class=\"Receiver\" Model=\"" + GetModelIdText() + L"\" ";
  return 1;
}

BOOL CAudioDevice::ActivateDevice() {
  // The communication manager's client is made and connected on its first
  // request; the device works without it.
  if (IEventMgr* host = GetEventMgr()) host->GetQCMWrapper();
  return TRUE;
}

void CAudioDevice::SaveSettings() {
  CDevice::SaveSettings();
  // Copies the cached field, not the parameter; GetSilenceMusic(false) and SetSilenceMusic are
  // what bring it up to date.
  m_savedSilenceMusic = m_silenceMusic;
}

void CAudioDevice::RestoreSettings() {
  CDevice::RestoreSettings();
  SetSilenceMusic(m_savedSilenceMusic);
}

LONG CAudioDevice::IntParam(const wchar_t* name) {
  LONG value = 0;
  GetParamInt(name, value);
  return value;
}

CStdStr<wchar_t> CAudioDevice::TextParam(const wchar_t* name) {
  Text text;
  GetParam(name, text);
  return text;
}

bool CAudioDevice::SetPosition(const wchar_t* name, ULONG position) {
  // 65535 is accepted and 65536 refused. A negative value passed by a caller arrives as a large
  // unsigned one and is refused too.
  if (position > 0xFFFF) return false;
  SetParamLong(name, static_cast<LONG>(position));
  return true;
}

CStdStr<wchar_t> CAudioDevice::GetMicrophoneId() { return TextParam(L"MicroPhoneID"); }
int CAudioDevice::SetMicrophoneId(const CStdStr<wchar_t>& id) { return SetParam(L"MicroPhoneID", id), 1; }
CStdStr<wchar_t> CAudioDevice::GetSpeakerId() { return TextParam(L"SpeakerID"); }
int CAudioDevice::SetSpeakerId(const CStdStr<wchar_t>& id) { return SetParam(L"SpeakerID", id), 1; }
LONG CAudioDevice::GetSpeakerVolumePosition() { return IntParam(L"SpeakerVolPos"); }
bool CAudioDevice::SetSpeakerVolumePosition(ULONG position) { return SetPosition(L"SpeakerVolPos", position); }
LONG CAudioDevice::GetMicrophoneVolumePosition() { return IntParam(L"MicroPhoneVolPos"); }
bool CAudioDevice::SetMicrophoneVolumePosition(ULONG position) { return SetPosition(L"MicroPhoneVolPos", position); }
bool CAudioDevice::GetSilenceMusic(bool askDefault) {
  if (askDefault) return true;
  bool on = false;
  GetParamBool(L"SilenceMusic", on);
  m_silenceMusic = on;
  return on;
}
int CAudioDevice::SetSilenceMusic(int on) {
  m_silenceMusic = on != 0;
  SetParamBool(L"SilenceMusic", m_silenceMusic);
  return 1;
}
LONG CAudioDevice::GetEnableQCM(bool askDefault) { return askDefault ? 1 : IntParam(L"EnableQCM"); }
int CAudioDevice::SetEnableQCM(LONG value) {
  SetParamLong(L"EnableQCM", value);
  return 1;
}

}  // namespace velmaris
