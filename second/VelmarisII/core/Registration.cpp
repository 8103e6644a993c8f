#include "Registration.h"

#include "DrvApi.h"

namespace velmarisii {

QD_HANDLE RegisterDriverEvent(const tEventRequest& request) {
  QD_EVENT_REGISTRATION reg = {};
  reg.Size = QD_EVENT_REGISTRATION_SIZE;
  reg.DUID = request.duid;
  reg.EventType = request.type;
  reg.Param = request.param;
  reg.UserData = request.value;
  reg.Flags = request.flags;
  reg.hWnd = request.window;
  reg.Message = request.message;
  reg.Callback = request.callback;
  const QD_HANDLE handle = PQD_RegisterEvent(&reg);
  return reg.Status == QD_SUCCESS ? handle : 0;
}

}  // namespace velmarisii
