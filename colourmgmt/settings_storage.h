// The compound storage files that carry settings objects: storages (the root of a file or a
// sub-storage) held by handles, and the streams inside them.
//
// A compound file is either opened for reading or made anew: the file format cannot be changed
// in place here, and no flow needs it. A new file is built in memory and appears on disk whole,
// in place of any file of that name, when its root storage is released.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "colourmgmt/settings_stream.h"

// Storage modes: read/write, exclusive; with CM_STGM_CREATE an existing file or stream is replaced.
enum : uint32_t {
    CM_STGM_OPEN = 0x12,
    CM_STGM_CREATE = 0x1012,
    CM_STGM_CREATE_BIT = 0x1000,
};

struct StorageNode;

// Holds one storage, or none. Destroying a handle releases what it holds.
class StorageHandle {
  public:
    StorageHandle();
    ~StorageHandle();
    StorageHandle(const StorageHandle&) = delete;
    StorageHandle& operator=(const StorageHandle&) = delete;

    bool holdsStorage() const { return node_ != nullptr; }

  private:
    friend struct StorageAccess;
    std::shared_ptr<StorageNode> node_;
};

// Handles and streams answered by these are the caller's: a handle is deleted with delete, a
// stream given back through cm_closeStream. No exception leaves them; null means failure.

// A new handle: without a storage in parent (or without parent) the compound file name opened;
// otherwise the sub-storage name of the parent's storage (one made in this run when the parent is
// a new file).
StorageHandle* cm_openStorage(StorageHandle* parent, const char* name, uint32_t mode);
// Without a storage in handle: makes the compound file name, held by handle from now on; answers
// handle, or null with handle still empty. With one: makes the sub-storage name and answers a new
// handle for it, or null when releaseAfter is set (create only) or on failure.
StorageHandle* cm_createStorageFile(StorageHandle* handle, const char* name, int releaseAfter,
                                    uint32_t mode);
// The stream name of the handle's storage, for reading; null when there is none.
SettingsStream* cm_openStream(StorageHandle* handle, const char* name, uint32_t mode);
// A new stream name in the handle's storage (a storage of a new file); null on failure, and
// null when closeAfter is set (create only).
SettingsStream* cm_createStream(StorageHandle* handle, const char* name, int closeAfter,
                                uint32_t mode);
// Closes and deletes the stream; 0.
int cm_closeStream(StorageHandle* handle, SettingsStream* stream);
// Releases the storage held and leaves the handle empty; 0. Releasing the root of a new file
// writes the file.
int cm_releaseStorage(StorageHandle* handle);

enum : int {
    CM_STORAGE_OK = 0,
    CM_STORAGE_ERR_WRITE = -1,  // a new file could not be written; an old one stays as it was
};
// The same, answering whether a new file reached the disk.
int cm_releaseStorageFile(StorageHandle* handle);
