#include "symbols/layout.h"

#include <algorithm>

namespace ludmark {
namespace {

constexpr int64_t largestBlockBytes = 65535;
constexpr size_t maxUserTypeNesting = 64;

// Thrown while a layout is computed, caught at the class's surface.
struct LayoutError {
    std::string text;
};

struct Elementary {
    std::string_view name;     // as the sources write it, in upper case
    int32_t bytes;             // 0 for a BOOL, which takes a bit
    std::string_view channelType;  // as a channel line writes it
};

constexpr Elementary elementaries[] = {
    {"BOOL", 0, "BOOL"},          {"BYTE", 1, "BYTE"},          {"CHAR", 1, "CHAR"},
    {"SINT", 1, "SINT"},          {"USINT", 1, "BYTE"},  // the same unsigned byte
    {"WORD", 2, "WORD"},          {"INT", 2, "INT"},            {"UINT", 2, "UINT"},
    {"WCHAR", 2, "WCHAR"},        {"DATE", 2, "DATE"},          {"S5TIME", 2, "S5TIME"},
    {"DWORD", 4, "DWORD"},        {"DINT", 4, "DINT"},          {"UDINT", 4, "UDINT"},
    {"REAL", 4, "REAL"},          {"TIME", 4, "TIME"},          {"TIME_OF_DAY", 4, "TOD"},
    {"TOD", 4, "TOD"},            {"LWORD", 8, "LWORD"},        {"LINT", 8, "LINT"},
    {"ULINT", 8, "ULINT"},        {"LREAL", 8, "LREAL"},        {"LTIME", 8, "LTIME"},
    {"LTIME_OF_DAY", 8, "LTOD"},  {"LTOD", 8, "LTOD"},          {"DATE_AND_TIME", 8, "DT"},
    {"DT", 8, "DT"},              {"DATE_AND_LTIME", 8, "LDT"}, {"LDT", 8, "LDT"},
    {"DTL", 12, "DTL"},
};

const Elementary& elementaryOf(const TypeDecl& type) {
    for (const Elementary& elementary : elementaries) {
        if (elementary.name == type.name) return elementary;
    }
    throw LayoutError{"unknown type \"" + type.name + "\""};
}

int64_t roundUp(int64_t value, int64_t step) { return (value + step - 1) / step * step; }

std::string placeText(const SourcePlace& place) {
    return place.file + " line " + std::to_string(place.line) + ", column " +
           std::to_string(place.column);
}

void checkSize(int64_t bytes, const TypeDecl& type) {
    if (bytes > largestBlockBytes) {
        throw LayoutError{"the type at " + placeText(type.place) +
                          " takes more than a data block's 65535 bytes"};
    }
}

int64_t elementCount(const TypeDecl& array) {
    int64_t count = 1;
    for (const ArrayBounds& bounds : array.bounds) {
        count *= int64_t{bounds.high} - bounds.low + 1;
        // Even a BOOL takes a bit: more elements than a block has bits never fit.
        if (count > largestBlockBytes * 8) checkSize(largestBlockBytes + 1, array);
    }
    return count;
}

std::string indexText(const std::vector<int32_t>& indices) {
    std::string text = "[";
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(indices[i]);
    }
    return text + "]";
}

size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::vector<std::string> closestNames(const std::string& name,
                                      const std::vector<std::string>& candidates, size_t count) {
    const std::string key = nameKey(name);
    std::vector<std::pair<size_t, size_t>> ranked;  // distance, index
    for (size_t i = 0; i < candidates.size(); ++i) {
        ranked.emplace_back(editDistance(key, nameKey(candidates[i])), i);
    }
    std::stable_sort(ranked.begin(), ranked.end());
    std::vector<std::string> closest;
    for (size_t i = 0; i < ranked.size() && i < count; ++i) {
        closest.push_back(candidates[ranked[i].second]);
    }
    return closest;
}

const TypeDecl& BlockLayout::resolved(const TypeDecl& type) {
    if (type.kind != TypeDecl::Kind::Named) return type;
    const auto found = sources_.userTypes.find(nameKey(type.name));
    if (found != sources_.userTypes.end()) return *found->second;
    if (type.name.starts_with("FB ") || type.name.starts_with("SFB ")) {
        throw LayoutError{"the block at " + placeText(type.place) + " is an instance of " +
                          type.name + ", whose layout no data-block source describes: read it "
                          "by absolute addresses"};
    }
    throw LayoutError{"the type \"" + type.name + "\" used at " + placeText(type.place) +
                      " is not defined in the sources: add its source (.udt) to SPS-Symbols"};
}

BlockLayout::Shape BlockLayout::shapeOf(const TypeDecl& type) {
    if (const auto known = shapes_.find(&type); known != shapes_.end()) return known->second;
    Shape shape;
    switch (type.kind) {
        case TypeDecl::Kind::Elementary: {
            const Elementary& elementary = elementaryOf(type);
            shape.isBool = elementary.bytes == 0;
            shape.bytes = shape.isBool ? 1 : elementary.bytes;
            shape.align = elementary.bytes <= 1 ? 1 : 2;
            break;
        }
        case TypeDecl::Kind::String: shape.bytes = type.length + 2; break;
        case TypeDecl::Kind::WString: shape.bytes = 2 * int64_t{type.length} + 4; break;
        case TypeDecl::Kind::Array: {
            const int64_t count = elementCount(type);
            const Shape element = shapeOf(*type.element);
            if (element.isBool) {
                const int64_t last = int64_t{type.bounds.back().high} - type.bounds.back().low + 1;
                shape.bytes = count / last * ((last + 7) / 8);
            } else {
                shape.bytes = count * roundUp(element.bytes, element.align);
            }
            shape.bytes = roundUp(shape.bytes, 2);
            break;
        }
        case TypeDecl::Kind::Struct: {
            const std::vector<int64_t>& bits = memberBits(type);
            shape.bytes = roundUp(bits.back(), 16) / 8;
            break;
        }
        case TypeDecl::Kind::Named: {
            const std::string key = nameKey(type.name);
            // A chain of user types this long is a broken or hostile source, whose reading must
            // not exhaust the stack.
            if (typesInProgress_.size() > maxUserTypeNesting) {
                throw LayoutError{"user types nest deeper than 64 levels at " +
                                  placeText(type.place)};
            }
            if (typesInProgress_.contains(key)) {
                throw LayoutError{"the type \"" + type.name + "\" contains itself (" +
                                  placeText(type.place) + ")"};
            }
            typesInProgress_.insert(key);
            try {
                shape = shapeOf(resolved(type));
            } catch (const LayoutError&) {
                typesInProgress_.erase(key);
                throw;
            }
            typesInProgress_.erase(key);
            break;
        }
    }
    checkSize(shape.bytes, type);
    shapes_.emplace(&type, shape);
    return shape;
}

// The bit offset of each member of a struct from its start, and after them its end.
const std::vector<int64_t>& BlockLayout::memberBits(const TypeDecl& structType) {
    if (const auto known = memberBits_.find(&structType); known != memberBits_.end()) {
        return known->second;
    }
    std::vector<int64_t> bits;
    int64_t position = 0;
    for (const MemberDecl& member : structType.members) {
        const Shape shape = shapeOf(*member.type);
        if (!shape.isBool) position = roundUp(position, shape.align == 1 ? 8 : 16);
        bits.push_back(position);
        position += shape.isBool ? 1 : shape.bytes * 8;
        checkSize(position / 8, structType);
    }
    bits.push_back(position);
    return memberBits_.emplace(&structType, std::move(bits)).first->second;
}

// The bit offset of an array's element from the array's start; `index` counts the elements in
// the order of their bytes, the last index running fastest.
int64_t BlockLayout::elementBits(const TypeDecl& array, int64_t index) {
    const Shape element = shapeOf(*array.element);
    if (!element.isBool) return index * roundUp(element.bytes, element.align) * 8;
    if (array.bounds.size() == 1) return index;
    // Each row of a multi-dimensional BOOL array starts on a byte of its own.
    const int64_t last = int64_t{array.bounds.back().high} - array.bounds.back().low + 1;
    return index / last * ((last + 7) / 8) * 8 + index % last;
}

void BlockLayout::checkBlock(const BlockDecl& block) {
    if (block.optimized) {
        throw LayoutError{"the data block at " + placeText(block.place) +
                          " has optimized access, which gives its members no addresses: in TIA "
                          "Portal clear \"Optimized block access\" in the block's properties "
                          "(Attributes), compile, download, and export its source again"};
    }
    shapeOf(*block.body);
}

PlacedMember BlockLayout::placed(const TypeDecl& type, int64_t bits) {
    PlacedMember member;
    const Shape shape = shapeOf(type);
    member.byte = static_cast<int32_t>(bits / 8);
    member.size = static_cast<int32_t>(shape.bytes);
    if (shape.isBool) member.bit = static_cast<int32_t>(bits % 8);
    if (type.kind == TypeDecl::Kind::Elementary) {
        member.type = elementaryOf(type).channelType;
    } else {
        member.type = std::string(type.kind == TypeDecl::Kind::String ? "STRING" : "WSTRING") +
                      "[" + std::to_string(type.length) + "]";
    }
    return member;
}

void BlockLayout::visitMembers(
    const TypeDecl& declared, int64_t bits, const std::string& name,
    const std::function<void(const std::string&, const PlacedMember&)>& visit) {
    const TypeDecl& type = resolved(declared);
    if (type.kind == TypeDecl::Kind::Struct) {
        const std::vector<int64_t>& offsets = memberBits(type);
        for (size_t i = 0; i < type.members.size(); ++i) {
            visitMembers(*type.members[i].type, bits + offsets[i],
                         name + "." + type.members[i].name, visit);
        }
    } else if (type.kind == TypeDecl::Kind::Array) {
        const int64_t count = elementCount(type);
        std::vector<int32_t> indices;
        for (const ArrayBounds& bounds : type.bounds) indices.push_back(bounds.low);
        for (int64_t i = 0; i < count; ++i) {
            visitMembers(*type.element, bits + elementBits(type, i), name + indexText(indices),
                         visit);
            // The next indices, the last running fastest.
            for (size_t d = indices.size(); d-- > 0;) {
                if (indices[d] < type.bounds[d].high) {
                    ++indices[d];
                    break;
                }
                indices[d] = type.bounds[d].low;
            }
        }
    } else {
        visit(name, placed(type, bits));
    }
}

bool BlockLayout::forEachMember(
    const BlockDecl& block, const std::string& prefix,
    const std::function<void(const std::string&, const PlacedMember&)>& visit,
    std::string& failure) {
    try {
        checkBlock(block);
        visitMembers(*block.body, 0, prefix, visit);
        return true;
    } catch (const LayoutError& error) {
        failure = error.text;
        return false;
    }
}

bool BlockLayout::hasLayout(const BlockDecl& block, std::string& failure) {
    try {
        checkBlock(block);
        return true;
    } catch (const LayoutError& error) {
        failure = error.text;
        return false;
    }
}

bool BlockLayout::findMember(const BlockDecl& block, std::span<const PathStep> path,
                             PlacedMember& member, std::string& failure, size_t& stepsHeld,
                             std::vector<std::string>& closest) {
    try {
        checkBlock(block);
        const TypeDecl* type = &resolved(*block.body);
        int64_t bits = 0;
        for (stepsHeld = 0; stepsHeld < path.size(); ++stepsHeld) {
            const PathStep& step = path[stepsHeld];
            if (step.indices.empty()) {
                if (type->kind != TypeDecl::Kind::Struct) {
                    failure = "has no member \"" + step.name + "\"";
                    return false;
                }
                const std::string key = nameKey(step.name);
                const auto found = std::find_if(
                    type->members.begin(), type->members.end(),
                    [&](const MemberDecl& candidate) { return nameKey(candidate.name) == key; });
                if (found == type->members.end()) {
                    std::vector<std::string> names;
                    for (const MemberDecl& candidate : type->members) names.push_back(candidate.name);
                    closest = closestNames(step.name, names, closestCount);
                    failure = "has no member \"" + step.name + "\"";
                    return false;
                }
                bits += memberBits(*type)[found - type->members.begin()];
                type = &resolved(*found->type);
            } else {
                if (type->kind != TypeDecl::Kind::Array) {
                    failure = "is no array";
                    return false;
                }
                if (step.indices.size() != type->bounds.size()) {
                    failure = "has " + std::to_string(type->bounds.size()) + " dimensions, not " +
                              std::to_string(step.indices.size());
                    return false;
                }
                int64_t index = 0;
                for (size_t d = 0; d < step.indices.size(); ++d) {
                    const ArrayBounds& bounds = type->bounds[d];
                    if (step.indices[d] < bounds.low || step.indices[d] > bounds.high) {
                        failure = "has no index " + std::to_string(step.indices[d]) + ": " +
                                  std::to_string(bounds.low) + ".." + std::to_string(bounds.high);
                        return false;
                    }
                    index = index * (int64_t{bounds.high} - bounds.low + 1) +
                            (step.indices[d] - bounds.low);
                }
                bits += elementBits(*type, index);
                type = &resolved(*type->element);
            }
        }
        if (type->kind == TypeDecl::Kind::Struct) {
            failure = "is a struct: name one of its members";
            for (size_t i = 0; i < type->members.size() && i < closestCount; ++i) {
                closest.push_back(type->members[i].name);
            }
            return false;
        }
        if (type->kind == TypeDecl::Kind::Array) {
            failure = "is an array: name one of its elements";
            return false;
        }
        member = placed(*type, bits);
        return true;
    } catch (const LayoutError& error) {
        failure = error.text;
        stepsHeld = 0;
        return false;
    }
}

}  // namespace ludmark
