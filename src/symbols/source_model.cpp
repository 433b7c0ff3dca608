#include "symbols/source_model.h"

#include "base/text.h"

namespace ludmark {

std::string nameKey(const std::string& name) {
    std::string key(name);
    for (char& c : key) c = upperCaseAscii(c);
    return key;
}

}  // namespace ludmark
