// Machine snapshots as the toolbox prints them (`tarnwick machine snapshot`), how two of them differ, and the
// parts of them and of installation logs that tests compare.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tw::test {

// The snapshot of the machine in the host folder given; fails the test when the toolbox fails.
std::string MachineSnapshot(const std::string& machineFolder);

// The snapshot of the Wine prefix in the host folder given (`tarnwick wine snapshot`), in the same form;
// fails the test when the toolbox fails.
std::string WineSnapshot(const std::string& prefix);

// The lines of the first snapshot that the second lacks, marked "-", and those it adds, marked "+"; empty
// when both hold the same lines.
std::string SnapshotDifference(const std::string& before, const std::string& after);

// The lines of the text that do not mention `mention`.
std::string LinesWithout(const std::string& text, const std::string& mention);

// The values of a registry key in a snapshot ("HKEY_LOCAL_MACHINE\Software\..."), by name, "@" for the
// default value: string values as their text, the others in their snapshot form ("dword:00000001",
// "hex(7):..."). Empty when the snapshot has no such key.
std::map<std::string, std::string> SnapshotValues(const std::string& snapshot, const std::string& key);

// The entries of an installation log, each as "[section] key=value", sorted: the order in which runs wrote
// them means nothing, but an entry listed twice would be removed, or counted, twice.
std::vector<std::string> InstallLogEntries(const std::string& text);

} // namespace tw::test
