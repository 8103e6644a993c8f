// The ten settings pages, each on its template: the landing, button and
// option pages in their own units; the others' contents come with their own
// pages.
#pragma once

#include "ButtonAssignments.h"
#include "LandingPage.h"
#include "OptionPages.h"
#include "Overview.h"
#include "ProfileMgr.h"
#include "PageBase.h"

namespace gearconsole {

#define GEARCONSOLE_PAGE(name)            \
  class name : public CPageBaseFormView { \
    DECLARE_DYNCREATE(name)               \
   public:                                \
    name();                               \
    void OnInitialUpdate() override;      \
  };

GEARCONSOLE_PAGE(CTarvProfileBasics)

#undef GEARCONSOLE_PAGE

}  // namespace gearconsole
