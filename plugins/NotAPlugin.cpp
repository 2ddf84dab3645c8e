// A library named like a plug-in that exports neither "GetPluginInfo" nor "SetStartupInfo".
#include "tarnwick/plugin.h"

TW_PLUGIN_EXPORT int NotAPluginEntry() {
    return 0;
}
