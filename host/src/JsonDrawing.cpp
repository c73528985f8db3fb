// Reading and writing the JSON drawing format. Every fault names the file,
// the JSON path of the offending value and what was expected there.
#include "fthost/JsonDrawing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace fth {

using json = nlohmann::ordered_json;

namespace {

// Converts between JSON text and a Drawing, in both directions. Reading runs from readJsonDrawing
// through parseJsonDrawing to parsePage for each page and parseEvent for each event. These share
// one Reader, whose checks either return a converted value or throw a UsageError, so the first
// fault ends the read and no partial Drawing is returned. Each level builds the JSON path of its
// children and passes it down for the messages. writeJsonDrawing lays out the outer text by hand
// and leaves out many values that the reader would fill in by default.
struct Kn { const char* name; int16_t kind; };
// Serves both directions: parseKind searches it by name, kindName by number. The message in
// parseKind lists the same names by hand, so a new entry has to be added there too.
const Kn kKinds[] = {{"or", KOr},           {"and", KAnd},         {"basic", KBasic},
                     {"house", KHouse},     {"undeveloped", KUndeveloped},
                     {"comment", KComment}, {"connector", KConnector}};

// Holds nothing but the file name. Each check gets the value together with its path, so a caller
// must extend the path in step with the value it descends into.
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    // Being noreturn lets callers use a value straight after a failed check is ruled out, and lets
    // parseKind end without a return statement.
    [[noreturn]] void fail(const std::string& path, const std::string& what) const {
        throw UsageError(file_ + ": " + path + ": " + what);
    }

    // The result refers into the parsed document and is valid only while that document lives.
    // Callers check that obj is an object first.
    const json& member(const json& obj, const std::string& path, const char* key) const {
        auto it = obj.find(key);
        if (it == obj.end()) fail(path, std::string("expected a member \"") + key + "\"");
        return *it;
    }

    // Catches misspelt optional members, which would otherwise be ignored in favour of their
    // defaults. obj must already be known to be an object, since it.key() throws for an array.
    void onlyKeys(const json& obj, const std::string& path, std::initializer_list<const char*> keys) const {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool known = false;
            for (const char* k : keys) known = known || it.key() == k;
            if (!known)
                fail(path + "." + it.key(), "unknown member (expected one of " + join(keys) + ")");
        }
    }

    // maxLen counts bytes, not characters: a UTF-8 letter such as é uses two of them.
    std::string str(const json& v, const std::string& path, size_t maxLen) const {
        if (!v.is_string()) fail(path, "expected a text");
        std::string s = v.get<std::string>();
        if (s.size() > maxLen) fail(path, "expected at most " + std::to_string(maxLen) + " characters, got \"" + s + "\"");
        // JSON can spell a NUL as an escape inside a text, so a std::string may hold one in the
        // middle.
        if (s.find('\0') != std::string::npos) fail(path, "expected a text without NUL characters");
        return s;
    }

    // Both bounds are inclusive, and callers pick them to fit the type they cast the result to. A
    // number written as 1.0 is a floating-point value to the parser and is refused here.
    long integer(const json& v, const std::string& path, long lo, long hi) const {
        if (!v.is_number_integer())
            fail(path, "expected an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
        long x = v.get<long>();
        if (x < lo || x > hi)
            fail(path, "expected an integer from " + std::to_string(lo) + " to " + std::to_string(hi) +
                           ", got " + std::to_string(x));
        return x;
    }

    // lo is an inclusive bound, while range is only wording for the message. A caller that needs a
    // strict or an upper bound has to test the result itself.
    float number(const json& v, const std::string& path, double lo, const char* range) const {
        if (!v.is_number()) fail(path, std::string("expected a number ") + range);
        double x = v.get<double>();
        // The limit 3.4e38 lies just under the largest float, about 3.4028e38, so the narrowing
        // cast below cannot overflow.
        if (!std::isfinite(x) || x < lo || x > 3.4e38) fail(path, std::string("expected a number ") + range);
        return static_cast<float>(x);
    }

private:
    static std::string join(std::initializer_list<const char*> keys) {
        std::string s;
        for (const char* k : keys) s += (s.empty() ? "" : ", ") + std::string(k);
        return s;
    }
    std::string file_;
};

