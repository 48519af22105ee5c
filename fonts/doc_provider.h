// What the font library provides to the document model: the layout of texts, the texts held by
// shapes and paths, where font files are (document/doc_text_services.h,
// document/doc_font_file_services.h), and the drawing and layout of the text and symbol kinds.
#pragma once

// Installs the document model's text and font-file services and registers the text and symbol
// kinds (the font library's start-up step; font_installDocUiServices adds the dialogs after it).
void font_installDocServices();
