// Opening a model file of either kind: a JSON drawing, or an Open-PSA MEF
// model laid out into a drawing.
#pragma once
#include <string>
#include <vector>

#include "fthost/Model.h"

namespace fth {

bool isMefFile(const std::string& file);
// Whether a model file is read as MEF: by its first character ('<' XML,
// '{' or '[' JSON), else by its name as isMefFile.
bool readsAsMef(const std::string& file);
// `top`: for a MEF model, the gate to lay out under (default: its top gate).
Drawing loadModel(const std::string& file, std::vector<std::string>* notes = nullptr,
                  const std::string& top = "");
// One model from several files: one file as above; more, each MEF (a JSON
// drawing is one whole file), read as one model.
Drawing loadModel(const std::vector<std::string>& files, std::vector<std::string>* notes = nullptr,
                  const std::string& top = "");
// Writes the drawing as JSON, or its logic as MEF when the name ends in .xml.
void saveModel(const std::string& file, const Drawing& d, std::vector<std::string>* notes = nullptr);

}  // namespace fth