// Numbers are accepted beside names so that a kind without an entry in kKinds survives a round
// trip: writeJsonDrawing writes such a kind as its number.
int16_t parseKind(const Reader& r, const json& v, const std::string& path) {
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        for (const Kn& k : kKinds)
            if (s == k.name) return k.kind;
        r.fail(path, "expected a symbol kind: or, and, basic, house, undeveloped, comment, connector or a number, got \"" + s + "\"");
    }
    // The upper bound 32767 is the int16_t maximum, so the cast keeps the value.
    if (v.is_number_integer()) return static_cast<int16_t>(r.integer(v, path, 1, 32767));
    r.fail(path, "expected a symbol kind (a name or a number)");
}

// The model is read first because it decides which members are allowed and which are required.
// Each case then runs its own onlyKeys, so a "frequency" in a house event is refused, not ignored.
Failure parseEvent(const Reader& r, const json& v, const std::string& path) {
    if (!v.is_object()) r.fail(path, "expected an object with the member \"model\"");
    Failure f;
    std::string model = r.str(r.member(v, path, "model"), path + ".model", 64);
    f.type = modelFromName(model);
    if (!f.type)
        r.fail(path + ".model", "expected house, frequency, probability, tested, repairable or non-repairable, got \"" + model + "\"");
    // Fetches one numeric member of the event. If it is absent, a required one fails with the
    // model's name in the message and an optional one yields def, which skips the range check.
    auto num = [&](const char* key, bool required, float def, double lo, const char* range) {
        auto it = v.find(key);
        if (it == v.end()) {
            if (required) r.fail(path, std::string("expected a member \"") + key + "\" for the model " + model);
            return def;
        }
        return r.number(*it, path + "." + key, lo, range);
    };
    const char* pos = "of 0 or more";
    const char* ef = "of 1 or more (an error factor)";
    switch (f.type) {
    case MHouse: {
        r.onlyKeys(v, path, {"model", "state", "code", "description"});
        // A house event without a "state" member counts as true.
        bool state = true;
        if (auto it = v.find("state"); it != v.end()) {
            if (!it->is_boolean()) r.fail(path + ".state", "expected true or false");
            state = it->get<bool>();
        }
        f.code = state ? "HT" : "HF";
        break;
    }
    case MFrequency:
        r.onlyKeys(v, path, {"model", "frequency", "ef_frequency", "code", "description"});
        f.freq = num("frequency", true, 0, 0, pos);
        f.efFreq = num("ef_frequency", false, 1, 1, ef);
        break;
    case MProbability:
        r.onlyKeys(v, path, {"model", "probability", "ef_probability", "code", "description"});
        f.q = num("probability", true, 0, 0, "from 0 to 1");
        // number() has no upper bound of its own below the float limit, so the probability's limit
        // of 1 is tested here.
        if (f.q > 1) r.fail(path + ".probability", "expected a number from 0 to 1");
        f.efQ = num("ef_probability", false, 1, 1, ef);
        break;
    case MTested:
        r.onlyKeys(v, path, {"model", "lambda", "test_interval", "tau", "ef_lambda", "ef_tau", "code", "description"});
        f.lambda = num("lambda", true, 0, 0, pos);
        f.test = num("test_interval", true, 0, 0, "above 0");
        // Tested after narrowing to float: 1e-60 passes the lower bound of 0 in number(), becomes
        // 0 as a float and is refused here.
        if (f.test <= 0) r.fail(path + ".test_interval", "expected a number above 0");
        f.tau = num("tau", false, 0, 0, pos);
        f.efLambda = num("ef_lambda", false, 1, 1, ef);
        f.efTau = num("ef_tau", false, 1, 1, ef);
        break;
    case MRepairable:
        r.onlyKeys(v, path, {"model", "lambda", "tau", "ef_lambda", "ef_tau", "code", "description"});
        f.lambda = num("lambda", true, 0, 0, pos);
        f.tau = num("tau", true, 0, 0, pos);
        f.efLambda = num("ef_lambda", false, 1, 1, ef);
        f.efTau = num("ef_tau", false, 1, 1, ef);
        break;
    case MNonRepairable:
        r.onlyKeys(v, path, {"model", "lambda", "ef_lambda", "code", "description"});
        f.lambda = num("lambda", true, 0, 0, pos);
        f.efLambda = num("ef_lambda", false, 1, 1, ef);
        break;
    }
    // Has to follow the switch, because the house case has already put the state into f.code.
    if (auto it = v.find("code"); it != v.end()) {
        std::string code = r.str(*it, path + ".code", 4);
        if (f.type == MHouse) {
            // The state decides the second character; the rest of the code is kept.
            char st = f.code[1];
            f.code = code;
            // Guarantees that index 1 exists. With state false, "A" becomes "AF", an empty code
            // becomes a blank and "F", and "XYZ" becomes "XFZ".
            if (f.code.size() < 2) f.code.resize(2, ' ');
            f.code[1] = st;
        } else {
            f.code = code;
        }
    }
    if (auto it = v.find("description"); it != v.end()) f.description = r.str(*it, path + ".description", kDrawingTextMax);
    return f;
}

