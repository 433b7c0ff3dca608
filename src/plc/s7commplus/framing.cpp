#include "plc/s7commplus/framing.h"

#include <algorithm>
#include <cstdio>

namespace ludmark::s7plus {

namespace {

constexpr uint8_t tpktVersion = 3;
// COTP TPDU codes (the high nibble; a request's and confirm's low nibble is the credit).
constexpr uint8_t codeConnectionRequest = 0xE0;
constexpr uint8_t codeConnectionConfirm = 0xD0;
constexpr uint8_t codeDisconnectRequest = 0x80;
constexpr uint8_t codeData = 0xF0;
constexpr uint8_t endOfTsduBit = 0x80;
// Parameters of a connection request and confirm.
constexpr uint8_t parameterTpduSize = 0xC0;
constexpr uint8_t parameterCallingTsap = 0xC1;
constexpr uint8_t parameterCalledTsap = 0xC2;
// The fixed part of a request and confirm after the length indicator: code, two references,
// class.
constexpr size_t connectionFixedPart = 6;
// Our own reference in a connection request and confirm.
constexpr uint16_t ownReference = 0x0001;
// TPDU size codes ISO 8073 defines: 128 (0x07) to 8192 (0x0D) bytes.
constexpr uint8_t smallestTpduSizeCode = 0x07;
constexpr uint8_t largestTpduSizeCode = 0x0D;
// A TLS 1.3 record around a fragment: 5 header bytes, the inner content type, a 16-byte tag.
constexpr size_t tlsRecordOverhead = 5 + 1 + 16;
constexpr size_t smallestFragment = 128;

uint16_t bigEndian16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void appendBigEndian16(std::vector<uint8_t>& bytes, size_t value) {
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
}

void appendParameter(std::vector<uint8_t>& tpdu, uint8_t code, std::span<const uint8_t> value) {
    tpdu.push_back(code);
    tpdu.push_back(static_cast<uint8_t>(value.size()));
    tpdu.insert(tpdu.end(), value.begin(), value.end());
}

// A connection request or confirm: its fixed part, then the TPDU size and both TSAPs.
std::vector<uint8_t> connectionPacket(uint8_t code, uint16_t destination, uint8_t tpduSizeCode,
                                      std::span<const uint8_t> calling,
                                      std::span<const uint8_t> called) {
    std::vector<uint8_t> tpdu = {0, code};
    appendBigEndian16(tpdu, destination);
    appendBigEndian16(tpdu, ownReference);
    tpdu.push_back(0);  // class 0, no options
    appendParameter(tpdu, parameterTpduSize, std::vector<uint8_t>{tpduSizeCode});
    appendParameter(tpdu, parameterCallingTsap, calling);
    appendParameter(tpdu, parameterCalledTsap, called);
    tpdu[0] = static_cast<uint8_t>(tpdu.size() - 1);
    std::vector<uint8_t> packet = {tpktVersion, 0};
    appendBigEndian16(packet, tpktHeaderSize + tpdu.size());
    packet.insert(packet.end(), tpdu.begin(), tpdu.end());
    return packet;
}

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof(text), "0x%02X", value & 0xFF);
    return text;
}

bool malformed(std::string text, TransportError& error) {
    error = {TransportFault::Malformed, std::move(text)};
    return false;
}

