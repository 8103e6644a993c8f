// The ten settings pages, each on its template; their contents come with
// their own pages.
#pragma once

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

class TarvButtonAssignments : public CPageBaseFormView {
  DECLARE_DYNCREATE(TarvButtonAssignments)
 public:
  TarvButtonAssignments();
  void OnInitialUpdate() override;
  // The macro editor saved its macros. The page has no tasks to reload
  // yet: it counts the notices.
  void OnMacrosChanged() { ++m_macroNotices; }
  int MacroNotices() const { return m_macroNotices; }
  // The system's swapped buttons changed. The page has no swap box yet: it
  // counts the notices.
  void RefreshSwapButtons() { ++m_swapNotices; }
  int SwapNotices() const { return m_swapNotices; }

 private:
  int m_macroNotices = 0;
  int m_swapNotices = 0;
};

class CTarvLandingPage : public CPageBaseFormView {
  DECLARE_DYNCREATE(CTarvLandingPage)
 public:
  CTarvLandingPage();
  int GetTemplateId() override { return 1229; }
  void OnInitialUpdate() override;
  // Opens the device its list selects (the list comes with the page's
  // controls; without one nothing is opened).
  void OpenSelectedDevice() {}
};

}  // namespace gearconsole
