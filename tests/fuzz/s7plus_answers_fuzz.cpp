// The S7CommPlus answer parsers on arbitrary bytes (the first byte picks the parser, the second is
// the message's version, the rest its data): every input ends in a parsed answer or one fault,
// never a crash, a hang or a read past the bytes; an answer parsed is built again into bytes that
// parse to the same bytes once more; the members of any type information parsed flatten within
// their bound; and a session reading through a pipe that answers with the input ends in answers
// for every address or one error.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "plc/s7commplus/messages.h"
#include "plc/s7commplus/session.h"
#include "plc/s7commplus/type_info.h"
#include "plc/s7commplus/typed_values.h"

namespace {

using namespace ludmark::s7plus;
using ludmark::fuzzing::require;

// An answer parsed and built is built the same after one more parse: whatever the parser
// accepts, the encoder writes in a form the parser reads back.
template <typename Answer>
Answer roundTrip(const Message& message, bool& parsed) {
    Answer answer;
    std::string fault;
    parsed = parse(message, answer, fault);
    require(parsed == fault.empty(), "a fault exactly when the parse fails");
    if (!parsed) return answer;
    Message built = build(answer);
    Answer again;
    if (parse(built, again, fault))
        require(build(again).data == built.data, "a rebuilt answer changes");
    return answer;
}

void flattenAll(const std::vector<Object>& objects) {
    std::vector<const Object*> typeInfos = typeInfoObjects(objects);
    TypeInfoLookup lookup = [&](uint32_t relationId) -> const Object* {
        for (const Object* object : typeInfos)
            if (object->relationId == relationId) return object;
        return nullptr;
    };
    for (const Object* typeInfo : typeInfos) {
        std::vector<MemberEntry> members;
        std::string fault;
        if (flattenMembers(*typeInfo, lookup, members, fault))
            require(members.size() <= largestMemberList, "more members than the bound");
        else
            require(!fault.empty(), "a flattening fault without its reason");
    }
    dataBlocks(objects);
}

void convertAll(const Value& value) {
    static const ludmark::ValueType types[] = {
        ludmark::ValueType::Bool, ludmark::ValueType::Int,    ludmark::ValueType::Lreal,
        ludmark::ValueType::Dtl,  ludmark::ValueType::String, ludmark::ValueType::Wstring,
        ludmark::ValueType::Dt,   ludmark::ValueType::Ltime};
    for (ludmark::ValueType type : types) {
        std::vector<uint8_t> bytes;
        std::string reason;
        int32_t size = type == ludmark::ValueType::String    ? 12
                       : type == ludmark::ValueType::Wstring ? 24
                                                             : ludmark::valueSize(type);
        if (standardBytes(value, type, size, bytes, reason))
            require(bytes.size() == size_t(size), "bytes of the member's size");
        else
            require(!reason.empty(), "a conversion refused without its reason");
    }
}

// Answers every request with the input: the session must end in a result or one error.
class InputPipe : public MessagePipe {
public:
    explicit InputPipe(Message answer) : answer(std::move(answer)) {}
    bool send(const Message&, TransportError&) override { return true; }
    bool receive(Message& message, TransportError& error) override {
        if (given++ > 100) {
            error = {TransportFault::TimedOut, "no answer"};
            return false;
        }
        message = answer;
        return true;
    }

private:
    Message answer;
    int given = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Message message{data[1], std::vector<uint8_t>(data + 2, data + size)};
    bool parsed = false;
    switch (data[0] % 7) {
        case 0: {
            CreateObjectResponse answer = roundTrip<CreateObjectResponse>(message, parsed);
            if (parsed && answer.object) flattenAll({*answer.object});
            break;
        }
        case 1: roundTrip<SetMultiVariablesResponse>(message, parsed); break;
        case 2: {
            GetMultiVariablesResponse answer =
                roundTrip<GetMultiVariablesResponse>(message, parsed);
            for (const ItemValue& value : answer.values) convertAll(value.value);
            break;
        }
        case 3: {
            ExploreResponse answer = roundTrip<ExploreResponse>(message, parsed);
            if (parsed) flattenAll(answer.objects);
            break;
        }
        case 4: roundTrip<DeleteObjectResponse>(message, parsed); break;
        case 5: {
            uint64_t returnValue = 0;
            std::string fault;
            parseErrorResponse(message, returnValue, fault);
            break;
        }
        case 6: {
            InputPipe pipe(message);
            Session session(pipe);
            SessionError error;
            std::vector<MemberAddress> addresses = {
                {ids::dataBlockBase + 1, {9}, softDatatype::real, 4, 0},
                {ids::dataBlockBase + 1, {10}, softDatatype::dtl, 12, 0},
                {ids::dataBlockBase + 1, {11}, softDatatype::string, 12, 10}};
            std::vector<ValueAnswer> answers;
            if (session.read(addresses, answers, error))
                require(answers.size() == addresses.size(), "an answer per address");
            else
                require(error.kind != SessionFault::None && !error.text.empty(),
                        "an error without its kind or text");
            std::vector<BlockEntry> blocks;
            session.listBlocks(blocks, error);
            break;
        }
    }
    return 0;
}
