// A shared object for the loader tests.
extern "C" int SampleAnswer(int x) {
    return x * 2 + 1;
}
