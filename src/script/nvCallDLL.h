// Calls of any exported function of any library with a list of 32-bit integers and addresses, built at run
// time through libffi.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DynamicLibrary.h"

namespace tw::script {

// "Cannot load <name>", "Function is not exist", "Function name is not set", or a fault inside the call.
class TnvCallDLLError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 0 the standard Windows convention (pushed from last to first, removed by the callee), 1 pushed from first
// to last (removed by the callee), 2 pushed from last to first and removed by the caller. Where the host has
// one convention only, 1 hands the arguments over in reverse order.
enum TnvCallingConvention : uint8_t { ccStdCall, ccPascal, ccCdecl };

struct TnvCallDLLFunctionParam {
    enum Kind : uint8_t { pkValue, pkAddress } Kind = pkValue;
    int32_t Value = 0;       // pkValue: the 32-bit integer pushed
    void* Address = nullptr; // pkAddress: a cell, a text or a buffer, pointer-sized
};

class TnvCallDLLFunction {
public:
    // Loads the library; TnvCallDLLError "Cannot load " + name when it does not load.
    explicit TnvCallDLLFunction(std::string_view library);

    // TnvCallDLLError "Function is not exist" when the library exports no such function.
    void SetFunction(std::string_view name);
    TnvCallingConvention Convention = ccStdCall;

    void AddBool(bool value);
    void AddBoolRef(int32_t* cell);
    void AddInt(int32_t value);
    void AddIntRef(int32_t* cell);
    void AddString(const char* text);
    const std::vector<TnvCallDLLFunctionParam>& Params() const { return params_; }

    // Calls the function and returns what it left in its return register: a 32-bit integer in the low half,
    // or an address. Raises TnvCallDLLError when no function is set or the call faults.
    uintptr_t Call();

private:
    std::unique_ptr<platform::DynamicLibrary> library_; // freed with the object
    void* function_ = nullptr;
    std::vector<TnvCallDLLFunctionParam> params_;
};

// The zero-terminated text at an address that a foreign function returned ("" for 0); TnvCallDLLError when
// the address cannot be read up to a terminator.
std::string ReadForeignText(uintptr_t address);

} // namespace tw::script
