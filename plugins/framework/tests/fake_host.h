// A scripted host for the framework's tests: a host service function that records every call,
// answers the host information and the toolkit table itself and leaves the rest to the test's
// script; a toolkit table over items kept in memory; and the handlers of a plug-in whose answers
// the test sets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "plugins/framework/plugin_framework.h"

struct FakeCall {
    int32_t code;
    intptr_t p1;
    intptr_t p2;
};

// One control of the fake dialog window.
struct FakeItem {
    std::string text;
    bool enabled = true;
    bool visible = true;
};

struct FakeHost {
    std::vector<FakeCall> calls;
    // The host information service: its answer and the version it tells.
    int32_t infoAnswer = 0;
    int32_t major = 4, minor = 0, build = 23;
    // Every other service; SVC_UNSERVED when unset.
    std::function<int32_t(int32_t code, intptr_t p1, intptr_t p2)> script;
    // The fake dialog window's items by id.
    std::map<int32_t, FakeItem> items;
    // Dialog ids the toolkit was asked for, in order, and the end value a present one gives.
    std::vector<int32_t> dialogsAsked;
    int32_t dialogEnd = 7;
    // The plug-in's handlers: what init answers and what they saw.
    int16_t initStatus = 0;
    int initCalls = 0, exitCalls = 0, messageCalls = 0, infoCalls = 0;
    int32_t languageSeenAtInit = 0;
    void* state = nullptr;  // made by init, freed by exit
    // Calls of the given code.
    std::vector<FakeCall> callsOf(int32_t code) const;
};

FakeHost& fakeHost();
void fakeHost_reset();
int32_t fakeHost_service(int32_t code, intptr_t p1, intptr_t p2);
// The window the fake toolkit's items belong to.
WINDOW fakeHost_dialog();
// Starts the framework as the host would, with the language set: plugin_entry's answer.
int32_t fakeHost_init(int32_t languageSet);
