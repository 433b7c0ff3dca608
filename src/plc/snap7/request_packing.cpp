#include "plc/snap7/request_packing.h"

#include <algorithm>

namespace ludmark {
namespace {

// The parts of a multi-item read telegram, in bytes (Snap7's TS7ReqHeader, TReqFunReadItem,
// TS7ResHeader23 and TResFunReadParams, and the item head of an answer).
constexpr int32_t requestHeaderBytes = 10 + 2;
constexpr int32_t requestItemBytes = 12;
constexpr int32_t answerHeaderBytes = 14;
constexpr int32_t answerItemBytes = 4;

int32_t paddedToEven(int32_t count) { return count + count % 2; }

}  // namespace

std::vector<ReadCall> packSpans(const std::vector<ReadSpan>& spans, int32_t pduLength) {
    const int32_t itemsPerCall =
        std::min(maxItemsPerRequest, (pduLength - requestHeaderBytes) / requestItemBytes);
    const int32_t answerRoom = pduLength - answerHeaderBytes;
    std::vector<ReadCall> calls;
    if (itemsPerCall < 1 || answerRoom < answerItemBytes + 2) return calls;

    int32_t answerUsed = answerRoom;  // no call open yet
    for (size_t index = 0; index < spans.size(); ++index) {
        ReadSpan rest = spans[index];
        while (rest.count > 0) {
            int32_t room = answerRoom - answerUsed - answerItemBytes;
            if (calls.empty() || static_cast<int32_t>(calls.back().items.size()) == itemsPerCall ||
                room < 2) {
                calls.emplace_back();
                answerUsed = 0;
                room = answerRoom - answerItemBytes;
            }
            // A piece that leaves bytes for the next call ends at an even byte, so its padding
            // wastes no room; the last piece of a span may be odd when its padding fits.
            int32_t piece = rest.count <= room - rest.count % 2 ? rest.count : room - room % 2;
            calls.back().items.push_back({rest.memory, rest.dbNumber, rest.start, piece, {}});
            calls.back().spans.push_back(index);
            answerUsed += answerItemBytes + paddedToEven(piece);
            rest.start += piece;
            rest.count -= piece;
        }
    }
    return calls;
}

int32_t requestBytes(const ReadCall& call) {
    return requestHeaderBytes + requestItemBytes * static_cast<int32_t>(call.items.size());
}

int32_t answerBytes(const ReadCall& call) {
    int32_t bytes = answerHeaderBytes;
    for (const ReadSpan& item : call.items) bytes += answerItemBytes + paddedToEven(item.count);
    return bytes;
}

}  // namespace ludmark
