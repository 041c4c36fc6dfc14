// Every input a fuzz target ever failed on (fuzz/corpus/<target>/) and every
// seed (fuzz/seeds/<target>/) goes once through the target's entry function:
// a reader that crashes, leaks, breaks its own promises or throws what it
// must not, fails here in the ordinary suite (and under the asan preset,
// the sanitizers see it as the fuzzer did).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace fs = std::filesystem;

namespace dornakell::fuzz {
// Names the target in test listings instead of dumping its bytes.
void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }
} // namespace dornakell::fuzz

namespace {

std::vector<fs::path> InputsOf(const std::string& target)
{
    std::vector<fs::path> files;
    for (const char* kind : {"corpus", "seeds"}) {
        const fs::path dir = fs::path(DK_SOURCE_DIR) / "fuzz" / kind / target;
        if (!fs::is_directory(dir))
            continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.')
                files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzReplay : public ::testing::TestWithParam<dornakell::fuzz::Target> {};

TEST_P(FuzzReplay, EveryKeptInputAndSeedPasses)
{
    const auto& target = GetParam();
    const auto files = InputsOf(target.name);
    ASSERT_FALSE(files.empty()) << "no seeds for " << target.name << " in fuzz/seeds/";
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const auto data = Bytes(file);
        try {
            EXPECT_EQ(target.entry(data.data(), data.size()), 0);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "escaped: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "escaped: an exception of unknown type";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(dornakell::fuzz::Registry()),
                         [](const auto& info) { return info.param.name; });

} // namespace

// The harness itself: a file of the input folder left open is caught.
TEST(FuzzHarness, InputFileLeftOpenIsCaught)
{
    const uint8_t byte = 7;
    const std::string path = dornakell::fuzz::WriteInput("in.leak", &byte, 1);
    const int before = dornakell::fuzz::LowestFreeDescriptor();
    std::FILE* leaked = std::fopen(path.c_str(), "rb");
    ASSERT_NE(leaked, nullptr);
    EXPECT_THROW(dornakell::fuzz::CheckNoDescriptorLeak(before), dornakell::fuzz::InvariantBroken);
    std::fclose(leaked);
    EXPECT_NO_THROW(dornakell::fuzz::CheckNoDescriptorLeak(before));
}
