/* A library with one export for each kind of argument and result that a script's dynamic call can use.
   Scripts call with the standard Windows convention, so every export but one uses it; DigitsCdecl lets a
   call with the caller-cleans convention be tried. The conventions differ only on 32-bit Windows. */
#include <fenv.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#define EXPORT __declspec(dllexport)
#else
#define EXPORT __attribute__((visibility("default")))
#endif
#if defined(_WIN32) && defined(__i386__)
#define STDCALL __stdcall
#define CDECL __cdecl
#else
#define STDCALL
#define CDECL
#endif

/* Loaded with CALLTEST_ROUND_UPWARD set, the library changes the rounding mode of the process that loads
   it, as libraries built for fast arithmetic change the floating-point modes. */
__attribute__((constructor)) static void ChangeRounding(void) {
    if (getenv("CALLTEST_ROUND_UPWARD")) fesetround(FE_UPWARD);
}

/* Integers by value. */
EXPORT int32_t STDCALL Add(int32_t a, int32_t b) {
    return a + b;
}
EXPORT int32_t STDCALL Add4(int32_t a, int32_t b, int32_t c, int32_t d) {
    return a + b + c + d;
}
/* The order in which three arguments arrive: 1, 2, 3 gives 123. */
EXPORT int32_t STDCALL Digits(int32_t a, int32_t b, int32_t c) {
    return a * 100 + b * 10 + c;
}
EXPORT int32_t CDECL DigitsCdecl(int32_t a, int32_t b, int32_t c) {
    return a * 100 + b * 10 + c;
}
/* A truth value by value, answered as it arrived. */
EXPORT int32_t STDCALL Echo(int32_t value) {
    return value;
}

/* Cells: the value is replaced; the old one is returned. A truth cell is flipped. */
EXPORT int32_t STDCALL Swap(int32_t* cell, int32_t value) {
    int32_t old = *cell;
    *cell = value;
    return old;
}
EXPORT int32_t STDCALL Flip(int32_t* flag) {
    int32_t old = *flag;
    *flag = old ? 0 : 1;
    return old;
}
/* Counts its calls in the library and in the caller's cell; the library's count starts again whenever the
   library is loaded afresh. */
EXPORT int32_t STDCALL CountCalls(int32_t* calls) {
    static int32_t count;
    ++*calls;
    return ++count;
}

/* Texts. */
EXPORT int32_t STDCALL Length(const char* text) {
    return (int32_t)strlen(text);
}
/* Writes first and second joined into the buffer, at most size bytes with the terminator, and returns the
   buffer. A size that is negative counts as unsigned, so a buffer smaller than it is overrun. */
EXPORT char* STDCALL Concat(char* buffer, int32_t size, const char* first, const char* second) {
    size_t room = (size_t)(uint32_t)size, at = 0;
    for (const char* part = first; *part && at + 1 < room; ++part) buffer[at++] = *part;
    for (const char* part = second; *part && at + 1 < room; ++part) buffer[at++] = *part;
    if (room) buffer[at] = '\0';
    return buffer;
}
/* Fills count bytes from the start of the buffer with the character. */
EXPORT int32_t STDCALL Fill(char* buffer, int32_t count, int32_t character) {
    for (uint32_t i = 0; i < (uint32_t)count; ++i) buffer[i] = (char)character;
    return count;
}
EXPORT const char* STDCALL Greeting(void) {
    return "hello";
}
EXPORT const char* STDCALL Nothing(void) {
    return 0;
}

/* Faults. */
EXPORT int32_t STDCALL Crash(void) {
    volatile uintptr_t nowhere = 16;
    *(volatile int32_t*)nowhere = 1;
    return 0;
}
EXPORT int32_t STDCALL Divide(int32_t a, int32_t b) {
    return a / b;
}
/* Runs out of stack long before the depth could end it. */
EXPORT int32_t STDCALL Recurse(int32_t depth) {
    volatile char frame[256];
    if (depth == INT32_MAX) return 0;
    frame[0] = (char)depth;
    return Recurse(depth + 1) + frame[0];
}

/* Lets the library stand for a registered in-process COM server; it serves no class. */
EXPORT int32_t STDCALL DllGetClassObject(const void* clsid, const void* iid, void** object) {
    (void)clsid, (void)iid;
    *object = 0;
    return (int32_t)0x80040111u; /* CLASS_E_CLASSNOTAVAILABLE */
}
