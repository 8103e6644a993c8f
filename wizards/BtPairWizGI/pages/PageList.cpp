/*
 * Builds the complete page list in one pass, after setting options on the page base that are
 * static and so belong to no single page. A page's position is its only number here, so inserting,
 * removing or moving a line shifts what the host's later page numbers open.
 */
#include "PageKinds.h"
#include "Pages.h"

namespace btwiz {

std::vector<std::unique_ptr<wizard::CPageBase>> MakePages() {
  wizard::CPageBase::SetLastPageTexts({{1017, L"FINISH_FOOTER"}, {1022, L"FINISH_LABEL"}});
  wizard::CPageBase::SetKeysToFrame(true);
  std::vector<std::unique_ptr<wizard::CPageBase>> pages;
  pages.push_back(MakeCheckConnPage());
  pages.push_back(MakeConnectedPage());
  pages.push_back(MakeDisconnectedPage());
  pages.push_back(MakeBatteryPage(Device::Keyboard));
  pages.push_back(MakeConfirmPage(Device::Keyboard));
  pages.push_back(MakeDonePage(Device::Keyboard, false));
  pages.push_back(MakeDonePage(Device::Keyboard, true));
  // This is index 7, so the block's page 8 opens the mouse battery page; the entry tests rely on
  // that.
  pages.push_back(MakeBatteryPage(Device::Mouse));
  pages.push_back(MakeConfirmPage(Device::Mouse));
  pages.push_back(MakeDonePage(Device::Mouse, false));
  pages.push_back(MakeDonePage(Device::Mouse, true));
  pages.push_back(MakeBatteryPage(Device::Numpad));
  pages.push_back(MakeConfirmPage(Device::Numpad));
  pages.push_back(MakeDonePage(Device::Numpad, false));
  pages.push_back(MakeDonePage(Device::Numpad, true));
  pages.push_back(MakeWelcomePage());
  pages.push_back(MakeConnStatusPage());
  pages.push_back(MakeDfuPage());
  pages.push_back(MakeWelcomeRfidPage());
  pages.push_back(MakeDfuQueryPage());
  return pages;
}

}  // namespace btwiz
