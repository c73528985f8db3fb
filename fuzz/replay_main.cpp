// Runs the fuzz target on a fixed number of pseudo-random inputs, so that
// builds without a fuzzing engine still exercise it in the test suite.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 3000;
    uint64_t x = 0x9E3779B97F4A7C15ull;
    std::vector<uint8_t> buf;
    for (int r = 0; r < runs; ++r) {
        buf.resize(256 + r % 1024);
        for (auto& c : buf) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            c = static_cast<uint8_t>(x);
        }
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    std::printf("%d inputs run\n", runs);
    return 0;
}
