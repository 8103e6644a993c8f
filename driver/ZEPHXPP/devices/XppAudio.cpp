// Audio devices: a headset or microphone plugged into or pulled out of the
// device's jacks becomes an audio event, and a client can ask whether a
// jack is in use.
#include "DbgTrace.h"
#include "XppAudio.h"
#include "XppModule.h"
#include "XppRegister.h"

namespace {

constexpr BYTE kSubIdUserInterface = 0x08;

// Jack flags: the four parameter bytes of the notification, or the state
// register as a word.
constexpr DWORD kHeadsetPlugged = 1u << 8;
constexpr DWORD kMicrophonePlugged = 1u << 9;

// Audio event parameter: bits 0-15 the jack, bits 16-31 its state.
constexpr ULONG kJackHeadset = 1;
constexpr ULONG kJackMicrophone = 2;
constexpr ULONG kPlugged = 1;
constexpr ULONG kUnplugged = 2;

// QD_GET_EXT_AUDIO_DEVICES_STATE.
struct tExtAudioRecord {
  ULONG ulSize;
  ULONG ulJack;   // 1 headset, 2 microphone
  ULONG ulState;  // 1 plugged, 2 not plugged
};

DWORD Dword(const BYTE* p) {
  return p[0] | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

void SendJack(tDevice* pAudio, ULONG ulJack, bool bPlugged) {
  const ULONG param = ulJack | ((bPlugged ? kPlugged : kUnplugged) << 16);
  g_pDevMgrApi->DeviceDispatchEvent(pAudio, XppInfo(pAudio)->pExternalAudioEvent, param, nullptr, 0);
}

}  // namespace

void XPPAudioProcessUserIntfEvent(tDevice* pAudio, DWORD dwFlags, ULONG /*ulParam*/) {
  QD_TRACE("entry");
  XPPDEVINFO* pInfo = XppInfo(pAudio);
  const DWORD dwChanged = pInfo->kind.aud.dwLastExternalDevices ^ dwFlags;
  QD_TRACE("Modified bits:0x%X", static_cast<unsigned>(dwChanged));
  if (pInfo->pExternalAudioEvent) {
    if (dwChanged & kHeadsetPlugged) {
      const bool bPlugged = (dwFlags & kHeadsetPlugged) != 0;
      QD_TRACE("External Headset is %s", bPlugged ? "plugged" : "unplugged");
      SendJack(pAudio, kJackHeadset, bPlugged);
    }
    if (dwChanged & kMicrophonePlugged) {
      const bool bPlugged = (dwFlags & kMicrophonePlugged) != 0;
      QD_TRACE("External Microphone is %s", bPlugged ? "plugged" : "unplugged");
      SendJack(pAudio, kJackMicrophone, bPlugged);
    }
  }
  // Kept even when nobody listens, so that a change nobody heard is never
  // reported later.
  pInfo->kind.aud.dwLastExternalDevices = dwFlags;
  QD_TRACE("exit");
}

ULONG XPPAudioDispatchEvent(tDevice* pAudio, BYTE* pReport, ULONG ulParam, tColInfo* /*pColInfo*/) {
  QD_TRACE("entry - Device '%s' DUID:%IX.\n", pAudio->sModelName, static_cast<ULONG_PTR>(pAudio->DUID));
  XPPDEVINFO* pInfo = XppInfo(pAudio);
  if (pReport[1] != 0 && pReport[1] != *pInfo->pucDeviceIndex) {
    QD_TRACE("Device Index does not match.");
    QD_TRACE("exit");
    return 1;
  }
  if (pReport[2] == kSubIdUserInterface)
    XPPAudioProcessUserIntfEvent(pAudio, Dword(pReport + 3), ulParam);
  else
    QD_TRACE("SubId not supported for this device.");
  QD_TRACE("exit");
  return 1;
}

QD_STATUS XPPAudioGetExtDeviceState(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  QD_TRACE("entry");
  auto* pRecord = static_cast<tExtAudioRecord*>(pData);
  BYTE value[XPP_REPORT_SIZE] = {};
  QD_STATUS status = XPPGetRegister(pDevice, XppSlotRegister(XppInfo(pDevice), XPP_SLOT_AUDIO), value);
  if (status == QD_SUCCESS) {
    const DWORD dwFlags = Dword(value);
    switch (pRecord->ulJack) {
      case kJackHeadset: pRecord->ulState = (dwFlags & kHeadsetPlugged) ? kPlugged : kUnplugged; break;
      case kJackMicrophone: pRecord->ulState = (dwFlags & kMicrophonePlugged) ? kPlugged : kUnplugged; break;
      default: status = QD_INVALID_PARAMETER; break;
    }
  }
  // Only the returned bytes travel back to the caller: the answer with them.
  if (status == QD_SUCCESS) *pReturnedSize = sizeof(tExtAudioRecord);
  QD_TRACE("exit - 0x%08X", static_cast<unsigned>(status));
  return status;
}