// Returns a page whose symbol numbers are unique and whose given outputs refer to symbols on the
// same page.
Page parsePage(const Reader& r, const json& v, const std::string& path) {
    if (!v.is_object()) r.fail(path, "expected a page object with \"id\" and \"symbols\"");
    r.onlyKeys(v, path, {"id", "symbols", "title"});
    Page p;
    p.id = r.str(r.member(v, path, "id"), path + ".id", 4);
    // The length check in str() lets an empty or all-blank identifier through; trimming exposes
    // both.
    if (trimRight(p.id).empty()) r.fail(path + ".id", "expected a page identifier of 1 to 4 characters");
    const json& syms = r.member(v, path, "symbols");
    std::string spath = path + ".symbols";
    if (!syms.is_array()) r.fail(spath, "expected an array of symbols");
    if (syms.size() > 49)
        r.fail(spath, "expected at most 49 symbols on a page, got " + std::to_string(syms.size()));
    // Numbers must lie in 1 to n and be unique, so n symbols use exactly the numbers 1 to n, in
    // any order. Three symbols may be numbered 3, 1, 2 but not 1, 2, 4. An output from 1 to n
    // therefore names an existing symbol, even one that comes later in the array.
    long n = static_cast<long>(syms.size());
    std::set<long> numbers;
    for (size_t i = 0; i < syms.size(); ++i) {
        std::string sp = spath + "[" + std::to_string(i) + "]";
        const json& s = syms[i];
        if (!s.is_object()) r.fail(sp, "expected a symbol object");
        r.onlyKeys(s, sp, {"number", "kind", "name", "output", "k", "text", "field2", "field3"});
        Symbol sym;
        sym.number = static_cast<int16_t>(r.integer(r.member(s, sp, "number"), sp + ".number", 1, n));
        if (!numbers.insert(sym.number).second)
            r.fail(sp + ".number", "expected a number not used by another symbol of the page, got " + std::to_string(sym.number));
        sym.kind = parseKind(r, r.member(s, sp, "kind"), sp + ".kind");
        if (auto it = s.find("name"); it != s.end()) sym.name = r.str(*it, sp + ".name", 16);
        // 0 means that the symbol feeds no other one.
        if (auto it = s.find("output"); it != s.end()) sym.output = static_cast<int16_t>(r.integer(*it, sp + ".output", 0, n));
        if (sym.output == sym.number) r.fail(sp + ".output", "expected the number of another symbol (a symbol cannot feed itself)");
        if (auto it = s.find("k"); it != s.end()) sym.k = static_cast<int16_t>(r.integer(*it, sp + ".k", 0, 40));
        if (auto it = s.find("field2"); it != s.end()) sym.field2 = static_cast<int16_t>(r.integer(*it, sp + ".field2", -32768, 32767));
        if (auto it = s.find("field3"); it != s.end()) sym.field3 = static_cast<int16_t>(r.integer(*it, sp + ".field3", -32768, 32767));
        if (auto it = s.find("text"); it != s.end()) sym.text = r.str(*it, sp + ".text", kDrawingTextMax);
        p.symbols.push_back(sym);
    }
    return p;
}

}  // namespace

// Gives an empty string, never null, for a kind without a name, so writeJsonDrawing can test the
// first character directly.
const char* kindName(int16_t kind) {
    for (const Kn& k : kKinds)
        if (k.kind == kind) return k.name;
    return "";
}

