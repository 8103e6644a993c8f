// The library's customisation parser, which every dialog and text look-up
// of the library goes through.
#include "ActionHubModule.h"

namespace orn {

ornxml::CXMLParser* GetXMLParser() {
  static ornxml::CXMLParser parser;
  return &parser;
}

}  // namespace orn
