// Handing a notification to the event manager's notification manager: the
// one way every sender of the library tells the displays about a change.
#pragma once

#include <memory>

#include "HostInterfaces.h"

namespace orn {

// Asks the host for its notification manager, wraps the notification in a
// holder with the count 1, notifies and drops the sender's reference, also
// when a subscriber throws (the exception goes on). Without a host or a
// manager nothing is sent and the notification is freed. False when nothing
// was sent.
bool SendEventNotification(IEventMgr* host, std::unique_ptr<cEventNotification> notification);

// The information types of kind 13 that the displays tell apart: a zoom
// level shown as a volume would read as the sound's.
constexpr LONG kVolumeLevelInformation = 0;
constexpr LONG kZoomLevelInformation = 1;

// Kind 13 with the duration every sender of the library gives, 2000 ms.
std::unique_ptr<cInformationEventNotification> MakeInformation(LONG type, LONG value, DeviceHandle device);

}  // namespace orn
