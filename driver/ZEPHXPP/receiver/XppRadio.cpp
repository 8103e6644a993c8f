// The radio link of cordless devices and their receivers: the
// device-information change (0x4B) that brings a device that joined again up
// to date, the radio-link change (0x46) with its channel and a receiver's
// pairing lock, and the check that every child of a receiver shares its
// channel.
#include "DbgTrace.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "XppDevices.h"
#include "XppEvents.h"
#include "XppHost.h"
#include "XppHot.h"
#include "XppModule.h"
#include "XppRadio.h"
#include "XppReceiver.h"

namespace {

constexpr BYTE kJoined = 0x01;
constexpr ULONG kChannelDiffers = 2, kChannelAgrees = 3;
constexpr ULONG kLockOpen = 1, kLockClosed = 2;

}  // namespace

ULONG XPPProcessDeviceInfoChange(tDevice* pDevice, BYTE* pReport, ULONG /*ulParam*/) {
  QD_TRACE("XPPProcessDeviceInfoChange - Entry.\n");
  if (pReport[3] & kJoined) {
    if (AcquireRemoveLock(UMD_XRPP, LOCK_Unknown49, pDevice)) {
      // A device that was connected already is reconfigured all the same.
      if (!XPPSetConnectedState(pDevice)) XPPReconfigureDevice(pDevice);
      ReleaseRemoveLock(UMD_XRPP, LOCK_Unknown49, pDevice);
    }
    HOTDeviceReset(pDevice);
  }
  QD_TRACE("XPPProcessDeviceInfoChange - Exit.\n");
  return 1;
}

ULONG XPPProcessRFLinkChange(tDevice* pDevice, BYTE* pReport, ULONG /*ulParam*/) {
  QD_TRACE("XPPProcessRFLinkChange - Entry - ( 0x%08X ).\n", DbgLo32(pDevice->DUID));
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  bool bGotChannel = false;
  ULONG channel = 0;
  switch (pDevice->DeviceType) {
    case QD_DEVICETYPE_MOUSE:
    case QD_DEVICETYPE_KEYBOARD:
      channel = pReport[6] & 3;
      bGotChannel = true;
      break;
    case QD_DEVICETYPE_RECEIVER: {
      // One mask bit and one channel byte per radio of the receiver.
      const ULONG radio = pInfo->ucRadioIndex;
      if (radio >= 8) {
        QD_ERROR("Radio index %u of %08X out of range.\n", static_cast<unsigned>(radio), DbgLo32(pDevice->DUID));
        break;
      }
      channel = pReport[4 + radio] & 3;
      bGotChannel = true;
      const BOOL bLock = (pReport[3] >> radio) & 1;
      if (bLock != pDevice->rcv.bWaitLockOpen) {
        pDevice->rcv.bWaitLockOpen = bLock;
        XppSendStatus(pDevice, QD_STATUS_RCV_LOCK, bLock ? kLockOpen : kLockClosed);
      }
      break;
    }
    default:
      break;
  }
  if (XppCap(pDevice, QD_CAP_CH)) {
    if (!bGotChannel) {
      DbgAssertFailed(__func__, __FILE__, __LINE__, "TRUE == bGotChannel");
    } else if (channel != pDevice->ulChannel) {
      pDevice->ulChannel = channel;
      pDevice->dwDataValidFlags |= pDevice->dwEventEnabledFlags & QD_DATA_VALID_RADIO;
      XppSendStatus(pDevice, QD_STATUS_CHANNEL, channel);
      if (pDevice->DeviceType == QD_DEVICETYPE_RECEIVER && g_pDevMgrApi->DeviceParseList)
        g_pDevMgrApi->DeviceParseList(XPPDeviceCheckChannelCallback, static_cast<ULONG_PTR>(pDevice->DUID), nullptr,
                                      UMD_XRPP);
    }
  }
  QD_TRACE("XPPProcessRFLinkChange - Exit .\n");
  return 1;
}

BOOL XPPDeviceCheckChannelCallback(tDevice* pDevice, ULONG_PTR ulReceiver, void* /*pContext*/) {
  const QD_DUID receiverDuid = static_cast<QD_DUID>(ulReceiver);
  if (!(pDevice->UMDcreated & (1u << UMD_XRPP)) || pDevice->ParentDevice != receiverDuid) return TRUE;
  if (XppCap(pDevice, QD_CAP_CH, QD_CAP_BOTH) == 0) return TRUE;
  tDevice* pReceiver =
      g_pDevMgrApi->DeviceGetAndLock(UMD_XRPP, LOCK_XPPDeviceCheckChannelCallback, receiverDuid);
  if (!pReceiver) return TRUE;
  if (pDevice->ulChannel != pReceiver->ulChannel) {
    // Told on every check that finds them apart.
    pDevice->bChannelError = TRUE;
    XppSendStatus(pDevice, QD_STATUS_CHANNEL_ERROR, kChannelDiffers);
  } else if (pDevice->bChannelError) {
    pDevice->bChannelError = FALSE;
    XppSendStatus(pDevice, QD_STATUS_CHANNEL_ERROR, kChannelAgrees);
  }
  ReleaseRemoveLock(UMD_XRPP, LOCK_XPPDeviceCheckChannelCallback, pReceiver);
  return TRUE;
}
