// The plot document: the job's own copy of the document record. The job binds its writers into
// the copy's drawing slots and marks its modes there, so the user's document stays as it was.
#pragma once

struct Document;

// A copy of source's record made field by field, as an output copy (mode DOC_MODE_OUTPUT_COPY).
// It shares the source's objects, selection and sign frame, which stay the source's; it has no
// window, undo state, item bar, screen cache or editor hooks and is in no document list. Null
// when source is null or memory runs out.
Document* plot_copyDocument(const Document* source);
// Frees the record made by plot_copyDocument, and nothing it shares.
void plot_freeDocument(Document* copy);