// Syntax faults are reported by line and column, since no JSON path exists before the parse
// succeeds; later faults carry a path starting at "$".
Drawing parseJsonDrawing(const std::string& text, const std::string& file) {
    Reader r(file);
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        // Turn the byte offset into a line and column.
        size_t off = std::min<size_t>(e.byte, text.size()), line = 1, col = 1;
        for (size_t i = 0; i + 1 < off; ++i) {
            if (text[i] == '\n') { ++line; col = 1; } else { ++col; }
        }
        std::string what = e.what();
        // Drops the library's own prefix, which holds an exception id and a second position.
        if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
        throw UsageError(file + ": line " + std::to_string(line) + ", column " + std::to_string(col) +
                         ": not valid JSON (" + what + ")");
    } catch (const json::exception& e) {
        // A number beyond a double's range; the parser gives no position for it.
        std::string what = e.what();
        if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
        throw UsageError(file + ": not valid JSON (" + what + ")");
    }
    if (!doc.is_object()) r.fail("$", "expected an object with \"pages\" and \"events\"");
    r.onlyKeys(doc, "$", {"format", "version", "title", "mission_time", "pages", "events", "aliases"});
    // A missing "format" is accepted; a present one must match exactly.
    if (auto it = doc.find("format"); it != doc.end() && (!it->is_string() || *it != "fta-drawing"))
        r.fail("$.format", "expected \"fta-drawing\"");
    // Equal bounds make the range check an equality test, so the result is not needed.
    if (auto it = doc.find("version"); it != doc.end()) r.integer(*it, "$.version", 1, 1);
    Drawing d;
    if (auto it = doc.find("title"); it != doc.end()) d.title = r.str(*it, "$.title", kDrawingTextMax);
    if (auto it = doc.find("mission_time"); it != doc.end()) {
        d.missionTime = r.number(*it, "$.mission_time", 0, "above 0");
        if (d.missionTime <= 0) r.fail("$.mission_time", "expected a number above 0");
    }
    const json& pages = r.member(doc, "$", "pages");
    if (!pages.is_array() || pages.empty()) r.fail("$.pages", "expected an array of 1 to 200 pages");
    if (pages.size() > 200) r.fail("$.pages", "expected at most 200 pages, got " + std::to_string(pages.size()));
    std::set<std::string> ids;
    for (size_t i = 0; i < pages.size(); ++i) {
        std::string pp = "$.pages[" + std::to_string(i) + "]";
        Page p = parsePage(r, pages[i], pp);
        // Compared without trailing blanks, so "P1" and "P1 " count as the same page, although
        // p.id keeps its blanks.
        if (!ids.insert(trimRight(p.id)).second) r.fail(pp + ".id", "expected an identifier not used by another page, got \"" + p.id + "\"");
        d.pages.push_back(std::move(p));
    }
    if (auto it = doc.find("events"); it != doc.end()) {
        if (!it->is_object()) r.fail("$.events", "expected an object of events by name");
        for (auto e = it->begin(); e != it->end(); ++e) {
            std::string ep = "$.events." + e.key();
            // The length is measured with trailing blanks included, while the entry is stored
            // under the trimmed name.
            if (e.key().size() > 16 || trimRight(e.key()).empty())
                r.fail(ep, "expected an event name of 1 to 16 characters");
            d.events[trimRight(e.key())] = parseEvent(r, e.value(), ep);
        }
    }
    if (auto it = doc.find("aliases"); it != doc.end()) {
        if (!it->is_object()) r.fail("$.aliases", "expected an object of original names by short name");
        for (auto a = it->begin(); a != it->end(); ++a)
            d.aliases[a.key()] = r.str(a.value(), "$.aliases." + a.key(), kDrawingTextMax);
    }
    return d;
}

Drawing readJsonDrawing(const std::string& file) {
    // Binary mode keeps the bytes unchanged, so the parser's offsets match the file. An empty file
    // gives an empty text, which fails in the parser as invalid JSON.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw UsageError(file + ": cannot open the file");
    std::stringstream ss;
    ss << in.rdbuf();
    return parseJsonDrawing(ss.str(), file);
}

namespace {

// A 4-byte value as the shortest decimal that reads back to it.
double clean(float f) {
    char b[32];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(b, sizeof b, "%.*g", digits, static_cast<double>(f));
        if (static_cast<float>(std::strtod(b, nullptr)) == f) break;
    }
    return std::strtod(b, nullptr);
}

}  // namespace

