/* The plug-in interface of the Tarnwick setup engine: the records a plug-in exchanges with the engine, the
 * engine's function table, the message handler and the numbers of the events and commands.
 *
 * A plug-in exports "GetPluginInfo" and "SetStartupInfo" with C linkage. The records are byte-packed; their
 * pointer fields are pointer-sized, so a 32-bit build has exactly the offsets checked at the end of this
 * file and a 64-bit build widens the pointer fields. Every number crossing the interface is 32 bits wide.
 * No C++ exception may leave a plug-in's functions. */
#ifndef TARNWICK_PLUGIN_H
#define TARNWICK_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(__i386__)
#define TW_CALL __stdcall
#else
#define TW_CALL
#endif

#ifdef __cplusplus
#define TW_EXTERN_C extern "C"
#else
#define TW_EXTERN_C
#endif

#ifdef _WIN32
#define TW_PLUGIN_EXPORT TW_EXTERN_C __declspec(dllexport)
#else
#define TW_PLUGIN_EXPORT TW_EXTERN_C __attribute__((visibility("default")))
#endif

#define TW_INTERFACE_VERSION 0x20000
#define TW_ENGINE_VERSION 0x40000
#define TW_PLUGIN_NAME_SIZE 261

/* Events the engine sends (sender 0). */
enum {
    EV_LOAD = 1,
    EV_UNLOAD = 2,
    EV_START = 3,
    EV_FINISH = 4,
    EV_SHOWDIALOGS = 5,
    EV_LANGUAGECHANGED = 6,
    EV_BEFOREINSTALL = 7,
    EV_AFTERINSTALL = 8,
    EV_BEFOREPROCESSITEMS = 9,
    EV_AFTERPROCESSITEMS = 10,
    EV_BEFOREPROCESSITEM = 11,
    EV_AFTERPROCESSITEM = 12,
    EV_INSTALLPROGRESS = 13,
    EV_FEATURESTATECHANGED = 14,
    EV_INSTALLTYPECHANGED = 15,
    EV_FILEVERSIONCONFLICT = 16,
    EV_GETPACKAGE = 17,
    EV_CHECKLAUNCHCONDITIONS = 18,
    EV_CALCFUNCTION = 19,
    EV_QUERYREBOOT = 20,
    EV_ABORTINSTALL = 21,
    EV_ROLLBACK = 22,
    EV_BEFORECMPUNINSTALL = 23,
    EV_AFTERCMPUNINSTALL = 24,
    EV_FUNCTIONREGISTERED = 25,
    EV_SELECTINSTALLMODE = 26,
    EV_CHECKGLOBALCONDITIONS = 27
};

/* Commands the engine answers itself. */
enum {
    CM_ABORTINSTALL = 256,
    CM_SUSPENDINSTALL = 257,
    CM_RESUMEINSTALL = 258,
    CM_PARSETEXT = 259,
    CM_GETLANGUAGE = 260,
    CM_SETLANGUAGE = 261,
    CM_GETVARIABLE = 262,
    CM_SETVARIABLE = 263,
    CM_GETFEATURE = 264,
    CM_GETFEATURESTATE = 265,
    CM_SETFEATURESTATE = 266,
    CM_GETINSTALLTYPE = 267,
    CM_SETINSTALLTYPE = 268,
    CM_SETPASSWORD = 269,
    CM_GETPCPARAM = 270,
    CM_GETPCGROUPNAMES = 271,
    CM_GETPCPARAMNAMES = 272,
    CM_GETPCCUSTOMCONFIG = 273,
    CM_CALCEXPRESSION = 274,
    CM_CALCBOOLEXPRESSION = 275,
    CM_REGISTERFUNCTION = 276,
    CM_ADDLOGRECORD = 277,
    CM_GETINSTALLICON = 278,
    CM_ISPASSWORDVALID = 279,
    CM_CALCACTIONS = 280,
    CM_GETFEATURESIZE = 281,
    CM_GETSETUPSIZE = 282,
    CM_DELETELOGRECORD = 283,
    CM_GETINSTALLTYPESIZE = 284
};

