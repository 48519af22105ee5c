// Spline output to devices: the link through which the spline module reads the running job, and
// the curve slots that hand spline runs to a device as arcs or in its own device units.
#pragma once

#include <cstdint>

struct Document;

// Gives the spline module the output scale and plotting step of the running job, the plot
// state's curve-run flags and the writers' job hook. Called at start-up and by the binder; it
// may be called again.
void spline_installJobLink();
