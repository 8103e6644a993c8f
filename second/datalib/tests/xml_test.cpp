// Document access through MSXML 3: attribute maps read and written, the
// parse-error box, the document wrapper and the file listing.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <thread>
#include <vector>

#include "DataLibTestUtil.h"
#include "DataServices.h"

using namespace datalib;
using namespace datatest;

// Each case joins COM on the test thread itself and leaves it as it was.
class XmlAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    joined_ = SUCCEEDED(CoInitialize(nullptr));
    ASSERT_TRUE(joined_);
  }
  void TearDown() override {
    if (joined_) CoUninitialize();
  }

 private:
  bool joined_ = false;
};

namespace {

struct LoadedText {
  zephtest::TempDir dir;
  ComRef<IXMLDOMDocument2> doc;
  explicit LoadedText(const std::string& text) {
    WriteBytes(dir.Path() + L"doc.xml", text);
    EXPECT_EQ(CreateDomDocument(doc), S_OK);
    if (doc) {
      EXPECT_TRUE(xml::Load(doc.get(), dir.Path() + L"doc.xml"));
    }
  }
  std::string Saved() {
    xml::Save(doc.get(), dir.Path() + L"saved.xml");
    return ReadBytes(dir.Path() + L"saved.xml");
  }
};

}  // namespace

TEST_F(XmlAccess, NewAttributesStandInNameOrderAndUpdatesAddNone) {
  LoadedText file("<root><old Name=\"a\" Flag=\"x\"/></root>");
  ASSERT_TRUE(file.doc);
  ComRef<IXMLDOMNode> root = xml::FirstElementByTag(file.doc.get(), L"root");
  ComRef<IXMLDOMNode> element = xml::CreateElement(file.doc.get(), L"profile");
  CDataServices::AddAttributes(file.doc.get(), xml::Attributes(element.get()).get(),
                               {{L"Name", L"n"}, {L"Description", L"d'\"<&"}, {L"Flag", L"TRUE"}, {L"Burn", L"1"},
                                {L"Index", L"2"}});
  xml::AppendChild(root.get(), element.get());

  ComRef<IXMLDOMNode> old = xml::FirstElementByTag(file.doc.get(), L"old");
  EXPECT_TRUE(CDataServices::UpdateAttributes(xml::Attributes(old.get()).get(),
                                              {{L"Name", L"b"}, {L"Burn", L"1"}, {L"Flag", L"TRUE"}}));
  EXPECT_FALSE(CDataServices::UpdateAttributes(xml::Attributes(old.get()).get(), {{L"Absent", L"1"}}));
  EXPECT_TRUE(CDataServices::UpdateIntAttributes(xml::Attributes(old.get()).get(), {{L"Name", -7}}));

  EXPECT_EQ(file.Saved(),
            "<root><old Name=\"-7\" Flag=\"TRUE\"/>"
            "<profile Burn=\"1\" Description=\"d'&quot;&lt;&amp;\" Flag=\"TRUE\" Index=\"2\" Name=\"n\"/></root>\n");
}

// The whole save writes the bytes the document's own save by path writes,
// with or without a declaration, in each encoding the files use.
TEST_F(XmlAccess, AWholeSaveWritesWhatTheDocumentsOwnSaveWrites) {
  const std::string texts[] = {
      "<root><a x=\"1\"/></root>",
      "<?xml version=\"1.0\"?>\r\n<root>\r\n<a x=\"1\"/>\r\n</root>\r\n",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root n=\"\xC3\xA9t\xC3\xA9\">\xE2\x82\xAC</root>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?><root n=\"\xE9\"/>",
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><root/>",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    LoadedText file(text);
    ASSERT_TRUE(file.doc);
    const std::string byPath = file.Saved();
    ASSERT_FALSE(byPath.empty());
    const std::wstring target = file.dir.Path() + L"whole.xml";
    WriteBytes(target, "old");
    SaveReplacing(file.doc.get(), target);
    EXPECT_EQ(ReadBytes(target), byPath);
    EXPECT_EQ(zephtest::FilesIn(file.dir.Path()), 3u) << "a temporary file is left";
  }
}