/* A request the engine answers by name (its number comes from GetMessageID): input block, a folder; the
 * output block gets the free kilobytes of the folder's drive as a decimal string; the result is 0, or -1
 * when the folder does not exist. A wizard shows and checks the space of a destination with it. */
#define TW_CM_GETFREESPACE "CM_GETFREESPACE"

/* The plug-in's message handler: 0 means not handled or no objection, anything else is an answer. */
typedef int32_t(TW_CALL* TtwMessageHandler)(int32_t message, const char* messageName, int32_t inputBlock,
                                            int32_t outputBlock);

/* The engine's function table. Booleans passed in are true when nonzero; GetParamBool answers -1 or 0. */
typedef int32_t(TW_CALL* TtwGetMessageID)(int32_t pluginID, const char* name);
typedef int32_t(TW_CALL* TtwSendMessage)(int32_t senderID, int32_t message, int32_t inputBlock,
                                         int32_t outputBlock, int32_t broadcast, int32_t freeInput);
typedef int32_t(TW_CALL* TtwSendMessageByName)(int32_t senderID, const char* name, int32_t inputBlock,
                                               int32_t outputBlock, int32_t broadcast, int32_t freeInput);
typedef int32_t(TW_CALL* TtwSendPluginMessage)(int32_t targetID, int32_t message, int32_t inputBlock,
                                               int32_t outputBlock, int32_t freeInput);
typedef int32_t(TW_CALL* TtwSendPluginMessageByName)(int32_t targetID, const char* name, int32_t inputBlock,
                                                     int32_t outputBlock, int32_t freeInput);
typedef int32_t(TW_CALL* TtwCreateParamsBlock)(void);
typedef void(TW_CALL* TtwDestroyParamsBlock)(int32_t block);
typedef int32_t(TW_CALL* TtwGetParamCount)(int32_t block);
typedef void(TW_CALL* TtwSetParamCount)(int32_t block, int32_t count);
typedef int32_t(TW_CALL* TtwGetParamType)(int32_t block, int32_t index);
typedef const char*(TW_CALL* TtwGetParamStr)(int32_t block, int32_t index);
typedef int32_t(TW_CALL* TtwGetParamInt)(int32_t block, int32_t index);
typedef int32_t(TW_CALL* TtwGetParamBool)(int32_t block, int32_t index);
typedef void(TW_CALL* TtwSetParamStr)(int32_t block, int32_t index, const char* value);
typedef void(TW_CALL* TtwSetParamInt)(int32_t block, int32_t index, int32_t value);
typedef void(TW_CALL* TtwSetParamBool)(int32_t block, int32_t index, int32_t value);
typedef void(TW_CALL* TtwAddParamStr)(int32_t block, const char* value);
typedef void(TW_CALL* TtwAddParamInt)(int32_t block, int32_t value);
typedef void(TW_CALL* TtwAddParamBool)(int32_t block, int32_t value);

#pragma pack(push, 1)

/* Filled by "GetPluginInfo". The engine zeroes it, sets InterfaceVersion and reads only the named fields;
 * the other bytes belong to the plug-in. */
typedef struct TtwPluginInfo {
    int32_t InterfaceVersion;
    int32_t RequiredEngineVersion; /* above TW_ENGINE_VERSION: the engine refuses the plug-in */
    uint8_t Reserved1[4];
    char PluginName[TW_PLUGIN_NAME_SIZE];  /* the ID of the plug-in definition it serves */
    char PluginTitle[TW_PLUGIN_NAME_SIZE]; /* the name used in the engine's warnings */
    uint8_t Reserved2[4623];
    TtwMessageHandler MessageHandler;
} TtwPluginInfo;

