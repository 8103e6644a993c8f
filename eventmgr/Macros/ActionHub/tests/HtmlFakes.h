// Document objects of the browser control made in the test process: one
// kind of node serves as element, current style, script window, screen and
// document, each answering only what its fields say. References are
// counted across all nodes.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FakeNode {
  /* Element */
  const wchar_t* tag;
  long clientWidth, clientHeight, scrollWidth, scrollHeight;
  long scrollLeft, scrollTop;
  const wchar_t* overflow; /* null: no value */
  int hasStyle;
  int textContainer;
  int engineClamps; /* positions kept within extent − client, as an engine does */
  const wchar_t* bodyScroll; /* the body's scroll attribute */
  struct FakeNode* parent;
  struct FakeNode* contentWindow; /* frames */
  /* Script window */
  struct FakeNode* document;
  long screenLeft, screenTop;
  long deviceDpi, logicalDpi;
  long scrolledX, scrolledY;
  /* Document */
  struct FakeNode* script;
  struct FakeNode* body;
  struct FakeNode* hit;
  long hitX, hitY;
  /* Script window of another domain: refuses its document; the browser
     service's browser answers with this document instead. */
  struct FakeNode* browserDocument;
} FakeNode;

/* Interface pointers of a node (one reference taken). */
void* FakeElement(FakeNode* node);
void* FakeDocument(FakeNode* node);
/* References handed out and not yet released. */
long FakeLiveReferences(void);

#ifdef __cplusplus
}
#endif
