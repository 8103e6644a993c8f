// Handler descriptions of a model's handler list.
#include <gtest/gtest.h>

#include "DataLibTestUtil.h"
#include "DataServices.h"

using namespace datalib;
using namespace datatest;

namespace {

struct Expected {
  const wchar_t* name;
  const wchar_t* cls;
  const wchar_t* help;
  const wchar_t* task;
  StringMap params;
};

}  // namespace

TEST(HandlerList, ReadInDocumentOrderWithLocalisedTextsAndFirstChildParameters) {
  Installation install;
  UserDevice device;
  cStringsXML strings;
  CDataServices services;
  ASSERT_EQ(services.Initialize(kModel, device.Name(), 0, &strings), 1);
  std::vector<CHandlerXml> handlers;
  ASSERT_EQ(services.GetHandlerList(handlers), 1);
  const Expected expected[] = {
      {L"LeftClick", L"MouseButton", L"Clicks the left button", L"Left click", {{L"Button", L"1"}}},
      {L"Zoom", L"zoom", L"Zooms in", L"NOT_AN_ALIAS", {{L"Mode", L"fast"}, {L"Step", L"2"}}},
      {L"Zoom", L"zoom2", L"second", L"second", {}},
      {L"Launch", L"FileLauncher", L"Starts a program", L"Launch", {{L"File", L"notepad.exe"}}},
      {L"", L"", L"", L"", {}},
  };
  ASSERT_EQ(handlers.size(), std::size(expected));
  for (size_t i = 0; i < handlers.size(); ++i) {
    SCOPED_TRACE(i);
    // Through the interface, as the event manager reads them.
    const IXmlHandlerElement& h = handlers[i];
    std::wstring text;
    StringMap params;
    EXPECT_EQ(h.GetName(text), expected[i].name);
    EXPECT_EQ(h.GetClass(text), expected[i].cls);
    EXPECT_EQ(h.GetHelpString(text), expected[i].help);
    EXPECT_EQ(h.GetTaskDesc(text), expected[i].task);
    EXPECT_EQ(h.GetParams(params), expected[i].params);
  }
}

TEST(HandlerList, ParameterLookups) {
  CHandlerXml handler(L"n", L"help", L"cls", L"task");
  handler.SetParams({{L"Step", L"12abc"}, {L"Mode", L"fast"}});
  int value = 99;
  EXPECT_TRUE(handler.GetIntParam(L"Step", value));
  EXPECT_EQ(value, 12);
  value = 99;
  EXPECT_FALSE(handler.GetIntParam(L"step", value)) << "names are case-sensitive";
  EXPECT_EQ(value, 99);
  std::wstring text = L"old";
  EXPECT_TRUE(handler.GetStringParam(L"Mode", text));
  EXPECT_EQ(text, L"fast");
  EXPECT_FALSE(handler.GetStringParam(L"Missing", text));
  EXPECT_EQ(text, L"");
  CHandlerXml copy = handler;
  EXPECT_EQ(copy.HelpString(), L"help");
  EXPECT_EQ(copy.Class(), L"cls");
  EXPECT_EQ(copy.Params().size(), 2u);
}
