// s7plus-probe ADDRESS PORT KEYLOG: opens the S7CommPlus transport to ADDRESS:PORT with the TLS
// secrets appended to KEYLOG, sends one message of the protocol's version 3 and waits for one
// message back, then closes; for the capture test, which decrypts what went over the wire.
// Prints the CPU's certificate fingerprint; exit status 0 when the message went both ways.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "plc/s7commplus/transport.h"

int main(int argc, char** argv) {
    using namespace ludmark::s7plus;
    if (argc != 4) {
        std::fprintf(stderr, "usage: s7plus-probe ADDRESS PORT KEYLOG\n");
        return 2;
    }
    const Endpoint endpoint{argv[1], static_cast<uint16_t>(std::atoi(argv[2])), 5000, argv[3]};
    PeerCertificate certificate;
    TransportError error;
    auto pipe = openPipe(endpoint, {}, certificate, error);
    const Message request{0x03, {0x31, 0x00, 0x00, 0x04, 0xCA, 0x00, 0x00, 0x00, 0x01}};
    Message answer;
    if (!pipe || !pipe->send(request, error) || !pipe->receive(answer, error)) {
        std::fprintf(stderr, "s7plus-probe: %s\n", error.text.c_str());
        return 1;
    }
    std::printf("%s\n", certificate.fingerprint.c_str());
    return 0;
}
