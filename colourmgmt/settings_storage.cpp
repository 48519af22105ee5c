/*
 * Reads and writes compound files through libgsf behind StorageHandle and SettingsStream. Handles
 * share StorageNode objects: a node wraps either a storage being read or one being made, and a
 * parent being made keeps its children and streams alive. New files are built in memory, and
 * releasing the root handle closes the tree from the leaves up and then puts the bytes in place of
 * the old file. Streams and sub-storages therefore have to be filled before the root is released;
 * after that their outputs are closed and take nothing more.
 */
#include "colourmgmt/settings_storage.h"

#include <gsf/gsf.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <vector>

#include "colourmgmt/settings.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"

namespace {

// A stream of a compound file being read.
class InputStream : public SettingsStream {
  public:
    // Takes over the caller's reference, which the destructor gives back; OutputStream adds one of
    // its own instead.
    explicit InputStream(GsfInput* in) : in_(in) {}
    ~InputStream() override { g_object_unref(in_); }
    bool write(const void*, size_t) override { return false; }
    bool seek(uint64_t pos) override {
        // gsf_input_seek answers TRUE on failure, hence the negation; gsf_output_seek further down
        // answers TRUE on success. A position equal to the length is allowed.
        return pos <= length() && !gsf_input_seek(in_, gsf_off_t(pos), G_SEEK_SET);
    }
    uint64_t position() const override { return uint64_t(gsf_input_tell(in_)); }
    uint64_t length() const override { return uint64_t(gsf_input_size(in_)); }

  protected:
    size_t doRead(void* buf, size_t n) override {
        // libgsf refuses a read that goes past the end as a whole, so the request is cut first: 10
        // bytes asked with 4 left reads 4.
        size_t take = size_t(std::min<uint64_t>(n, remaining()));
        if (take == 0 || !gsf_input_read(in_, take, static_cast<guint8*>(buf))) return 0;
        return take;
    }

  private:
    GsfInput* in_;
};

// A stream of a compound file being made.
class OutputStream : public SettingsStream {
  public:
    // The node's streams list holds the other reference, so the stream object and the node may go
    // in either order.
    explicit OutputStream(GsfOutput* out) : out_(out) { g_object_ref(out_); }
    ~OutputStream() override {
        close();
        g_object_unref(out_);
    }
    bool write(const void* buf, size_t n) override {
        // Writing nothing succeeds even on a closed output, so an empty text does not count as a
        // failed save.
        return n == 0 || (!gsf_output_is_closed(out_) &&
                          gsf_output_write(out_, n, static_cast<const guint8*>(buf)));
    }
    bool seek(uint64_t pos) override {
        return !gsf_output_is_closed(out_) && gsf_output_seek(out_, gsf_off_t(pos), G_SEEK_SET);
    }
    uint64_t position() const override { return uint64_t(gsf_output_tell(out_)); }
    uint64_t length() const override { return uint64_t(gsf_output_size(out_)); }
    void close() {
        // Several paths lead here: cm_closeStream closes before its delete runs the destructor,
        // and the node's finish may have closed the output earlier.
        if (!gsf_output_is_closed(out_)) gsf_output_close(out_);
    }

  protected:
    size_t doRead(void*, size_t) override { return 0; }

  private:
    GsfOutput* out_;
};

// libgsf takes names in UTF-8. Converting them all here also lets hasName and openSubStorage
// compare like with like.
std::string storageName(const char* name) {
    return cp_ansiToUtf8(name ? name : "");
}

}  // namespace

// One storage: a storage of a file being read, or one of a file being made with the streams and
// sub-storages made in it (kept until the whole file is written, since a storage once closed
// takes nothing more). The root of a new file also holds the file it goes into.
struct StorageNode {
    // Either in or out is set, and that decides whether the node can be read from or added to.
    GsfInfile* in = nullptr;
    GsfOutfile* out = nullptr;
    std::vector<std::pair<std::string, std::shared_ptr<StorageNode>>> children;
    // Holds one reference to each output, given back in finish.
    std::vector<GsfOutput*> streams;
    std::vector<std::string> streamNames;
    // Root of a new file only.
    GsfOutput* sink = nullptr;
    std::unique_ptr<AtomicFile> file;

    // Closes and frees but does not write the file: without a writeFile before it, what was built
    // in memory is lost.
    ~StorageNode() {
        finish();
        if (in) g_object_unref(in);
        if (out) g_object_unref(out);
        if (sink) g_object_unref(sink);
    }

    bool closed() const { return out && gsf_output_is_closed(GSF_OUTPUT(out)); }

    // Closes what was made here, streams and sub-storages first.
    bool finish() {
        bool ok = true;
        for (GsfOutput* s : streams) {
            // The close stands before ok in the expression, so the remaining outputs are still
            // closed after one has failed.
            if (!gsf_output_is_closed(s)) ok = gsf_output_close(s) && ok;
            g_object_unref(s);
        }
        // Emptied so that a second finish, from the destructor after writeFile, does not give the
        // references back twice.
        streams.clear();
        for (auto& child : children)
            ok = child.second->finish() && ok;
        if (out && !gsf_output_is_closed(GSF_OUTPUT(out)))
            ok = gsf_output_close(GSF_OUTPUT(out)) && ok;
        return ok;
    }

