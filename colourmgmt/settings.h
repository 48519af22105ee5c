// The settings objects of the colour library: a base that streams a 12-byte header (version,
// data size, flags) and that each class extends with its fields, version by version, and the
// registry that creates them by class name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "colourmgmt/settings_stream.h"

class StorageHandle;

class CSettings {
  public:
    CSettings() = default;
    virtual ~CSettings() = default;
    CSettings(const CSettings&) = default;
    CSettings& operator=(const CSettings&) = default;

    // The run-time class: the name the registry knows the object's class by.
    virtual const char* className() const { return "CSettings"; }

    // Without a buffer: the header from the start of the stream into version, dataSize and flags;
    // answers version. With one: up to length bytes into it; answers the number read.
    virtual int ReadData(SettingsStream& file, void* buffer, size_t length);
    // A stored text: 32-bit length n, then n bytes, kept up to the first zero byte. Answers n. A
    // length beyond the bytes left ends the stream and leaves the text as it was.
    virtual int ReadString(SettingsStream& file, std::string& text);
    // Without a buffer: the header at the start of the stream; answers version. With one: the
    // bytes; answers 0.
    virtual int WriteData(SettingsStream& file, const void* buffer, size_t length);
    virtual int WriteString(SettingsStream& file, const std::string& text);
    // The whole layout of the object's class through LoadValues and SaveValues. A short stream
    // leaves the fields it does not hold as they were.
    virtual void Load(SettingsStream& file) { LoadValues(file); }
    // False when the stream did not take every byte.
    virtual bool Save(SettingsStream& file) { return SaveValues(file); }
    virtual int IsDataChanged() { return 0; }
    virtual int IsChanged() { return 0; }
    // The object's stream inside the sub-storage "Settings" of the storage; 0 in every case.
    virtual int LoadFromStorage(StorageHandle* storage);
    virtual int SaveToStorage(StorageHandle* storage);
    // 1 when the other object differs, 0 when alike. A class without its own rule finds every
    // object alike; an object of another class always differs.
    virtual int CompareValues(const CSettings& other);
    virtual int CompareAll(const CSettings& other);
    // The header alone here; each class streams its fields behind it, version by version, and
    // saves with its current version.
    virtual void LoadValues(SettingsStream& file);
    virtual bool SaveValues(SettingsStream& file);

    int32_t version = 0;
    int32_t dataSize = 0;
    int32_t flags = 0;
    std::string comment;
    std::string streamName;
    std::string keyWord;
    // Never stored.
    std::string spareText1;
    std::string spareText2;

  protected:
    // Field access: a field takes a value only when all its bytes were there; the write helpers
    // remember a stream that refused bytes in writeFailed_.
    bool readI32(SettingsStream& file, int32_t& field);
    bool readI16(SettingsStream& file, int16_t& field);
    bool readF64(SettingsStream& file, double& field);
    void writeI32(SettingsStream& file, int32_t value);
    void writeF64(SettingsStream& file, double value);
    void writeText(SettingsStream& file, const std::string& text);
    // Starts a save: the header with the class's current version (and data size).
    void beginSave(SettingsStream& file, int32_t currentVersion, const int32_t* currentSize);
    bool endSave() { return !writeFailed_; }

    bool writeFailed_ = false;
};

// Same class as this object's, and the other object as that class; null for another class.
template <class T>
const T* cm_sameClass(const T& self, const CSettings& other) {
    const T* o = dynamic_cast<const T*>(&other);
    return o && std::string_view(o->className()) == self.className() ? o : nullptr;
}

// A registered settings class.
struct SettingsClass {
    const char* name;
    const char* baseName;  // "CObject" for CSettings, "CSettings" for the others
    uint16_t schema;       // 0xFFFF: no schema number
    std::unique_ptr<CSettings> (*create)();
};

// The class of that name, or null.
const SettingsClass* cm_findSettingsClass(std::string_view name);
// A default object of the named class, or null for a name the registry does not know.
std::unique_ptr<CSettings> cm_createSettings(std::string_view name);
