// XML document classes of ornutb.dll: a small parser and writer for the
// product's own XML files. Callers hold the tree, walk and change it, derive
// their own documents from COXParser and write them back.
//
// Reading: UTF-8 with or without a byte-order mark, UTF-16 (either byte
// order) with one, and windows-1252 where a file without a mark declares it;
// the five predefined entities and character references. Comments,
// processing instructions and a DOCTYPE without internal subset are skipped;
// text that is only white space is dropped. Anything malformed fails the
// whole parse and leaves the document as it was.
//
// Writing has one form, so the same tree always gives the same bytes:
//   <?xml version="1.0" encoding="UTF-8"?>CRLF, no byte-order mark; a
//   document whose root holds processing instructions before its element
//   writes them in their place instead, each on a line of its own, and an
//   XML declaration among them (target "xml", first) chooses the encoding:
//   "UTF-8" or "windows-1252", whose missing characters are written as
//   character references (a name that needs one cannot be written);
//   each element on a line of its own, indented two blanks per level;
//   an element without children as <Name a="v"/>;
//   an element holding text writes its whole content inline, unchanged;
//   attributes in their order, values in double quotes with & < > " and
//   tab, LF and CR written as references; CRLF after every line.
// The file is written beside the target and replaces it only when complete.
// No COM is used anywhere (documents are written from static destructors).
#pragma once

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#ifdef ORNUTB_BUILD
#define ORNUTB_API __declspec(dllexport)
#else
#define ORNUTB_API __declspec(dllimport)
#endif

class COXParserElement;

class ORNUTB_API COXParserObject {
 public:
  enum { ELEMENT = 3, PROCESSING_INSTRUCTION = 4, PLAIN_TEXT = 5 };

  // A text object is made with type PLAIN_TEXT, a processing instruction
  // with PROCESSING_INSTRUCTION and its text between "<?" and "?>" (target
  // first: L"xml version=\"1.0\" encoding=\"windows-1252\""); elements are
  // made by their own class.
  explicit COXParserObject(int type = PLAIN_TEXT, const wchar_t* text = nullptr);
  virtual ~COXParserObject();
  COXParserObject(const COXParserObject&) = delete;
  COXParserObject& operator=(const COXParserObject&) = delete;

  int GetType() const { return type_; }
  COXParserElement* GetParent() const { return parent_; }
  const wchar_t* GetText() const { return text_.c_str(); }
  void SetText(const wchar_t* text) { text_ = text ? text : L""; }

 protected:
  friend class COXParserElement;
  int type_;
  COXParserElement* parent_ = nullptr;
  std::wstring text_;  // the text of a text object, the name of an element
};

class ORNUTB_API COXAttribute {
 public:
  COXAttribute(const wchar_t* name, const wchar_t* value);
  COXAttribute(const COXAttribute&) = delete;
  COXAttribute& operator=(const COXAttribute&) = delete;

  const wchar_t* GetName() const { return name_.c_str(); }
  const wchar_t* GetStringValue() const { return value_.c_str(); }
  // The value as a decimal number: its leading digits after blanks and a
  // sign, 0 when there are none.
  int GetIntValue() const { return static_cast<int>(wcstol(value_.c_str(), nullptr, 10)); }
  void SetValue(const wchar_t* value) { value_ = value ? value : L""; }

 private:
  std::wstring name_;
  std::wstring value_;
};

typedef std::vector<COXParserElement*> COXParserElementList;

class ORNUTB_API COXParserElement : public COXParserObject {
 public:
  explicit COXParserElement(const wchar_t* name = nullptr);
  ~COXParserElement() override;

  const wchar_t* GetName() const { return text_.c_str(); }
  void SetName(const wchar_t* name) { text_ = name ? name : L""; }

  // Children (elements and text objects) in document order.
  int NumObjects() const { return static_cast<int>(objects_.size()); }
  COXParserObject* Object(int index) const;
  // Takes ownership; answers false (and takes nothing) for null, an object
  // that already has a parent, and this element or one above it.
  bool AddObject(COXParserObject* object);
  // A new child element appended after the others; null for an empty name.
  COXParserElement* AddElement(const wchar_t* name);
  // The same placed before child index (after the last for an index past
  // the end or negative).
  COXParserElement* InsertElement(int index, const wchar_t* name);
  // AddObject at a place, as InsertElement places.
  bool InsertObject(int index, COXParserObject* object);
  // Deletes the child at that index; false for an index outside.
  bool RemoveObject(int index);
  void ClearObjects();

  // The first child element of that name; with deep, the first in document
  // order among all descendants. Null when there is none.
  COXParserElement* FindElement(const wchar_t* name, BOOL deep = TRUE) const;
  // Empties the list, then fills it with the matching elements in document
  // order; answers their number.
  int FindElements(const wchar_t* name, BOOL deep, COXParserElementList& list) const;

  // Attributes in their order. Names are compared exactly, as XML does.
  int NumAttributes() const { return static_cast<int>(attributes_.size()); }
  COXAttribute* Attribute(int index) const;
  COXAttribute* FindAttribute(const wchar_t* name) const;
  // Appends an attribute; an existing one of that name only takes the new
  // value (an element cannot hold a name twice). Null for an empty name.
  COXAttribute* AddAttribute(const wchar_t* name, const wchar_t* value);
  bool DelAttribute(const wchar_t* name);

 private:
  void Collect(const wchar_t* name, bool deep, COXParserElementList& list, bool firstOnly) const;

  std::vector<COXParserObject*> objects_;
  std::vector<COXAttribute*> attributes_;
};

class ORNUTB_API COXParser {
 public:
  COXParser();
  virtual ~COXParser();
  COXParser(const COXParser&) = delete;
  COXParser& operator=(const COXParser&) = delete;

  // Reads the file into the document, replacing what it held. False, with
  // the document unchanged, when the file cannot be read or is malformed.
  virtual BOOL ParseFile(const wchar_t* path);
  // The same over text already decoded (for callers with their own reading
  // rules); the characters must all be ones XML allows.
  BOOL ParseText(const wchar_t* text, size_t length);
  // Writes the document; false, with the target unchanged, when the root
  // does not hold exactly one element after its processing instructions, a
  // declaration is not first or names another encoding, a name, text or
  // instruction cannot be written, or the file cannot be written.
  virtual BOOL WriteFile(const wchar_t* path);
  // The text WriteFile writes, before encoding: `indent` blanks per level,
  // the declaration line only when asked. False as WriteFile for a tree it
  // cannot write; `out` is then unchanged.
  BOOL FormatText(std::wstring& out, int indent, BOOL declaration) const;
  virtual void Clear();

  // The document root: an unnamed element whose child is the top element.
  COXParserElement* Root() const { return root_; }

  // Appends an object to an element of this document (the root for null).
  bool AddObjectToElement(COXParserObject* object, COXParserElement* parent = nullptr);

 private:
  COXParserElement* root_;
};
