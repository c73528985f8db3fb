// Pictures of the tree from an fta run: the diagrams of `fta draw` with a cut
// set marked or event values written, and the HTML report of --html.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>

#include "Checks.h"
#include "Picture.h"
#include "Session.h"
#include "Text.h"
#include "fthost/Diagram.h"
#include "fthost/HtmlReport.h"
#include "fthost/Layout.h"
#include "fthost/Unavailability.h"

namespace fta {

using json = nlohmann::ordered_json;

namespace {

// Turns the state of a run into pictures and an HTML report. draw picks a page, gathers marks,
// renders by the kind of output file and writes it; htmlReport collects sections from the results
// in out and from host.stored, running further steps through quietly. Both read cut sets from
// host.stored, so these must have been found first: draw calls cutsets when its marks need them,
// while htmlReport takes the record as it stands. In that record events, modules and nodes are
// numbered from 1, and a code above 10000 means module code - 10000. With whole_ set, other
// methods supply the marks or the report.
fth::HtmlCell cell(const std::string& text) { return {text, 0}; }
fth::HtmlCell number(double v) { return {sci(v), v}; }
fth::HtmlCell count(double v) { return {num(v), v}; }

// A value of the results document as a table cell: numbers in exponent
// form; anything else (e.g. an infinite worth) as its text, sorted last.
fth::HtmlCell jsonCell(const json& v, bool integer) {
    // The integer flag changes just the way the number is written; the value used for sorting is
    // the same.
    if (v.is_number()) return integer ? count(v.get<double>()) : number(v.get<double>());
    if (v.is_null()) return {"infinite", HUGE_VAL};  // an infinite worth (JSON has no infinity)
    std::string s = v.is_string() ? v.get<std::string>() : v.dump();
    // An infinite value may also arrive as text; it gets the same wording and the same sort key as
    // null, while other text sorts as 0.
    bool inf = s.find("inf") != std::string::npos || s.find("Inf") != std::string::npos;
    return {inf ? "infinite" : s, inf ? HUGE_VAL : 0};
}

std::string plotSvg(const std::string& title, const std::string& x, const std::string& y,
                    const std::vector<fth::Series>& s) {
    return "<div class=\"plot\">" + fth::svgPlot(title, x, y, s) + "</div>\n";
}

}  // namespace

// Runs a step for its results, which stay in out, and then puts the changed settings back, so that
// later steps see the user's own options.
template <class F>
void Session::quietly(F step) {
    // A step run for the report: its lines not printed, the curve and table
    // options of the command line not applied to it.
    bool silent = silent_;
    std::string plot = opt.plot, csv = opt.csv;
    silent_ = true;
    opt.plot.clear();
    opt.csv.clear();
    try {
        step();
    } catch (...) {
        // The settings are restored on failure as well, then the exception goes on: htmlReport
        // catches Exit and continues with further steps in the same session.
        silent_ = silent;
        opt.plot = plot;
        opt.csv = csv;
        throw;
    }
    silent_ = silent;
    opt.plot = plot;
    opt.csv = csv;
}

std::string Session::drawnEventName(int16_t code) const {
    const fth::CutSetRecord& r = host.stored;
    // A code outside 1 to nbasic gives an empty name, which the collectors of event names test for
    // and skip.
    if (code < 1 || code > r.nbasic) return "";
    return host.names.text(r.namel2[code - 1]);
}

void Session::moduleMembers(int node, int depth, std::vector<std::string>& names) const {
    const fth::CutSetRecord& r = host.stored;
    // The depth limit ends the walk if module definitions refer to each other in a circle; node 0
    // or one past the last used node adds nothing.
    if (node < 1 || node >= r.nextnode || depth > 100) return;
    // Type 2 is a leaf, whose nodedown holds an event or module code. For other nodes nodedown is
    // the first child and nodenext leads to the next one.
    if (r.nodetype[node - 1] == 2) {
        int16_t code = r.nodedown[node - 1];
        if (code > 10000) {
            int m = code - 10000;
            // Code 10003 is module 3, whose definition starts at node modhead[2]; its members are
            // added in place of the module.
            if (m >= 1 && m <= static_cast<int>(r.modhead.size())) moduleMembers(r.modhead[m - 1], depth + 1, names);
        } else if (!drawnEventName(code).empty()) {
            names.push_back(drawnEventName(code));
        }
        return;
    }
    // The list of children ends at 0. The guard stops after 1000 steps, so a list that loops back
    // on itself cannot hang the run.
    for (int c = r.nodedown[node - 1], guard = 0; c > 0 && c < r.nextnode && guard < 1000; c = r.nodenext[c - 1], ++guard)
        moduleMembers(c, depth + 1, names);
}

std::vector<std::string> Session::cutSetMarks(int c) const {
    // The events of cut set c by their drawn names; a module stands for every event in it.
    const fth::CutSetRecord& r = host.stored;
    std::vector<std::string> names;
    for (int16_t code : r.cutSet(c)) {
        if (code > 10000) {
            int m = code - 10000;
            if (m >= 1 && m < r.nextmod && m <= static_cast<int>(r.modhead.size())) moduleMembers(r.modhead[m - 1], 0, names);
        } else if (!drawnEventName(code).empty()) {
            names.push_back(drawnEventName(code));
        }
    }
    // Sorted first because unique removes neighbours only; an event can come in both directly and
    // through a module, or through two modules.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<std::string> Session::cutSetGates(const std::vector<std::string>& events) const {
    // The gates that fail when these events fail (house events by their state).
    fth::Logic l;
    // If no logic can be formed from the drawing, the result is empty and the events are marked
    // without gates.
    try {
        l = fth::logicOfDrawing(host.drawing);
    } catch (const fth::UsageError&) {
        return {};
    }
    std::set<std::string> failed(events.begin(), events.end());
    // Remembers the result of a gate, so one shared by several parents is worked out once, and
    // later tells which page tops have failed.
    std::map<std::string, int> value;  // 0 working, 1 failed, 2 being evaluated
    std::function<bool(const fth::Ref&)> eval = [&](const fth::Ref& ref) -> bool {
        if (ref.type == fth::Ref::House) {
            auto it = host.drawing.events.find(ref.name);
            // A house event without a record counts as on.
            return it == host.drawing.events.end() || it->second.houseState();
        }
        if (ref.type == fth::Ref::Basic) return failed.count(ref.name) > 0;
        auto g = l.gates.find(ref.name);
        if (g == l.gates.end()) return false;
        auto v = value.find(ref.name);
        // State 2 reads as not failed here, so a gate that reaches itself through its inputs ends
        // the recursion instead of repeating it.
        if (v != value.end()) return v->second == 1;
        value[ref.name] = 2;
        int n = 0;
        for (const fth::Ref& in : g->second.inputs) n += eval(in);
        // Number of failed inputs needed: all of them for And, one for Or, k for the remaining
        // kind. A gate with k = 2 and three inputs fails once n reaches 2.
        int need = g->second.op == fth::LogicGate::And ? static_cast<int>(g->second.inputs.size())
                   : g->second.op == fth::LogicGate::Or ? 1 : g->second.k;
        // Without the test for inputs, an And gate with none would count as failed, since 0 >= 0.
        bool on = !g->second.inputs.empty() && n >= need;
        value[ref.name] = on;
        return on;
    };
    std::vector<std::string> gates;
    // Evaluating the gates here also fills value, which the connector loop below depends on.
    for (const auto& [name, g] : l.gates)
        if (eval(fth::Ref{fth::Ref::Gate, name})) gates.push_back(name);
    // A connector to a page whose top gate fails is marked with it.
    std::set<std::string> connectors;
    for (const fth::Page& p : host.drawing.pages)
        for (const fth::Symbol& s : p.symbols) {
            if (s.kind != fth::KConnector || s.output <= 0) continue;
            // The first four characters of a connector's name are the id of the page it leads to.
            const fth::Page* to = host.drawing.page(fth::trimRight(s.name.substr(0, 4)));
            std::string top = to ? to->topName() : "";
            // count comes before the subscript so that asking about an unknown top does not insert
            // it into the map.
            if (!top.empty() && value.count(top) && value[top] == 1) connectors.insert(fth::trimRight(s.name));
        }
    gates.insert(gates.end(), connectors.begin(), connectors.end());
    // A comment box over a failed symbol is marked with it, so that the path is unbroken.
    std::set<std::string> failedNames(gates.begin(), gates.end());
    // Events are included since a comment box can stand over an event as well as over a gate.
    failedNames.insert(events.begin(), events.end());
    std::set<std::string> comments;
    for (const fth::Page& p : host.drawing.pages)
        for (const fth::Symbol& c : p.symbols) {
            if (c.kind != fth::KComment) continue;
            // A symbol feeds the comment box when its output is the number of the box; one failed
            // input is enough to mark it.
            for (const fth::Symbol& in : p.symbols)
                if (in.output == c.number && failedNames.count(fth::trimRight(in.name))) comments.insert(fth::trimRight(c.name));
        }
    gates.insert(gates.end(), comments.begin(), comments.end());
    return gates;
}

double Session::eventQ(const std::string& drawn, double t) const {
    auto it = host.drawing.events.find(drawn);
    if (it != host.drawing.events.end()) return fth::eventUnavailability(it->second, t);
    // No record: the engine's dummy data, rate 1 and never restored.
    fth::Failure dummy;
    dummy.type = fth::MNonRepairable;
    dummy.lambda = 1;
    return fth::eventUnavailability(dummy, t);
}

std::map<std::string, double> Session::fussellVesely(double t) {
    // Checked before the call because the function pointer comes from the engine and may be
    // missing.
    require(reinterpret_cast<void*>(engine.cVeselyFussell), "cVeselyFussell");
    const fth::CutSetRecord& r = host.stored;
    std::vector<int16_t> names;
    for (int e = 0; e < r.nbasic; ++e) {
        auto it = host.drawing.events.find(host.names.text(r.namel2[e]));
        // House events are left out of the request; an event without a record stays in.
        if (it == host.drawing.events.end() || it->second.type != fth::MHouse) names.push_back(r.namel2[e]);
    }
    std::map<std::string, double> fv;
    if (names.empty()) return fv;
    // The engine fills v in the order of names, so v[i] belongs to names[i] when the map is built
    // below.
    std::vector<float> v(names.size());
    int16_t st = engine.cVeselyFussell(static_cast<float>(t), static_cast<int16_t>(names.size()), names.data(), v.data());
    // Asked before the status is looked at, so that a cancelled run is reported as cancelled and
    // not as a failed calculation.
    if (fth::Host::cancelRequested()) throw Exit{kCancelled, "importance calculation cancelled"};
    // 900 is success. 901 gets a message of its own because the user can cure it by choosing
    // another time.
    if (st != 900)
        throw Exit{kFailed, st == 901 ? "the top event unavailability at t = " + num(t) +
                                            " is 0, so the events have no Fussell-Vesely importance (try another --time)"
                                      : "Fussell-Vesely importance failed (status " + std::to_string(st) + ")"};
    for (size_t i = 0; i < names.size(); ++i) fv[host.names.text(names[i])] = v[i];
    return fv;
}

void Session::draw() {
    // Tested before the cut set search, so a wrong file ending is reported at once.
    checkDrawOutput(opt.output);
    if (whole_ && !wholeLayout()) throw Exit{kUsage, wholeLayoutError()};
    const fth::Drawing& d = host.drawing;
    // Without --page the top page is taken, and the first page if there is no top page; a named
    // page that does not exist is an error, not a reason to fall back.
    const fth::Page* page = opt.page.empty() ? d.topPage() : d.page(opt.page);
    if (!opt.page.empty() && !page) throw Exit{kUsage, "--page " + opt.page + ": the model has no such page"};
    if (!page && !d.pages.empty()) page = &d.pages.front();
    if (!page) throw Exit{kUsage, opt.model + ": the model has no pages"};

    fth::DiagramMarks marks;
    out["draw"] = {{"file", opt.output}, {"top", d.topGate()}};
    if (whole_) {
        wholeDrawMarks(marks);
    } else if (opt.highlight > 0 || opt.values || !opt.saveCutsets.empty()) {
        bool silent = silent_;
        silent_ = true;
        cutsets();
        silent_ = silent;
        const fth::CutSetRecord& r = host.stored;
        // The number of cut sets is known only after the search, so this check cannot be made with
        // the other options.
        if (opt.highlight > r.ncutset)
            throw Exit{kUsage, "--highlight " + std::to_string(opt.highlight) + ": the tree has " +
                                   std::to_string(r.ncutset) + " minimal cut set(s)"};
        if (opt.highlight > 0) {
            // events lists the members with modules opened up, as needed for marking symbols;
            // names further down keeps modules as single entries, as the cut set itself is
            // written.
            std::vector<std::string> events = cutSetMarks(opt.highlight);
            std::vector<std::string> gates = cutSetGates(events);
            marks.highlight.insert(events.begin(), events.end());
            marks.highlight.insert(gates.begin(), gates.end());
            std::vector<std::string> names;
            for (int16_t code : r.cutSet(opt.highlight)) names.push_back(eventName(code));
            sortForDisplay(names);
            out["draw"]["highlight"] = {{"cutset", opt.highlight}, {"names", names}, {"events", events}, {"gates", gates}};
        }
        if (opt.values) {
            double t = timePoint();
            if (!(t >= 0) || t > 3.4e38) throw Exit{kUsage, "--time: expected a time of 0 or more"};
            std::map<std::string, double> fv = fussellVesely(t);
            // The map from fussellVesely decides which events get values, so house events stay
            // without.
            for (const auto& [name, f] : fv) marks.values[name] = {eventQ(name, t), f};
            marks.showValues = true;
            marks.valueTime = num(t);
            out["draw"]["time"] = t;
        }
    }
    std::string text;
    Picture kind = pictureOf(opt.output);
    // SVG and PNG hold one page. A PDF holds one if --page is given: tree.pdf alone gets every
    // page, tree.pdf with --page gets that page.
    bool onePage = kind == Picture::Svg || kind == Picture::Png || (kind == Picture::Pdf && !opt.page.empty());
    if (onePage) {
        text = fth::pageSvg(d, *page, marks, fth::SvgMode::Standalone);
        // PNG and PDF are made from the finished SVG, so the marks look the same in the three
        // formats; text then holds the bytes of the file.
        if (kind == Picture::Png) text = pngOfSvg(text);
        if (kind == Picture::Pdf) text = pdfOfSvgs({text});
        out["draw"]["pages"] = json::array({fth::trimRight(page->id)});
    } else if (kind == Picture::Pdf) {
        // Every page, one PDF page each, in the drawing's order.
        std::vector<std::string> pages;
        json ids = json::array();
        for (const fth::Page& p : d.pages) {
            pages.push_back(fth::pageSvg(d, p, marks, fth::SvgMode::Standalone));
            ids.push_back(fth::trimRight(p.id));
        }
        text = pdfOfSvgs(pages);
        out["draw"]["pages"] = ids;
    } else {
        std::string title = "Fault tree" + (d.title.empty() ? "" : ": " + d.title);
        // The HTML document contains every page even with --page; the option just passes on the id
        // of the chosen page.
        text = fth::htmlDocument(title, {{"diagrams", "Diagrams", fth::htmlPages(d, marks)}},
                                 opt.page.empty() ? "" : page->id);
        json ids = json::array();
        for (const fth::Page& p : d.pages) ids.push_back(fth::trimRight(p.id));
        out["draw"]["pages"] = ids;
    }
    // Reached after rendering has succeeded, so an error above leaves an existing file untouched.
    writeFile(opt.output, text);
    say("Diagram written to " + opt.output + (onePage ? " (page " + fth::trimRight(page->id) + ")"
                                                      : " (" + std::to_string(d.pages.size()) + " pages)"));
}

void Session::htmlReport() {
    if (whole_) return wholeHtml();
    const fth::Drawing& d = host.drawing;
    const fth::CutSetRecord& r = host.stored;
    double t = timePoint();
    std::vector<fth::HtmlSection> sections;
    std::vector<std::string> missing;  // parts left out, with the reason

    // Qo(t): the run's own points, else the default time axis.
    if (!out.contains("quantify")) {
        try {
            quietly([&] { quantify(); });
        } catch (const Exit& e) {
            // Cancelling ends the whole report, while another failure costs one part and is listed
            // in the model section.
            if (e.code == kCancelled) throw;
            missing.push_back("Qo(t): " + e.message);
        }
    }
    // -1 stands for not known: the fact is then left out and the shares in the cut set table
    // become 0.
    float qo = -1;
    if (engine.cq0List && engine.cSetExact) {
        float tt = static_cast<float>(t), lo = 0, up = 0, gp = 0;
        // The exact or approximate mode has to be set before cq0List, which calculates under it.
        engine.cSetExact(opt.exact ? 2 : 0, static_cast<float>(opt.tolerance));
        // 400 is success; with another status qo may have been written to, so it is set back to
        // -1.
        if (engine.cq0List(1, &tt, &lo, &up, &gp, &qo) != 400) qo = -1;
    }
    json importance;
    try {
        // The class name is needed because the local variable importance hides the method. If the
        // step fails, the variable stays null and contains answers false below.
        quietly([&] { Session::importance(); });
        importance = out["importance"];
    } catch (const Exit& e) {
        if (e.code == kCancelled) throw;
        missing.push_back("Importance: " + e.message);
    }
    std::map<std::string, double> fv;
    // The results carry displayed names; they are turned into drawn names, the keys by which the
    // diagrams look up their marks.
    if (importance.contains("events"))
        for (const auto& e : importance["events"]) fv[drawnName(e["name"].get<std::string>())] = e["vesely_fussell"].get<double>();

    // Header facts and the model.
    std::string top = out.contains("cutsets") ? out["cutsets"].value("top", std::string()) : std::string();
    char date[32];
    std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
    size_t symbols = 0, gates = 0, basics = 0, houses = 0;
    std::set<std::string> gateNames, eventNames;
    for (const fth::Page& p : d.pages)
        for (const fth::Symbol& s : p.symbols) {
            ++symbols;
            std::string n = fth::trimRight(s.name);
            if (s.kind == fth::KOr || s.kind == fth::KAnd) gateNames.insert(n);
            if (s.kind == fth::KBasic || s.kind == fth::KUndeveloped || s.kind == fth::KHouse) {
                // insert reports whether the name is new, so an event drawn on three pages adds
                // three symbols but one event.
                if (eventNames.insert(n).second) (s.kind == fth::KHouse ? houses : basics)++;
            }
        }
    gates = gateNames.size();
    std::vector<std::pair<std::string, std::string>> facts = {
        {"Model", opt.model}, {"Title", d.title.empty() ? "-" : d.title}, {"Top event", top},
        {"Pages", std::to_string(d.pages.size())}, {"Symbols", std::to_string(symbols)},
        {"Gates drawn", std::to_string(gates)}, {"Basic events", std::to_string(basics)},
        {"House events", std::to_string(houses)}, {"Cut set order", std::to_string(r.order)},
        {"Minimal cut sets", std::to_string(r.ncutset)}, {"Time of the values", num(t)}};
    if (qo >= 0) facts.push_back({opt.exact ? "Qo(t), exact" : "Qo(t), minimal cut upper bound", sci(qo)});
    facts.push_back({"Engine", engine.cVersion ? engine.cVersion() : "?"});
    facts.push_back({"Date", date});
    std::string model = fth::htmlFacts(facts);
    if (out.contains("verify")) {
        const json& v = out["verify"];
        model += "<h3>Verification</h3><p>" + std::to_string(v.value("errors", 0)) + " error(s), " +
                 std::to_string(v.value("warnings", 0)) + " warning(s)</p>";
        std::string list;
        // The two indices bound the messages that belong to the verification; the test against the
        // size keeps the loop inside the list.
        for (size_t i = verifyFirst_; i < verifyEnd_ && i < messages_.size(); ++i) {
            const std::string& m = messages_[i];
            // rfind with position 0 tests whether the message starts with the word, and so picks
            // the style of the list item.
            const char* cls = m.rfind("Error", 0) == 0 ? "finding-error" : m.rfind("Warning", 0) == 0 ? "finding-warning" : "";
            list += std::string("<li class=\"") + cls + "\">" + fth::xmlText(m) + "</li>";
        }
        if (!list.empty()) model += "<ul>" + list + "</ul>";
    }
    if (!d.aliases.empty()) {
        std::vector<fth::HtmlRow> rows;
        for (const auto& [drawn, orig] : d.aliases) rows.push_back({{cell(drawn), cell(orig)}, {}});
        model += "<h3>Shortened names</h3>" + fth::htmlTable("aliases", {{"Drawn"}, {"Name in the model"}}, rows, false);
    }
    for (const std::string& m : missing) model += "<p class=\"note\">" + fth::xmlText(m) + "</p>";
    sections.push_back({"model", "Model", model});

    // Diagrams with each event's q and Fussell-Vesely importance.
    fth::DiagramMarks marks;
    marks.showValues = true;
    marks.valueTime = num(t);
    for (int e = 0; e < r.nbasic; ++e) {
        std::string n = host.names.text(r.namel2[e]);
        auto f = fv.find(n);
        auto rec = d.events.find(n);
        if (rec != d.events.end() && rec->second.type == fth::MHouse) continue;
        // NAN marks an event whose importance is not known; its unavailability is still shown.
        marks.values[n] = {eventQ(n, t), f == fv.end() ? NAN : f->second};
    }
    sections.push_back({"diagrams", "Diagrams",
                        "<p class=\"note\">Under each event: its unavailability q and its Fussell-Vesely importance at t = " +
                            num(t) + ". A connector leads to its page; a row of the cut set table marks its events.</p>" +
                            fth::htmlPages(d, marks) + fth::htmlLogic(d)});

    // Cut sets: q of each from its events' and modules' q.
    std::map<int, double> moduleQ;
    // Unavailability of a module from its definition, treating inputs as independent. A node or
    // module number out of range counts as 0.
    std::function<double(int, int)> nodeQ = [&](int node, int depth) -> double {
        if (node < 1 || node >= r.nextnode || depth > 100) return 0;
        if (r.nodetype[node - 1] == 2) {
            int16_t code = r.nodedown[node - 1];
            if (code > 10000) {
                int m = code - 10000;
                return m >= 1 && m <= static_cast<int>(r.modhead.size()) ? nodeQ(r.modhead[m - 1], depth + 1) : 0;
            }
            return eventQ(drawnEventName(code), t);
        }
        bool isAnd = r.nodetype[node - 1] == 1;
        double p = 1;
        for (int c = r.nodedown[node - 1], g = 0; c > 0 && c < r.nextnode && g < 1000; c = r.nodenext[c - 1], ++g) {
            double q = nodeQ(c, depth + 1);
            // For an Or node p collects the chance that no input has failed: 0.1 and 0.2 give 0.9
            // * 0.8 = 0.72, and the result is 1 - 0.72 = 0.28. An And node gives 0.1 * 0.2 = 0.02.
            p *= isAnd ? q : 1 - q;
        }
        return isAnd ? p : 1 - p;
    };
    std::vector<fth::HtmlRow> rows;
    for (int c = 1; c <= r.ncutset; ++c) {
        std::vector<int16_t> codes = r.cutSet(c);
        double q = 1;
        std::string names;
        for (int16_t code : codes) {
            if (code > 10000) {
                int m = code - 10000;
                // A module found in many cut sets is calculated once; the table of modules further
                // down reads the same map.
                if (!moduleQ.count(m))
                    moduleQ[m] = m >= 1 && m <= static_cast<int>(r.modhead.size()) ? nodeQ(r.modhead[m - 1], 0) : 0;
                q *= moduleQ[m];
            } else {
                q *= eventQ(drawnEventName(code), t);
            }
            names += (names.empty() ? "" : ", ") + eventName(code);
        }
        // Guards the division when Qo is 0 or not known.
        double share = qo > 0 ? q / qo : 0;
        // The text is rounded to two decimals of a percent: 0.12347 becomes 1234.7, then 1235,
        // then 12.35 %. Sorting uses the unrounded share. The second part of the row names the
        // events that a click marks.
        rows.push_back({{count(c), count(static_cast<double>(codes.size())), cell(names), number(q), {num(std::round(share * 1e4) / 100) + " %", share}},
                        cutSetMarks(c)});
    }
    std::string cuts = "<p class=\"note\">" + std::to_string(r.ncutset) + " minimal cut set(s) of " + fth::xmlText(top) +
                       " up to order " + std::to_string(r.order) + ", values at t = " + num(t) +
                       ". Click a heading to sort; click a row to mark its events in the diagrams.</p>"
                       "<div id=\"marked\"></div><div class=\"cutsets\">" +
                       fth::htmlTable("cutset-table",
                                      {{"No.", true, "the engine's number of the cut set"},
                                       {"Order", true, "number of events and modules in it"},
                                       {"Events", false, ""},
                                       {"Unavailability", true, "product of the unavailabilities of its events and modules"},
                                       {"Share of Qo", true, "its unavailability divided by Qo"}},
                                      rows, true) +
                       "</div>";
    if (out.contains("cutsets") && !out["cutsets"]["modules"].empty()) {
        std::vector<fth::HtmlRow> mods;
        for (const auto& m : out["cutsets"]["modules"]) {
            std::string name = m["name"].get<std::string>();
            // Skips the leading letter: M3 gives 3, the key under which moduleQ stores that
            // module.
            int k = std::atoi(name.c_str() + 1);
            mods.push_back({{cell(name), cell(m["formula"].get<std::string>()), number(moduleQ.count(k) ? moduleQ[k] : 0)}, {}});
        }
        cuts += "<h3>Modules</h3><p class=\"note\">A module stands for every choice of failures that fails it.</p>" +
                fth::htmlTable("modules", {{"Module"}, {"Definition"}, {"Unavailability", true}}, mods, false);
    }
    sections.push_back({"cutsets", "Cut sets", cuts});

    // Qo(t).
    if (out.contains("quantify") && !out["quantify"]["points"].empty()) {
        fth::Series s{opt.exact ? "Qo(t), exact" : "Qo(t), minimal cut upper bound", {}, {}};
        std::vector<fth::HtmlRow> pts;
        for (const auto& p : out["quantify"]["points"]) {
            s.x.push_back(p["t"].get<double>());
            s.y.push_back(p["q"].get<double>());
            pts.push_back({{count(s.x.back()), number(s.y.back())}, {}});
        }
        sections.push_back({"qo", "Qo(t)",
                            plotSvg("Top event unavailability", "time", "Qo(t)", {s}) +
                                fth::htmlTable("qo-table", {{"t", true}, {"Qo", true}}, pts, false)});
    }

    // Importance: every measure of the run's results, in their order.
    if (importance.contains("events") && !importance["events"].empty()) {
        // Column headings by result key. Two different keys lead to RAW and two to RRW; a key not
        // listed here is shown under its own name.
        static const std::vector<std::pair<std::string, std::string>> known = {
            {"birnbaum", "Birnbaum"}, {"structural", "Structural"}, {"vesely_fussell", "Fussell-Vesely"},
            {"improvement", "Improvement"}, {"criticality", "Criticality"}, {"raw", "RAW"}, {"rrw", "RRW"},
            {"risk_achievement_worth", "RAW"}, {"risk_reduction_worth", "RRW"},
            {"smallest", "Smallest"}};
        std::vector<std::string> keys;
        // The columns are taken from the first event and used for every row, so cells and headings
        // stay in step. The four names skipped are the event itself and values that are not shown
        // as measures.
        for (const auto& [k, v] : importance["events"][0].items())
            if (k != "name" && k != "q0" && k != "q1" && k != "improved_availability") keys.push_back(k);
        std::vector<fth::HtmlColumn> cols{{"Event"}};
        for (const std::string& k : keys) {
            std::string head = k;
            for (const auto& [key, label] : known)
                if (key == k) head = label;
            cols.push_back({head, true});
        }
        std::vector<fth::HtmlRow> imp;
        for (const auto& e : importance["events"]) {
            // The cell shows the displayed name, while the mark carries the drawn one, which the
            // diagrams know.
            fth::HtmlRow row{{cell(e["name"].get<std::string>())}, {drawnName(e["name"].get<std::string>())}};
            for (const std::string& k : keys) {
                if (k == "smallest") {
                    int s = e.value("smallest", 0);
                    // 0 or a missing value means there is no such cut set order to show; the dash
                    // gets a large key so that it sorts behind real numbers.
                    row.cells.push_back(s > 0 ? count(s) : fth::HtmlCell{"-", 1e9});
                } else {
                    row.cells.push_back(jsonCell(e.contains(k) ? e[k] : json(), false));
                }
            }
            imp.push_back(row);
        }
        sections.push_back({"importance", "Importance",
                            "<p class=\"note\">Basic events at t = " + num(importance.value("time", t)) +
                                " (Qo = " + sci(importance.value("q", static_cast<double>(qo))) + "). Click a heading to sort.</p>" +
                                fth::htmlTable("importance-table", cols, imp, true)});
    }

    // Optional: reliability R0(t) and the uncertainty distribution.
    if (opt.htmlReliability) {
        std::string body;
        try {
            quietly([&] { integrate(); });
            const json& j = out["integrate"];
            fth::Series s{"R0(t), time integration", {}, {}};
            // The extended points follow the regular ones in the same series, which makes one
            // continuous curve.
            for (const char* part : {"points", "extended"})
                for (const auto& p : j[part]) {
                    s.x.push_back(p["t"].get<double>());
                    s.y.push_back(p["r"].get<double>());
                }
            body = plotSvg("Top event reliability", "time", "R0(t)", {s}) +
                   fth::htmlFacts({{"Mission time", num(j["mission"].get<double>())},
                                   {"Expected top events in the mission", sci(j["expected"].get<double>())},
                                   {"Mean frequency", sci(j["mean_frequency"].get<double>())},
                                   {"Integral of R0 over the grid", sci(j["reliability_integral"].get<double>())}});
        } catch (const Exit& e) {
            if (e.code == kCancelled) throw;
            // A failed step still yields its section, with the reason in place of the curve, so
            // the reader sees why it is empty.
            body = "<p class=\"note\">" + fth::xmlText(e.message) + "</p>";
        }
        sections.push_back({"reliability", "R0(t)", body});
    }
    if (opt.htmlUncertainty) {
        std::string body;
        try {
            quietly([&] { uncertainty(); });
            const json& j = out["uncertainty"];
            // A copy, so that sorting it leaves the order of the samples in out unchanged.
            std::vector<double> v = j["values"].get<std::vector<double>>();
            std::sort(v.begin(), v.end());
            fth::Series cdf{"cumulative fraction of the samples", {}, {}};
            size_t n = v.size(), points = std::min<size_t>(n, 201);
            for (size_t i = 0; i < points; ++i) {
                // Picks at most 201 samples spread evenly from first to last: with 1001 samples, i
                // = 1 gives k = 5 and i = 200 gives k = 1000. The case of one point avoids
                // dividing by 0.
                size_t k = points == 1 ? n - 1 : static_cast<size_t>(std::llround(static_cast<double>(i) * (n - 1) / (points - 1)));
                cdf.x.push_back(v[k]);
                // k counts from 0, so k + 1 samples lie at or below this one and the curve ends at
                // exactly 1.
                cdf.y.push_back(static_cast<double>(k + 1) / n);
            }
            std::vector<fth::HtmlRow> pct;
            for (const auto& p : j["percentiles"])
                pct.push_back({{count(std::round(p["level"].get<double>() * 100)), number(p["value"].get<double>())}, {}});
            body = plotSvg("Distribution of Qo(" + num(j["time"].get<double>()) + ")", "Qo(t)", "fraction of samples", {cdf}) +
                   fth::htmlFacts({{"Samples", std::to_string(j["samples"].get<int>())},
                                   {"Seed", std::to_string(j["seed"].get<int>())},
                                   {"Mean", sci(j["mean"].get<double>())},
                                   {"Standard deviation", sci(j["sd"].get<double>())},
                                   {"Minimum", sci(j["min"].get<double>())},
                                   {"Maximum", sci(j["max"].get<double>())}});
            // An empty list of percentiles is explained to the reader instead of showing a table
            // without rows.
            body += pct.empty() ? "<p class=\"note\">Percentiles need at least 51 samples.</p>"
                                : "<h3>Percentiles</h3>" + fth::htmlTable("percentiles", {{"%", true}, {"Qo", true}}, pct, false);
        } catch (const Exit& e) {
            if (e.code == kCancelled) throw;
            body = "<p class=\"note\">" + fth::xmlText(e.message) + "</p>";
        }
        sections.push_back({"uncertainty", "Uncertainty", body});
    }

    std::string title = "Fault tree analysis" + (d.title.empty() ? "" : ": " + d.title);
    writeFile(opt.html, fth::htmlDocument(title, sections));
    // Added after the file is written, so the results name a report that exists.
    out["html"] = {{"file", opt.html}, {"top", d.topGate()}, {"sections", json::array()}};
    for (const auto& s : sections) out["html"]["sections"].push_back(s.id);
    // The key is present only when a part was left out, so its absence means no part is missing
    // for a recorded reason.
    if (!missing.empty()) out["html"]["missing"] = missing;
    say("HTML report written to " + opt.html);
}

}  // namespace fta