bool parseConnection(std::span<const uint8_t> tpdu, CotpTpdu& parsed, TransportError& error) {
    if (tpdu.size() < connectionFixedPart + 1) {
        return malformed("a COTP connection TPDU shorter than its fixed part", error);
    }
    parsed.destinationReference = bigEndian16(tpdu, 2);
    parsed.sourceReference = bigEndian16(tpdu, 4);
    for (size_t at = connectionFixedPart + 1; at < tpdu.size();) {
        if (at + 2 > tpdu.size() || at + 2 + tpdu[at + 1] > tpdu.size()) {
            return malformed("a COTP parameter runs past its TPDU", error);
        }
        const uint8_t code = tpdu[at];
        const std::span<const uint8_t> value = tpdu.subspan(at + 2, tpdu[at + 1]);
        if (code == parameterTpduSize) {
            if (value.size() != 1 || value[0] < smallestTpduSizeCode ||
                value[0] > largestTpduSizeCode) {
                return malformed("a COTP TPDU size parameter that names no TPDU size", error);
            }
            parsed.tpduSizeCode = value[0];
        } else if (code == parameterCallingTsap) {
            parsed.callingTsap.assign(value.begin(), value.end());
        } else if (code == parameterCalledTsap) {
            parsed.calledTsap.assign(value.begin(), value.end());
        }
        at += 2 + value.size();
    }
    return true;
}

}  // namespace

const std::vector<uint8_t>& clientTsap() {
    static const std::vector<uint8_t> tsap = {0x06, 0x00};
    return tsap;
}

const std::vector<uint8_t>& cpuTsap() {
    static const std::string name = "SIMATIC-ROOT-HMI";
    static const std::vector<uint8_t> tsap(name.begin(), name.end());
    return tsap;
}

std::vector<uint8_t> connectionRequest() {
    return connectionPacket(codeConnectionRequest, 0, requestedTpduSizeCode, clientTsap(),
                            cpuTsap());
}

std::vector<uint8_t> connectionConfirm(const CotpTpdu& request, uint8_t tpduSizeCode) {
    return connectionPacket(codeConnectionConfirm, request.sourceReference, tpduSizeCode,
                            request.callingTsap, request.calledTsap);
}

size_t tpduSizeOf(uint8_t code) {
    if (code < smallestTpduSizeCode || code > largestTpduSizeCode) code = smallestTpduSizeCode;
    return size_t{1} << code;
}

std::vector<std::vector<uint8_t>> dataPackets(std::span<const uint8_t> tsdu, size_t tpduSize) {
    const size_t largestData = tpduSize - tpktHeaderSize - cotpDataHeaderSize;
    std::vector<std::vector<uint8_t>> packets;
    size_t at = 0;
    do {
        const size_t size = std::min(largestData, tsdu.size() - at);
        const bool last = at + size == tsdu.size();
        std::vector<uint8_t> packet = {tpktVersion, 0};
        appendBigEndian16(packet, tpktHeaderSize + cotpDataHeaderSize + size);
        packet.insert(packet.end(), {2, codeData, last ? endOfTsduBit : uint8_t{0}});
        packet.insert(packet.end(), tsdu.begin() + static_cast<std::ptrdiff_t>(at),
                      tsdu.begin() + static_cast<std::ptrdiff_t>(at + size));
        packets.push_back(std::move(packet));
        at += size;
    } while (at < tsdu.size());
    return packets;
}

size_t tpktLength(std::span<const uint8_t> header) {
    if (header.size() < tpktHeaderSize || header[0] != tpktVersion || header[1] != 0) return 0;
    const size_t length = bigEndian16(header, 2);
    // The smallest TPDU: a length indicator and a code.
    return length < tpktHeaderSize + 2 ? 0 : length;
}

bool parseTpdu(std::span<const uint8_t> payload, CotpTpdu& tpdu, TransportError& error) {
    tpdu = {};
    if (payload.size() < 2 || payload[0] == 0 || size_t{payload[0]} + 1 > payload.size()) {
        return malformed("a COTP length indicator beyond its packet", error);
    }
    const uint8_t code = payload[1];
    const std::span<const uint8_t> header = payload.first(size_t{payload[0]} + 1);
    if (code == codeData) {
        if (payload[0] != cotpDataHeaderSize - 1) {
            return malformed(
                "a COTP data TPDU with a header of " + std::to_string(payload[0] + 1) + " bytes",
                error);
        }
        tpdu.kind = CotpKind::Data;
        tpdu.endOfTsdu = (payload[2] & endOfTsduBit) != 0;
        tpdu.data.assign(payload.begin() + cotpDataHeaderSize, payload.end());
        return true;
    }
    if ((code & 0xF0) == codeConnectionRequest || (code & 0xF0) == codeConnectionConfirm) {
        tpdu.kind = (code & 0xF0) == codeConnectionRequest ? CotpKind::ConnectionRequest
                                                           : CotpKind::ConnectionConfirm;
        return parseConnection(header, tpdu, error);
    }
    if (code == codeDisconnectRequest) {
        tpdu.kind = CotpKind::DisconnectRequest;
        return true;
    }
    return malformed("a COTP TPDU of type " + hexByte(code), error);
}

