#pragma once
// The byte layout of a data block with standard (not optimized) access, as TIA Portal's Offset
// column shows it: BOOLs fill the bits of a byte, one-byte types take the next byte, every
// other type, array, struct and user type starts on an even byte, and arrays, structs and user
// types take an even number of bytes.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "symbols/source_model.h"

namespace ludmark {

// An elementary member of a block at its place, the type written as a channel line writes it.
struct PlacedMember {
    int32_t byte = 0;
    int32_t bit = -1;   // 0 to 7 for a BOOL, -1 for every other type
    int32_t size = 0;   // bytes; 1 for a BOOL
    std::string type;   // "REAL", "BOOL", "STRING[20]", "DTL"
};

// A step of a path into a block: a member by name, or an array's element by its indices.
struct PathStep {
    std::string name;
    std::vector<int32_t> indices;  // empty for a member
};

// Computes the layouts of the blocks of `sources`, each type's once.
class BlockLayout {
public:
    explicit BlockLayout(const SourceSet& sources) : sources_(sources) {}

    // Calls `visit` for every elementary member of the block in the order of its bytes (every
    // element of an array, every member of a struct) with its full name after `prefix`
    // ("Tank.Pumps[3].Running"). False with `failure` when the block has no layout: it is
    // optimized, uses a type the sources do not define or a user type containing itself, or
    // is larger than 65535 bytes.
    bool forEachMember(const BlockDecl& block, const std::string& prefix,
                       const std::function<void(const std::string&, const PlacedMember&)>& visit,
                       std::string& failure);
    // Whether the block has a layout; false with `failure` saying why, as forEachMember does.
    bool hasLayout(const BlockDecl& block, std::string& failure);
    // The member `path` names in a block that has a layout. False when the path names no
    // elementary member: then `failure` says what the first `stepsHeld` steps name ("has no member \"Levl\"", "is a
    // struct: name one of its members"), and `closest` holds the member names meant most likely
    // there (at most closestCount, nearest first).
    bool findMember(const BlockDecl& block, std::span<const PathStep> path, PlacedMember& member,
                    std::string& failure, size_t& stepsHeld, std::vector<std::string>& closest);

private:
    struct Shape {
        int64_t bytes = 0;
        int32_t align = 2;  // 1 for one-byte types
        bool isBool = false;
    };

    const TypeDecl& resolved(const TypeDecl& type);
    Shape shapeOf(const TypeDecl& type);
    const std::vector<int64_t>& memberBits(const TypeDecl& structType);
    int64_t elementBits(const TypeDecl& array, int64_t index);
    void checkBlock(const BlockDecl& block);
    PlacedMember placed(const TypeDecl& type, int64_t bits);
    void visitMembers(const TypeDecl& type, int64_t bits, const std::string& name,
                      const std::function<void(const std::string&, const PlacedMember&)>& visit);

    const SourceSet& sources_;
    std::map<const TypeDecl*, Shape> shapes_;
    std::map<const TypeDecl*, std::vector<int64_t>> memberBits_;
    std::set<std::string> typesInProgress_;
};

// How many names an unknown symbol's error offers.
inline constexpr size_t closestCount = 3;
// Up to `count` of `candidates` nearest to `name` by edit distance in any letter case, nearest
// first, ties in their order.
std::vector<std::string> closestNames(const std::string& name,
                                      const std::vector<std::string>& candidates, size_t count);

}  // namespace ludmark
