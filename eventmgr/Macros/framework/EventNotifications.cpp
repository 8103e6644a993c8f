#include "EventNotifications.h"

namespace orn {

bool SendEventNotification(IEventMgr* host, std::unique_ptr<cEventNotification> notification) {
  cNotificationManager* notifications = host ? host->GetNotificationManager() : nullptr;
  if (!notifications || !notification) return false;
  auto* holder = new cEventNotificationHolder{notification.release(), 1};
  try {
    notifications->Notify(&holder);
  } catch (...) {
    ReleaseNotificationHolder(holder);
    throw;
  }
  ReleaseNotificationHolder(holder);
  return true;
}

std::unique_ptr<cInformationEventNotification> MakeInformation(LONG type, LONG value, DeviceHandle device) {
  auto information = std::make_unique<cInformationEventNotification>(type);
  information->m_duration = 2000;
  information->m_value = value;
  information->m_device = device;
  return information;
}

}  // namespace orn