std::vector<std::vector<uint8_t>> messageFrames(const Message& message, size_t largestFragment) {
    std::vector<std::vector<uint8_t>> frames;
    const std::vector<uint8_t>& data = message.data;
    for (size_t at = 0; at < data.size(); at += largestFragment) {
        const size_t size = std::min(largestFragment, data.size() - at);
        std::vector<uint8_t> frame = {frameMark, message.version};
        appendBigEndian16(frame, size);
        frame.insert(frame.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(at + size));
        if (at + size == data.size()) frame.insert(frame.end(), {frameMark, message.version, 0, 0});
        frames.push_back(std::move(frame));
    }
    return frames;
}

size_t largestFragmentFor(size_t tpduSize) {
    const size_t overhead = tpktHeaderSize + cotpDataHeaderSize + tlsRecordOverhead +
                            frameHeaderSize + frameTrailerSize;
    return tpduSize > overhead + smallestFragment ? tpduSize - overhead : smallestFragment;
}

bool Reassembly::fail(TransportFault fault, std::string text, TransportError& error) {
    broken_ = true;
    error = {fault, std::move(text)};
    return false;
}

bool Reassembly::add(std::span<const uint8_t> bytes, TransportError& error) {
    if (broken_) return fail(TransportFault::Malformed, "the stream broke before", error);
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    size_t at = 0;
    while (pending_.size() - at >= frameHeaderSize) {
        const std::span<const uint8_t> head(pending_.data() + at, frameHeaderSize);
        const uint8_t version = head[1];
        const size_t length = bigEndian16(head, 2);
        if (head[0] != frameMark) {
            return fail(TransportFault::Malformed,
                        "a frame begins with " + hexByte(head[0]) + ", not 0x72", error);
        }
        if (inMessage_ && version != current_.version) {
            return fail(TransportFault::Malformed,
                        "a fragment of version " + hexByte(version) + " in a message of version " +
                            hexByte(current_.version),
                        error);
        }
        if (inMessage_ && length == 0) {
            // The trailer: the message is whole.
            complete_.push_back(std::move(current_));
            current_ = {};
            inMessage_ = false;
            fragments_ = 0;
            at += frameTrailerSize;
            continue;
        }
        if (length == 0) return fail(TransportFault::Malformed, "a frame of length 0", error);
        if (fragments_ + 1 > limits_.mostFragments ||
            current_.data.size() + length > limits_.largestMessage) {
            return fail(TransportFault::TooLarge,
                        "a message beyond " + std::to_string(limits_.largestMessage) +
                            " bytes or " + std::to_string(limits_.mostFragments) + " fragments",
                        error);
        }
        if (pending_.size() - at < frameHeaderSize + length) break;
        const auto data = pending_.begin() + static_cast<std::ptrdiff_t>(at + frameHeaderSize);
        if (version == systemEventVersion && !inMessage_) {
            complete_.push_back(
                {version, std::vector<uint8_t>(data, data + static_cast<std::ptrdiff_t>(length))});
        } else {
            current_.version = version;
            current_.data.insert(current_.data.end(), data,
                                 data + static_cast<std::ptrdiff_t>(length));
            inMessage_ = true;
            ++fragments_;
        }
        at += frameHeaderSize + length;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

bool Reassembly::next(Message& message) {
    if (complete_.empty()) return false;
    message = std::move(complete_.front());
    complete_.pop_front();
    return true;
}

}  // namespace ludmark::s7plus