TEST_F(XmlAccess, AttributeMapsReadAsTextAndAsIntegers) {
  LoadedText file("<r><n a=\"12abc\" b=\"-3\" c=\"abc\" d=\"\" e=\"  42\" f=\"+5x\"/><bare/><bare2 x=\"1\"/></r>");
  ASSERT_TRUE(file.doc);
  ComRef<IXMLDOMNode> n = xml::FirstElementByTag(file.doc.get(), L"n");
  StringIntMap ints;
  EXPECT_TRUE(CDataServices::ReadIntAttributeMap(xml::Attributes(n.get()).get(), ints));
  EXPECT_EQ(ints, (StringIntMap{{L"a", 12}, {L"b", -3}, {L"c", 0}, {L"d", 0}, {L"e", 42}, {L"f", 5}}));

  StringMap text = {{L"kept", L"1"}};
  EXPECT_FALSE(CDataServices::ReadNodeAttributes(xml::FirstElementByTag(file.doc.get(), L"bare").get(), text));
  EXPECT_EQ(text, (StringMap{{L"kept", L"1"}}));
  EXPECT_FALSE(CDataServices::ReadNodeAttributes(nullptr, text));
  EXPECT_TRUE(CDataServices::ReadNodeAttributes(xml::FirstElementByTag(file.doc.get(), L"bare2").get(), text));
  EXPECT_EQ(text, (StringMap{{L"x", L"1"}})) << "the output is replaced as a whole";

  ComRef<IXMLDOMNodeList> list = xml::ElementsByTag(file.doc.get(), L"bare2");
  EXPECT_TRUE(CDataServices::ReadListNodeAttributes(list.get(), 0, text));
  EXPECT_FALSE(CDataServices::ReadListNodeAttributes(list.get(), 1, text));
  EXPECT_FALSE(CDataServices::ReadListNodeAttributes(nullptr, 0, text));

  StringIntMap firstInts = {{L"kept", 1}};
  CDataServices::ReadFirstNodeIntAttributes(xml::ElementsByTag(file.doc.get(), L"bare").get(), firstInts);
  EXPECT_EQ(firstInts, (StringIntMap{{L"kept", 1}}));
  CDataServices::ReadFirstNodeIntAttributes(xml::ElementsByTag(file.doc.get(), L"bare2").get(), firstInts);
  EXPECT_EQ(firstInts, (StringIntMap{{L"x", 1}}));
}

TEST_F(XmlAccess, ParseErrorBoxCarriesCodeLinePositionAndReason) {
  zephtest::TempDir dir;
  WriteBytes(dir.Path() + L"bad.xml", "<root>\n<a>\n<b x=\"1\"\n</root>");
  BoxWatcher boxes;
  ComRef<IXMLDOMDocument2> doc;
  ASSERT_EQ(CreateDomDocument(doc), S_OK);
  ASSERT_FALSE(xml::Load(doc.get(), dir.Path() + L"bad.xml"));
  CDataServices::ShowXmlError(doc.detach());  // returns once the box is answered
  auto texts = boxes.Texts();
  ASSERT_EQ(texts.size(), 1u);
  // Wine's MSXML 3 reports every failed load as 0x80004005 at line 0.
  EXPECT_TRUE(std::regex_match(zephtest::Narrow(texts[0]),
                               std::regex("Error 0x[0-9A-F]{8} on line -?[0-9]+, position -?[0-9]+\r\nReason: .*")))
      << zephtest::Narrow(texts[0]);
}

