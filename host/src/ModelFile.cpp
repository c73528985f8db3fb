// Choice of model format by file name (JSON drawing or Open-PSA MEF), and
// writing a drawing in either format.
#include "fthost/ModelFile.h"

#include <fstream>

#include "fthost/JsonDrawing.h"
#include "fthost/Layout.h"
#include "fthost/Mef.h"

namespace fth {

bool isMefFile(const std::string& file) {
    auto ends = [&](const char* ext) {
        std::string e(ext);
        return file.size() >= e.size() && file.compare(file.size() - e.size(), e.size(), e) == 0;
    };
    return ends(".xml") || ends(".mef") || ends(".opsa");
}

namespace {

Drawing layOut(Logic logic, const std::string& files, std::vector<std::string>* notes, const std::string& top) {
    if (!top.empty() && logic.gates.count(top)) logic.top = top;
    if (notes) notes->insert(notes->end(), logic.notes.begin(), logic.notes.end());
    try {
        return layoutLogic(logic, notes);
    } catch (const UsageError& e) {
        // A message that names its file and line already stays as it is.
        std::string what = e.what();
        for (size_t at = 0; at <= files.size();) {
            size_t end = files.find(", ", at);
            if (end == std::string::npos) end = files.size();
            if (what.rfind(files.substr(at, end - at) + ": line ", 0) == 0) throw;
            at = end + 2;
        }
        throw UsageError(files + ": " + what);
    }
}

}  // namespace

Drawing loadModel(const std::string& file, std::vector<std::string>* notes, const std::string& top) {
    if (!isMefFile(file)) return readJsonDrawing(file);
    return layOut(readMef(file), file, notes, top);
}

Drawing loadModel(const std::vector<std::string>& files, std::vector<std::string>* notes, const std::string& top) {
    if (files.size() == 1) return loadModel(files[0], notes, top);
    std::string all;
    for (const std::string& f : files) {
        // Any other name is read as MEF and refused by its first line when it is not.
        if (f.size() >= 5 && f.compare(f.size() - 5, 5, ".json") == 0)
            throw UsageError(f + ": line 1: a JSON drawing is a whole model; only Open-PSA MEF models can be split "
                                 "over several files");
        all += (all.empty() ? "" : ", ") + f;
    }
    return layOut(readMef(files), all, notes, top);
}

void saveModel(const std::string& file, const Drawing& d, std::vector<std::string>* notes) {
    std::string text = isMefFile(file) ? writeMef(logicOfDrawing(d), d.aliases, notes) : writeJsonDrawing(d);
    std::ofstream out(file, std::ios::binary);
    if (!out || !(out << text)) throw UsageError(file + ": cannot write the file");
}

}  // namespace fth
