// CXmlCursor: a whole XML document held in memory and walked with a cursor,
// for the small programs of the older line that keep their data in XML
// files (the macro file, the editor strings, profiles and profile maps).
//
// The cursor is a position of three levels: a parent element, the current
// element below it and the current child below that. Attributes are read
// and set on the current element; children are found, added and inserted
// below it; IntoElem steps down to the current child, OutOfElem back up.
//
// Reading decodes UTF-8 (a leading byte-order mark is skipped); a byte
// sequence that is not UTF-8 reads as "?". A document that is not
// well-formed is refused. Writing gives UTF-8 without byte-order mark or
// declaration, each element on a line of its own ended by CR LF, empty
// elements in the short form and the standard escapes.
#pragma once

#include <memory>
#include <string>

class COXParser;
class COXParserElement;

class CXmlCursor {
 public:
  CXmlCursor();
  ~CXmlCursor();
  // A copy holds its own tree with the same position.
  CXmlCursor(const CXmlCursor& other);
  CXmlCursor& operator=(const CXmlCursor& other);

  // Replaces the document with the file's; false, with an empty document,
  // when the file is missing, unreadable or not well-formed.
  bool Load(const std::wstring& path);
  // Writes the whole document (created or replaced); false when there is
  // nothing to write or the file cannot be written.
  bool Save(const std::wstring& path) const;

  // Back to the start: no current element.
  void ResetPos();
  // The next child element of that name after the current child (the first
  // of any name for an empty name). Without a current element the first
  // element at this level (the document's root element at the start)
  // becomes current first.
  bool FindChildElem(const std::wstring& name);
  bool IntoElem();
  bool OutOfElem();

  // The current element's name; empty without one.
  std::wstring GetTagName() const;
  // An attribute of the current element; empty when absent.
  std::wstring GetAttrib(const std::wstring& name) const;
  // The name of the current element's n-th attribute (from 0); empty when
  // it has fewer.
  std::wstring GetAttribName(int index) const;
  // Replaced in place when present, else added after the others.
  bool SetAttrib(const std::wstring& name, const std::wstring& value);

  // A new element after the current one (the last at this level without
  // one; the document's root element in an empty document); it becomes
  // current.
  bool AddElem(const std::wstring& name);
  // A new child after the current child (the last child without one); it
  // becomes the current child. Without a current element the first element
  // at this level becomes current first, as for FindChildElem.
  bool AddChildElem(const std::wstring& name);
  // A new child before the current child (the first without one).
  bool InsertChildElem(const std::wstring& name);
  // Removes the current element with everything in it; the element before
  // it becomes current (none when it was the first).
  bool RemoveElem();

 private:
  bool EnsureCurrent();
  bool PlaceElement(COXParserElement* into, COXParserElement* anchor, bool before, const std::wstring& name,
                    COXParserElement** placed);

  std::unique_ptr<COXParser> doc_;
  COXParserElement* parent_;
  COXParserElement* main_ = nullptr;
  COXParserElement* child_ = nullptr;
};
