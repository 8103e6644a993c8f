// The five device classes (the pointing device, the keyboard and the
// display device in their own units). Their own operations answer neutral values (0, false, null,
// empty) until the class's settings are built; what differs from the
// device base already is here.
#pragma once

#include "Device.h"
#include "DisplayDevice.h"
#include "KeyboardDevice.h"
#include "NeutralDevices.h"
#include "PointingDevice.h"

namespace velmaris {

// The user's microphone and speaker, their volume positions, the switch
// that silences music and the communication manager's switch.
class CAudioDevice : public NeutralAudioDevice<WithoutEvents<CDevice>> {
 public:
  explicit CAudioDevice(IEventMgr* owner);
  int GetClassString(Text& out) override;
  BOOL ActivateDevice() override;
  BOOL InitializeDevice() override { return TRUE; }
  void SaveSettings() override;
  void RestoreSettings() override;

  CStdStr<wchar_t> GetMicrophoneId() override;
  int SetMicrophoneId(const CStdStr<wchar_t>& id) override;
  CStdStr<wchar_t> GetSpeakerId() override;
  int SetSpeakerId(const CStdStr<wchar_t>& id) override;
  LONG GetSpeakerVolumePosition() override;
  // Positions above 0xFFFF are refused (0, nothing written).
  bool SetSpeakerVolumePosition(ULONG position) override;
  LONG GetMicrophoneVolumePosition() override;
  bool SetMicrophoneVolumePosition(ULONG position) override;
  // With askDefault: true. Without: the stored switch, which becomes the
  // current value (false while never written).
  bool GetSilenceMusic(bool askDefault) override;
  int SetSilenceMusic(int on) override;
  LONG GetEnableQCM(bool askDefault) override;
  int SetEnableQCM(LONG value) override;

 private:
  LONG IntParam(const wchar_t* name);
  CStdStr<wchar_t> TextParam(const wchar_t* name);
  // Volume positions above 0xFFFF are refused.
  bool SetPosition(const wchar_t* name, ULONG position);
  bool m_silenceMusic = true;
  bool m_savedSilenceMusic = true;
};

class CReceiver : public NeutralReceiver<WithoutEvents<CDevice>> {
 public:
  explicit CReceiver(IEventMgr* owner) : NeutralReceiver(owner) {}
  int GetClassString(Text& out) override;
  BOOL ActivateDevice() override { return TRUE; }
  BOOL InitializeDevice() override { return TRUE; }
};


// The device object of a driver device type (1 to 5), built from the
// driver's information record; null for any other type.
IDevice* CreateDeviceFromInfo(IEventMgr* eventManager, const QD_DEVICEINFO& info);

}  // namespace velmaris
