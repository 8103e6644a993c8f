/*
 * Copies a profile entry in two steps, the base profile and then the entry's own members. The copy
 * constructor and the assignment each list those members, so a new one must be added to both.
 */
#include "ProfileEntryXml.h"

namespace gearconsole {

CProfileEntryXml::CProfileEntryXml() : colourText(L"\u00FF") {}

CProfileEntryXml::CProfileEntryXml(const CProfileEntryXml& other)
    : datalib::CProfileXml(other),
      modified(other.modified),
      colourText(other.colourText),
      storedName(other.storedName) {}

CProfileEntryXml& CProfileEntryXml::operator=(const CProfileEntryXml& other) {
  if (this == &other) return *this;
  CopyFrom(other);
  modified = other.modified;
  colourText = other.colourText;
  storedName = other.storedName;
  return *this;
}

CProfileEntryXml::~CProfileEntryXml() = default;

}  // namespace gearconsole
