// Code pages of stored texts: DOS code page 850 ("OEM", texts inside documents and font files) and
// Windows-1252 ("ANSI", dialogs, settings and plain clipboard text), to and from UTF-8, and the
// direct OEM <-> ANSI mapping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Unicode code point of a byte; 0xFFFF for the five bytes that Windows-1252 leaves undefined.
char16_t cp_oemToUnicode(uint8_t b);
char16_t cp_ansiToUnicode(uint8_t b);
// Byte of a code point, or -1 when the code page has no such character.
int cp_unicodeToOem(char32_t c);
int cp_unicodeToAnsi(char32_t c);

std::string cp_oemToUtf8(std::string_view oem);
std::string cp_ansiToUtf8(std::string_view ansi);
// Characters without a byte in the code page become the best-fit character, else '?'. Each byte
// of malformed UTF-8 (overlong forms, surrogates and code points past U+10FFFF included) is '?'.
std::string cp_utf8ToOem(std::string_view utf8);
std::string cp_utf8ToAnsi(std::string_view utf8);

// The OEM <-> ANSI conversion of one byte and of a whole text: the same character where both code
// pages have it, otherwise its best fit (base letter of an accented letter, '+', '-' or '¦' for
// box drawing), else '?'.
uint8_t cp_charToOem(uint8_t ansi);
uint8_t cp_oemToChar(uint8_t oem);
std::string cp_ansiToOem(std::string_view ansi);
std::string cp_oemToAnsi(std::string_view oem);
