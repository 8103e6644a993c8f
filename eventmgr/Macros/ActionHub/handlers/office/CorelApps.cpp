#include "CorelApps.h"

namespace orn {

bool CorelWPApp::New(const CStdStr<wchar_t>&) {
  return Script([](IWPPerfectScript& s) { s.FileNew(); }, true, L"New");
}
bool CorelWPApp::Save(const CStdStr<wchar_t>&) { return Keys(L"Save"); }
bool CorelWPApp::Undo(int) {
  return Script([](IWPPerfectScript& s) { s.Undo(1); }, true, L"Undo");
}
bool CorelWPApp::Redo(int) {
  return Script([](IWPPerfectScript& s) { s.Redo(1); }, true, L"Redo");
}
bool CorelWPApp::Print() {
  return Script([](IWPPerfectScript& s) { s.OldPrintDlg(); }, true, L"Print");
}

bool CorelQPApp::New(const CStdStr<wchar_t>&) {
  return Script([](IQPPerfectScript& s) { s.FileNew(L""); }, true, L"New");
}
bool CorelQPApp::Save(const CStdStr<wchar_t>&) {
  return Script([](IQPPerfectScript& s) { s.FileSave(0); }, true, L"Save");
}
bool CorelQPApp::Undo(int) { return Keys(L"Undo"); }
bool CorelQPApp::Redo(int) { return Keys(L"Redo"); }
bool CorelQPApp::Print() { return Keys(L"Print"); }

bool CorelPRApp::New(const CStdStr<wchar_t>&) {
  return Script([](IPRPerfectScript& s) { s.FileNewDlg(); }, false, L"New");
}
bool CorelPRApp::Save(const CStdStr<wchar_t>&) {
  return Script([](IPRPerfectScript& s) { s.FileSave(); }, false, L"Save");
}
bool CorelPRApp::Undo(int) {
  return Script([](IPRPerfectScript& s) { s.Undo(); }, false, L"Undo");
}
bool CorelPRApp::Redo(int) {
  return Script([](IPRPerfectScript& s) { s.Redo(); }, false, L"Redo");
}
bool CorelPRApp::Print() {
  return Script([](IPRPerfectScript& s) { s.PrintDialog(); }, false, L"Print");
}

}  // namespace orn
