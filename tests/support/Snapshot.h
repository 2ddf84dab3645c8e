// Machine snapshots as the toolbox prints them (`tarnwick machine snapshot`), and how two of them differ.
#pragma once

#include <string>

namespace tw::test {

// The snapshot of the machine in the host folder given; fails the test when the toolbox fails.
std::string MachineSnapshot(const std::string& machineFolder);

// The snapshot of the Wine prefix in the host folder given (`tarnwick wine snapshot`), in the same form;
// fails the test when the toolbox fails.
std::string WineSnapshot(const std::string& prefix);

// The lines of the first snapshot that the second lacks, marked "-", and those it adds, marked "+"; empty
// when both hold the same lines.
std::string SnapshotDifference(const std::string& before, const std::string& after);

} // namespace tw::test