// Texts go through json(...).dump() for quoting and escaping, and numbers held as float go through
// clean().
std::string writeJsonDrawing(const Drawing& d) {
    // Pages and events one entry per line: readable and friendly to diffs.
    std::string o = "{\n  \"format\": \"fta-drawing\",\n  \"version\": 1,\n";
    if (!d.title.empty()) o += "  \"title\": " + json(d.title).dump() + ",\n";
    // A time of 0 is left out because the reader refuses it.
    if (d.missionTime > 0) o += "  \"mission_time\": " + json(clean(d.missionTime)).dump() + ",\n";
    o += "  \"pages\": [\n";
    for (size_t i = 0; i < d.pages.size(); ++i) {
        const Page& p = d.pages[i];
        o += "    {\n      \"id\": " + json(p.id).dump() + ",\n      \"symbols\": [\n";
        for (size_t k = 0; k < p.symbols.size(); ++k) {
            const Symbol& s = p.symbols[k];
            // An ordered_json, so members appear in the order they are assigned here.
            json js;
            js["number"] = s.number;
            if (*kindName(s.kind)) js["kind"] = kindName(s.kind); else js["kind"] = s.kind;
            js["name"] = s.name;
            js["output"] = s.output;
            // Zero values are omitted here and for the next two fields; the reader then leaves the
            // Symbol's initial value in place.
            if (s.k) js["k"] = s.k;
            if (s.field2) js["field2"] = s.field2;
            if (s.field3) js["field3"] = s.field3;
            if (!s.text.empty()) js["text"] = s.text;
            o += "        " + js.dump() + (k + 1 < p.symbols.size() ? ",\n" : "\n");
        }
        o += std::string("      ]\n    }") + (i + 1 < d.pages.size() ? ",\n" : "\n");
    }
    o += "  ],\n  \"events\": {\n";
    // The map loop has no index, so a countdown decides the comma: with two events, the first
    // leaves 1 and gets one, the second leaves 0 and gets none.
    size_t left = d.events.size();
    for (const auto& [name, f] : d.events) {
        json e;
        e["model"] = modelName(f.type);
        switch (f.type) {
        case MHouse: e["state"] = f.houseState(); break;
        // An error factor of 1 is omitted here and in the cases below, because parseEvent supplies
        // 1 when the member is absent.
        case MFrequency: e["frequency"] = clean(f.freq); if (f.efFreq != 1) e["ef_frequency"] = clean(f.efFreq); break;
        case MProbability: e["probability"] = clean(f.q); if (f.efQ != 1) e["ef_probability"] = clean(f.efQ); break;
        case MTested:
            e["lambda"] = clean(f.lambda); e["test_interval"] = clean(f.test); e["tau"] = clean(f.tau);
            if (f.efLambda != 1) e["ef_lambda"] = clean(f.efLambda);
            if (f.efTau != 1) e["ef_tau"] = clean(f.efTau);
            break;
        case MRepairable:
            e["lambda"] = clean(f.lambda); e["tau"] = clean(f.tau);
            if (f.efLambda != 1) e["ef_lambda"] = clean(f.efLambda);
            if (f.efTau != 1) e["ef_tau"] = clean(f.efTau);
            break;
        case MNonRepairable:
            e["lambda"] = clean(f.lambda);
            if (f.efLambda != 1) e["ef_lambda"] = clean(f.efLambda);
            break;
        }
        if (f.type != MHouse && !f.code.empty()) e["code"] = f.code;
        if (!f.description.empty()) e["description"] = f.description;
        o += "    " + json(name).dump() + ": " + e.dump() + (--left ? ",\n" : "\n");
    }
    o += "  }";
    // The events block ends without a comma, so this optional block brings its own; without
    // aliases the text stays valid JSON.
    if (!d.aliases.empty()) {
        o += ",\n  \"aliases\": {\n";
        left = d.aliases.size();
        for (const auto& [k, v] : d.aliases)
            o += "    " + json(k).dump() + ": " + json(v).dump() + (--left ? ",\n" : "\n");
        o += "  }";
    }
    return o + "\n}\n";
}

}  // namespace fth