    // Writes a new file whole in place of the old one.
    bool writeFile() {
        // The order matters: closing the root storage writes the compound file into sink, so sink
        // can only be closed and measured afterwards.
        bool ok = finish();
        if (sink && !gsf_output_is_closed(sink)) ok = gsf_output_close(sink) && ok;
        if (!file) return false;
        if (ok) {
            // The bytes belong to sink and stay valid while the node holds it.
            const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
            size_t size = size_t(gsf_output_size(sink));
            if (fd_writeAll(file->fd(), data, size) && file->commit()) {
                // With file gone, cm_releaseStorageFile does not try to write this node again.
                file.reset();
                return true;
            }
        }
        file->discard();
        file.reset();
        return false;
    }

    // Streams and sub-storages share one set of names within a storage, so both lists are
    // searched.
    bool hasName(const std::string& name) const {
        for (const auto& c : children)
            if (c.first == name) return true;
        for (const auto& s : streamNames)
            if (s == name) return true;
        return false;
    }
};

struct StorageAccess {
    static std::shared_ptr<StorageNode>& node(StorageHandle* h) { return h->node_; }
};

StorageHandle::StorageHandle() = default;

StorageHandle::~StorageHandle() {
    // The result of the write is lost here; a caller that needs it calls cm_releaseStorageFile
    // first, after which this finds an empty handle.
    cm_releaseStorage(this);
}

namespace {

// Hands out a share of the node, which keeps it alive during the call. A null handle and an empty
// one both give null.
std::shared_ptr<StorageNode> nodeOf(StorageHandle* h) {
    return h ? StorageAccess::node(h) : nullptr;
}

std::shared_ptr<StorageNode> openFile(const char* path) {
    GError* err = nullptr;
    GsfInput* input = gsf_input_stdio_new(path, &err);
    if (!input) {
        if (err) g_error_free(err);
        return nullptr;
    }
    GsfInfile* infile = gsf_infile_msole_new(input, &err);
    // The infile keeps its own reference to the input, so this one is given back whether or not
    // the open succeeded.
    g_object_unref(input);
    if (!infile) {
        if (err) g_error_free(err);
        return nullptr;
    }
    auto node = std::make_shared<StorageNode>();
    node->in = infile;
    return node;
}

std::shared_ptr<StorageNode> openSubStorage(StorageNode& parent, const std::string& name) {
    if (parent.in) {
        GsfInput* child = gsf_infile_child_by_name(parent.in, name.c_str());
        if (!child) return nullptr;
        // In a compound file libgsf presents streams as infiles too, so the type alone does not
        // tell them apart; a stream answers a child count of -1.
        if (!GSF_IS_INFILE(child) || gsf_infile_num_children(GSF_INFILE(child)) < 0) {
            g_object_unref(child);
            return nullptr;
        }
        auto node = std::make_shared<StorageNode>();
        node->in = GSF_INFILE(child);
        return node;
    }
    // Gives the same node again, so a sub-storage whose handle was released can be reopened and
    // filled further until the file is written.
    for (const auto& c : parent.children)
        if (c.first == name) return c.second;
    return nullptr;
}

std::shared_ptr<StorageNode> createFile(const char* path, uint32_t mode) {
    auto file = std::make_unique<AtomicFile>();
    // Without the create bit an existing file is left alone and the call fails.
    if (!(mode & CM_STGM_CREATE_BIT) && ::access(path, F_OK) == 0) return nullptr;
    // Done before anything is built, so a place that cannot be written to shows at once rather
    // than at the release.
    if (!file->openUnique(path)) return nullptr;
    GsfOutput* sink = gsf_output_memory_new();
    GsfOutfile* out = gsf_outfile_msole_new(sink);
    if (!out) {
        g_object_unref(sink);
        return nullptr;
    }
    auto node = std::make_shared<StorageNode>();
    // The node keeps its own reference to sink, since writeFile reads the bytes after the root
    // storage is closed.
    node->sink = sink;
    node->out = out;
    node->file = std::move(file);
    return node;
}

}  // namespace

StorageHandle* cm_openStorage(StorageHandle* parent, const char* name, uint32_t /*mode*/) {
    if (!name) return nullptr;
    try {
        std::shared_ptr<StorageNode> p = nodeOf(parent);
        // With no parent, or an empty one, name is a file path and is used as given; otherwise it
        // names a sub-storage and is converted.
        std::shared_ptr<StorageNode> node =
            p ? openSubStorage(*p, storageName(name)) : openFile(name);
        if (!node) return nullptr;
        auto* handle = new StorageHandle;
        StorageAccess::node(handle) = std::move(node);
        return handle;
    } catch (...) {
        return nullptr;
    }
}

