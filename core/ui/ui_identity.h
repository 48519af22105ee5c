// The program's identity texts from the string resources of the current language.
#pragma once

// Reads identity text id from the string resources (an IdentityStringSource).
const char* ui_resourceIdentityString(int id, char* buf, int size);
// Makes the identity read its texts from the string resources; program start-up calls it before
// cfg_initIdentity.
void ui_useResourceIdentity();
