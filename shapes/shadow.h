// Shadows of objects: a new contour object beside the object, either the area the object sweeps
// when it is moved by an offset vector, less the object (block shadow), or the outline of that
// swept area together with an inset copy of the object's outline (outline shadow).
#pragma once

#include <cstdint>
#include <vector>

#include "document/doc_object.h"
#include "document/document.h"
#include "shapes/overlap_engine.h"

enum : int16_t { SHADOW_OUTLINE = 0, SHADOW_BLOCK = 1 };

// Strings of the shadow command.
enum : int32_t {
    STR_SHADOW_BAD_OFFSET = 2034,
    STR_SHADOW_BAD_OUTLINE = 2035,
    STR_SHADOW_PROGRESS = 2180,
};

// Internal error number of the shadow passes when memory ran short.
enum : int32_t { SHADOW_ERR_NO_MEMORY = 1019 };

// The shadow's parameters, kept between calls.
struct ShadowParams {
    Document* document;
    int16_t mode;
    double offsetX, offsetY;  // mm
    double distance;          // mm: growth of the object (block) or inset outline (outline)
};

struct ShadowModule {
    ShadowParams params;
};
ShadowModule& shadow_module();
void shadow_resetModule();

// The string that refuses the parameters, or 0 when they are accepted.
int32_t shadow_checkParams(const ShadowParams& p);

// The sweep polygons of a block shadow (one per run of edges facing the offset) and the swept
// outline of every loop, from the oriented loops of an object, into out. The number of parts,
// loops; marks (when given) gets the orientation mark (0 or 128) of each written loop's source.
int32_t shadow_buildBlockParts(const LoopSet& object, double offsetX, double offsetY,
                               PassOutput& out);
int32_t shd_outlineLoops(const LoopSet& object, double offsetX, double offsetY, PassOutput& out,
                         std::vector<int16_t>* marks = nullptr);

// Computes the shadow of the loop file objectPath (plain names in the temp directory). resultPath
// (at least 256 characters) names on entry the offset outline, or is empty; on return the result
// loop file, whose loop count is in the pass output. OVL_OK or an error (no result file then).
int shadow_runPasses(const char* objectPath, char* resultPath, double offsetX, double offsetY,
                     double distance, int16_t mode);

// Adds the shadow of the object by the module's parameters as a new contour object, the head of
// the selection, in one undo step. 1 done; 0 refused or failed (the document unchanged).
int shadow_apply(Document* doc, DocObject* obj);
