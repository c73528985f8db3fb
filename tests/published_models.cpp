// The published models shared beside the project (aralia/ in the folder
// $FTENGINE_MODELS names, else ../shared/models; skipped when absent): every one identified with the expected count and
// bound; and the bundled examples identified as the literal reference does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cutsets/Zcutset.h"
#include "dd/Arena.h"
#include "ftengine/ftengine.h"
#include "identify_either.h"
#include "fthost/Host.h"
#include "fthost/ModelFile.h"

namespace {

// The published models: the folder $FTENGINE_MODELS names, else
// ../shared/models beside the source tree.
std::string modelsDir() {
    const char* env = std::getenv("FTENGINE_MODELS");
    return env && *env ? std::string(env) : std::string(FT_SOURCE_DIR) + "/../shared/models";
}

const std::string kDir = modelsDir() + "/aralia";

struct Outcome {
    int16_t status = 0;
    fth::CutSetRecord rec;
};

Outcome identify(fth::Host& h, int16_t order, bool literal, int16_t passes = 0) {
    h.install(&cRegisterCallBacks);
    h.haveStored = false;
    h.stored = fth::CutSetRecord{};
    int16_t top = h.names.number(h.drawing.topGate());
    Outcome r;
    r.status = cst::identifyStatus(literal, order, passes, top);
    r.rec = h.stored;
    return r;
}

TEST(PublishedModels, CountAndBoundAsExpected) {
    std::ifstream in(kDir + "/expected.json");
    if (!in) GTEST_SKIP() << "no published models: " << kDir << "/expected.json is not there (FTENGINE_MODELS names their folder)";
    const nlohmann::json list = nlohmann::json::parse(in);
    for (const auto& e : list) {
        const std::string name = e.at("model");
        fth::Host h;
        h.drawing = fth::loadModel(kDir + "/" + std::string(e.at("file")));
        const Outcome got = identify(h, int16_t(e.at("order")), false);
        ASSERT_EQ(got.status, 200) << name;
        EXPECT_EQ(got.rec.ncutset, int(e.at("minimal_cut_sets"))) << name;
        // Minimal cut upper bound with every event at 0.01.
        double prod = 1;
        for (int c = 0; c < got.rec.ncutset; ++c) prod *= 1 - std::pow(0.01, got.rec.gatepos[2 * c + 1]);
        const double want = e.at("mcub_at_p_0.01");
        EXPECT_NEAR(1 - prod, want, 2e-5 * want) << name;
        // Where the literal walk is quick, the same record.
        if (name == "das9201" || name == "das9206" || name == "das9204") {
            const Outcome ref = identify(h, int16_t(e.at("order")), true);
            ASSERT_EQ(ref.status, 200) << name;
            EXPECT_EQ(ref.rec.ncutset, got.rec.ncutset) << name;
            EXPECT_EQ(std::vector<int16_t>(ref.rec.gatepos.begin(), ref.rec.gatepos.begin() + 2 * ref.rec.ncutset),
                      std::vector<int16_t>(got.rec.gatepos.begin(), got.rec.gatepos.begin() + 2 * got.rec.ncutset))
                << name;
            const int end = got.rec.ncutset ? got.rec.gatepos[2 * got.rec.ncutset - 2] + got.rec.gatepos[2 * got.rec.ncutset - 1] : 1;
            EXPECT_EQ(std::vector<int16_t>(ref.rec.tree.begin(), ref.rec.tree.begin() + end - 1),
                      std::vector<int16_t>(got.rec.tree.begin(), got.rec.tree.begin() + end - 1))
                << name;
            EXPECT_EQ(ref.rec.namel2, got.rec.namel2) << name;
        }
    }
}

TEST(PublishedModels, SmallerNodeTableCollectsBetweenGates) {
    // With half the nodes it used, the diagram is collected between gates:
    // the same record, or the store-full status when even that is not enough.
    std::ifstream in(kDir + "/expected.json");
    if (!in) GTEST_SKIP() << "no published models: " << kDir << "/expected.json is not there (FTENGINE_MODELS names their folder)";
    const nlohmann::json list = nlohmann::json::parse(in);
    int completed = 0;
    for (const auto& e : list) {
        const std::string name = e.at("model");
        fth::Host h;
        h.drawing = fth::loadModel(kDir + "/" + std::string(e.at("file")));
        const Outcome full = identify(h, int16_t(e.at("order")), false);
        ASSERT_EQ(full.status, 200) << name;
        ft::ZNODELIMIT(ft::ZNODESUSED() / 2);
        const Outcome half = identify(h, int16_t(e.at("order")), false);
        ft::ZNODELIMIT(0);
        if (half.status == 204) continue;
        ASSERT_EQ(half.status, 200) << name;
        EXPECT_EQ(half.rec.gatepos, full.rec.gatepos) << name;
        EXPECT_EQ(half.rec.tree, full.rec.tree) << name;
        ++completed;
    }
    EXPECT_GT(completed, 0);
}

// The identification shares its memory region with the exact calculation:
// after another user has claimed the region and left anything in it, the
// identification lays its tables out again and hands over the same record,
// also when its diagram is collected between gates.
TEST(PublishedModels, RegionLeftDirtyByAnotherUserGivesTheSameRecord) {
    std::vector<std::pair<std::string, int16_t>> models;
    for (const char* f : {"pumping.xml", "fire-suppression.xml", "reactor-protection.xml"})
        models.push_back({std::string(FT_SOURCE_DIR) + "/examples/" + f, int16_t(2)});
    std::ifstream in(kDir + "/expected.json");
    if (in)
        for (const auto& e : nlohmann::json::parse(in))
            models.push_back({kDir + "/" + std::string(e.at("file")), int16_t(e.at("order"))});
    auto scribble = [](unsigned char byte) {
        ft::dd::claimSharedArena();
        void* all = ft::dd::sharedArena().take(ft::dd::kSharedArenaBytes);
        ASSERT_NE(all, nullptr);
        std::memset(all, byte, ft::dd::kSharedArenaBytes);
    };
    for (const auto& [file, order] : models) {
        fth::Host h;
        h.drawing = fth::loadModel(file);
        const Outcome clean = identify(h, order, false);
        ASSERT_EQ(clean.status, 200) << file;
        const int32_t used = ft::ZNODESUSED();
        scribble(0xA5);
        const Outcome dirty = identify(h, order, false);
        ASSERT_EQ(dirty.status, 200) << file;
        EXPECT_EQ(dirty.rec.gatepos, clean.rec.gatepos) << file;
        EXPECT_EQ(dirty.rec.tree, clean.rec.tree) << file;
        scribble(0xFF);
        ft::ZNODELIMIT(used / 2);
        const Outcome half = identify(h, order, false);
        ft::ZNODELIMIT(0);
        if (half.status == 204) continue;
        ASSERT_EQ(half.status, 200) << file;
        EXPECT_EQ(half.rec.gatepos, clean.rec.gatepos) << file;
        EXPECT_EQ(half.rec.tree, clean.rec.tree) << file;
    }
}

TEST(BundledExamples, GiveTheReferenceRecord) {
    const std::string dir = std::string(FT_SOURCE_DIR) + "/examples";
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string file = entry.path().string();
        if (entry.path().extension() != ".json" && entry.path().extension() != ".xml") continue;
        fth::Host h;
        h.drawing = fth::loadModel(file);
        for (int16_t passes = 0; passes <= 3; ++passes)
            for (int16_t order = 1; order <= 6; ++order) {
                const Outcome ref = identify(h, order, true, passes);
                const Outcome got = identify(h, order, false, passes);
                // reactor-protection fills the store from order 3 without modules.
                ASSERT_EQ(got.status, ref.status) << file << " order " << order << " passes " << passes;
                if (ref.status != 200) continue;
                EXPECT_EQ(ref.rec.ncutset, got.rec.ncutset) << file << " order " << order << " passes " << passes;
                for (int c = 1; c <= ref.rec.ncutset && c <= got.rec.ncutset; ++c)
                    EXPECT_EQ(ref.rec.cutSet(c), got.rec.cutSet(c)) << file << " order " << order << " passes " << passes;
                EXPECT_EQ(ref.rec.nextmod, got.rec.nextmod) << file;
                EXPECT_EQ(ref.rec.modhead, got.rec.modhead) << file;
                EXPECT_EQ(ref.rec.nodedown, got.rec.nodedown) << file;
                ++compared;
            }
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
