#include "XmlCursor.h"

#include <windows.h>

#include <vector>

#include "FileSave.h"
#include "OXParser.h"

namespace {

int IndexIn(const COXParserElement* parent, const COXParserObject* object) {
  for (int i = 0; parent && i < parent->NumObjects(); ++i) {
    if (parent->Object(i) == object) return i;
  }
  return -1;
}

COXParserElement* AsElement(COXParserObject* object) {
  return object && object->GetType() == COXParserObject::ELEMENT ? static_cast<COXParserElement*>(object) : nullptr;
}

void CopyInto(const COXParserElement& from, COXParserElement& to) {
  for (int i = 0; i < from.NumAttributes(); ++i) {
    to.AddAttribute(from.Attribute(i)->GetName(), from.Attribute(i)->GetStringValue());
  }
  for (int i = 0; i < from.NumObjects(); ++i) {
    const COXParserObject* o = from.Object(i);
    if (o->GetType() == COXParserObject::ELEMENT) {
      const auto& e = static_cast<const COXParserElement&>(*o);
      CopyInto(e, *to.AddElement(e.GetName()));
    } else {
      to.AddObject(new COXParserObject(COXParserObject::PLAIN_TEXT, o->GetText()));
    }
  }
}

// The child indexes from the document root down to an element.
std::vector<int> PathOf(const COXParserElement* root, const COXParserElement* e) {
  std::vector<int> path;
  while (e && e != root) {
    path.insert(path.begin(), IndexIn(e->GetParent(), e));
    e = e->GetParent();
  }
  return path;
}

COXParserElement* FollowPath(COXParserElement* root, const std::vector<int>& path) {
  COXParserElement* e = root;
  for (int i : path) e = AsElement(e->Object(i));
  return e;
}

// UTF-8 to UTF-16, each byte that starts no valid sequence read as "?".
std::wstring DecodeLenient(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size(), i = 0;
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) i = 3;
  std::string clean;
  clean.reserve(n);
  while (i < n) {
    unsigned c = p[i];
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    bool valid = len > 0 && i + len <= n;
    if (valid) {
      c &= len == 1 ? 0x7F : (0xFF >> (len + 1));
      for (size_t k = 1; k < len && valid; ++k) {
        valid = (p[i + k] & 0xC0) == 0x80;
        c = (c << 6) | (p[i + k] & 0x3F);
      }
      valid = valid && c >= kMin[len] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    }
    if (valid) {
      clean.append(bytes, i, len);
      i += len;
    } else {
      clean += '?';
      ++i;
    }
  }
  std::wstring out;
  if (clean.empty()) return out;
  int count = MultiByteToWideChar(CP_UTF8, 0, clean.data(), static_cast<int>(clean.size()), nullptr, 0);
  out.resize(static_cast<size_t>(count));
  MultiByteToWideChar(CP_UTF8, 0, clean.data(), static_cast<int>(clean.size()), out.data(), count);
  return out;
}

}  // namespace

CXmlCursor::CXmlCursor() : doc_(std::make_unique<COXParser>()), parent_(doc_->Root()) {}

CXmlCursor::~CXmlCursor() = default;

CXmlCursor::CXmlCursor(const CXmlCursor& other) : CXmlCursor() { *this = other; }

CXmlCursor& CXmlCursor::operator=(const CXmlCursor& other) {
  if (this == &other) return *this;
  auto fresh = std::make_unique<COXParser>();
  CopyInto(*other.doc_->Root(), *fresh->Root());
  COXParserElement* root = fresh->Root();
  COXParserElement* otherRoot = other.doc_->Root();
  parent_ = FollowPath(root, PathOf(otherRoot, other.parent_));
  main_ = other.main_ ? FollowPath(root, PathOf(otherRoot, other.main_)) : nullptr;
  child_ = other.child_ ? FollowPath(root, PathOf(otherRoot, other.child_)) : nullptr;
  doc_ = std::move(fresh);
  return *this;
}

