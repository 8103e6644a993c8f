// Pages of the browser control's document fakes that the plug-in tests hand
// to the document scroller.
#pragma once

#include "HtmlFakes.h"

namespace plugtest {

// A body with scroll="no" and no inner area under the cursor: no element
// scrolls, its script window does.
struct WindowScrolledPage {
  FakeNode window{}, document{}, body{};
  WindowScrolledPage() {
    body.tag = L"BODY";
    body.bodyScroll = L"no";
    body.clientWidth = body.clientHeight = 100;
    body.scrollWidth = body.scrollHeight = 400;
    body.hasStyle = 1;
    window.document = &document;
    document.script = &window;
    document.hit = &body;
  }
  WindowScrolledPage(const WindowScrolledPage&) = delete;
  WindowScrolledPage& operator=(const WindowScrolledPage&) = delete;
};

}  // namespace plugtest
