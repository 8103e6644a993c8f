// The cursor document over files: what it reads, the exact bytes it writes,
// and the walking and editing operations on a small tree.
#include <gtest/gtest.h>

#include <string>

#include "FileHolder.h"
#include "TestSupport.h"
#include "XmlCursor.h"

using zephtest::ReadFileBytes;
using zephtest::TempDir;
using zephtest::WriteFileBytes;

namespace {

TEST(XmlCursor, WritesOneElementPerLineWithoutDeclaration) {
  TempDir dir;
  CXmlCursor doc;
  ASSERT_TRUE(doc.AddElem(L"macros"));
  ASSERT_FALSE(doc.AddElem(L"second"));  // one root element only
  ASSERT_TRUE(doc.AddChildElem(L"macro"));
  ASSERT_TRUE(doc.IntoElem());
  doc.SetAttrib(L"name", L"a<b & \"c\" \xE9");
  doc.SetAttrib(L"guid", L"{X}");
  doc.SetAttrib(L"name", L"N");  // replaced in place
  ASSERT_TRUE(doc.AddChildElem(L"event"));
  ASSERT_TRUE(doc.IntoElem());
  doc.SetAttrib(L"type", L"a<b & \"c\" \xE9");
  ASSERT_TRUE(doc.OutOfElem());
  ASSERT_TRUE(doc.OutOfElem());
  ASSERT_TRUE(doc.Save(dir.Path() + L"out.xml"));
  EXPECT_EQ(ReadFileBytes(dir.Path() + L"out.xml"),
            "<macros>\r\n<macro name=\"N\" guid=\"{X}\">\r\n"
            "<event type=\"a&lt;b &amp; &quot;c&quot; \xC3\xA9\"/>\r\n</macro>\r\n</macros>\r\n");
}

TEST(XmlCursor, ReadsAnyWhiteSpaceAndInvalidUtf8AsQuestionMarks) {
  TempDir dir;
  std::wstring path = dir.Path() + L"in.xml";
  ASSERT_TRUE(WriteFileBytes(path, "\xEF\xBB\xBF<root>\n\t <a  x = 'v\xFF\xC3' y=\"2\"/>  <b/>\n<a x=\"w\"/></root>"));
  CXmlCursor doc;
  ASSERT_TRUE(doc.Load(path));
  ASSERT_TRUE(doc.FindChildElem(L"a"));
  EXPECT_EQ(doc.GetTagName(), L"root");
  ASSERT_TRUE(doc.IntoElem());
  EXPECT_EQ(doc.GetAttrib(L"x"), L"v??");
  EXPECT_EQ(doc.GetAttribName(1), L"y");
  EXPECT_EQ(doc.GetAttribName(2), L"");
  EXPECT_EQ(doc.GetAttrib(L"missing"), L"");
  ASSERT_TRUE(doc.OutOfElem());
  ASSERT_TRUE(doc.FindChildElem(L"a"));
  ASSERT_TRUE(doc.IntoElem());
  EXPECT_EQ(doc.GetAttrib(L"x"), L"w");
  ASSERT_TRUE(doc.OutOfElem());
  EXPECT_FALSE(doc.FindChildElem(L"a"));
  doc.ResetPos();
  EXPECT_TRUE(doc.FindChildElem(L"b"));
}

TEST(XmlCursor, RefusesWhatIsNotWellFormed) {
  TempDir dir;
  for (const char* bad : {"<a><b></a>", "", "<a x=\"1\" x=\"2\"/>", "<a/><b/>", "<a>\x01</a>", "text"}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(WriteFileBytes(dir.Path() + L"bad.xml", bad));
    CXmlCursor doc;
    EXPECT_FALSE(doc.Load(dir.Path() + L"bad.xml"));
    EXPECT_FALSE(doc.FindChildElem(L""));
  }
  CXmlCursor doc;
  EXPECT_FALSE(doc.Load(dir.Path() + L"missing.xml"));
}

TEST(XmlCursor, InsertsRemovesAndCopiesWithItsPosition) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.Path() + L"in.xml", "<r><m n=\"1\"/><m n=\"2\"/><m n=\"3\"/></r>"));
  CXmlCursor doc;
  ASSERT_TRUE(doc.Load(dir.Path() + L"in.xml"));
  ASSERT_TRUE(doc.FindChildElem(L"m"));
  ASSERT_TRUE(doc.FindChildElem(L"m"));  // on "2"
  ASSERT_TRUE(doc.InsertChildElem(L"i"));  // before "2"
  ASSERT_TRUE(doc.AddChildElem(L"j"));     // after the inserted one
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.AddElem(L"k"));  // after "j"
  CXmlCursor copy(doc);
  ASSERT_TRUE(doc.RemoveElem());  // "k" goes, "j" is current
  EXPECT_EQ(doc.GetTagName(), L"j");
  ASSERT_TRUE(doc.Save(dir.Path() + L"a.xml"));
  EXPECT_EQ(ReadFileBytes(dir.Path() + L"a.xml"),
            "<r>\r\n<m n=\"1\"/>\r\n<i/>\r\n<j/>\r\n<m n=\"2\"/>\r\n<m n=\"3\"/>\r\n</r>\r\n");
  // The copy kept "k" and its place on it.
  EXPECT_EQ(copy.GetTagName(), L"k");
  ASSERT_TRUE(copy.OutOfElem());
  ASSERT_TRUE(copy.FindChildElem(L"m"));
  ASSERT_TRUE(copy.IntoElem());
  EXPECT_EQ(copy.GetAttrib(L"n"), L"2");
  copy.ResetPos();
  ASSERT_TRUE(copy.FindChildElem(L"m"));
  ASSERT_TRUE(copy.IntoElem());
  ASSERT_TRUE(copy.RemoveElem());  // the first: nothing current after
  EXPECT_EQ(copy.GetTagName(), L"");
  ASSERT_TRUE(copy.Save(dir.Path() + L"b.xml"));
  EXPECT_EQ(ReadFileBytes(dir.Path() + L"b.xml"),
            "<r>\r\n<i/>\r\n<j/>\r\n<k/>\r\n<m n=\"2\"/>\r\n<m n=\"3\"/>\r\n</r>\r\n");
}

