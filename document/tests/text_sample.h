// A text run and a line with every stored field away from its default, for the tests of the forms
// that carry them.
#pragma once

#include <cstring>

#include "document/text_records.h"

inline TextLine textSample_line() {
    return TextLine{12.5, 1.5, -3000, 250, 11750, -2500, 9000, 7, 0};
}

inline TextRun textSample_run() {
    TextRun run{};
    std::strcpy(run.fontName, "KALTEST");
    std::strcpy(run.fontDir, "Werkstatt");
    run.sizeFactor = 2.0;
    run.widthFactor = 0.75;
    run.spacing = 0.125;
    run.spacingMode = 1;
    run.slantAngle = 12.0;
    run.reserved = 0.5;
    run.shiftX = 0.25;
    run.shiftY = -0.25;
    run.colour = 0x00FF8040;
    ColourEntry& c = run.colourRecord;
    std::strcpy(c.name, "Signalrot");
    c.magenta = 100;
    c.yellow = 80;
    c.black = 10;
    c.extra1 = 3;
    c.extra2 = 4;
    std::strcpy(c.entryText, "RAL 3001");
    run.firstChar = 5;
    return run;
}
