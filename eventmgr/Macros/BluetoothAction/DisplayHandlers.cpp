/*
 * Turns a handler call into one numbered notification for the event manager of the trigger's
 * device. Go checks the device, asks the virtual TextFor for the text and sends the result; a
 * class changes its text by overriding TextFor alone.
 */
#include "DisplayHandlers.h"

#include <cwchar>
#include <memory>
#include <new>

#include "DeviceInterfaces.h"
#include "EventNotifications.h"

namespace orn {

int CDisplayNotificationHandler::GetClassString(CStdStr<wchar_t>& out) {
  out = CStdStr<wchar_t>(L"Class=\"") + m_className + L"\"  ";
  return 1;
}

bool CDisplayNotificationHandler::TextFor(const wchar_t*, CStdStr<wchar_t>& text) {
  text.clear();
  return true;
}

int CDisplayNotificationHandler::Go(const wchar_t* argument, ITrigger* trigger) {
  IDevice* device = trigger ? trigger->GetDevice() : nullptr;
  if (!device || !dynamic_cast<IDisplayDevice*>(device)) return 1;
  CStdStr<wchar_t> text;
  if (!TextFor(argument, text)) return 1;
  // A failed allocation yields null here, so nothing is sent and Go still answers 1.
  std::unique_ptr<cEventNotification> notification(new (std::nothrow) cEventNotification(m_number, text));
  if (notification) SendEventNotification(device->GetEventMgr(), std::move(notification));
  return 1;
}

bool CHandlerMuteIcon::TextFor(const wchar_t* argument, CStdStr<wchar_t>& text) {
  if (!argument) return false;
  text = _wcsicmp(argument, L"On") == 0 ? L"TRUE" : L"FALSE";
  return true;
}

}  // namespace orn
