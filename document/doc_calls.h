// How the document model calls its services (document/doc_services.h): an entry that is not
// installed leaves its trace line and the call answers what the entry says it does without.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "core/services_record.h"
#include "document/doc_services.h"

// The record an entry belongs to, read through that record's accessor.
template <typename>
struct DocsvcEntryOf;
template <typename Record, typename Fn>
struct DocsvcEntryOf<Fn Record::*> {
    using RecordType = Record;
};
template <auto Entry>
const auto& docsvc_recordOf() {
    using Record = typename DocsvcEntryOf<decltype(Entry)>::RecordType;
    return docsvc_record(static_cast<const Record*>(nullptr));
}

template <auto Entry, typename R, typename... Args>
R docsvc_call(const char* entry, R fallback, Args&&... args) {
    if (auto fn = docsvc_recordOf<Entry>().*Entry) return fn(std::forward<Args>(args)...);
    core_traceMissingService(entry);
    return fallback;
}

template <auto Entry, typename... Args>
void docsvc_do(const char* entry, Args&&... args) {
    if (auto fn = docsvc_recordOf<Entry>().*Entry) return fn(std::forward<Args>(args)...);
    core_traceMissingService(entry);
}

// The same for the entries of an object's kind; an unknown kind has none.
template <auto Entry, typename R, typename... Args>
R docsvc_kindCall(int32_t kind, const char* entry, R fallback, Args&&... args) {
    if (auto fn = doc_objectKind(kind).*Entry) return fn(std::forward<Args>(args)...);
    core_traceMissingService(entry);
    return fallback;
}

template <auto Entry, typename... Args>
void docsvc_kindDo(int32_t kind, const char* entry, Args&&... args) {
    if (auto fn = doc_objectKind(kind).*Entry) return fn(std::forward<Args>(args)...);
    core_traceMissingService(entry);
}

// String resource id with its first "%s" replaced by the argument ("# <id>" when the text is
// missing); a name from a file or a document is never a format.
std::string docsvc_stringWith(int id, const char* argument);
// The text with "%%" made "%" and each other "%<c>" for which fill answers replaced by its
// answer (the rest stay as they are): resource texts are never used as formats.
std::string docsvc_fillPercents(const char* text, const std::function<const char*(char)>& fill);
