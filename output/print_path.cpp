// The path of each printed object: collected in the path buffer while the object is drawn, then
// written as PostScript path operators or as filled and stroked polygons when the object ends.
#include <cmath>

#include "core/app_identity.h"
#include "core/debug_trace.h"
#include "core/message_bus.h"
#include "core/settings_access.h"
#include "core/view_coords.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/print.h"
#include "platform/numtext.h"

namespace {

void psText(const char* text) {
    if (outputWriters.portWrite)
        outputWriters.portWrite(&dev_module().plotterSettings.port, text, 0);
}

int32_t sendJob(uint32_t code, Document* doc, DocObject* obj) {
    BusJobRecord rec{{BUSREC_JOB, int32_t(sizeof(BusJobRecord)), doc, obj}, 0};
    return message_send(code, reinterpret_cast<intptr_t>(&rec), 0);
}

bool filling(const PrintRecord& r, const DocObject* obj) {
    return r.fillObjects && obj && !(obj->flags & OBJ_F_OUTLINE_ONLY);
}

}  // namespace

void prn_psPen(Document* doc, DocObject* obj, int32_t pen) {
    double* cmyk = prn_module().cmyk;
    cmyk[0] = cmyk[1] = cmyk[2] = 0;
    cmyk[3] = 1;
    if (auto colour = output_services().psObjectColour) colour(doc, obj, pen, cmyk);
}

void prn_objectBegin(Document*, DocObject*) {
    cmdl_pathBufferReset();
}

void prn_objectEnd(Document* doc, DocObject* obj) {
    PrintRecord* r = prn_record();
    if (!r) return;
    cmdl_pathBufferAdd(doc, 0, nullptr);
    // The progress dialog's cancel button works between objects.
    if (auto process = output_services().processEvents) process();
    if (r->isPostScript) {
        const double* c = prn_module().cmyk;
        char line[96];
        num_snprintf(line, sizeof line, "%.2lf %.2lf %.2lf %.2lf k", c[0], c[1], c[2], c[3]);
        if (sendJob(MSG_JOB_PRINT_17, doc, obj) == 0) psText(line);
    } else {
        prn_gdiObjectBegin(doc, obj);
    }
    const int16_t fill = r->fillObjects;
    prn_emitPath(doc, obj);
    r->fillObjects = fill;
    if (r->isPostScript)
        sendJob(MSG_JOB_PRINT_18, doc, obj);
    else
        prn_gdiObjectEnd(doc, obj);
    const PathBuffer* b = cmdl_pathBuffer();
    if (b && (b->flags & PATHBUF_F_CLOSING_STOPPED) && obj)
        dbg_trace("*** object %d type %d, open loop(s) detected !", obj->id, obj->kind);
}

void prn_emitPath(Document* doc, DocObject* obj) {
    PrintRecord* r = prn_record();
    PathBuffer* b = cmdl_pathBuffer();
    if (!r || !b || b->pointCount == 0) return;
    int32_t noSnap = 0;
    ini_getInt(cfg_iniSection(), "PRNOSNAP", &noSnap, 0);
    const bool ps = r->isPostScript != 0;
    // Filled paths beyond the path limit go out whole: parts of a filled path written one after
    // the other would not fill as one.
    const bool whole = r->fillObjects && b->pointCount >= r->pointLimit;
    if (ps)
        prn_psPath(nullptr);
    else
        prn_gdiClip(nullptr, nullptr);
    char band[32];
    num_snprintf(band, sizeof band, "Band# %d/%d", 1, 1);
    prn_setStatusText(band);
    r->subpathOpen = 1;
    const int32_t count = b->pointCount;
    for (int32_t i = 0; i < count; ++i) {
        PathRecord rec;
        if (cmdl_pathBufferRead(i, &rec) != PATHBUF_OK) {
            r->outputFailed = 1;
            break;
        }
        if (!noSnap) {
            coord_snapToGrid(&rec.x, r->xUnit, 0);
            coord_snapToGrid(&rec.y, r->yUnit, 0);
        }
        const int16_t flush = ps ? prn_psCollect(rec) : prn_gdiCollect(rec);
        if (flush && !whole) {
            const int16_t final = i == count - 1 ? 1 : 0;
            if (ps)
                prn_psWritePath(doc, obj, final);
            else
                prn_gdiWritePath(doc, obj, final);
        }
    }
    if (ps ? !r->pointBuffer.empty() : r->pointCount > 0) {
        if (ps)
            prn_psWritePath(doc, obj, 1);
        else
            prn_gdiWritePath(doc, obj, 1);
    }
}

