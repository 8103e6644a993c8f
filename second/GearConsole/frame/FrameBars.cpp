#include "FrameBars.h"

#include "resource.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CTarvNavigationBar, CDialogBar)
IMPLEMENT_DYNAMIC(CTarvBottomPanel, CDialogBar)
IMPLEMENT_DYNCREATE(TarvLeftPane, CPageBaseFormView)

TarvLeftPane::TarvLeftPane() : CPageBaseFormView(IDD_LEFT_PANE) {}

}  // namespace gearconsole
