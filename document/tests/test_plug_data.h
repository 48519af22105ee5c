// Doubles of the plug-in data services: a list stands for one text of the test's own and travels
// as its length and bytes. The document model only hands lists on, so it never looks inside.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>

#include "document/doc_services.h"

namespace kaltest {

struct FakePlugData {
    std::string text;
};

inline PlugDataList* makePlugData(const std::string& text) {
    return reinterpret_cast<PlugDataList*>(new FakePlugData{text});
}

inline std::string plugDataText(const PlugDataList* list) {
    return list ? reinterpret_cast<const FakePlugData*>(list)->text : std::string("(none)");
}

inline void installPlugDataDoubles(DocServicesSnapshot& s) {
    s.plugData.freePlugData = [](PlugDataList** list) {
        delete reinterpret_cast<FakePlugData*>(*list);
        *list = nullptr;
    };
    s.plugData.writePlugData = [](int fd, const PlugDataList* list) -> int32_t {
        const std::string text = list ? plugDataText(list) : std::string();
        const int32_t n = int32_t(text.size());
        if (::write(fd, &n, sizeof n) != ssize_t(sizeof n)) return -2;
        if (n && ::write(fd, text.data(), text.size()) != ssize_t(text.size())) return -2;
        return 0;
    };
    s.plugData.readPlugData = [](int fd) -> PlugDataList* {
        int32_t n = 0;
        if (::read(fd, &n, sizeof n) != ssize_t(sizeof n) || n <= 0) return nullptr;
        std::string text(size_t(n), '\0');
        if (::read(fd, text.data(), text.size()) != ssize_t(text.size())) return nullptr;
        return makePlugData(text);
    };
}

}  // namespace kaltest
