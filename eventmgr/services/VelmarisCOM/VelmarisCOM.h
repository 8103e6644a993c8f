#pragma once
// VelmarisCOM.dll: the process-wide directory of the automation servers that
// are registered for media and viewer applications. Servers are learnt from
// their component category and two registry keys under their class id; the
// directory proves once per class that it is one of ours, then hands out new
// objects for an application's executable name and an index of the media
// interface table (MediaInterfaces.h).
//
// Callers import only functions from the library, never data.
#include <windows.h>

#include "StdStr.h"

#ifdef VELMARISCOM_BUILD
#define VELMARISCOM_API __declspec(dllexport)
#else
#define VELMARISCOM_API __declspec(dllimport)
#endif

namespace VelmarisCOMDir {

// One registered class.
struct CServer {
  GUID classId;
  bool authorized;  // the peer check passed (kept for the instance's life)
};

// One application of one class, in the list of one interface.
struct CInterface {
  CStdStr<wchar_t> application;  // upper case; empty once the server was refused here
  CServer* server;
};

// Position in an application list; opaque, null at the end.
struct CPositionTag;
using POSITION = CPositionTag*;

class VELMARISCOM_API CVelmarisCOM {
 public:
  // Joins the calling thread to a COM apartment and counts a reference; the
  // first call creates the directory and starts its loader thread, which
  // fills it about half a second later. Pair every call with Destroy.
  static CVelmarisCOM* Construct();
  // Takes the reference off and leaves the apartment joined by Construct;
  // the last one deletes the directory (after its loader has ended).
  static void Destroy();

  CVelmarisCOM();
  virtual ~CVelmarisCOM();
  CVelmarisCOM(const CVelmarisCOM&) = delete;
  CVelmarisCOM& operator=(const CVelmarisCOM&) = delete;

  // A new object of the first server registered for the executable (the
  // bare file name, any case) and the interface index, checked once per
  // class. E_FAIL when none is registered, the index is outside 0..10 or
  // the server is refused; otherwise the creation's answer. Without `out`:
  // S_OK when an entry exists (no check, no object).
  HRESULT GetCOMInterface(CStdStr<wchar_t> application, int index, void** out);
  HRESULT COMInterfacePresent(CStdStr<wchar_t> application, int index);
  // Whether the loader has filled the directory (it knows no server before).
  bool IsLoaded();

  // The applications registered for an interface, in registration order
  // (nothing before loading is complete or for an index outside 0..10).
  POSITION GetHeadPosition(int index);
  // The entry at `position` (which must be one), moving it to the next.
  CInterface& GetNext(int index, POSITION& position);

  // Fills the directory from the category and the registry, once per
  // instance (a later call changes nothing); the loader thread runs it.
  HRESULT LoadTypeLibraries();

 private:
  struct Directory;
  struct Loader;

  bool GetLibraryData(const wchar_t* classIdText, Directory& into);
  bool IsAuthorized(const GUID& classId);
  static void FormatGuid(const GUID& id, CStdStr<wchar_t>& text);
  static DWORD WINAPI LoaderThread(void* instance);

  static CVelmarisCOM* m_pInstance;
  static LONG m_refCount;

  Directory* m_directory;  // published whole when loading is complete
  Loader* m_loader;
};

}  // namespace VelmarisCOMDir
