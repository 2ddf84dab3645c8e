// A library named like a plug-in that exports neither "GetPluginInfo" nor "SetStartupInfo".
extern "C" __attribute__((visibility("default"))) int NotAPluginEntry() {
    return 0;
}
