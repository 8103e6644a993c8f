// The parameter store every action and device object stands on: named text
// values, kept in name order (plain code-unit order, case included), with
// hidden names that enumeration skips and an accept-any flag that lets a
// configuration add names the object did not declare.
#pragma once

#include <map>
#include <vector>

#include "ActionInterfaces.h"

namespace orn {

class CXMLSaved : public virtual IXMLSaved {
 public:
  using Text = CStdStr<wchar_t>;

  // The typed setters reach SetParamInt, SetParam and DefineParam through
  // the object's own table, so a class that replaces those changes them.
  int SetParamLong(const Text& name, LONG value) override;
  int SetParamText(const Text& name, const wchar_t* value) override;
  int SetParamBool(const Text& name, bool value) override;
  int SetParamUInt(const Text& name, DWORD value) override;
  int SetParamInt(const Text& name, int value) override;
  int SetParam(const Text& name, const Text& value) override;
  int GetParamInt(const Text& name, int& out) override;
  int GetParamInt(const Text& name, LONG& out) override;
  int GetParamBool(const Text& name, bool& out) override;
  int GetParamInt(const Text& name, DWORD& out) override;
  int GetParam(const Text& name, Text& out) override;
  int DefineParamInt(const Text& name, int value) override;
  int DefineParamBool(const Text& name, bool value) override;
  int DefineParamInt(const Text& name, DWORD value) override;
  int DefineParamText(const Text& name, const wchar_t* value) override;
  int DefineParam(const Text& name, const Text& value) override;
  int GetNextParam(Text& name, Text& value, int& position) override;
  int OnParamsLoaded() override;
  int OnParamsSaving() override;
  int HideParam(const Text& name) override;

  bool AcceptsAnyParam() const { return m_acceptAny; }

 protected:
  CXMLSaved() = default;
  virtual ~CXMLSaved() = default;

 private:
  int StoreParam(const Text& name, const Text& value);
  bool IsHidden(const Text& name) const;

  std::map<Text, Text> m_params;
  std::vector<Text> m_hidden;
  bool m_acceptAny = false;
};

// Joins the parameter store with the type CreateMacro returns.
class CMacro : public CXMLSaved, public virtual IMacro {
 protected:
  CMacro() = default;
  ~CMacro() override = default;
};

}  // namespace orn
