// Saving and reloading the cut set record as JSON; a reloaded record is
// checked against the engine's table sizes before the engine sees it.
#include "fthost/CutsetFile.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace fth {

using json = nlohmann::ordered_json;

// Writes the counts of the record and, of each table, the leading entries those counts cover.
// ntree, nextmod and nextnode lie one above the number of entries used, so a record with nextnode
// 1 gets empty node arrays. loadCutsets demands exactly these lengths, so a change to one side
// needs the same change to the other.
void saveCutsets(const std::string& file, const CutSetRecord& r, const NameTable& names,
                 const std::string& model) {
    json j;
    j["format"] = "fta-cutsets";
    j["version"] = 1;
    j["model"] = model;
    j["names"] = names.all();
    j["order"] = r.order;
    j["passes"] = r.passes;
    j["top"] = r.top;
    j["ncutset"] = r.ncutset;
    // Clamps n to between 0 and the table's size, so a count that is negative or too large
    // shortens the array instead of running past the vector.
    auto part = [](const std::vector<int16_t>& v, long n) {
        n = std::max(0L, std::min<long>(n, static_cast<long>(v.size())));
        return std::vector<int16_t>(v.begin(), v.begin() + n);
    };
    j["gatepos"] = part(r.gatepos, 2L * r.ncutset);
    j["ntree"] = r.ntree;
    j["tree"] = part(r.tree, r.ntree - 1);
    j["ngate"] = r.ngate;
    j["namel1"] = part(r.namel1, r.ngate);
    j["nbasic"] = r.nbasic;
    j["namel2"] = part(r.namel2, r.nbasic);
    j["nextmod"] = r.nextmod;
    j["modhead"] = part(r.modhead, r.nextmod - 1);
    j["nextnode"] = r.nextnode;
    j["nodetype"] = part(r.nodetype, r.nextnode - 1);
    j["nodedown"] = part(r.nodedown, r.nextnode - 1);
    j["nodenext"] = part(r.nodenext, r.nextnode - 1);
    std::ofstream out(file, std::ios::binary);
    if (!out) throw UsageError(file + ": cannot write the file");
    out << j.dump() << "\n";
    if (!out) throw UsageError(file + ": cannot write the file");
}

// Builds the whole record in a local copy and assigns it to `r` as the last step, so a rejected
// file leaves `r` as it was. Failures of the JSON library are turned into UsageError, naming the
// file.
void loadCutsets(const std::string& file, CutSetRecord& r, NameTable& names, std::string* model) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw UsageError(file + ": cannot open the file");
    std::stringstream ss;
    ss << in.rdbuf();
    json j;
    try {
        j = json::parse(ss.str());
    } catch (const json::exception&) {
        throw UsageError(file + ": not a cut set file (not valid JSON)");
    }
    auto bad = [&](const std::string& what) { return UsageError(file + ": not a valid cut set file: " + what); };
    // A format of another type is compared, not converted (conversion would throw).
    if (!j.is_object() || !j.contains("format") || j["format"] != "fta-cutsets")
        throw bad("$.format: expected \"fta-cutsets\"");
    CutSetRecord rec;
    try {
        // The range is tested on the long, before the narrowing: a plain cast would turn 40000
        // into -25536 without a word.
        auto scalar = [&](const char* key, int16_t& dst) {
            if (!j.contains(key) || !j[key].is_number_integer()) throw bad(std::string("$.") + key + ": expected an integer");
            long v = j[key].get<long>();
            if (v < -32768 || v > 32767) throw bad(std::string("$.") + key + ": expected a 16-bit integer");
            dst = static_cast<int16_t>(v);
        };
        // Fills the first n entries of a table that already has its size; the array must hold
        // exactly n. The table is not resized, so n must also fit into it, and entries past n keep
        // their initial values.
        auto table = [&](const char* key, std::vector<int16_t>& dst, long n) {
            if (!j.contains(key) || !j[key].is_array()) throw bad(std::string("$.") + key + ": expected an array");
            const json& a = j[key];
            if (n < 0 || static_cast<long>(a.size()) != n || n > static_cast<long>(dst.size()))
                throw bad(std::string("$.") + key + ": expected " + std::to_string(std::max(0L, n)) + " entries");
            for (size_t i = 0; i < a.size(); ++i) {
                if (!a[i].is_number_integer()) throw bad(std::string("$.") + key + ": expected integers");
                long v = a[i].get<long>();
                if (v < -32768 || v > 32767) throw bad(std::string("$.") + key + ": expected 16-bit integers");
                dst[i] = static_cast<int16_t>(v);
            }
        };
        scalar("order", rec.order);
        scalar("passes", rec.passes);
        scalar("top", rec.top);
        scalar("ncutset", rec.ncutset);
        scalar("ntree", rec.ntree);
        scalar("ngate", rec.ngate);
        scalar("nbasic", rec.nbasic);
        scalar("nextmod", rec.nextmod);
        scalar("nextnode", rec.nextnode);
        // These counts become the lengths of the tables below, so they are bounded first. ntree
        // has just a lower bound here; its upper one comes from the size of the tree table. A
        // nextnode of 1 to 1001 stands for 0 to 1000 nodes.
        if (rec.ncutset < 0 || rec.ncutset > 5499 || rec.ntree < 1 || rec.ngate < 0 || rec.ngate > 1000 ||
            rec.nbasic < 0 || rec.nbasic > 1000 || rec.nextmod < 1 || rec.nextmod > 101 || rec.nextnode < 1 ||
            rec.nextnode > 1001)
            throw bad("counts outside the engine's tables");
        table("gatepos", rec.gatepos, 2L * rec.ncutset);
        table("tree", rec.tree, rec.ntree - 1L);
        table("namel1", rec.namel1, rec.ngate);
        table("namel2", rec.namel2, rec.nbasic);
        table("modhead", rec.modhead, rec.nextmod - 1L);
        table("nodetype", rec.nodetype, rec.nextnode - 1L);
        table("nodedown", rec.nodedown, rec.nextnode - 1L);
        table("nodenext", rec.nodenext, rec.nextnode - 1L);
        // Runs once all tables are filled, as it looks at the record as a whole; an empty text
        // means no objection.
        if (std::string why = rec.check(); !why.empty()) throw bad(why);
        if (!j.contains("names") || !j["names"].is_array()) throw bad("$.names: expected an array of texts");
        std::vector<std::string> nm;
        for (const json& n : j["names"]) {
            // size() counts bytes, so a letter that takes two bytes in UTF-8 uses up two of the
            // 16.
            if (!n.is_string() || n.get<std::string>().size() > 16) throw bad("$.names: expected texts of at most 16 characters");
            nm.push_back(n.get<std::string>());
        }
        // Name numbers count from 1: with 3 names, 1 to 3 are accepted and 0 or 4 is refused.
        for (int e = 0; e < rec.nbasic; ++e)
            if (rec.namel2[e] < 1 || rec.namel2[e] > static_cast<long>(nm.size()))
                throw bad("an event's name number is not in the name table");
        names.assign(std::move(nm));
        if (model) *model = j.value("model", "");
    } catch (const json::exception&) {
        // Reached when the JSON library itself objects to a type, such as a "model" that is not a
        // text.
        throw bad("unexpected value");
    }
    r = rec;
}

}  // namespace fth