TEST_F(XmlAccess, WrapperLoadsSelectsAndReads) {
  zephtest::TempDir dir;
  WriteBytes(dir.Path() + L"o.xml", "<x>\n  <options A=\"1\" B=\"2\"/>\n  <y><options A=\"9\" C=\"3\"/></y>\n</x>");
  BoxWatcher boxes;
  CXmlWrap wrap;
  EXPECT_FALSE(wrap.Load(dir.Path() + L"o.xml")) << "no document yet";
  ASSERT_TRUE(wrap.CreateDocument());
  EXPECT_FALSE(wrap.Load(dir.Path() + L"missing.xml"));
  EXPECT_FALSE(wrap.Load(L""));
  ASSERT_TRUE(wrap.Load(dir.Path() + L"o.xml"));
  ComRef<IXMLDOMNodeList> nodes;
  ASSERT_TRUE(wrap.SelectNodes(L"//options", nodes));
  StringMap options;
  for (long i = 0; i < xml::Length(nodes.get()); ++i) {
    ComRef<IXMLDOMNamedNodeMap> attributes;
    long count = -1;
    ASSERT_TRUE(wrap.GetAttributes(xml::Item(nodes.get(), i).get(), attributes, &count));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(wrap.ReadAttributes(attributes.get(), options));
  }
  EXPECT_EQ(options, (StringMap{{L"A", L"1"}, {L"B", L"2"}, {L"C", L"3"}}));
  EXPECT_FALSE(wrap.SelectNodes(L"//none", nodes));
  wrap.Reset();
  EXPECT_EQ(wrap.Document(), nullptr);
  EXPECT_FALSE(wrap.SelectNodes(L"//options", nodes));
  EXPECT_TRUE(boxes.Texts().empty()) << "a failed load of the wrapper shows nothing";
}

// On a thread without COM the document cannot be made: the creation answers
// its code, and the helpers and the wrapper refuse the missing document with
// an error instead of using it.
TEST_F(XmlAccess, WithoutCOMNoDocumentIsMadeAndNoneIsUsed) {
  zephtest::TempDir dir;
  WriteBytes(dir.Path() + L"doc.xml", "<root/>");
  HRESULT created = S_OK;
  bool hadDocument = true;
  std::vector<HRESULT> refused;
  std::thread([&] {
    ComRef<IXMLDOMDocument2> doc;
    created = CreateDomDocument(doc);
    hadDocument = static_cast<bool>(doc);
    const std::function<void()> uses[] = {
        [&] { xml::Load(doc.get(), dir.Path() + L"doc.xml"); },
        [&] { xml::Save(doc.get(), dir.Path() + L"saved.xml"); },
        [&] { xml::PreserveWhiteSpace(doc.get(), true); },
        [&] { xml::CreateElement(doc.get(), L"x"); },
        [&] { SaveReplacing(doc.get(), dir.Path() + L"doc.xml"); },
    };
    for (const auto& use : uses) {
      try {
        use();
        refused.push_back(S_OK);
      } catch (const ComError& e) {
        refused.push_back(e.Code());
      }
    }
    CDataServices::ShowXmlError(doc.get());  // nothing to show
  }).join();
  EXPECT_EQ(created, CO_E_NOTINITIALIZED);
  EXPECT_FALSE(hadDocument);
  EXPECT_EQ(refused, std::vector<HRESULT>(5, E_POINTER));
  EXPECT_EQ(ReadBytes(dir.Path() + L"doc.xml"), "<root/>");
  EXPECT_EQ(GetFileAttributesW((dir.Path() + L"saved.xml").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(XmlAccess, FindFilesTakesFilesOrFolders) {
  zephtest::TempDir dir;
  WriteBytes(dir.Path() + L"a.xml", "x");
  WriteBytes(dir.Path() + L"b.txt", "x");
  CreateDirectoryW((dir.Path() + L"c.xml").c_str(), nullptr);
  StringMap files, folders, all;
  EXPECT_TRUE(CDataServices::FindFiles(dir.Path(), L"*.xml", true, false, files));
  EXPECT_EQ(files, (StringMap{{L"a.xml", dir.Path() + L"a.xml"}}));
  EXPECT_TRUE(CDataServices::FindFiles(dir.Path(), L"*", false, true, folders));
  EXPECT_EQ(folders.count(L"c.xml"), 1u);
  EXPECT_EQ(folders.count(L"."), 1u);
  EXPECT_EQ(folders.count(L"a.xml"), 0u);
  EXPECT_TRUE(CDataServices::FindFiles(dir.Path() + L"missing\\", L"*.xml", true, true, all));
  EXPECT_TRUE(all.empty());
}
