/* The table entries the action library's telephony handlers call by number
   (QCMWrapper.h's qcm:: constants): a change of the IDL that moves them
   fails the build here. */
#define CINTERFACE
#include <stddef.h>

#include "TarvCommunications.h"

#define ENTRY(table, member) (offsetof(table, member) / sizeof(void*))
_Static_assert(ENTRY(ICommunicationManagerVtbl, GetConversationContact) == 48, "conversation contact");
_Static_assert(ENTRY(ICommunicationManagerVtbl, SetApplicationProperty) == 54, "application property");
_Static_assert(ENTRY(ITarvDeviceManagerVtbl, GetDeviceFlag) == 42, "device flag");
_Static_assert(ENTRY(ITarvDeviceManagerVtbl, SetDeviceValue) == 43, "device value");
_Static_assert(ENTRY(ITarvDeviceManagerVtbl, GetDeviceValue) == 44, "device value read");
