// Calls into foreign code with its hardware exceptions caught, as structured exception handling catches them
// on Windows: an access violation inside the call ends the call, not the process.
#pragma once

namespace tw::platform {

// Runs call(context) and answers true when it returned. False when it raised an access violation, an
// illegal instruction, an arithmetic fault or a bus error (an overflow of its stack included): the call's
// frames are abandoned then, unwound by nobody. So `call` must own nothing that needs destroying, and the
// foreign code it runs must be the kind whose faults leave the process's own state intact.
// C++ exceptions pass through unchanged. On Windows the fault is taken when it is raised, before the foreign
// code's own handlers see it: a fault that the foreign code would have caught itself ends the call too.
bool CallGuarded(void (*call)(void* context), void* context);

} // namespace tw::platform
