/*
 * Covers the S7CommPlus framing layer and the COTP/TPKT packets beneath it. messageFrames cuts a
 * Message into frames, each with a 0x72 byte, the version and a big-endian length, with a trailer
 * after the last frame. Reassembly accepts the resulting stream cut at any point through add,
 * hands back whole messages through next, reports midMessage while a message is incomplete, and
 * refuses all input after a malformed or oversized one. The COTP tests build the connection
 * request and confirm and the data TPDUs, then parse them back with tpktLength and parseTpdu.
 */
#include "plc/s7commplus/framing.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace ludmark::s7plus {
namespace {

// Each byte differs from its neighbours, so a dropped, doubled or reordered byte changes the
// content. For example, index 0 gives 1, 1 gives 8, and 37 gives 260, which wraps to 4.
std::vector<uint8_t> counting(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

// Concatenates frames into the single stream a reader would receive.
std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>>& parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The InitSSL request and an S7-1500's answer as captured on the wire (TPKT and COTP removed).
const std::vector<uint8_t> capturedInitSsl = {0x72, 0x01, 0x00, 0x12, 0x31, 0x00, 0x00, 0x05, 0xb3,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30,
                                              0x00, 0x00, 0x00, 0x00, 0x72, 0x01, 0x00, 0x00};
// Its length field 0x0010 gives 4 header + 16 data + 4 trailer = 24 bytes; the request's 0x0012
// gives 4 + 18 + 4 = 26.
const std::vector<uint8_t> capturedInitSslAnswer = {0x72, 0x01, 0x00, 0x10, 0x32, 0x00, 0x00, 0x05,
                                                    0xb3, 0x00, 0x00, 0x00, 0x00, 0x70, 0x00, 0x00,
                                                    0x00, 0x00, 0x00, 0x00, 0x72, 0x01, 0x00, 0x00};

TEST(S7PlusFrames, AMessageSplitsIntoFragmentsWithTheTrailerOnTheLastAndJoinsAgain) {
    constexpr size_t fragment = 987;  // what a 1024-byte TPDU carries inside TLS
    struct Case {
        size_t size;
        size_t fragments;
    };
    // Sizes sit either side of each multiple of 987. 988 needs two fragments and 1975 = 2 × 987 +
    // 1 needs three; 400 000 is 405 full fragments plus 265 bytes, so 406.
    for (const Case& c : {Case{1, 1}, Case{986, 1}, Case{987, 1}, Case{988, 2}, Case{1974, 2},
                          Case{1975, 3}, Case{400'000, 406}}) {
        SCOPED_TRACE("message of " + std::to_string(c.size) + " bytes");
        const Message message{0x03, counting(c.size)};
        const std::vector<std::vector<uint8_t>> frames = messageFrames(message, fragment);
        ASSERT_EQ(frames.size(), c.fragments);
        size_t carried = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            const std::vector<uint8_t>& frame = frames[i];
            // The length is big-endian in bytes 2 and 3 and counts only this frame's data.
            const size_t length = frame[2] << 8 | frame[3];
            const bool last = i + 1 == frames.size();
            EXPECT_EQ(frame[0], 0x72);
            EXPECT_EQ(frame[1], 0x03);
            EXPECT_LE(length, fragment);
            // Only the last frame carries the 4-byte trailer: 0x72, the version and a zero length.
            EXPECT_EQ(frame.size(), 4 + length + (last ? 4 : 0));
            if (last) {
                EXPECT_EQ(std::vector<uint8_t>(frame.end() - 4, frame.end()),
                          (std::vector<uint8_t>{0x72, 0x03, 0x00, 0x00}));
            }
            carried += length;
        }
        EXPECT_EQ(carried, c.size);

        // Whole, and one byte at a time: the stream may be cut anywhere.
        const std::vector<uint8_t> stream = joined(frames);
        // A piece size of 1 feeds the stream one byte at a time, so every header, data run and
        // trailer is split.
        for (const size_t piece : {stream.size(), size_t{1}}) {
            Reassembly reassembly;
            TransportError error;
            for (size_t at = 0; at < stream.size(); at += piece) {
                const size_t size = std::min(piece, stream.size() - at);
                ASSERT_TRUE(reassembly.add(std::span(stream).subspan(at, size), error))
                    << error.text;
            }
            Message joinedMessage;
            ASSERT_TRUE(reassembly.next(joinedMessage));
            EXPECT_EQ(joinedMessage.version, 0x03);
            EXPECT_EQ(joinedMessage.data, message.data);
            // Exactly one message comes out, and no partial state is left behind.
            EXPECT_FALSE(reassembly.next(joinedMessage));
            EXPECT_FALSE(reassembly.midMessage());
        }
    }
}

TEST(S7PlusFrames, CapturedFramesAndSystemEventsReassembleAsTheyCame) {
    // Two captured frames back to back, then a system event (no trailer), then a fragmented
    // message whose first part arrives alone.
    std::vector<uint8_t> stream = capturedInitSsl;
    stream.insert(stream.end(), capturedInitSslAnswer.begin(), capturedInitSslAnswer.end());
    // A version 0xFE system event has no trailer, yet next yields it as a complete message.
    const std::vector<uint8_t> event = {0x72, 0xFE, 0x00, 0x02, 0xAA, 0xBB};
    stream.insert(stream.end(), event.begin(), event.end());
    // A fragment with no trailer yet, so reassembly must hold it and report midMessage.
    const std::vector<uint8_t> firstPart = {0x72, 0x02, 0x00, 0x02, 0x31, 0x00};
    stream.insert(stream.end(), firstPart.begin(), firstPart.end());

    Reassembly reassembly;
    TransportError error;
    ASSERT_TRUE(reassembly.add(stream, error)) << error.text;
    Message message;
    ASSERT_TRUE(reassembly.next(message));
    EXPECT_EQ(message.version, 0x01);
    // The message data is the frame without its 4-byte header and 4-byte trailer.
    EXPECT_EQ(message.data,
              std::vector<uint8_t>(capturedInitSsl.begin() + 4, capturedInitSsl.end() - 4));
    ASSERT_TRUE(reassembly.next(message));
    EXPECT_EQ(message.data.size(), 0x10u);
    ASSERT_TRUE(reassembly.next(message));
    EXPECT_EQ(message.version, 0xFE);
    EXPECT_EQ(message.data, (std::vector<uint8_t>{0xAA, 0xBB}));
    EXPECT_FALSE(reassembly.next(message));
    EXPECT_TRUE(reassembly.midMessage());

    // One more data byte, then the trailer; the joined data is the first part followed by it.
    const std::vector<uint8_t> rest = {0x72, 0x02, 0x00, 0x01, 0x05, 0x72, 0x02, 0x00, 0x00};
    ASSERT_TRUE(reassembly.add(rest, error)) << error.text;
    ASSERT_TRUE(reassembly.next(message));
    EXPECT_EQ(message.version, 0x02);
    EXPECT_EQ(message.data, (std::vector<uint8_t>{0x31, 0x00, 0x05}));
}

TEST(S7PlusFrames, BrokenFramesEndTheStream) {
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
    };
    // Each stream breaks on its first bad byte or header: a foreign first byte, a zero length
    // outside a trailer, a version change in the middle of a message, or bytes that do not start a
    // frame.
    const std::vector<Case> cases = {
        {"another protocol's first byte", {0x32, 0x01, 0x00, 0x01, 0x00}},
        {"a frame of length 0", {0x72, 0x03, 0x00, 0x00}},
        {"a fragment of another version",
         {0x72, 0x03, 0x00, 0x01, 0x31, 0x72, 0x02, 0x00, 0x01, 0x31, 0x72, 0x02, 0x00, 0x00}},
        {"a trailer of another version", {0x72, 0x03, 0x00, 0x01, 0x31, 0x72, 0x02, 0x00, 0x00}},
        {"garbage after a fragment", {0x72, 0x03, 0x00, 0x01, 0x31, 0x16, 0x03, 0x03, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reassembly reassembly;
        TransportError error;
        EXPECT_FALSE(reassembly.add(c.stream, error));
        EXPECT_EQ(error.fault, TransportFault::Malformed);
        Message message;
        EXPECT_FALSE(reassembly.next(message));
        // Nothing is taken after a break, not even a good frame.
        EXPECT_FALSE(reassembly.add(capturedInitSsl, error));
    }
}

TEST(S7PlusFrames, ReassemblyStopsAtItsBoundsBeforeTheDataArrives) {
    const ReassemblyLimits limits{1000, 4};
    struct Case {
        const char* what;
        size_t size;
        size_t fragment;
        bool fits;
    };
    // The cases show the limits as 1000 message bytes and 4 fragments. 1000 in 250-byte fragments
    // is exactly 4 and fits. 1001 in 251s is still 4 fragments but one byte over. 50 in 10s needs
    // 5 fragments. A single fragment of 60 000 is over the byte bound.
    for (const Case& c :
         {Case{"the largest message in the most fragments", 1000, 250, true},
          Case{"one byte too many", 1001, 251, false}, Case{"one fragment too many", 50, 10, false},
          Case{"one huge fragment", 60'000, 60'000, false}}) {
        SCOPED_TRACE(c.what);
        const std::vector<std::vector<uint8_t>> frames =
            messageFrames({0x03, counting(c.size)}, c.fragment);
        Reassembly reassembly(limits);
        TransportError error;
        bool accepted = true;
        for (const std::vector<uint8_t>& frame : frames) {
            // The header alone already tells whether the fragment fits.
            accepted = reassembly.add(std::span(frame).first(4), error) &&
                       reassembly.add(std::span(frame).subspan(4), error);
            if (!accepted) break;
        }
        EXPECT_EQ(accepted, c.fits) << error.text;
        if (!c.fits) {
            EXPECT_EQ(error.fault, TransportFault::TooLarge);
        }
        Message message;
        // A message is produced only when every fragment was accepted.
        EXPECT_EQ(reassembly.next(message), c.fits);
    }
}

TEST(Cotp, TheConnectionRequestCallsTheCpusS7CommPlusTsap) {
    // As clients of the CPU's S7CommPlus service send it: TPDU size 1024, TSAPs 06 00 and
    // "SIMATIC-ROOT-HMI".
    std::vector<uint8_t> expected = {0x03, 0x00, 0x00, 0x24, 0x1f, 0xe0, 0x00, 0x00, 0x00, 0x01,
                                     0x00, 0xc0, 0x01, 0x0a, 0xc1, 0x02, 0x06, 0x00, 0xc2, 0x10};
    const std::string tsap = "SIMATIC-ROOT-HMI";
    // The TPKT length 0x24 = 36 is these 20 bytes plus the 16-byte TSAP text.
    expected.insert(expected.end(), tsap.begin(), tsap.end());
    EXPECT_EQ(connectionRequest(), expected);

    // The CPU's confirm, read back: references, TSAPs and the TPDU size.
    CotpTpdu request;
    TransportError error;
    ASSERT_EQ(tpktLength(expected), expected.size());
    ASSERT_TRUE(parseTpdu(std::span(expected).subspan(4), request, error)) << error.text;
    // Size code 0x09 answers with 512-byte TPDUs, not the requested 1024. The confirm's
    // destination reference is the request's source reference 0x0001, and its TSAPs are read back
    // as the client's calling and the CPU's called TSAP.
    const std::vector<uint8_t> confirm = connectionConfirm(request, 0x09);
    CotpTpdu confirmed;
    ASSERT_EQ(tpktLength(confirm), confirm.size());
    ASSERT_TRUE(parseTpdu(std::span(confirm).subspan(4), confirmed, error)) << error.text;
    EXPECT_EQ(confirmed.kind, CotpKind::ConnectionConfirm);
    EXPECT_EQ(confirmed.destinationReference, 0x0001);
    EXPECT_EQ(confirmed.tpduSizeCode, 0x09);
    EXPECT_EQ(tpduSizeOf(confirmed.tpduSizeCode), 512u);
    EXPECT_EQ(confirmed.callingTsap, clientTsap());
    EXPECT_EQ(confirmed.calledTsap, cpuTsap());
}

TEST(Cotp, DataTpdusCarryATsduWithinTheTpduSizeAndEndItOnTheLast) {
    // Each 1024-byte packet spends 4 bytes on TPKT and 3 on the COTP data header, leaving 1017 for
    // the TSDU. So 1017 fits in one packet, 1018 needs two and 3000 needs three, which is the
    // ceiling division below.
    for (const size_t size : {size_t{1}, size_t{1017}, size_t{1018}, size_t{3000}}) {
        SCOPED_TRACE("TSDU of " + std::to_string(size) + " bytes");
        const std::vector<uint8_t> tsdu = counting(size);
        const std::vector<std::vector<uint8_t>> packets = dataPackets(tsdu, 1024);
        EXPECT_EQ(packets.size(), (size + 1016) / 1017);
        std::vector<uint8_t> carried;
        for (size_t i = 0; i < packets.size(); ++i) {
            EXPECT_LE(packets[i].size(), 1024u);
            ASSERT_EQ(tpktLength(packets[i]), packets[i].size());
            CotpTpdu tpdu;
            TransportError error;
            ASSERT_TRUE(parseTpdu(std::span(packets[i]).subspan(4), tpdu, error)) << error.text;
            EXPECT_EQ(tpdu.kind, CotpKind::Data);
            // Only the last packet marks the end of the TSDU; the earlier ones continue it.
            EXPECT_EQ(tpdu.endOfTsdu, i + 1 == packets.size());
            carried.insert(carried.end(), tpdu.data.begin(), tpdu.data.end());
        }
        EXPECT_EQ(carried, tsdu);
    }
}

TEST(Cotp, BrokenPacketsAreMalformed) {
    // tpktLength returns 0 for anything that is not a whole TPKT packet, here a TLS record header
    // and a packet too short to hold a TPDU.
    EXPECT_EQ(tpktLength(std::vector<uint8_t>{0x16, 0x03, 0x01, 0x00}), 0u);  // a TLS record
    EXPECT_EQ(tpktLength(std::vector<uint8_t>{0x03, 0x00, 0x00, 0x05}), 0u);  // shorter than a TPDU
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
    };
    const std::vector<Case> cases = {
        {"a length indicator beyond the packet", {0x05, 0xf0, 0x80}},
        {"a data TPDU of class 2", {0x04, 0xf0, 0x80, 0x00, 0x01}},
        {"an unknown TPDU", {0x02, 0x70, 0x00}},
        {"a parameter past its TPDU", {0x08, 0xd0, 0x00, 0x01, 0x00, 0x01, 0x00, 0xc1, 0x05}},
        {"a TPDU size code of no size",
         {0x09, 0xd0, 0x00, 0x01, 0x00, 0x01, 0x00, 0xc0, 0x01, 0x05}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CotpTpdu tpdu;
        TransportError error;
        EXPECT_FALSE(parseTpdu(c.payload, tpdu, error));
        EXPECT_EQ(error.fault, TransportFault::Malformed);
    }
}

}  // namespace
}  // namespace ludmark::s7plus
