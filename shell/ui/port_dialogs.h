// The port settings dialog (137: a serial line, a parallel port or a network printer, shown by
// their Linux names) and the registration-mark dialog (189) of contour cutting. Both answer the
// shared dialog result: 1 when the user confirmed.
#pragma once

#include "shell/plugin_abi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/xvt/xvt.h"

struct PortSettings;

enum : int {
    RES_DLG_PORT = 137,
    RES_DLG_MARKERS = 189,
    RES_DLG_PRINTERS = 9055,  // the print queues to choose a network printer from
};

// Controls of dialog 137.
enum : int {
    PORTDLG_SERIAL = 4,
    PORTDLG_PARALLEL = 5,
    PORTDLG_NETWORK = 6,
    PORTDLG_COM = 7,
    PORTDLG_BAUD = 8,
    PORTDLG_STOPBITS = 9,
    PORTDLG_DATABITS = 10,
    PORTDLG_PARITY = 11,
    PORTDLG_HANDSHAKE = 12,
    PORTDLG_LPT = 13,
    PORTDLG_CTS = 19,
    PORTDLG_DSR = 20,
    PORTDLG_DEFAULTS = 29,
    PORTDLG_TITLE = 30,
    PORTDLG_BROWSE = 39,
    PORTDLG_NAME = 40,
    PORTDLG_QUEUES = 4,  // list of dialog 9055
};

// Kinds a caller allows (0: serial only).
enum : int32_t {
    PORT_ALLOW_SERIAL = 1,
    PORT_ALLOW_PARALLEL = 2,
    PORT_ALLOW_NETWORK = 4,
};

using PortDefaultsRoutine = void (*)();

struct PortDialogData {
    PortSettings* port;
    int32_t kinds;
    const char* title;
    PortDefaultsRoutine defaults;
};

// Where the dialog looks for the machine's ports: the device folder, and the print system's
// queues (false: it did not answer). Tests put their own here.
struct PortDialogModule {
    std::string deviceRoot = "/dev";
    bool (*printQueues)(std::vector<std::string>* out) = nullptr;  // null: the print system's
};
PortDialogModule& portdlg_module();
void portdlg_resetModule();

// Runs dialog 137 on the record. The serial list shows COM1 to COM4 with the device each stands
// for, then the machine's other serial devices: choosing one of those makes it the device of the
// port's COM number (the PORT_COM<n> setting) on OK; the parallel list likewise. OK writes the
// record (a network printer always as kind 3) and saves the settings; anything else leaves the
// record as it was. The dialog result.
int app_portSettingsDialog(PortSettings* port, int32_t kinds, const char* title,
                           PortDefaultsRoutine defaults);
long port_dlg_cb(WINDOW win, EVENT* ep);

// --- registration marks --------------------------------------------------------------------------

// Controls of dialog 189.
enum : int {
    MARKDLG_X = 3,
    MARKDLG_Y = 4,
    MARKDLG_COUNT = 5,
    MARKDLG_COUNT_LABEL = 6,
    MARKDLG_SQUARE = 7,
    MARKDLG_CROSS = 8,
    MARKDLG_SQUARE_SAMPLE = 9,
    MARKDLG_CROSS_SAMPLE = 10,
    MARKDLG_FORM_GROUP = 11,
};

// The record (MarkerRequest) and its flags are the plug-in interface's.

// Reads the settings (MARKER_F_READ), then without MARKER_F_NO_DIALOG runs dialog 189 and stores
// the confirmed values (MARKER_X, MARKER_Y as whole millimetres, MARKER_COUNT, MARKER_TYPE). 0; the
// dialog result is 1 when confirmed or with MARKER_F_NO_DIALOG.
int app_markerSettingsDialog(MarkerRequest* request);
long marker_dlg_cb(WINDOW win, EVENT* ep);