int16_t prn_psCollect(const PathRecord& rec) {
    PrintRecord* r = prn_record();
    if (!r) return 1;
    r->pointBuffer.push_back(PathRecord{rec.code, rec.x * r->xScale, rec.y * r->yScale});
    r->pointCount = int32_t(r->pointBuffer.size());
    return r->pointCount + 3 >= r->pointLimit && rec.code != 9 ? 1 : 0;
}

int16_t prn_psWritePath(Document*, DocObject* obj, int16_t final) {
    PrintRecord* r = prn_record();
    if (!r) return 0;
    const bool fill = filling(*r, obj);
    char line[160];
    std::vector<PathRecord>& p = r->pointBuffer;
    for (size_t i = 0; i < p.size(); ++i) {
        const PathRecord& rec = p[i];
        if (rec.code == 1) {
            if (r->subpathOpen) {
                psText("*u ");
                r->subpathOpen = 0;
            } else {
                psText(fill ? "f " : "stroke ");
            }
            num_snprintf(line, sizeof line, "%.2lf %.2lf m", rec.x, rec.y);
        } else if (rec.code == 9 && i + 2 < p.size()) {
            num_snprintf(line, sizeof line, "%.2lf %.2lf %.2lf %.2lf %.2lf %.2lf c", rec.x, rec.y,
                         p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
            i += 2;
        } else {
            num_snprintf(line, sizeof line, "%.2lf %.2lf L", rec.x, rec.y);
        }
        psText(line);
    }
    if (final) {
        if (fill) {
            psText("f ");
            psText("*U ");
        } else {
            psText("stroke ");
        }
        p.clear();
    } else if (!p.empty()) {
        PathRecord last = p.back();
        last.code = 1;
        p.assign(1, last);
    }
    r->pointCount = int32_t(p.size());
    return 1;
}

void prn_psResetPoints() {
    if (PrintRecord* r = prn_record()) {
        r->pointBuffer.clear();
        r->pointCount = 0;
    }
}

void prn_psPath(const Box* tile) {
    PrintRecord* r = prn_record();
    if (!r || (r->psFlags & PRN_PS_NO_CLIP) || tile) return;
    const PlotterSettings& s = dev_module().plotterSettings;
    const DeviceRecord* d = dev_module().deviceRecord;
    const PlotModule* plot = plot_module();
    double width = s.width, height = s.height;
    if (plot && d) {
        const PlotState& st = plot->plotState;
        if (d->flags & DEV_F_ENDLESS_LENGTH)
            width = st.jobLength + st.marginAlongStart + st.marginAlongEnd;
        if (d->flags & DEV_F_ENDLESS_WIDTH)
            height = st.jobWidth + st.marginAcrossStart + st.marginAcrossEnd;
        else if (st.flags & PLOT_F_PLUGIN_Y_DOWN)
            height = plot->segRect.top - plot->segRect.bottom;
    }
    const double w = width * r->xScale, h = height * r->yScale;
    char line[96];
    psText("newpath");
    psText("0.00 0.00 m");
    num_snprintf(line, sizeof line, "%.2lf %.2lf L", w, 0.0);
    psText(line);
    num_snprintf(line, sizeof line, "%.2lf %.2lf L", w, h);
    psText(line);
    num_snprintf(line, sizeof line, "%.2lf %.2lf L", 0.0, h);
    psText(line);
    psText("closepath");
    psText("initclip");
    psText("clip");
}