bool CXmlCursor::Load(const std::wstring& path) {
  doc_->Clear();
  ResetPos();
  std::string bytes;
  if (!filesave::ReadWhole(path, bytes)) return false;
  std::wstring text = DecodeLenient(bytes);
  if (!doc_->ParseText(text.c_str(), text.size())) return false;
  ResetPos();  // the parse made a new root
  return true;
}

bool CXmlCursor::Save(const std::wstring& path) const {
  std::wstring text;
  if (!doc_->FormatText(text, 0, FALSE)) return false;
  std::string bytes;
  if (!text.empty()) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    bytes.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
  }
  // Replaced whole: a save cut short or refused leaves the old file as it
  // was, and a reader sees the old document or the new one.
  return filesave::SaveWhole(path, bytes.data(), bytes.size(), L"xcs");
}

void CXmlCursor::ResetPos() {
  parent_ = doc_->Root();
  main_ = nullptr;
  child_ = nullptr;
}

bool CXmlCursor::FindChildElem(const std::wstring& name) {
  if (!EnsureCurrent()) return false;
  for (int i = child_ ? IndexIn(main_, child_) + 1 : 0; i < main_->NumObjects(); ++i) {
    COXParserElement* e = AsElement(main_->Object(i));
    if (e && (name.empty() || name == e->GetName())) {
      child_ = e;
      return true;
    }
  }
  return false;
}

bool CXmlCursor::IntoElem() {
  if (!child_) return false;
  parent_ = main_;
  main_ = child_;
  child_ = nullptr;
  return true;
}

bool CXmlCursor::OutOfElem() {
  if (parent_ == doc_->Root()) return false;
  child_ = main_;
  main_ = parent_;
  parent_ = parent_->GetParent();
  return true;
}

std::wstring CXmlCursor::GetTagName() const { return main_ ? main_->GetName() : L""; }

std::wstring CXmlCursor::GetAttrib(const std::wstring& name) const {
  const COXAttribute* a = main_ ? main_->FindAttribute(name.c_str()) : nullptr;
  return a ? a->GetStringValue() : L"";
}

std::wstring CXmlCursor::GetAttribName(int index) const {
  const COXAttribute* a = main_ ? main_->Attribute(index) : nullptr;
  return a ? a->GetName() : L"";
}

bool CXmlCursor::SetAttrib(const std::wstring& name, const std::wstring& value) {
  return main_ && main_->AddAttribute(name.c_str(), value.c_str()) != nullptr;
}

bool CXmlCursor::PlaceElement(COXParserElement* into, COXParserElement* anchor, bool before, const std::wstring& name,
                              COXParserElement** placed) {
  if (!into || name.empty()) return false;
  int index = anchor ? IndexIn(into, anchor) + (before ? 0 : 1) : (before ? 0 : -1);
  COXParserElement* e = into->InsertElement(index < into->NumObjects() ? index : -1, name.c_str());
  if (!e) return false;
  *placed = e;
  return true;
}

bool CXmlCursor::AddElem(const std::wstring& name) {
  if (parent_ == doc_->Root()) {
    for (int i = 0; i < parent_->NumObjects(); ++i) {
      if (AsElement(parent_->Object(i))) return false;  // one root element only
    }
  }
  if (!PlaceElement(parent_, main_, false, name, &main_)) return false;
  child_ = nullptr;
  return true;
}

bool CXmlCursor::EnsureCurrent() {
  for (int i = 0; i < parent_->NumObjects() && !main_; ++i) {
    main_ = AsElement(parent_->Object(i));
    child_ = nullptr;
  }
  return main_ != nullptr;
}

bool CXmlCursor::AddChildElem(const std::wstring& name) {
  return EnsureCurrent() && PlaceElement(main_, child_, false, name, &child_);
}

bool CXmlCursor::InsertChildElem(const std::wstring& name) {
  return EnsureCurrent() && PlaceElement(main_, child_, true, name, &child_);
}

bool CXmlCursor::RemoveElem() {
  if (!main_) return false;
  int index = IndexIn(parent_, main_);
  COXParserElement* before = nullptr;
  for (int i = index - 1; i >= 0 && !before; --i) before = AsElement(parent_->Object(i));
  parent_->RemoveObject(index);
  main_ = before;
  child_ = nullptr;
  return true;
}
