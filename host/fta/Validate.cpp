// fta validate: reads and checks a model (a JSON drawing or an Open-PSA
// MEF model over one or more files) without analysing it.
#include <iostream>

#include "Session.h"
#include "fthost/JsonDrawing.h"
#include "fthost/Mef.h"
#include "fthost/ModelFile.h"

namespace fta {

// Reads the model named by opt.models and keeps only counts of it: the readers' own checks are the
// validation, and a UsageError from them leaves as an Exit with kUsage. MEF files are read
// together as one model; otherwise exactly one JSON drawing is accepted. The counts become the
// summary in s.out and on stdout, and the answer is kOk, the sole value returned.
int validate(Session& s) {
    Options& o = s.opt;
    o.model.clear();
    for (const std::string& f : o.models) o.model += (o.model.empty() ? "" : ", ") + f;
    s.out["command"] = s.command;
    s.out["model"] = o.model;
    std::string summary;
    try {
        bool mef = true;
        // One file that is not MEF sends the whole list down the JSON branch, so a mix of kinds
        // ends in the error about splitting. An empty list leaves mef true, which is why models[1]
        // exists wherever that error is built.
        for (const std::string& f : o.models) mef = mef && fth::isMefFile(f);
        if (mef) {
            fth::Logic l = fth::readMef(o.models);
            long basic = 0, house = 0;
            for (const auto& [n, k] : l.eventKind) (k == "house" ? house : basic) += 1;
            summary = std::to_string(l.gates.size()) + " gates, " + std::to_string(basic) + " basic events, " +
                      std::to_string(house) + " house events, " + std::to_string(l.deviates.size()) + " deviates, " +
                      std::to_string(l.ccfGroups.size()) + " CCF groups, " + std::to_string(l.substitutions.size()) +
                      " substitutions; top gate " + l.top;
            s.out["top"] = l.top;
            s.out["notes"] = l.notes;
            if (!o.json && !o.quiet)
                for (const std::string& n : l.notes) std::cerr << "fta: note: " << n << "\n";
        } else {
            if (o.models.size() != 1)
                throw fth::UsageError(o.models[1] + ": line 1: a JSON drawing is a whole model; only Open-PSA MEF "
                                                    "models can be split over several files");
            fth::Drawing d = fth::readJsonDrawing(o.models[0]);
            summary = std::to_string(d.pages.size()) + " pages, " + std::to_string(d.events.size()) + " events";
        }
    } catch (const fth::UsageError& e) {
        throw Exit{kUsage, e.what()};
    }
    s.out["valid"] = true;
    s.out["summary"] = summary;
    if (!o.json) std::cout << o.model << ": valid (" << summary << ")\n";
    return kOk;
}

}  // namespace fta
