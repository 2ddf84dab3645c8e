// The module driver: the adapters between the module's C callbacks and the engine's callbacks. One
// extraction runs at a time, so the adapters find the running one in process-wide state.
#include "package/TWUnpacker.h"

#include <cstring>
#include <vector>

#include "package/Gost.h"
#include "platform/EitherPath.h"
#include "platform/Time.h"

namespace tw::package {

namespace {

// State of the one extraction in progress, kept on Extract's stack. The module's C callbacks carry
// no context pointer, so the adapters reach the callbacks, key and cipher through g_running.
struct RunningExtraction {
    const TUnpackCallbacks* callbacks = nullptr;
    const THavalDigest* key = nullptr;
    // Re-keyed at each entry's start, so every entry is deciphered from the cipher's initial
    // state.
    TGost cipher;
    // Output buffer for GostDecrypt, which writes to a separate buffer. It is resized to each
    // chunk and reused across filter calls.
    std::vector<uint8_t> scratch;
    // Checked after the enumeration, so an exception swallowed by an adapter turns a module
    // success into a false result.
    bool failed = false; // a callback raised an exception
};

// Set only while Extract runs the module's enumeration. The adapters dereference it unchecked, so
// they may only be called from inside that enumeration.
RunningExtraction* g_running = nullptr;

// Keeps at most TW_UNPACK_PATH_SIZE - 1 bytes and always writes the terminator, so the module's
// fixed buffer never overflows.
void CopyPath(char* buffer, const std::string& text) {
    const std::size_t length = std::min<std::size_t>(text.size(), TW_UNPACK_PATH_SIZE - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// The separator follows the path rule: "C:\Disk2" becomes "C:\Disk2\" and "/media/cd" becomes
// "/media/cd/". An empty folder stays empty, so a bare volume name is looked up as it is.
std::string AddSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += platform::EitherSeparator(folder);
    return folder;
}

// Without an onFileStart callback the answer stays 1 with no output path, and the record's
// OutputPath is left as the module set it.
int32_t FileStart(RunningExtraction& run, TtwUnpackFileRecord& record) {
    int answer = 1;
    std::string output;
    if (run.callbacks->onFileStart)
        answer = run.callbacks->onFileStart(record.Name, record.Size, record.Attributes,
                                            DosDateTimeToDateTime(record.DateTime), output);
    // Done before any early return, whatever the answer. A skipped entry therefore never leaves
    // cipher state for the next entry's data.
    if (run.key) run.cipher.GostInit(std::string_view(reinterpret_cast<const char*>(run.key->data()), 32));
    // A skip, a stop or an empty path leaves the record unchanged.
    if (answer != 1 || output.empty()) return answer;
    // A path the record cannot hold would be cut to another name: the extraction fails instead.
    if (output.size() >= TW_UNPACK_PATH_SIZE) {
        run.failed = true;
        return -1;
    }
    CopyPath(record.OutputPath, output);
    return answer;
}

// The terminator is forced first so that a folder the module filled to the brim is not read past
// its buffer.
int32_t NextVolume(RunningExtraction& run, TtwUnpackVolumeRecord& record) {
    record.Folder[TW_UNPACK_PATH_SIZE - 1] = '\0';
    std::string folder = AddSeparator(record.Folder);
    // If the volume is already present, 1 is answered and Folder is left as the module gave it.
    // Only a missing volume reaches onNextVolume.
    if (!platform::FindEitherFile(folder + record.VolumeName).empty()) return 1;
    if (!run.callbacks->onNextVolume || !run.callbacks->onNextVolume(record.VolumeName, folder)) return -1;
    // The callback may return a folder without a trailing separator, so the separator is added
    // again before the folder goes back to the module.
    CopyPath(record.Folder, AddSeparator(folder));
    return 1;
}

// Every absent callback answers 1 so the enumeration continues. Notification types not handled
// here answer 0.
int32_t Notify(RunningExtraction& run, int32_t type, void* record) {
    switch (type) {
    case TW_NOTIFY_FILE_START:
        return FileStart(run, *static_cast<TtwUnpackFileRecord*>(record));
    case TW_NOTIFY_FILE_DONE: {
        auto& file = *static_cast<TtwUnpackFileRecord*>(record);
        if (!run.callbacks->onFileDone) return 1;
        return run.callbacks->onFileDone(file.Name, file.Size, file.Attributes, file.OutputPath,
                                         DosDateTimeToDateTime(file.DateTime));
    }
    case TW_NOTIFY_PROGRESS: {
        auto& progress = *static_cast<TtwUnpackProgressRecord*>(record);
        if (!run.callbacks->onProgress) return 1;
        return run.callbacks->onProgress(progress.Name, progress.OutputPath, progress.EntrySize,
                                         progress.WriteSize, progress.Written);
    }
    case TW_NOTIFY_NEXT_VOLUME:
        return NextVolume(run, *static_cast<TtwUnpackVolumeRecord*>(record));
    default:
        return 0;
    }
}

// No exception crosses into the module: a failing callback stops the enumeration and fails Extract.
int32_t TW_UNPACK_CALL NotifyAdapter(int32_t type, void* record) {
    try {
        return Notify(*g_running, type, record);
    } catch (...) {
        // The exception is recorded so that Extract returns false even if the module treats -1 as
        // an ordinary stop.
        g_running->failed = true;
        return -1;
    }
}

// Deciphers the chunk in place: into scratch, then copied back over the module's buffer. The
// filter returns nothing, so an exception can only be reported through run.failed.
void TW_UNPACK_CALL FilterAdapter(void* buffer, int32_t count) {
    RunningExtraction& run = *g_running;
    if (count <= 0) return;
    try {
        run.scratch.resize(std::size_t(count));
        run.cipher.GostDecrypt(static_cast<uint8_t*>(buffer), run.scratch.data(), std::size_t(count));
        std::memcpy(buffer, run.scratch.data(), std::size_t(count));
    } catch (...) {
        run.failed = true;
    }
}

} // namespace

// A DOS stamp is local time. It is read as a local file time and converted to a UTC file time
// before FileTimeToDateTime.
system::TDateTime DosDateTimeToDateTime(uint32_t dateTime) {
    const platform::FileTime local =
        platform::DosDateTimeToFileTime(uint16_t(dateTime >> 16), uint16_t(dateTime));
    return system::FileTimeToDateTime(platform::LocalFileTimeToFileTime(local));
}

// A scrambled package is opened with -1, a plain one with 0. An empty target folder is passed as a
// null pointer.
TtwUnpacker::TtwUnpacker(std::string_view modulePath, const std::string& fileName,
                         const std::string& targetFolder, bool scrambled, int section)
    : module_(platform::LoadEitherLibrary(modulePath)) {
    if (!module_) return;
    open_ = reinterpret_cast<TtwUnpackOpen>(module_->GetProcAddress("Open"));
    enumerate_ = reinterpret_cast<TtwUnpackEnumerate>(module_->GetProcAddress("Enumerate"));
    close_ = reinterpret_cast<TtwUnpackClose>(module_->GetProcAddress("Close"));
    if (!open_ || !enumerate_ || !close_) {
        // Resetting the handle frees the library, so Loaded() reports false and Extract fails.
        module_.reset();
        return;
    }
    open_(fileName.c_str(), section, scrambled ? -1 : 0,
          targetFolder.empty() ? nullptr : targetFolder.c_str());
}

TtwUnpacker::~TtwUnpacker() {
    // Wipes the key digest before the object's memory is released.
    SetPassword("");
    // close_ is set only when module_ is, so it is called only then.
    if (module_) close_();
}

void TtwUnpacker::SetPassword(std::string_view password) {
    // The digest bytes are zeroed before the optional drops them, so the key does not remain in
    // released memory.
    if (key_) key_->fill(0);
    key_.reset();
    if (!password.empty()) key_ = HavalDigest(password);
}

bool TtwUnpacker::Extract(const TUnpackCallbacks& callbacks) {
    if (!module_) return false;
    RunningExtraction run;
    run.callbacks = &callbacks;
    run.key = key_ ? &*key_ : nullptr;
    // Only one extraction may run at a time, because this single pointer is what the adapters
    // read.
    g_running = &run;
    bool result = false;
    try {
        // Without a key there is nothing to decipher: no filter lets the module decompress ahead.
        result = enumerate_(NotifyAdapter, run.key ? FilterAdapter : nullptr) != 0 && !run.failed;
    } catch (...) {
        // Covers exceptions thrown by the module's enumeration itself, as opposed to those caught
        // in the adapters.
        result = false;
    }
    g_running = nullptr;
    // Wipes the cipher's key state before run leaves scope, whatever the outcome.
    run.cipher.GostBurn();
    return result;
}

} // namespace tw::package
