// Choice of model format (JSON drawing or Open-PSA MEF) by the file's
// content, else its name, and writing a drawing in either format.
#include "fthost/ModelFile.h"

#include <filesystem>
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

// What a file's first character says: 'x' XML, 'j' JSON, 0 nothing (after a
// byte order mark and blanks; an empty file says nothing either).
char sniff(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    char c = 0;
    for (int n = 0; in.get(c) && n < 4096; ++n) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (n < 3 && (c == '\xEF' || c == '\xBB' || c == '\xBF')) continue;
        if (c == '<') return 'x';
        if (c == '{' || c == '[') return 'j';
        break;
    }
    return 0;
}

}  // namespace

bool readsAsMef(const std::string& file) {
    char kind = sniff(file);
    return kind == 'x' || (kind == 0 && isMefFile(file));
}

namespace {

// A model file must be a file: a folder or a missing name is said as such.
void checkModelFile(const std::string& file) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
        throw UsageError(file + ": is a directory, not a model file");
    if (!std::filesystem::exists(file, ec)) throw UsageError(file + ": cannot open the file (no such file)");
}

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
    checkModelFile(file);
    if (!readsAsMef(file)) return readJsonDrawing(file);
    return layOut(readMef(file), file, notes, top);
}

Drawing loadModel(const std::vector<std::string>& files, std::vector<std::string>* notes, const std::string& top) {
    if (files.size() == 1) return loadModel(files[0], notes, top);
    std::string all;
    for (const std::string& f : files) {
        checkModelFile(f);
        // Any other file is read as MEF and refused by its first line when it is not.
        char kind = sniff(f);
        if (kind == 'j' || (kind == 0 && f.size() >= 5 && f.compare(f.size() - 5, 5, ".json") == 0))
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
