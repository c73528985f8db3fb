// Checks of the command line before any work, and the display order of cut
// set events: see Checks.h.
#include "Checks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>

#include "Picture.h"

namespace fta {

namespace {

// Stops a run on wrong command line input and gives names a readable order. settleOptions spreads
// the one time option over the range end and the mission and then calls checkOptions, which passes
// file names on to checkDrawOutput, checkPicture and checkWritable; a bad value throws Exit with
// kUsage. checkTopGate needs the drawing, so it can run once the model has been read. closeNames
// finds the suggestions for both an unknown subcommand and an unknown gate. unknownSubcommand and
// the two validators return their message as text instead of throwing, and empty text means
// accepted.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Edits (insert, delete, replace, swap of neighbours) from a to b.
size_t distance(const std::string& a, const std::string& b) {
    // d[i][j] is the cost of turning the first i letters of a into the first j of b; the extra row
    // and column stand for the empty prefix.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // A swap of neighbours costs 1 instead of two replacements: for "darw" and "draw" the
            // cell at i = 3, j = 3 takes d[1][1] + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

std::string plain(double v) {
    char b[32];
    // %g keeps six significant digits and drops trailing zeros, so 100.0 reads as 100 in a
    // message.
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// The folder a file is to be written into must be there.
void checkWritable(const std::string& file, const std::string& option) {
    // An empty name means there is no file to write, so callers can pass options that were not
    // given.
    if (file.empty()) return;
    namespace fs = std::filesystem;
    // With an error code the file system queries return false on failure instead of throwing their
    // own exception type.
    std::error_code ec;
    if (fs::is_directory(file, ec)) throw Exit{kUsage, option + " " + file + ": is a directory, not a file to write"};
    fs::path dir = fs::path(file).parent_path();
    // A bare name such as out.csv has an empty parent path and goes to the current folder, so
    // there is nothing to look up.
    if (!dir.empty() && !fs::is_directory(dir, ec))
        throw Exit{kUsage, option + " " + file + ": the folder " + dir.string() + " does not exist"};
}

}  // namespace

std::vector<std::string> closeNames(const std::string& name, const std::vector<std::string>& names) {
    std::vector<std::pair<size_t, std::string>> near;
    const std::string n = lower(name);
    for (const std::string& c : names) {
        const std::string l = lower(c);
        size_t d = distance(n, l);
        // Near: a third of the letters wrong at most, or one name inside the other.
        bool inside = n.size() >= 3 && (l.find(n) != std::string::npos || n.find(l) != std::string::npos);
        // "repotr" is one swap from "report", and 1 * 3 <= 6 lets it in. A long name holding the
        // typed one would fail that test, so containment admits it and caps its rank at 1, level
        // with a single typing error.
        if (d * 3 <= std::max(n.size(), l.size()) || inside) near.push_back({inside && d > 1 ? 1 : d, c});
    }
    // The stable sort leaves names of equal rank in the order the caller listed them.
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& [d, c] : near)
        if (out.size() < 3 && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    return out;
}

std::string unknownSubcommand(int argc, char** argv, const std::vector<std::string>& commands) {
    if (argc < 2 || argv[1][0] == '-') return "";
    const std::string word = argv[1];
    if (std::find(commands.begin(), commands.end(), word) != commands.end()) return "";
    std::vector<std::string> near = closeNames(word, commands);
    return "unknown subcommand '" + word + "'" + (near.empty() ? "" : " (did you mean " + near.front() + "?)") +
           "; the subcommands are " + joined(commands) + " (see fta --help)";
}

CLI::Validator timeValue() {
    return CLI::Validator(
        [](std::string& s) -> std::string {
            double v = 0;
            // Written as !(v >= 0) so that NaN is refused too, which v < 0 would let through. The
            // upper bound keeps the value inside the range of a float, to which times are narrowed
            // for the engine.
            if (!CLI::detail::lexical_cast(s, v) || !(v >= 0) || v > 3.4e38)
                return "expected a time of 0 or more (up to 3.4e38), got " + s;
            return "";
        },
        "TIME>=0");
}

CLI::Validator positiveValue() {
    return CLI::Validator(
        [](std::string& s) -> std::string {
            double v = 0;
            if (!CLI::detail::lexical_cast(s, v) || !(v > 0) || v > 3.4e38) return "expected a number above 0, got " + s;
            return "";
        },
        "NUMBER>0");
}

void checkDrawOutput(const std::string& file) {
    std::string e = lower(std::filesystem::path(file).extension().string());
    // HTML is accepted before pictureOf is asked, because it is not one of the picture kinds; the
    // extension was lowered, so .HTML passes as well.
    if (e == ".html" || e == ".htm") return;
    if (pictureOf(file) == Picture::Other)
        throw Exit{kUsage, "-o " + file + ": expected a file ending in .svg or .png (one page), .pdf or .html (every page)"};
    checkPicture(file, "-o");
}

void checkOptions(const Options& o, const std::string& command) {
    if (!o.plot.empty()) checkPicture(o.plot, "--plot");
    if (command == "draw") checkDrawOutput(o.output);
    if (command == "report" || command == "analyze") {
        // The same field is filled by -o in one subcommand and --report in the other; the message
        // must name the option the user typed.
        const char* option = command == "report" ? "-o" : "--report";
        if (pictureOf(o.report) == Picture::Pdf) {
            checkPicture(o.report, option);
            if (o.pdf) throw Exit{kUsage, std::string("--pdf: the report ") + o.report + " is a PDF already"};
        }
        checkWritable(o.report, option);
    }
    checkWritable(o.plot, "--plot");
    checkWritable(o.csv, "--csv");
    checkWritable(o.html, "--html");
    checkWritable(o.saveCutsets, "--save-cutsets");
    checkWritable(o.output, "-o");
    if (!o.loadCutsets.empty()) {
        std::error_code ec;
        // Tested before existence, since a directory exists too and would otherwise pass as a cut
        // set file.
        if (std::filesystem::is_directory(o.loadCutsets, ec))
            throw Exit{kUsage, "--load-cutsets " + o.loadCutsets + ": is a directory, not a cut set file"};
        if (!std::filesystem::exists(o.loadCutsets, ec))
            throw Exit{kUsage, "--load-cutsets " + o.loadCutsets + ": no such file"};
    }
    bool mission = command == "integrate" || command == "simulate" || o.htmlReliability;
    // A negative time means the option was not given, so an exact 0 is what gets refused here.
    if (mission && o.time == 0) throw Exit{kUsage, "--time 0: the mission must be longer than 0"};
    if (!o.times.empty() && o.times.size() > 1000) throw Exit{kUsage, "--times: at most 1000 time points"};
    // A negative end means no range end was set. With --from 100 and --time 50 this throws; equal
    // values pass.
    if (o.to >= 0 && o.from > o.to)
        throw Exit{kUsage, "--from " + plain(o.from) + " is after --time " + plain(o.to) + ": the range runs from --from to --time"};
}

void settleOptions(Options& o, const std::string& command) {
    // Must come before checkOptions, which compares o.from with o.to. A negative time leaves both
    // fields as they were.
    if (o.time >= 0) o.to = o.mission = o.time;
    checkOptions(o, command);
}

void checkTopGate(const fth::Drawing& d, const std::string& top) {
    if (top.empty()) return;
    std::vector<std::string> gates;
    std::set<std::string> known;
    for (const fth::Page& p : d.pages)
        for (const fth::Symbol& s : p.symbols) {
            if (s.kind != fth::KOr && s.kind != fth::KAnd) continue;
            std::string drawn = fth::trimRight(s.name);
            known.insert(drawn);
            // Both the drawn and the displayed name are accepted for --top, but suggestions are
            // made from displayed names.
            std::string shown = d.displayName(drawn);
            known.insert(shown);
            if (std::find(gates.begin(), gates.end(), shown) == gates.end()) gates.push_back(shown);
        }
    if (known.count(top)) return;
    // A gate drawn again on another page is GATE_1, GATE_2...: named once.
    std::vector<std::string> distinct;
    for (const std::string& g : gates) {
        size_t cut = g.find_last_of('_');
        // GATE_2 counts as a copy when GATE is itself in the list; PUMP_2 without a PUMP stays a
        // name of its own. The size test keeps a name ending in an underscore from passing as a
        // copy with no digits.
        bool copy = cut != std::string::npos && cut + 1 < g.size() &&
                    std::all_of(g.begin() + static_cast<std::ptrdiff_t>(cut) + 1, g.end(), [](unsigned char c) { return std::isdigit(c); }) &&
                    std::find(gates.begin(), gates.end(), g.substr(0, cut)) != gates.end();
        if (!copy) distinct.push_back(g);
    }
    std::vector<std::string> near = closeNames(top, distinct);
    throw Exit{kUsage, "--top " + top + ": the model has no gate of that name" +
                           (near.empty() ? std::string() : " (close names: " + joined(near) + ")")};
}

void sortForDisplay(std::vector<std::string>& names) {
    // Letters whatever their case, numbers by value; a module is M and digits
    // only, and sorts after the events.
    auto module = [](const std::string& s) {
        return s.size() > 1 && s[0] == 'M' && std::all_of(s.begin() + 1, s.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    auto less = [&](const std::string& a, const std::string& b) {
        // When just one of the two is a module, a goes first exactly if b is the module.
        if (module(a) != module(b)) return module(b);
        size_t i = 0, j = 0;
        while (i < a.size() && j < b.size()) {
            if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
                size_t ie = i, je = j;
                while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
                while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
                // Compare the numbers by value: leading zeros aside, the longer is larger.
                std::string x = a.substr(i, ie - i), y = b.substr(j, je - j);
                // For a run of zeros find_first_not_of gives npos, and the min turns that into
                // erasing the whole run, so 0 and 000 compare equal.
                x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
                y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
                // Comparing digit strings by length and then by letters avoids converting them, so
                // a long number cannot overflow: 4 sorts before 12 by length alone.
                if (x.size() != y.size()) return x.size() < y.size();
                if (x != y) return x < y;
                i = ie;
                j = je;
            } else {
                int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[j]));
                if (x != y) return x < y;
                ++i;
                ++j;
            }
        }
        // One name ran out first: e sorts before e4.
        if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
        // Names equal but for case or leading zeros, such as e4 and E04, still get a fixed order,
        // whatever order they came in.
        return a < b;
    };
    std::stable_sort(names.begin(), names.end(), less);
}

}  // namespace fta
