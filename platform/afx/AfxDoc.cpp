#include "AfxDoc.h"

IMPLEMENT_DYNAMIC(CDocument, CObject)
IMPLEMENT_DYNAMIC(CDocTemplate, CObject)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CDocument::~CDocument() = default;

BOOL CDocument::OnNewDocument() {
  m_bModified = FALSE;
  return TRUE;
}

CDocTemplate::CDocTemplate(UINT resourceId, CRuntimeClass* documentClass, CRuntimeClass* frameClass,
                           CRuntimeClass* viewClass)
    : m_nIDResource(resourceId), m_pDocClass(documentClass), m_pFrameClass(frameClass), m_pViewClass(viewClass) {}

CDocTemplate::~CDocTemplate() = default;

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument*) {
  auto* frame = m_pFrameClass ? dynamic_cast<CFrameWnd*>(m_pFrameClass->CreateObject()) : nullptr;
  if (!frame) return nullptr;
  CCreateContext context;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pCurrentFrame = frame;
  // A frame whose window is not made is deleted here; one that is made
  // deletes itself when its window goes.
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
    if (!frame->GetSafeHwnd()) delete frame;
    return nullptr;
  }
  return frame;
}

CSingleDocTemplate::~CSingleDocTemplate() = default;

CDocument* CSingleDocTemplate::OpenDocumentFile(const wchar_t* path) {
  if (path || m_pOnlyDoc) return nullptr;
  std::unique_ptr<CDocument> document(m_pDocClass ? dynamic_cast<CDocument*>(m_pDocClass->CreateObject()) : nullptr);
  if (!document) return nullptr;
  CFrameWnd* frame = CreateNewFrame(document.get());
  if (!frame) return nullptr;
  if (!document->OnNewDocument()) {
    frame->DestroyWindow();
    return nullptr;
  }
  if (CWinThread* thread = AfxGetThread(); thread && !thread->m_pMainWnd) thread->m_pMainWnd = frame;
  frame->InitialUpdateFrame();
  m_pOnlyDoc = std::move(document);
  return m_pOnlyDoc.get();
}

CDocManager::~CDocManager() = default;

void CDocManager::AddDocTemplate(CDocTemplate* docTemplate) {
  if (docTemplate) m_templates.emplace_back(docTemplate);
}

BOOL CDocManager::OnFileNew() {
  return !m_templates.empty() && m_templates.front()->OpenDocumentFile(nullptr) != nullptr;
}
