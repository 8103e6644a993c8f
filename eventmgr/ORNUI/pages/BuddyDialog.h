// The buddy-name dialog ("Manage Buddy") as the notifications page runs it
// for Add and Modify.
#pragma once

#include "PageBase.h"

namespace ornui {

// Runs the dialog modally over the page with the name to edit; IDOK with
// the name as the user left it, anything else leaves the name alone.
INT_PTR RunManageBuddy(CString& name, CPageBase* page);

}  // namespace ornui
