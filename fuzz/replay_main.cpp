// Runs the fuzz target on a fixed number of pseudo-random inputs, so that
// builds without a fuzzing engine still exercise it in the test suite; seed
// files given after the count are run as they are and with small mutations.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

uint64_t x = 0x9E3779B97F4A7C15ull;

uint64_t next() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

// A few byte flips, deletions, insertions of a structural character and
// repeated stretches, as a fuzzer's first mutations would be.
void mutate(std::vector<uint8_t>& b) {
    static const char kChars[] = "{}[]<>/\",:0123456789-.e \n";
    const int n = 1 + static_cast<int>(next() % 4);
    for (int m = 0; m < n && !b.empty(); ++m) {
        const std::size_t at = next() % b.size();
        switch (next() % 5) {
        case 0: b[at] = static_cast<uint8_t>(next()); break;
        case 1: b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + 1 + next() % 16)); break;
        case 2: b.insert(b.begin() + at, static_cast<uint8_t>(kChars[next() % (sizeof kChars - 1)])); break;
        case 3: b[at] = static_cast<uint8_t>(kChars[next() % (sizeof kChars - 1)]); break;
        default: {
            const std::size_t len = std::min<std::size_t>(b.size() - at, 1 + next() % 64);
            std::vector<uint8_t> part(b.begin() + at, b.begin() + at + len);
            b.insert(b.begin() + next() % b.size(), part.begin(), part.end());
        }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 3000;
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot open the seed file\n", argv[i]);
            return 2;
        }
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(seeds.back().data(), seeds.back().size());
    }
    std::vector<uint8_t> buf;
    for (int r = 0; r < runs; ++r) {
        if (!seeds.empty() && r % 8 != 0) {
            buf = seeds[next() % seeds.size()];
            mutate(buf);
        } else {
            buf.resize(256 + r % 1024);
            for (auto& c : buf) c = static_cast<uint8_t>(next());
        }
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    std::printf("%d inputs run\n", runs);
    return 0;
}
