#include "Pages.h"

#include "resource.h"

namespace gearconsole {

// Each page: its template, its default title and, but the overview page
// (which the frame loads itself), its first filling.
#define GEARCONSOLE_PAGE_IMPL(name, templateId, title, loads) \
  IMPLEMENT_DYNCREATE(name, CPageBaseFormView)                 \
  name::name() : CPageBaseFormView(templateId) {}              \
  void name::OnInitialUpdate() {                               \
    if (m_initialised) return;                                 \
    CPageBaseFormView::OnInitialUpdate();                      \
    SetPageTitle(title);                                       \
    /* until the page has contents, its name tells it apart */  \
    if (GetWindowTextLengthW(m_hWnd) == 0) SetWindowText(title); \
    if (loads) LoadSettings();                                 \
  }

GEARCONSOLE_PAGE_IMPL(CTarvProfileBasics, IDD_PROFILE_BASICS, L"Profile Basics", true)

#undef GEARCONSOLE_PAGE_IMPL

}  // namespace gearconsole
