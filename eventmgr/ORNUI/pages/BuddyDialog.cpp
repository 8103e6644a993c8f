/*
 * Runs the buddy-name dialog modally and copies its name back only on IDOK.
 */
#include "BuddyDialog.h"

#include "ProgramDialogs.h"

namespace ornui {

INT_PTR RunManageBuddy(CString& name, CPageBase* page) {
  CManageBuddy dialog(name, page);
  const INT_PTR result = dialog.DoModal();
  if (result == IDOK) name = dialog.Name();
  return result;
}

}  // namespace ornui
