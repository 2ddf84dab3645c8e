// A library that is no COM server, for the server registration tests.
extern "C" int PlainFunction() {
    return 1;
}
