// The adapter one harness program fuzzes: its build names it, so that the shared harness
// (fuzz_adapters.cpp) is compiled once for every adapter.
extern const char* const kFuzzAdapter;
const char* const kFuzzAdapter = CORVANE_FUZZ_ADAPTER;
