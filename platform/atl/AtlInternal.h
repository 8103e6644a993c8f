// The layer's own helpers, not for servers to call: the registrar behind
// CComModule::UpdateRegistryFromResource and the module the layer is in.
//
// A script is a list of root keys (HKCR, HKCU, HKLM, HKU or their long
// names), each with a block of keys:
//   [NoRemove | ForceRemove | Delete] name [= type 'value'] [{ items }]
// and, inside a key's block, named values:
//   val name = type 'value'
// Types are s (text), e (expandable text) and d (number). Names and values
// are bare words or 'quoted' ('' for a quote). %NAME% takes the replacement
// of that name (any case), %% a percent sign; a replacement is never read
// as script. On registration a ForceRemove key is deleted with its subtree
// first and a Delete key only deleted. On removal a NoRemove key stays (its
// script's subkeys and values are removed) and any other key goes with its
// subtree; what is already absent is no failure. A script that does not
// parse changes nothing.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

using RegistrarReplacements = std::vector<std::pair<std::wstring, std::wstring>>;

HRESULT RegistrarRunScript(const std::wstring& script, const RegistrarReplacements& replacements, bool doRegister);

// The module the layer is linked into.
HINSTANCE AtlThisModule();
