// What the font library's user interface provides to the document model: the text dialog and the
// in-place text editor (document/doc_text_edit_services.h), and the dialogs of texts and symbols.
#pragma once

// Installs the document model's text editing services and adds the dialogs to the text and
// symbol kinds (the start-up step of fonts/ui, after font_installDocServices).
void font_installDocUiServices();
