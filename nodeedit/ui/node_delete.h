// The delete and thin-out commands of point-edit mode.
#pragma once

#include <cstdint>

struct Document;

enum : int { NODE_STR_THIN_PROMPT = 2344 };

// Deletes the selected points as one step "Löschen"; Control keeps the ends of every run, Shift
// thins out instead. 1.
int node_deleteCmd(Document* doc);
// Asks for the share (5 to 50 per cent) and deletes it from every selected run, one step
// "Löschen". 1 when done, 0 when cancelled.
int node_thinOutCmd(Document* doc);
