// The screening of the "tn_raster" device: the colour library's conversion of kind 3 and its
// error diffusion turn the interpreter's 8-bit CMYK into the 1-bit planes of the colour mode.
// The library is loaded from the program folder at the first such page and stays loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Results of the screening.
enum : int32_t {
    TN_E_LIBRARY = -1,   // the colour library or one of its entries cannot be had
    TN_E_SETTINGS = -2,  // the settings file lies outside the private temporary folder
    TN_E_SCREEN = -3,    // the error diffusion refused the page or a band
};

// Loads the library for the plug-in's life when it is there, before a page's set-up loads and
// unloads it: the GLib types of its storage library must not go while GLib stays.
void tn_keepLoaded();
// The planes of a colour mode.
int32_t tn_planeCount(int32_t colourMode);
// Loads the library (once per job) and hands it the page's settings file (empty: none), which
// must lie in tempDir. 0 or a TN_E_ result.
int32_t tn_open(const std::string& settingsFile, const std::string& iniName,
                const std::string& tempDir);
// A new error diffusion for a page of that width; rowBytes is the distance of the 1-bit rows.
int32_t tn_beginPage(int32_t width, int32_t rowBytes, int32_t colourMode, double noise);
// Screens rows of packed CMYK samples (ink 255 = full) into the planes' first rows × rowBytes
// bytes (each plane holds at least rows × the width rounded up to 4 bytes), first pixel in the
// most significant bit. 0 or TN_E_SCREEN.
int32_t tn_screenBand(const uint8_t* cmyk, int32_t rows, std::vector<uint8_t>* planes);
// Ends the job with the library.
void tn_close();
