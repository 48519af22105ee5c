// What the document model asks of the layers above it and of the modules that own an object kind.
// The services come in small records by concern, each declared in its own header, versioned and
// installed as core's services are (core/core_services.h), and filled by the library that
// provides them from its own start-up step; the owner of an object kind registers the kind's
// record. Each entry says what the document model does while it is not installed; that case also
// leaves a trace line (document/doc_calls.h).
#pragma once

#include "document/doc_bar_services.h"
#include "document/doc_cache_services.h"
#include "document/doc_colour_services.h"
#include "document/doc_dialog_services.h"
#include "document/doc_font_file_services.h"
#include "document/doc_host_services.h"
#include "document/doc_job_services.h"
#include "document/doc_node_edit_services.h"
#include "document/doc_outline_services.h"
#include "document/doc_picture_services.h"
#include "document/doc_plot_preview_services.h"
#include "document/doc_plug_data_services.h"
#include "document/doc_preview_services.h"
#include "document/doc_question_services.h"
#include "document/doc_screen_services.h"
#include "document/doc_service_types.h"
#include "document/doc_shape_services.h"
#include "document/doc_text_edit_services.h"
#include "document/doc_text_services.h"
#include "document/doc_transform_services.h"
#include "document/doc_view_services.h"
#include "document/doc_window_services.h"

constexpr int32_t OBJ_KIND_SERVICES_VERSION = 1;

// What the owner of an object kind does for the objects of its kind.
struct ObjectKindServices {
    int32_t version = OBJ_KIND_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(ObjectKindServices));

    // Fills what the owner keeps for a new object beyond the common defaults (the directory last
    // used, a plug-in object's values). Without: nothing more.
    void (*setDefaults)(Document* doc, DocObject* obj);
    // Recomputes rawBounds (text layout, bitmap box, placing by the plug-in): non-zero when it did.
    // Without: a plug-in object gets the box of its position and size, other kinds keep theirs.
    int (*rebuild)(DocObject* obj);
    // Streams the object's outline through the document's drawing slots. Without: not drawn.
    void (*draw)(Document* doc, DocObject* obj, int16_t force);
    // The kind's property dialog on the object, which is the selection head meanwhile: non-zero
    // when confirmed. Without: 0.
    int (*edit)(Document* doc, DocObject* obj);
    // After a document was read: non-zero when what the object needs is there (its image, its
    // placed document, its owner). Without: it passes.
    int (*check)(Document* doc, DocObject* obj);
    // A copy takes its share of what the original refers to. Without: nothing.
    void (*attachCopy)(Document* doc, DocObject* copy);
    // Before the object is freed, the owner lets go of it. Without: nothing.
    void (*release)(Document* doc, DocObject* obj);
    // Dissolves the object with undo: non-zero when done. Without: nothing happens.
    int (*dissolve)(Document* doc, DocObject* obj);
};

// Registers the record of an object kind (OBJ_KIND_*), replacing the one before; null takes it
// away. 0; SERVICES_ERR_LAYOUT for a record of another version or size or an unknown kind, which
// changes nothing.
int doc_registerObjectKind(int32_t kind, const ObjectKindServices* services);
// The registered record of a kind; an unknown kind, or one not registered, has every entry null.
const ObjectKindServices& doc_objectKind(int32_t kind);

// Every record and every kind's record at once: what tests keep aside and put back.
struct DocServicesSnapshot {
    DocJobServices job;
    DocPlotPreviewServices plotPreview;
    DocTextServices text;
    DocFontFileServices fontFiles;
    DocTextEditServices textEdit;
    DocNodeEditServices nodeEdit;
    DocTransformServices transform;
    DocShapeServices shapes;
    DocColourServices colour;
    DocPictureServices picture;
    DocWindowServices window;
    DocPreviewServices preview;
    DocQuestionServices question;
    DocDialogServices dialog;
    DocCacheServices cache;
    DocScreenServices screen;
    DocOutlineServices outline;
    DocViewServices view;
    DocBarServices bars;
    DocPlugDataServices plugData;
    DocHostServices host;
    ObjectKindServices kinds[OBJ_KIND_COUNT];
};
DocServicesSnapshot doc_servicesSnapshot();
// Installs every record of the snapshot and registers its kinds; null takes everything away.
// 0; SERVICES_ERR_LAYOUT when a record was refused (the others are installed).
int doc_installSnapshot(const DocServicesSnapshot* snapshot);