StorageHandle* cm_createStorageFile(StorageHandle* handle, const char* name, int releaseAfter,
                                    uint32_t mode) {
    if (!handle || !name) return nullptr;
    try {
        std::shared_ptr<StorageNode>& held = StorageAccess::node(handle);
        // An empty handle becomes the root of a new file and is itself the answer, so the caller
        // then has one handle, not two. A filled one gets a sub-storage with a handle of its own.
        if (!held) {
            held = createFile(name, mode);
            return held ? handle : nullptr;
        }
        std::string childName = storageName(name);
        if (!held->out || held->closed() || held->hasName(childName)) return nullptr;
        GsfOutput* child = gsf_outfile_new_child(held->out, childName.c_str(), TRUE);
        if (!child) return nullptr;
        auto node = std::make_shared<StorageNode>();
        node->out = GSF_OUTFILE(child);
        // The parent's share keeps the sub-storage open after its handle has gone.
        held->children.emplace_back(childName, node);
        // Null here does not mean failure: the storage exists and can be reached again with
        // cm_openStorage.
        if (releaseAfter) return nullptr;
        auto* sub = new StorageHandle;
        StorageAccess::node(sub) = std::move(node);
        return sub;
    } catch (...) {
        return nullptr;
    }
}

SettingsStream* cm_openStream(StorageHandle* handle, const char* name, uint32_t /*mode*/) {
    std::shared_ptr<StorageNode> node = nodeOf(handle);
    if (!node || !node->in || !name) return nullptr;
    GsfInput* child = nullptr;
    try {
        child = gsf_infile_child_by_name(node->in, storageName(name).c_str());
        if (!child) return nullptr;
        if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
            g_object_unref(child);  // a storage, not a stream
            return nullptr;
        }
        return new InputStream(child);
    } catch (...) {
        // Reached with a child only when the stream object could not be made; once made, it owns
        // the reference.
        if (child) g_object_unref(child);
        return nullptr;
    }
}

SettingsStream* cm_createStream(StorageHandle* handle, const char* name, int closeAfter,
                                uint32_t /*mode*/) {
    std::shared_ptr<StorageNode> node = nodeOf(handle);
    if (!node || !node->out || node->closed() || !name) return nullptr;
    try {
        std::string streamName = storageName(name);
        if (node->hasName(streamName)) return nullptr;
        GsfOutput* out = gsf_outfile_new_child(node->out, streamName.c_str(), FALSE);
        if (!out) return nullptr;
        // The list takes the reference from libgsf; the stream object returned below adds its own.
        node->streams.push_back(out);
        node->streamNames.push_back(streamName);
        // Leaves an empty stream under that name. The answer is null as on failure, and the name
        // stays taken.
        if (closeAfter) {
            gsf_output_close(out);
            return nullptr;
        }
        return new OutputStream(out);
    } catch (...) {
        return nullptr;
    }
}

int cm_closeStream(StorageHandle* /*handle*/, SettingsStream* stream) {
    if (auto* out = dynamic_cast<OutputStream*>(stream)) out->close();
    delete stream;
    return 0;
}

int cm_releaseStorage(StorageHandle* handle) {
    cm_releaseStorageFile(handle);
    return 0;
}

int cm_releaseStorageFile(StorageHandle* handle) {
    if (!handle) return CM_STORAGE_OK;
    // Moved out first, so the handle is empty whatever follows and a second release does nothing.
    // A sub-storage has no file, so for it this only drops a share; its content is written with
    // the root.
    std::shared_ptr<StorageNode> node = std::move(StorageAccess::node(handle));
    StorageAccess::node(handle).reset();
    try {
        if (node && node->file && !node->writeFile()) return CM_STORAGE_ERR_WRITE;
    } catch (...) {
        // The temporary file goes with the node; the old file stays.
        return CM_STORAGE_ERR_WRITE;
    }
    return CM_STORAGE_OK;
}

// --- the nested arrangement of CSettings: its stream in the sub-storage "Settings" ---

int CSettings::LoadFromStorage(StorageHandle* storage) {
    if (!storage || !storage->holdsStorage()) return 0;
    std::unique_ptr<StorageHandle> sub(cm_openStorage(storage, "Settings", CM_STGM_OPEN));
    if (!sub) return 0;
    // streamName has to be set beforehand, as it picks the stream; when there is no such stream,
    // the object keeps its values.
    if (SettingsStream* stream = cm_openStream(sub.get(), streamName.c_str(), CM_STGM_OPEN)) {
        Load(*stream);
        cm_closeStream(sub.get(), stream);
    }
    cm_releaseStorage(sub.get());
    return 0;
}

int CSettings::SaveToStorage(StorageHandle* storage) {
    if (!storage || !storage->holdsStorage()) return 0;
    // Opens the sub-storage but does not make it: Settings must already have been created in the
    // new file, or nothing is saved.
    std::unique_ptr<StorageHandle> sub(cm_openStorage(storage, "Settings", CM_STGM_OPEN));
    if (!sub) return 0;
    if (SettingsStream* stream =
            cm_createStream(sub.get(), streamName.c_str(), 0, CM_STGM_CREATE)) {
        // In a file opened for reading, or when the name is already taken, cm_createStream gives
        // null and this step is passed over.
        Save(*stream);
        cm_closeStream(sub.get(), stream);
    }
    cm_releaseStorage(sub.get());
    return 0;
}
