// The ports this machine offers by their Linux names, for the port settings dialog: serial lines,
// parallel printers and the print system's queues.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The serial (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*) or parallel (/dev/lp*, /dev/usb/lp*)
// devices below devRoot ("/dev" on a real system), as full paths in natural order (ttyS2 before
// ttyS10). Empty for another kind or a root that cannot be read.
std::vector<std::string> port_listDevices(int32_t kind, const std::string& devRoot);
// The names of the print system's queues. False when the print system did not answer.
bool port_listPrintQueues(std::vector<std::string>* out);
