/*
 * Fills a table of colour functions with col_rgbToCmyk and col_getName and installs it.
 */
#include "exchange/doc_provider.h"

#include "document/doc_colour_services.h"
#include "exchange/colour.h"

void col_installDocServices() {
    DocColourServices colour{};
    colour.rgbToCmyk = col_rgbToCmyk;
    colour.colourName = col_getName;
    doc_installColourServices(&colour);
}
