// Documents and their single-document template: a program's document
// class, frame and view made together from their run-time classes for a
// new document, as a single-document program starts.
#pragma once

#include <memory>
#include <vector>

#include "Afx.h"
#include "AfxFrame.h"

class AFXLITE_API CDocument : public CObject {
  DECLARE_DYNAMIC(CDocument)
 public:
  CDocument() = default;
  ~CDocument() override;

  // A new, empty document; TRUE (a derived class that fails answers FALSE).
  virtual BOOL OnNewDocument();
  void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
  BOOL IsModified() const { return m_bModified; }

 private:
  BOOL m_bModified = FALSE;
};

class AFXLITE_API CDocTemplate : public CObject {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  // The resource id the frames are loaded from (title, icon, menu).
  CDocTemplate(UINT resourceId, CRuntimeClass* documentClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
  ~CDocTemplate() override;

  // A new document (no file: `path` must be null) in a new frame with its
  // view; null when a part cannot be made, with the parts made undone.
  virtual CDocument* OpenDocumentFile(const wchar_t* path) = 0;

 protected:
  CFrameWnd* CreateNewFrame(CDocument* document);

  UINT m_nIDResource;
  CRuntimeClass* m_pDocClass;
  CRuntimeClass* m_pFrameClass;
  CRuntimeClass* m_pViewClass;
};

// One document at a time; its frame becomes the thread's main window when
// there is none.
class AFXLITE_API CSingleDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CSingleDocTemplate)
 public:
  using CDocTemplate::CDocTemplate;
  ~CSingleDocTemplate() override;
  CDocument* OpenDocumentFile(const wchar_t* path) override;
  CDocument* GetDocument() const { return m_pOnlyDoc.get(); }

 private:
  std::unique_ptr<CDocument> m_pOnlyDoc;
};

// The program's templates (it owns them).
class AFXLITE_API CDocManager {
 public:
  CDocManager() = default;
  ~CDocManager();
  CDocManager(const CDocManager&) = delete;
  CDocManager& operator=(const CDocManager&) = delete;

  void AddDocTemplate(CDocTemplate* docTemplate);
  // A new document of the first template; FALSE when none could be made.
  BOOL OnFileNew();

 private:
  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
};