TEST(XmlCursor, SaveFailsWithoutAFolderOrADocument) {
  TempDir dir;
  CXmlCursor doc;
  doc.AddElem(L"new");
  EXPECT_FALSE(doc.Save(dir.Path() + L"missing\\out.xml"));
  CXmlCursor empty;
  EXPECT_FALSE(empty.Save(dir.Path() + L"empty.xml"));
  EXPECT_EQ(GetFileAttributesW((dir.Path() + L"empty.xml").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Another program reads the file all through the save. A reader that does
// not let the file be replaced makes the save fail, and the file keeps its
// old content whole; one that does (as Load reads, in every program of the
// system) gets the old content or the new one whole, as the platform lets
// an open file be replaced or not. No temporary file stays either way.
TEST(XmlCursor, ASaveBesideAnotherProgramsReaderLandsWholeOrLeavesTheOldFileWhole) {
  const struct {
    const char* what;
    DWORD share;
    bool mayLand;
  } readers[] = {{"reading, writing and replacing shared", zephtest::kReaderSharingWithDelete, true},
                 {"reading and writing shared", zephtest::kReaderSharing, false},
                 {"reading shared", FILE_SHARE_READ, false}};
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.what);
    TempDir dir;
    const std::wstring path = dir.Path() + L"held.xml";
    CXmlCursor doc;
    ASSERT_TRUE(doc.AddElem(L"new"));
    ASSERT_TRUE(WriteFileBytes(path, "<old/>"));
    zephtest::FileHolder holder;
    ASSERT_TRUE(holder.Hold(path, reader.share));
    const bool saved = doc.Save(path);
    holder.Release();
    if (!reader.mayLand) EXPECT_FALSE(saved) << "written into a file another program reads";
    EXPECT_EQ(ReadFileBytes(path), saved ? "<new/>\r\n" : "<old/>");
    EXPECT_EQ(zephtest::FilesIn(dir.Path()), 1u) << "a temporary file is left";
  }
}

// Load lets a save replace the file while it reads: it opens beside a
// handle that is about to move the file away (delete access), as a save's
// move holds it.
TEST(XmlCursor, LoadReadsBesideAMoveOfTheFile) {
  TempDir dir;
  const std::wstring path = dir.Path() + L"read.xml";
  ASSERT_TRUE(WriteFileBytes(path, "<old/>"));
  HANDLE moving = CreateFileW(path.c_str(), DELETE, zephtest::kReaderSharingWithDelete, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(moving, INVALID_HANDLE_VALUE);
  CXmlCursor doc;
  EXPECT_TRUE(doc.Load(path));
  CloseHandle(moving);
  ASSERT_TRUE(doc.Save(dir.Path() + L"copy.xml"));
  EXPECT_EQ(ReadFileBytes(dir.Path() + L"copy.xml"), "<old/>\r\n");
}

}  // namespace
