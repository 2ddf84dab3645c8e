// Dynamic calls: the argument list becomes a libffi call interface of 32-bit integers and pointers, and the
// call runs guarded, so that a fault inside the library becomes an error of the call.
#include "script/nvCallDLL.h"

#include <ffi.h>

#include <algorithm>
#include <cfenv>

#include "platform/GuardedCall.h"
#include "system/nvFileUtils.h"

namespace tw::script {

namespace {

// On 32-bit x86, ccCdecl gets FFI_SYSV, where the caller removes the arguments, and both ccStdCall
// and ccPascal get FFI_STDCALL; ccPascal's order comes from the reversal in Call. On any other
// host, all three conventions share the host's single ABI.
ffi_abi AbiOf([[maybe_unused]] TnvCallingConvention convention) {
#if defined(__i386__)
    return convention == ccCdecl ? FFI_SYSV : FFI_STDCALL;
#else
    return FFI_DEFAULT_ABI;
#endif
}

// Everything ffi_call needs is bundled here, so the guarded runner can hand it over through one
// void pointer.
struct PreparedCall {
    ffi_cif* cif;
    void* function;
    void** values;
    ffi_arg* result;
};

// Runs inside CallGuarded. The return value is written through call->result, which points to a
// local of Call.
void Invoke(void* context) {
    auto* call = static_cast<PreparedCall*>(context);
    ffi_call(call->cif, FFI_FN(call->function), call->result, call->values);
}

struct TextMeasure {
    const volatile char* text;
    std::size_t length;
};

// Reads byte by byte through a volatile pointer until a zero byte, counting in the shared struct.
// Unreadable memory therefore ends the guarded call instead of the process.
void Measure(void* context) {
    auto* measure = static_cast<TextMeasure*>(context);
    while (measure->text[measure->length]) ++measure->length;
}

// A library's initialisation may change the floating-point modes (rounding, exceptions, denormals); the
// engine's arithmetic keeps its own.
std::unique_ptr<platform::DynamicLibrary> LoadKeepingFloatingPointModes(std::string_view library) {
    // The whole floating-point environment is saved before the load and restored after it, whether
    // the load succeeds or not.
    std::fenv_t modes;
    std::fegetenv(&modes);
    auto loaded = system::LoadLibrarySafe(library, false);
    std::fesetenv(&modes);
    return loaded;
}

} // namespace

TnvCallDLLFunction::TnvCallDLLFunction(std::string_view library)
    : library_(LoadKeepingFloatingPointModes(library)) {
    // A null library pointer means the load failed; the object is never left without a library.
    if (!library_) throw TnvCallDLLError("Cannot load " + std::string(library));
}

void TnvCallDLLFunction::SetFunction(std::string_view name) {
    function_ = library_->GetProcAddress(name);
    if (!function_) throw TnvCallDLLError("Function is not exist");
}

void TnvCallDLLFunction::AddBool(bool value) {
    AddInt(value ? 1 : 0);
}
void TnvCallDLLFunction::AddBoolRef(int32_t* cell) {
    AddIntRef(cell);
}
void TnvCallDLLFunction::AddInt(int32_t value) {
    params_.push_back({TnvCallDLLFunctionParam::pkValue, value, nullptr});
}
void TnvCallDLLFunction::AddIntRef(int32_t* cell) {
    params_.push_back({TnvCallDLLFunctionParam::pkAddress, 0, cell});
}
void TnvCallDLLFunction::AddString(const char* text) {
    params_.push_back({TnvCallDLLFunctionParam::pkAddress, 0, const_cast<char*>(text)});
}

uintptr_t TnvCallDLLFunction::Call() {
    if (!function_) throw TnvCallDLLError("Function name is not set");
    // The stored list is copied, so reversing it for ccPascal leaves params_ in insertion order
    // for later calls.
    std::vector<TnvCallDLLFunctionParam> params = params_;
    // Example: AddInt(1) then AddInt(2) with ccPascal hands over 2, then 1.
    if (Convention == ccPascal) std::reverse(params.begin(), params.end());
    std::vector<ffi_type*> types;
    std::vector<void*> values;
    for (TnvCallDLLFunctionParam& param : params) {
        const bool value = param.Kind == TnvCallDLLFunctionParam::pkValue;
        types.push_back(value ? &ffi_type_sint32 : &ffi_type_pointer);
        // libffi receives the address of each argument's storage, here fields of the local copy,
        // which outlives ffi_call.
        values.push_back(value ? static_cast<void*>(&param.Value) : static_cast<void*>(&param.Address));
    }
    ffi_cif cif;
    // The return type is declared as a pointer, so a register-sized value comes back; a 32-bit
    // integer result sits in its low half.
    if (ffi_prep_cif(&cif, AbiOf(Convention), unsigned(types.size()), &ffi_type_pointer, types.data()) !=
        FFI_OK)
        throw TnvCallDLLError("The call cannot be built.");
    ffi_arg result = 0;
    PreparedCall call{&cif, function_, values.data(), &result};
    if (!platform::CallGuarded(Invoke, &call))
        throw TnvCallDLLError("The called function raised an exception.");
    return uintptr_t(result);
}

// The text is measured under the guard first. It is copied only after a terminator has been found.
std::string ReadForeignText(uintptr_t address) {
    if (!address) return {};
    TextMeasure measure{reinterpret_cast<const volatile char*>(address), 0};
    if (!platform::CallGuarded(Measure, &measure))
        throw TnvCallDLLError("The result is not a readable text.");
    return std::string(reinterpret_cast<const char*>(address), measure.length);
}

} // namespace tw::script
