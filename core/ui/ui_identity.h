// The program's identity texts from the string resources of the current language.
#pragma once

// Reads identity text id from the string resources: core's identityString service, installed at
// start-up before cfg_initIdentity.
const char* ui_resourceIdentityString(int id, char* buf, int size);
