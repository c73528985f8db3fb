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

Drawing loadModel(const std::string& file, std::vector<std::string>* notes, const std::string& top) {
    if (!isMefFile(file)) return readJsonDrawing(file);
    Logic logic = readMef(file);
    if (!top.empty() && logic.gates.count(top)) logic.top = top;
    try {
        return layoutLogic(logic, notes);
    } catch (const UsageError& e) {
        throw UsageError(file + ": " + e.what());
    }
}

void saveModel(const std::string& file, const Drawing& d, std::vector<std::string>* notes) {
    std::string text = isMefFile(file) ? writeMef(logicOfDrawing(d), d.aliases, notes) : writeJsonDrawing(d);
    std::ofstream out(file, std::ios::binary);
    if (!out || !(out << text)) throw UsageError(file + ": cannot write the file");
}

}  // namespace fth