/* Passed to "SetStartupInfo"; valid only during that call. */
typedef struct TtwStartupInfo {
    int32_t InterfaceVersion;
    int32_t EngineVersion;
    int32_t PluginID;
    TtwGetMessageID GetMessageID;
    TtwSendMessage SendMessage;
    TtwSendMessageByName SendMessageByName;
    TtwSendPluginMessage SendPluginMessage;
    TtwSendPluginMessageByName SendPluginMessageByName;
    TtwCreateParamsBlock CreateParamsBlock;
    TtwDestroyParamsBlock DestroyParamsBlock;
    TtwGetParamCount GetParamCount;
    TtwSetParamCount SetParamCount;
    TtwGetParamType GetParamType;
    TtwGetParamStr GetParamStr;
    TtwGetParamInt GetParamInt;
    TtwGetParamBool GetParamBool;
    TtwSetParamStr SetParamStr;
    TtwSetParamInt SetParamInt;
    TtwSetParamBool SetParamBool;
    TtwAddParamStr AddParamStr;
    TtwAddParamInt AddParamInt;
    TtwAddParamBool AddParamBool;
} TtwStartupInfo;

#pragma pack(pop)

/* The two exports. */
typedef void(TW_CALL* TtwGetPluginInfoProc)(TtwPluginInfo* info);
typedef void(TW_CALL* TtwSetStartupInfoProc)(const TtwStartupInfo* info);

#ifdef __cplusplus
#define TW_STATIC_ASSERT static_assert
#else
#define TW_STATIC_ASSERT _Static_assert
#endif

/* The fields before the first pointer hold their offsets on every build. */
TW_STATIC_ASSERT(offsetof(TtwPluginInfo, RequiredEngineVersion) == 4, "RequiredEngineVersion at 4");
TW_STATIC_ASSERT(offsetof(TtwPluginInfo, PluginName) == 12, "PluginName at 12");
TW_STATIC_ASSERT(offsetof(TtwPluginInfo, PluginTitle) == 273, "PluginTitle at 273");
TW_STATIC_ASSERT(offsetof(TtwPluginInfo, MessageHandler) == 5157, "MessageHandler at 5157");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, PluginID) == 8, "PluginID at 8");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, GetMessageID) == 12, "GetMessageID at 12");

/* On a 32-bit build every documented offset and size holds. */
#if UINTPTR_MAX == 0xFFFFFFFFu
TW_STATIC_ASSERT(sizeof(TtwPluginInfo) == 5161, "TtwPluginInfo is 5161 bytes");
TW_STATIC_ASSERT(sizeof(TtwStartupInfo) == 88, "TtwStartupInfo is 88 bytes");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, SendMessage) == 16, "SendMessage at 16");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, SendMessageByName) == 20, "SendMessageByName at 20");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, SendPluginMessage) == 24, "SendPluginMessage at 24");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, SendPluginMessageByName) == 28, "SendPluginMessageByName at 28");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, CreateParamsBlock) == 32, "CreateParamsBlock at 32");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, DestroyParamsBlock) == 36, "DestroyParamsBlock at 36");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, GetParamCount) == 40, "GetParamCount at 40");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, SetParamCount) == 44, "SetParamCount at 44");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, GetParamType) == 48, "GetParamType at 48");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, GetParamStr) == 52, "GetParamStr at 52");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, GetParamInt) == 56, "GetParamInt at 56");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, GetParamBool) == 60, "GetParamBool at 60");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, SetParamStr) == 64, "SetParamStr at 64");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, SetParamInt) == 68, "SetParamInt at 68");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, SetParamBool) == 72, "SetParamBool at 72");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, AddParamStr) == 76, "AddParamStr at 76");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, AddParamInt) == 80, "AddParamInt at 80");
TW_STATIC_ASSERT(offsetof(TtwStartupInfo, AddParamBool) == 84, "AddParamBool at 84");
#else
TW_STATIC_ASSERT(sizeof(TtwPluginInfo) == 5157 + sizeof(void*), "TtwPluginInfo: 5157 bytes and the handler");
TW_STATIC_ASSERT(sizeof(TtwStartupInfo) == 12 + 19 * sizeof(void*),
                 "TtwStartupInfo: 12 bytes and 19 entries");
#endif

#endif /* TARNWICK_PLUGIN_H */
