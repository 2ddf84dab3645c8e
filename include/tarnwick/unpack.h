/* The C interface of the cabinet extraction module "unpack.dll": its three exports, the notification
 * records and the two callbacks. Records are byte-packed; pointer fields are pointer-sized. */
#ifndef TARNWICK_UNPACK_H
#define TARNWICK_UNPACK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define TW_UNPACK_CALL __stdcall
#else
#define TW_UNPACK_CALL
#endif

enum {
    TW_NOTIFY_FILE_START = 1, /* TtwUnpackFileRecord; answer 1 extract, 0 skip, -1 stop */
    TW_NOTIFY_FILE_DONE = 2,  /* TtwUnpackFileRecord; -1 stops */
    TW_NOTIFY_PROGRESS = 3,   /* TtwUnpackProgressRecord; -1 stops (the write fails) */
    TW_NOTIFY_NEXT_VOLUME = 4 /* TtwUnpackVolumeRecord; -1: the volume cannot be supplied */
};

#define TW_UNPACK_PATH_SIZE 260

#pragma pack(push, 1)
typedef struct TtwUnpackFileRecord {
    const char* Name;  /* the entry's name inside the cabinet */
    uint32_t Size;     /* uncompressed size */
    uint32_t DateTime; /* DOS date in the high 16 bits, DOS time in the low 16 bits */
    uint32_t Attributes;
    char OutputPath[TW_UNPACK_PATH_SIZE]; /* empty on entry; the answer 1 writes the target here */
} TtwUnpackFileRecord;

typedef struct TtwUnpackProgressRecord {
    const char* Name;
    const char* OutputPath;
    uint32_t EntrySize;
    uint32_t WriteSize; /* bytes of this write */
    uint32_t Written;   /* bytes written for this entry, this write included */
    const void* Data;
} TtwUnpackProgressRecord;

typedef struct TtwUnpackVolumeRecord {
    const char* VolumeName;
    char Folder[TW_UNPACK_PATH_SIZE]; /* the current folder; the engine may write another one */
} TtwUnpackVolumeRecord;
#pragma pack(pop)

typedef int32_t(TW_UNPACK_CALL* TtwUnpackNotify)(int32_t type, void* record);
typedef void(TW_UNPACK_CALL* TtwUnpackDataFilter)(void* buffer, int32_t count);

/* The exports. Open: the cabinet with number `section` (0 = first) in the file, optionally scrambled
 * (-1 true, 0 false); the default target folder is unused (may be null). */
typedef int32_t(TW_UNPACK_CALL* TtwUnpackOpen)(const char* path, int32_t section, int32_t scrambled,
                                               const char* targetFolder);
typedef int32_t(TW_UNPACK_CALL* TtwUnpackEnumerate)(TtwUnpackNotify notify, TtwUnpackDataFilter filter);
typedef void(TW_UNPACK_CALL* TtwUnpackClose)(void);

#ifdef __cplusplus
}
#endif

#endif
