// The ten settings pages, each on its template: the landing and button pages
// in their own units; the others' contents come with their own pages.
#pragma once

#include "ButtonAssignments.h"
#include "LandingPage.h"
#include "PageBase.h"

namespace gearconsole {

#define GEARCONSOLE_PAGE(name)            \
  class name : public CPageBaseFormView { \
    DECLARE_DYNCREATE(name)               \
   public:                                \
    name();                               \
    void OnInitialUpdate() override;      \
  };

GEARCONSOLE_PAGE(CTarvOverview)
GEARCONSOLE_PAGE(TarvPointerSpeed)
GEARCONSOLE_PAGE(CTarvProfileBasics)
GEARCONSOLE_PAGE(CTarvAdvancedCustomization)
GEARCONSOLE_PAGE(CTarvProductOptions)
GEARCONSOLE_PAGE(CTarvVelmarisOptions)
GEARCONSOLE_PAGE(CTarvProfileMgr)
GEARCONSOLE_PAGE(CTarvBatterySettings)

#undef GEARCONSOLE_PAGE

}  // namespace gearconsole
