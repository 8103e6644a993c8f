#include "BuddyDialog.h"

namespace ornui {

// The dialog itself is not built: every run ends as cancelled, so that Add
// and Modify change nothing.
INT_PTR RunManageBuddy(CString&, CPageBase*) { return IDCANCEL; }

}  // namespace ornui
