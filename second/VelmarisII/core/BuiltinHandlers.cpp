#include "BuiltinHandlers.h"

#include "KeyStrokes.h"

namespace velmarisii {

int CKeystrokeHandler::Execute(ActionContext* context) {
  if (!context || context->pressState != 1) return 0;
  std::wstring keys;
  GetParamString(context->parameters, L"KeyName", keys);
  datalib::SendKeys(keys.c_str());
  return 1;
}

}  // namespace velmarisii
