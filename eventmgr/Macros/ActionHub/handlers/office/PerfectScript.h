// Drivers of the office suite's PerfectScript servers (word processor,
// spreadsheet, presentations, and the word processor's environment): an
// automation driver each, whose methods call the servers' members by their
// fixed dispatch identifiers, as methods without a result. The library
// exports their constructors, destructor, assignment, CreateDispatch and
// Quit.
#pragma once

#include "AfxDisp.h"


class IWPPerfectScript : public COleDispatchDriver {
 public:
  IWPPerfectScript();
  IWPPerfectScript(LPDISPATCH dispatch);  // NOLINT: as the generated drivers
  IWPPerfectScript(const IWPPerfectScript& other);
  ~IWPPerfectScript();
  IWPPerfectScript& operator=(const IWPPerfectScript& other);

  // "WordPerfect.PerfectScript".
  BOOL CreateDispatch(COleException* error);
  void Quit();
  void FileNew();
  void Undo(short count);
  void Redo(short count);
  void OldPrintDlg();
};

class IQPPerfectScript : public COleDispatchDriver {
 public:
  IQPPerfectScript();
  IQPPerfectScript(LPDISPATCH dispatch);  // NOLINT
  IQPPerfectScript(const IQPPerfectScript& other);
  ~IQPPerfectScript();
  IQPPerfectScript& operator=(const IQPPerfectScript& other);

  // "QuattroPro.PerfectScript.12".
  BOOL CreateDispatch(COleException* error);
  void Quit();
  void FileNew(const wchar_t* name);
  void FileSave(long options);
};

class IPRPerfectScript : public COleDispatchDriver {
 public:
  IPRPerfectScript();
  IPRPerfectScript(LPDISPATCH dispatch);  // NOLINT
  IPRPerfectScript(const IPRPerfectScript& other);
  ~IPRPerfectScript();
  IPRPerfectScript& operator=(const IPRPerfectScript& other);

  // "Presentations.PerfectScript.12".
  BOOL CreateDispatch(COleException* error);
  void FileNewDlg();
  void FileSave();
  void Undo();
  void Redo();
  void PrintDialog();
};

class IWPPerfectScriptEnv : public COleDispatchDriver {
 public:
  IWPPerfectScriptEnv();
  IWPPerfectScriptEnv(LPDISPATCH dispatch);  // NOLINT
  IWPPerfectScriptEnv(const IWPPerfectScriptEnv& other);
  ~IWPPerfectScriptEnv();
  IWPPerfectScriptEnv& operator=(const IWPPerfectScriptEnv& other);
};
